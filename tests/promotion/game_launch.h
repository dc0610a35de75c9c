#pragma once
// The real game launched on the promotion test harness (its server on
// 127.0.0.1), played by touches found in the node tree: the title, the
// map, and home again through the settings menu.

#include "app/GameApplication.h"
#include "app/PLKeys.h"
#include "engine/nodes/Scene.h"
#include "scenes/ChooseScene.h"
#include "scenes/IntroScene.h"
#include "scenes/MenuClass.h"
#include "tests/promotion/promotion_fixture.h"
#include "tests/support/NodeSearch.h"

#include <memory>
#include <string>

namespace promotest {

class GameLaunchTest : public PromotionTest {
protected:
    void TearDown() override
    {
        app.reset();
        PromotionTest::TearDown();
    }
    // Launch to the title; the map's first-visit introduction is skipped
    // unless `introDone` is false.
    void launch(bool introDone = true)
    {
        engine::UserDefault* store = engine::UserDefault::getInstance();
        store->setBoolForKey(PLKeys::kIntroSequenceDone, introDone);
        store->setIntegerForKey(PLKeys::kProgression, 2);
        engine::DesktopJava::instance().setStringAnswer("EngineActivity.getAppPackageName",
                                                        "com.example.toytownclinic");
        app = std::make_unique<GameApplication>();
        ASSERT_TRUE(app->applicationDidFinishLaunching());
        ASSERT_TRUE(waitFor("IntroScene", 5));
        h().advance(0.5);
    }
    bool waitFor(const std::string& layer, double seconds)
    {
        for (double t = 0; t < seconds; t += testsupport::EngineHarness::kFrame) {
            engine::Scene* s = h().runningScene();
            if (s && !s->isTransition() && !s->getChildren().empty() &&
                std::string(s->getChildren()[0]->getDescription()) == layer)
                return true;
            h().frame();
        }
        return false;
    }
    void tapOn(const engine::Node* node)
    {
        ASSERT_NE(node, nullptr);
        h().tap(testsupport::worldCentre(node));
    }
    void toTheMap()
    {
        tapOn(h().findByTag(IntroScene::kPlayTag));
        ASSERT_TRUE(waitFor("ChooseScene", 2));
        h().advance(0.5);
    }
    void homeToTheTitle()
    {
        tapOn(h().findByTag(MenuClass::kCogTag));
        h().advance(0.7);
        tapOn(h().findByTag(MenuClass::kHomeTag));
        ASSERT_TRUE(waitFor("IntroScene", 2));
    }
    engine::Node* named(const std::string& name) { return testsupport::nodeNamed(h().runningScene(), name); }
    // A node's box on screen.
    static engine::Rect box(const engine::Node* node)
    {
        return node->getParent()->nodeToWorldTransform().applyToRect(node->getBoundingBox());
    }
    int storeOpenings(const std::string& bundleId)
    {
        return h().countTrace("java EngineActivity.openURL(https://apps.example.com/store/details?id=" + bundleId + ")");
    }

    std::unique_ptr<GameApplication> app;
};

} // namespace promotest
