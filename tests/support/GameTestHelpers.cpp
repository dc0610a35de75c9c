#include "tests/support/GameTestHelpers.h"

#include "app/GameApplication.h"
#include "engine/director/Director.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace testsupport {

using namespace engine;

std::unique_ptr<GameApplication> launchGame(EngineHarness& h)
{
    auto app = std::make_unique<GameApplication>();
    if (!app->applicationDidFinishLaunching()) {
        ADD_FAILURE() << "the game refused to launch";
        return nullptr;
    }
    h.frame();
    return app;
}

Vec2 centreOnScreen(const Node* node)
{
    const Size size = node->getContentSize();
    return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

void tapOn(EngineHarness& h, const Node* node)
{
    if (!node) {
        ADD_FAILURE() << "no node to tap";
        return;
    }
    h.tap(centreOnScreen(node));
}

void swipe(EngineHarness& h, const std::vector<Vec2>& starts, const std::vector<Vec2>& travels, double seconds)
{
    for (std::size_t i = 0; i < starts.size(); ++i) h.touchDown(static_cast<int>(i), starts[i]);
    h.frame();
    const int steps = std::max(1, static_cast<int>(std::lround(seconds / EngineHarness::kFrame)));
    for (int s = 1; s <= steps; ++s) {
        const float t = static_cast<float>(s) / static_cast<float>(steps);
        for (std::size_t i = 0; i < starts.size(); ++i) h.touchMove(static_cast<int>(i), starts[i] + travels[i] * t);
        h.frame();
    }
    for (std::size_t i = 0; i < starts.size(); ++i) h.touchUp(static_cast<int>(i), starts[i] + travels[i]);
    h.frame();
}

void twoFingerSwipeDown(EngineHarness& h)
{
    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 centre(visible.width / 2, visible.height / 2);
    swipe(h, {centre + Vec2(-30, 50), centre + Vec2(30, 50)}, {Vec2(0, -120), Vec2(5, -110)});
}

Sprite* mapAmbulance(const EngineHarness& h) { return dynamic_cast<Sprite*>(h.nodeNamed("map/background/ambulance")); }

Sprite* mapBackground(const EngineHarness& h) { return dynamic_cast<Sprite*>(h.nodeNamed("map/background")); }

MenuItem* mapLevelButton(const EngineHarness& h, int level)
{
    return dynamic_cast<MenuItem*>(h.nodeNamed("map/levels/level" + std::to_string(level)));
}

MenuItem* mapPreview(const EngineHarness& h, int level)
{
    return dynamic_cast<MenuItem*>(h.nodeNamed("map/previews/preview" + std::to_string(level)));
}

std::vector<Node*> mapLocks(const EngineHarness& h)
{
    std::vector<Node*> locks;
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
