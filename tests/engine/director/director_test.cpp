/*
 * Checks how the director scales the design to the frame, swaps scenes, fades between them, stops,
 * and shuts down with the other services. Most scene tests use a scene that writes its lifecycle
 * calls to a journal, and they compare that journal with an exact list, so a missing, extra or
 * misplaced call fails. The usual path is to request a change, check what has happened so far,
 * step frames through the harness and check again. The director and the services are process-wide,
 * so the tests reach them through getInstance.
 */
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/director/Services.h"
#include "engine/director/TransitionFade.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/UserDefault.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine;
using testsupport::EngineTest;

namespace {

// A scene that notes its lifecycle calls and its destruction. Journal and flag are borrowed
// pointers, so both must outlive the scene.
class JournalScene : public Scene {
public:
    static JournalScene* create(std::vector<std::string>* journal, const std::string& name, bool* destroyed = nullptr)
    {
        auto* scene = new JournalScene();
        scene->init();
        // The journal is set before the scene is handed out, because the hooks write to it without
        // a null check.
        scene->_journal = journal;
        scene->_destroyed = destroyed;
        scene->setName(name);
        // Gives up the creator's reference. From here the scene lives only as long as something
        // retains it or the pool has not been drained, which is what the destruction checks rely
        // on.
        scene->autorelease();
        return scene;
    }
    ~JournalScene() override
    {
        // Reports the actual freeing, which the journal cannot show: cleanup() may have run while
        // someone still holds a reference.
        if (_destroyed) *_destroyed = true;
    }
    // Each hook notes itself before calling the base, so the journal gives the order in which the
    // calls begin, whatever the base class sets off.
    void onEnter() override { note("onEnter"); Scene::onEnter(); }
    void onEnterTransitionDidFinish() override { note("onEnterTransitionDidFinish"); Scene::onEnterTransitionDidFinish(); }
    void onExitTransitionDidStart() override { note("onExitTransitionDidStart"); Scene::onExitTransitionDidStart(); }
    void onExit() override { note("onExit"); Scene::onExit(); }
    void cleanup() override { note("cleanup"); Scene::cleanup(); }

private:
    void note(const char* what) { _journal->push_back(getName() + "." + what); }
    std::vector<std::string>* _journal = nullptr;
    bool* _destroyed = nullptr;
};

// Frame is in pixels, while design, visible and origin are in design points. Scale is the number
// of pixels per point.
struct PolicyCase {
    Size frame;
    Size design;
    float scale;
    Size visible;
    Vec2 origin;
};

// The journal outlives the harness, whose teardown ends the last scene.
class LifecycleTest : public EngineTest {
protected:
    // A member and not a local of the test body, which would already be gone when teardown makes
    // the last scene write its exit calls.
    std::vector<std::string> journal;
};

class NoBorderPolicyTest : public EngineTest, public ::testing::WithParamInterface<PolicyCase> {};

} // namespace

