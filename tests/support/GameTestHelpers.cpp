/*
 * Launches the game, waits for its layers and finds the map's nodes for the tests. The map helpers
 * build on named paths from the running scene: mapLocks goes through mapLevelButton and mapDriving
 * through mapAmbulance, so a missing node yields an empty or false result.
 */
#include "tests/support/GameTestHelpers.h"

#include "app/GameApplication.h"
#include "engine/director/Director.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

using namespace engine;

std::unique_ptr<GameApplication> launchGame(EngineHarness& h)
{
    // The caller owns the application; on a refused launch it is destroyed here.
    auto app = std::make_unique<GameApplication>();
    if (!app->applicationDidFinishLaunching()) {
        ADD_FAILURE() << "the game refused to launch";
        return nullptr;
    }
    h.frame();
    return app;
}

bool runningLayerIs(const std::string& layer)
{
    Scene* s = Director::getInstance()->getRunningScene();
    // The order matters: the scene and its child list are checked before the first child is read.
    return s && !s->isTransition() && !s->getChildren().empty() && s->getChildren()[0]->getDescription() == layer;
}

bool waitForLayer(EngineHarness& h, const std::string& layer, double seconds)
{
    for (double t = 0; t < seconds; t += EngineHarness::kFrame) {
        if (runningLayerIs(layer)) return true;
        h.frame();
    }
    return false;
}

void tapOn(EngineHarness& h, const Node* node)
{
    if (!node) {
        ADD_FAILURE() << "no node to tap";
        return;
    }
    h.tap(worldCentre(node));
}

Sprite* mapAmbulance(const EngineHarness& h) { return dynamic_cast<Sprite*>(h.nodeNamed("map/background/ambulance")); }

Sprite* mapBackground(const EngineHarness& h) { return dynamic_cast<Sprite*>(h.nodeNamed("map/background")); }

MenuItem* mapLevelButton(const EngineHarness& h, int level)
{
    // Level 3 is looked up as "map/levels/level3". The result is null when the node is missing or
    // is not a MenuItem.
    return dynamic_cast<MenuItem*>(h.nodeNamed("map/levels/level" + std::to_string(level)));
}

MenuItem* mapPreview(const EngineHarness& h, int level)
{
    return dynamic_cast<MenuItem*>(h.nodeNamed("map/previews/preview" + std::to_string(level)));
}

std::vector<Node*> mapLocks(const EngineHarness& h)
{
    std::vector<Node*> locks;
    // Looks only at direct children of the buttons, in level order. The pointers are borrowed from
    // the tree.
    for (int level = 1; level <= 8; ++level)
        if (MenuItem* button = mapLevelButton(h, level))
            for (Node* child : button->getChildren())
                if (child->getName() == "lock") locks.push_back(child);
    return locks;
}

bool mapDriving(const EngineHarness& h)
{
    const Sprite* ambulance = mapAmbulance(h);
    return ambulance && ambulance->getNumberOfRunningActions() > 0;
}

} // namespace testsupport
