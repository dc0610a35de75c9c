#pragma once
// The map scene on the engine harness with the generated assets: stored
// settings written before the map is built, the map run as the first
// scene; its nodes are found by name (tests/support/GameTestHelpers).

#include "engine/director/Director.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "scenes/MenuClass.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameTestHelpers.h"

#include <string>

namespace maptest {

// The stored settings a map visit starts from.
struct Stored {
    int progression = 0;
    int previewNumber = 0;
    int ambulancePosition = 0;
    bool nextLevel = false;
    bool introSequenceDone = false;
    int chooseSceneCounter = 0;
    bool soundDisabled = false;
};

class MapTest : public testsupport::EngineTest {
protected:
    static engine::UserDefault* store() { return engine::UserDefault::getInstance(); }

    static void write(const Stored& s)
    {
        engine::UserDefault* u = store();
        u->setIntegerForKey("Progression", s.progression);
        u->setIntegerForKey("PreviewNumber", s.previewNumber);
        u->setIntegerForKey("AmbulancePosition", s.ambulancePosition);
        u->setBoolForKey("NextLevel", s.nextLevel);
        u->setBoolForKey("introSequenceDone", s.introSequenceDone);
        u->setIntegerForKey("chooseSceneCounter", s.chooseSceneCounter);
        u->setBoolForKey("soundDisabled", s.soundDisabled);
    }

    // Runs a fresh map (as the first scene, or in place of the running
    // one without a transition) and returns its layer.
    ChooseScene* openMap(const Stored& s)
    {
        write(s);
        engine::Director* director = engine::Director::getInstance();
        if (!director->getRunningScene()) {
            h().runScene(ChooseScene::scene());
        } else {
            director->replaceScene(ChooseScene::scene());
            h().frame();
        }
        return map();
    }

    // The map layer of the running scene (null while another scene runs).
    ChooseScene* map() const
    {
        engine::Scene* scene = harness->runningScene();
        if (!scene) return nullptr;
        return dynamic_cast<ChooseScene*>(scene->getChildByTag(ChooseScene::kLayerTag));
    }

    std::string runningSceneName() const
    {
        engine::Scene* scene = harness->runningScene();
        return scene ? scene->getName() : "";
    }

    // Every picture, sheet frame and particle file asked for was found.
    void expectNothingMissing() const
    {
        for (const std::string& line : harness->logLines()) {
            EXPECT_EQ(line.find("no picture"), std::string::npos) << line;
            EXPECT_EQ(line.find("not found"), std::string::npos) << line;
            EXPECT_EQ(line.find("no frame"), std::string::npos) << line;
            EXPECT_EQ(line.find("no sheet"), std::string::npos) << line;
        }
    }
};

} // namespace maptest