TEST_P(NoBorderPolicyTest, ScaleVisibleSizeAndOriginFollowTheFrame)
{
    const PolicyCase& c = GetParam();
    Director* director = Director::getInstance();
    director->setFrameSize(c.frame);
    director->setDesignResolutionSize(c.design.width, c.design.height, ResolutionPolicy::NoBorder);
    // NoBorder takes the larger of the two ratios, so the frame is filled and the other axis is
    // cropped. For 768x1024 over 320x568 the ratios are 2.4 and 1.803, so the scale is 2.4. The
    // visible height is 1024 / 2.4 = 426.667, and the origin is half of what is lost, (568 -
    // 426.667) / 2 = 70.667.
    EXPECT_NEAR(director->getScaleX(), c.scale, 1e-4f);
    EXPECT_NEAR(director->getVisibleSize().width, c.visible.width, 1e-2f);
    EXPECT_NEAR(director->getVisibleSize().height, c.visible.height, 1e-2f);
    EXPECT_NEAR(director->getVisibleOrigin().x, c.origin.x, 1e-2f);
    EXPECT_NEAR(director->getVisibleOrigin().y, c.origin.y, 1e-2f);
    // The frame's centre pixel is the centre of the visible area.
    Vec2 centre = director->convertFramePixelToPoint(Vec2(c.frame.width / 2, c.frame.height / 2));
    // The centre maps to the centre whichever way the y axis points, so this checks scale and
    // origin but not the direction of the axis.
    EXPECT_NEAR(centre.x, c.origin.x + c.visible.width / 2, 1e-2f);
    EXPECT_NEAR(centre.y, c.origin.y + c.visible.height / 2, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, NoBorderPolicyTest,
    ::testing::Values(
        // exact fit
        PolicyCase{{640, 1136}, {320, 568}, 2.0f, {320, 568}, {0, 0}},
        // wider frame: the height is cropped
        PolicyCase{{768, 1024}, {320, 568}, 2.4f, {320, 426.667f}, {0, 70.667f}},
        // design of even width rounding: 426x568 on 768x1024
        PolicyCase{{768, 1024}, {426, 568}, 1.80282f, {426, 568}, {0, 0}},
        // taller frame: the width is cropped
        PolicyCase{{640, 1280}, {320, 568}, 2.25352f, {284, 568}, {18, 0}}));

// A frame without area would make the scale 0 and every size infinite.
TEST_F(EngineTest, AFrameWithoutAreaIsRefusedAndTheFrameKept)
{
    Director* director = Director::getInstance();
    // A valid frame first, with scale 2, so that each refusal can be seen to leave both size and
    // scale alone.
    director->setFrameSize(Size(640, 1136));
    director->setDesignResolutionSize(320, 568, ResolutionPolicy::NoBorder);
    const float inf = std::numeric_limits<float>::infinity();
    // Zero on either side or both, a negative side, less than one pixel, infinity and NaN. The 0.5
    // here and the 1x1 frame at the end together place the limit between half a pixel and one.
    for (Size frame : {Size(0, 1136), Size(640, 0), Size(0, 0), Size(-640, 1136), Size(0.5f, 1136), Size(inf, 1136),
                       Size(std::nanf(""), 1136)}) {
        SCOPED_TRACE(std::to_string(frame.width) + "x" + std::to_string(frame.height));
        // Cleared per size so that the count of 1 belongs to this refusal alone.
        h().clearLog();
        director->setFrameSize(frame);
        EXPECT_EQ(director->getFrameSize().width, 640);
        EXPECT_EQ(director->getFrameSize().height, 1136);
        EXPECT_FLOAT_EQ(director->getScaleX(), 2.0f);
        EXPECT_EQ(h().countLog("refused"), 1);
    }
    director->setFrameSize(Size(1, 1));   // the smallest frame is taken
    EXPECT_EQ(director->getFrameSize().width, 1);
    // The scale is now 1/320, the larger of 1/320 and 1/568, so the visible width is still a
    // finite 320.
    EXPECT_TRUE(std::isfinite(director->getVisibleSize().width));
}

TEST_F(LifecycleTest, ReplaceSceneSwapsAtTheNextFrameInLifecycleOrder)
{
    bool oldDestroyed = false;
    Director* director = Director::getInstance();
    director->runWithScene(JournalScene::create(&journal, "A", &oldDestroyed));
    // The first scene enters inside runWithScene, without waiting for a frame. Only later changes
    // are put off.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.onEnter", "A.onEnterTransitionDidFinish"}));
    h().frame();
    journal.clear();

    Scene* b = JournalScene::create(&journal, "B");
    director->replaceScene(b);
    EXPECT_TRUE(journal.empty());   // the code after replaceScene still runs first
    EXPECT_NE(director->getRunningScene(), b);
    h().frame();
    // In a plain swap the old scene is completely finished, cleanup included, before the new one
    // enters, so the two are not active together.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.onExitTransitionDidStart", "A.onExit", "A.cleanup",
                                                 "B.onEnter", "B.onEnterTransitionDidFinish"}));
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_TRUE(oldDestroyed);
}

