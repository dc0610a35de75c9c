#pragma once
// The real game launched on the promotion test harness (its server on
// 127.0.0.1), played by touches found in the node tree: the title, the
// map, and home again through the settings menu. The launch, the wait for
// a scene's layer and the tap are GameTestHelpers'.

#include "app/GameApplication.h"
#include "app/PLKeys.h"
#include "engine/nodes/Scene.h"
#include "scenes/ChooseScene.h"
#include "scenes/IntroScene.h"
#include "scenes/MenuClass.h"
#include "tests/promotion/promotion_fixture.h"
#include "tests/support/GameTestHelpers.h"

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
        app = testsupport::launchGame(h());
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(waitFor("IntroScene", 5));
        h().advance(0.5);
    }
    bool waitFor(const std::string& layer, double seconds) { return testsupport::waitForLayer(h(), layer, seconds); }
    void tapOn(const engine::Node* node) { testsupport::tapOn(h(), node); }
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
    engine::Node* named(const std::string& name) { return h().nodeNamed(name); }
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