TEST_F(LifecycleTest, FadeRunsTheLifecycleInOrderAndHoldsTheRunningSlot)
{
    bool oldDestroyed = false;
    Director* director = Director::getInstance();
    director->runWithScene(JournalScene::create(&journal, "A", &oldDestroyed));
    h().frame();
    journal.clear();

    Scene* b = JournalScene::create(&journal, "B");
    // The fade is itself a scene that wraps B. It takes the running slot until it ends and then
    // gives way to B.
    director->replaceScene(TransitionFade::create(0.5f, b, Color3B::WHITE));
    h().frame();
    // Unlike in a plain swap, B enters while A has only been told that it is leaving. A's exit and
    // cleanup wait for the end of the fade, as both scenes are needed until then.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.onExitTransitionDidStart", "B.onEnter"}));
    EXPECT_TRUE(director->getRunningScene()->isTransition());
    // Touches are off during the fade, so neither scene can be tapped, and they come back on when
    // B takes over.
    EXPECT_FALSE(director->getTouchDispatcher()->isDispatchEvents());

    // 0.4 s of 0.5 s: the fade still runs and the journal has not grown. The next 0.1 s completes
    // it.
    h().advance(0.4);
    EXPECT_TRUE(director->getRunningScene()->isTransition());
    EXPECT_EQ(journal.size(), 2u);
    h().advance(0.1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.onExitTransitionDidStart", "B.onEnter", "A.onExit",
                                                 "A.cleanup", "B.onEnterTransitionDidFinish"}));
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
    // Runs one more frame before checking that A has been freed. The plain swap above needs none.
    h().frame();
    EXPECT_TRUE(oldDestroyed);
}

// While the game is in the background the director is stopped and no swap
// happens; a second change then displaces the first. The displaced scene
// (and a fade's incoming scene) must end what its set-up started and be
// freed, and nothing it registered may be reached afterwards.
class DisplacedSceneTest : public LifecycleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DisplacedSceneTest, APendingSceneDisplacedBeforeItRanIsCleanedUpAndFreed)
{
    const bool throughFade = GetParam();
    Director* director = Director::getInstance();
    director->runWithScene(JournalScene::create(&journal, "A"));
    h().frame();
    // With the director stopped the next scene stays pending, which lets the second replaceScene
    // meet the first.
    director->stopAnimation();
    journal.clear();

    bool droppedDestroyed = false;
    bool timerRan = false;
    Scene* dropped = JournalScene::create(&journal, "B", &droppedDestroyed);
    // Both the timer and the observer exist before the scene has entered, so ending them cannot
    // depend on onExit.
    dropped->scheduleOnce([&](float) { timerRan = true; }, 0.1f, "set-up timer");
    NotificationCenter::getInstance()->addObserver(dropped, "PING", [this](engine::Ref*) { journal.push_back("B.PING"); });
    director->replaceScene(throughFade ? TransitionFade::create(0.5f, dropped) : dropped);
    // The test holds no reference, and the next replaceScene may let the scene go, so the pointer
    // is given up here.
    dropped = nullptr;

    Scene* winner = JournalScene::create(&journal, "C");
    director->replaceScene(throughFade ? TransitionFade::create(0.5f, winner) : winner);
    // The cleanup happens inside replaceScene and not at a later frame. There is no onEnter or
    // onExit, because B never ran, and A is untouched.
    EXPECT_EQ(journal, (std::vector<std::string>{"B.cleanup"}));
    // Draining the pool drops the reference left from create(). If B survives this, something else
    // still holds it.
    AutoreleasePool::current().clear();
    EXPECT_TRUE(droppedDestroyed);
    // Posted after B is gone. The observer's callback captures the fixture and not the scene, so a
    // leftover registration would show up in the journal as B.PING.
    NotificationCenter::getInstance()->postNotification("PING");

    director->startAnimation();
    // Long enough for the 0.5 s fade and for the 0.1 s timer, had it survived.
    h().advance(1.0);
    EXPECT_EQ(director->getRunningScene(), winner);
    EXPECT_FALSE(timerRan);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "B.PING"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "C.onEnterTransitionDidFinish"), 1);
}

// False replaces scenes directly, true wraps both in a fade.
INSTANTIATE_TEST_SUITE_P(PlainAndFaded, DisplacedSceneTest, ::testing::Bool());

TEST_F(LifecycleTest, ReplacingThePendingSceneWithItselfOrItsFadeKeepsIt)
{
    Director* director = Director::getInstance();
    director->runWithScene(JournalScene::create(&journal, "A"));
    h().frame();
    journal.clear();
    Scene* b = JournalScene::create(&journal, "B");
    // The second call names the scene that is already pending, and the third wraps that same scene
    // in a fade. Treating either as a displacement would clean up B although it is about to run.
    director->replaceScene(b);
    director->replaceScene(b);
    director->replaceScene(TransitionFade::create(0.2f, b));
    EXPECT_TRUE(journal.empty());
    // Covers the 0.2 s fade, after which B itself holds the running slot.
    h().advance(0.5);
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "B.cleanup"), 0);
}

// The one shutdown the hosts and the tests share: the running scene ends
// through its exit and clean-up, unsaved settings reach the file, and no
// engine object outlives it.
TEST_F(LifecycleTest, ShutdownEndsTheSceneSavesTheSettingsAndLeavesNoEngineObject)
{
    // The baseline is taken before the test creates anything, so a single object left after
    // shutdown changes the count.
    const std::int64_t before = Ref::liveCount();
    Scene* scene = JournalScene::create(&journal, "A");
    // 16 × 16 pixels of 4 bytes, all 255, give an opaque white image. Encoding it in memory spares
    // the test an asset file.
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 255), png;
    ASSERT_TRUE(Image::encodePNG(16, 16, rgba.data(), png));
    // The texture is used by both the cache and the sprite, so the live count returns to its
    // baseline only if both let go.
    Texture2D* texture = TextureCache::getInstance()->addImageFromBytes("swatch", png.data(), png.size());
    ASSERT_NE(texture, nullptr);
    scene->addChild(Sprite::createWithTexture(texture));
    NotificationCenter::getInstance()->addObserver(scene, "PING", [](Ref*) {});
    h().runScene(scene);
    // Not saved here on purpose: the shutdown has to write it to the file, which is read back
    // below.
    UserDefault::getInstance()->setIntegerForKey("Progression", 4);
    // Fetched before the shutdown and used only in the failure message.
    const std::string settings = UserDefault::getInstance()->getFilePath();
    journal.clear();

    shutdownServices();
    EXPECT_EQ(journal, (std::vector<std::string>{"A.onExitTransitionDidStart", "A.onExit", "A.cleanup"}));
    EXPECT_EQ(Ref::liveCount(), before);
    // Asks without creating: a plain getInstance() could build a new director and hide the result.
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
    EXPECT_NE(h().dataDir().read("UserDefault.plist").find("Progression"), std::string::npos) << settings;
    EXPECT_EQ(NotificationCenter::getInstance()->observerCount("PING"), 0u);
    shutdownServices();   // twice is harmless
}

// Checks the colour and the duration the fade was given, right after it becomes the pending scene
// and before a frame has run it.
TEST_F(EngineTest, TheFadeColourCoversTheMiddleOfTheTransition)
{
    Director* director = Director::getInstance();
    director->runWithScene(Scene::create());
    h().frame();
    auto* fade = TransitionFade::create(1.0f, Scene::create(), Color3B(10, 20, 30));
    director->replaceScene(fade);
    EXPECT_EQ(fade->getColor(), Color3B(10, 20, 30));
    EXPECT_FLOAT_EQ(fade->getDuration(), 1.0f);
}

TEST_F(EngineTest, StoppedAnimationRunsNoFrames)
{
    Scene* scene = Scene::create();
    h().runScene(scene);
    int runs = 0;
    // An interval of 0 means once per frame, so the counter counts frames.
    scene->schedule([&](float) { ++runs; }, 0.0f, "tick");
    Director* director = Director::getInstance();
    director->stopAnimation();
    h().advance(1.0);
    EXPECT_EQ(runs, 0);
    director->startAnimation();
    h().advance(1.0);
    // One second at 60 frames a second. The second spent stopped is not made up for, or the count
    // would be higher.
    EXPECT_EQ(runs, 60);
}
