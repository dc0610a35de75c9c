// The teddy bear's level, played by touches found in the node tree: from
// stop 1 on the map through the five treatments, the checklist and the
// next button back to the map, which drives on to stop 2; home from every
// mode; the app leaving for the background mid-stitch; several fingers;
// taps while a tool flies back; the edge cases of its treatments.

#include "app/GameApplication.h"
#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Texture2D.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/LevelTest.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/TeddyPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"
#include "widgets/PLSpineSprite.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using Op = RecordingAudioEngine::Op;

namespace {

// Drives the level with simulated fingers and reads the outcome from the nodes, the recorded
// sounds, the log and the saved keys. Level1Test opens the level from the map and clears the
// pop-up, and each test goes on from there. Functions such as menuTrayOpen and xrayOpen bring a
// running level into one mode; the home, background, tap and leak tests share them. The numbers
// below serve buttons, tools and tasks alike, so trayButton(kEye), tool(kEye) and taskDone(kEye)
// belong together.
constexpr int kEye = 1, kPatch = 2, kGlove = 3, kSponge = 4, kXray = 5;

class Level1Test : public LevelTest {
protected:

    // The map on a visit after its introduction, then stop 1's button.
    void enterFromTheMap() { ASSERT_TRUE(testsupport::enterStopFromTheMap(h(), 1, 2.5)); }
    // A failed ASSERT in a helper returns from that helper only, so a test calling this carries on
    // even when the level did not open. The pause and letTheBearSettle come last so that the first
    // tool meets a bear at rest.
    void enterAndDismiss()
    {
        enterFromTheMap();
        ASSERT_TRUE(dismissDiagnosis(h()));
        h().advance(0.3);
        teddy::letTheBearSettle(h());
    }
    // Sounds only the level plays, from `from` on in the recording.
    int levelSoundsSince(std::size_t from) const
    {
        // These are fragments of sound names. The button push is left out on purpose, since the
        // map's own button plays it too and would be counted against the level.
        return soundsSince(*harness, from, {"teddy/", "stitch/", "kw_sponge", "kw_twinkle", "kw_checklist", "ui_whip", "kw_patch", "kw_tray_click"});
    }
    int ticksShown() const
    {
        int n = 0;
        // Hidden ticks stay in the tree, so finding the picture is not enough: only visible ones
        // count. The search starts at the checklist and ignores ticks elsewhere.
        for (Node* tick : allByPicture("Checklist/kw_checklist_tick.png", byName("checklist")))
            n += tick->isVisible() ? 1 : 0;
        return n;
    }
};

TEST_F(Level1Test, StopOneIsTreatedByTouchesAndTheMapDrivesOnToStopTwo)
{
    enterAndDismiss();
    EXPECT_EQ(played("UI_ButtonPush.mp3"), 2u) << "the map's button and continue";

    EXPECT_TRUE(teddy::treatEye(h()));
    EXPECT_FALSE(byPicture("Injuries/kw_teddy_missing_eye.png")->isVisible());
    teddy::letTheBearSettle(h());

    EXPECT_TRUE(teddy::treatPatches(h(), 3));
    std::set<std::string> slots;
    // The holes are recognised by their picture and gathered by slot name. Three different names
    // in the set mean that the head and both legs each kept their hole, now at opacity 0 with one
    // child, the patch.
    for (Node* n : injuries(-1))
        if (auto* s = dynamic_cast<PLSpineSprite*>(n); s && s->getPictureName() == "Injuries/kw_teddy_stuffing_spot_2.png") {
            slots.insert(s->getSlotName());
            EXPECT_EQ(s->getOpacity(), 0) << "only the patch shows";
            EXPECT_EQ(s->getChildrenCount(), 1u);
        }
    EXPECT_EQ(slots, (std::set<std::string>{"Head", "Left leg", "Right leg"}));
    teddy::letTheBearSettle(h());

    EXPECT_TRUE(teddy::treatTears(h()));
    EXPECT_EQ(allByPicture("Injuries/kw_stitch_mark.png", patient()).size(), 2u);
    teddy::letTheBearSettle(h());

    EXPECT_TRUE(teddy::treatStains(h()));
    // A loop id of -1 means that no loop is playing, so the sponge's sound must have stopped with
    // the last stain.
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    EXPECT_EQ(byName("instruction")->getScale(), 0) << "the hint goes with its task";
    teddy::letTheBearSettle(h());

    EXPECT_EQ(tasksDone(), 4);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 1) << "not before the end";
    EXPECT_TRUE(teddy::treatHeart(h()));
    EXPECT_EQ(tasksDone(), 5);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 2);

    // The end: a hum, ten bursts, the checklist after 4 s with five ticks.
    EXPECT_TRUE(waitUntil(h(), [&] { return isShown(byPicture("Checklist/kw_checklist_tray_blank.png")); }, 5));
    h().advance(1);
    EXPECT_EQ(ticksShown(), 5);
    EXPECT_EQ(byName("next")->getScale(), 0) << "the next button waits for the checklist";
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/teddy/VO/kw_teddy_fixed_happy_hum.mp3"), 1u);
    ASSERT_TRUE(teddy::closeChecklistAndGoOn(h()));
    // NextLevel and PreviewNumber are what the level leaves behind for the map: drive on, and to
    // stop 2. Progression was already raised by the fifth task and must not rise again here.
    EXPECT_TRUE(store()->getBoolForKey("NextLevel"));
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 2);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 2);

    // The map drives to the rag doll's stop by itself and opens it.
    h().advance(0.6);
    Scene* s = harness->runningScene();
    // The chain copes with a missing scene or a different layer by giving null, so the ASSERT
    // reports it instead of the test crashing on the calls below.
    auto* map = s ? dynamic_cast<ChooseScene*>(s->getChildByTag(ChooseScene::kLayerTag)) : nullptr;
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(mapDriving(h()));
    ASSERT_NE(mapAmbulance(h()), nullptr);
    EXPECT_EQ(mapAmbulance(h())->getTag(), 2);
    EXPECT_TRUE(waitForScene("Level2", 4.0));
    EXPECT_EQ(h().countLog("level 1 deconstructor!!"), 1);
}

TEST_F(Level1Test, ATearSewnByThreeTapsAStitchCountsAsMuchAsOneSewnByStrokes)
{
    enterAndDismiss();
    // The two tears are sewn in different ways, one by taps and one by strokes. Both must end
    // alike, with one mark on the bear and one pull of the thread per tear.
    EXPECT_TRUE(teddy::treatTears(h(), teddy::Sewing::Taps, teddy::Sewing::Strokes));
    EXPECT_EQ(allByPicture("Injuries/kw_stitch_mark.png", patient()).size(), 2u);
    EXPECT_EQ(played("stitch/kw_stitch_pulled_single.mp3"), 2u);
}

// Home from the settings menu ----------------------------------------------------------------------

class Level1HomeTest : public Level1Test, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(Level1HomeTest, HomeLeavesCleanlyAndNothingOfTheLevelFiresAfterwards)
{
    enterAndDismiss();
    GetParam().enter(h());
    std::size_t mark = 0;
    // The mark starts at 0 and is filled in during the call, so that the sounds counted below are
    // those recorded after leaving. The check handed over looks at the loop at that moment, before
    // the 8 s that follow.
    ASSERT_TRUE(homeWithASecondFinger(h(), "Level1", mark, [] {
        EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "no loop follows the child to the map";
    }));
    // The checklist is due about 4 s after the last task. Waiting 8 s gives any timer left over
    // from EndSequence time to fire and be heard.
    h().advance(8);
    EXPECT_EQ(levelSoundsSince(mark), 0);
    EXPECT_EQ(h().countLog("level 1 deconstructor!!"), 1) << "the level is gone";
    // Progression is saved when the fifth task completes, not when the child goes on, so leaving
    // during the celebration keeps the 2. NextLevel stays false because the next button was never
    // used.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), GetParam().name == std::string("EndSequence") ? 2 : 1);
    EXPECT_FALSE(store()->getBoolForKey("NextLevel"));
}

// Returns with finger 0 still down and the sponge following it, so going home has to cope with a
// touch in progress.
void toolInHand(EngineHarness& h)
{
    carryTool(h, kSponge, Vec2(200, 250), 0.3);
    h.touchMove(0, Vec2(190, 240));
    h.frame();
}
void menuTrayOpen(EngineHarness& h)
{
    carryToolOnto(h, kPatch, injuries(teddy::kStuffingTag).front(), 0.4, 0.6,
                  [] { return byName("menu tray")->isVisible(); });
    h.touchUp(0, worldPosition(injuries(-1).back()));
    h.advance(0.7);
}
// Returns with the first of five stitches sewn. The background test relies on this and starts its
// half stroke at stitch 2.
void magnifierOpen(EngineHarness& h)
{
    carryToolOnto(h, kGlove, injuries(teddy::kTearTag).front(), 0.4, 0.6,
                  [] { return byName("magnifier")->isVisible(); });
    h.touchUp(0, Vec2(160, 200));
    h.advance(1.0);
    sewInOneStroke(h, 1);
}
// Returns with finger 0 still holding the knob 20 to the left, so the screen is being steered when
// the caller leaves. Callers have to lift that finger themselves.
void xrayOpen(EngineHarness& h)
{
    teddy::openXrayAndHoldKnob(h);
    Node* base = byName("joystick");
    for (int i = 0; i < 20; ++i) {
        h.touchMove(0, worldPosition(base) + Vec2(-20, 0));
        h.frame();
    }
}
// The fitted eye needs two presses and one more touch. This gives it a single press, so the mode
// is left halfway with the task still open.
void eyeFitted(EngineHarness& h)
{
    carryToolOnto(h, kEye, injuries(teddy::kMissingEyeTag).front(), 0.4, 0.5);
    h.touchUp(0, Vec2(160, 300));
    h.advance(0.5);
    tapNode(h, tool(kEye));
}
// Completes all five tasks, with the bear settling in between, since the next tool has to find its
// injury on a bear at rest. The results are not checked here; the home test notices a failure by
// Progression not being 2.
void endSequence(EngineHarness& h)
{
    teddy::treatEye(h);
    teddy::letTheBearSettle(h);
    teddy::treatPatches(h);
    teddy::letTheBearSettle(h);
    teddy::treatTears(h);
    teddy::letTheBearSettle(h);
    teddy::treatStains(h);
    teddy::letTheBearSettle(h);
    teddy::treatHeart(h);
    h.advance(0.3);   // bursts fly, the checklist is still to come
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Level1HomeTest,
                         ::testing::Values(HomeCase{"ToolInHand", toolInHand}, HomeCase{"MenuTrayOpen", menuTrayOpen},
                                           HomeCase{"MagnifierOpen", magnifierOpen}, HomeCase{"XrayOpen", xrayOpen},
                                           HomeCase{"EyeFitted", eyeFitted}, HomeCase{"EndSequence", endSequence}),
                         homeCaseName);

// The app in the background, several fingers, taps while a tool flies back --------------------------

TEST_F(Level1Test, BackgroundMidStitchLosesOnlyTheStrokeAndTheSheetsWaitForTheForeground)
{
    enterAndDismiss();
    GameApplication app;
    magnifierOpen(h());   // one stitch sewn
    // Half of the second stitch, then the app goes away with the finger down.
    h().touchDown(0, fingerForNeedlePoint(stitchStart(2)));
    h().touchMove(0, fingerForNeedlePoint(stitchStart(2)));
    h().frame();
    // Going to the background with a finger down ends the touch by a cancel, not by a touchUp, so
    // the stroke gets no regular end.
    Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
    app.applicationDidEnterBackground();
    // Dropping the sheet by hand imitates a purge of the textures. The notification must then be
    // refused, because the app is in the background, and the sheet must stay unloaded until
    // applicationWillEnterForeground brings it back. The log is cleared first so that the count of
    // 1 belongs to this notification.
    SpriteFrameCache::getInstance()->removeSpriteFramesFromFile("Misc.plist");
    h().clearLog();
    NotificationCenter::getInstance()->postNotification("TEXTURE_CACHE_PURGED");
    EXPECT_EQ(h().countLog("RELOAD TEXTURES CALLED BUT IN BACKGROUND!!"), 1);
    EXPECT_FALSE(SpriteFrameCache::getInstance()->isSheetLoaded("Misc.plist"));
    h().advance(2);

    app.applicationWillEnterForeground();
    EXPECT_TRUE(SpriteFrameCache::getInstance()->isSheetLoaded("Misc.plist"));
    h().advance(0.5);
    // The half stroke is lost: touching the second end alone sews nothing.
    h().touchDown(0, fingerForNeedlePoint(stitchEnd(2)));
    h().touchMove(0, fingerForNeedlePoint(stitchEnd(2)));
    h().touchUp(0, fingerForNeedlePoint(stitchEnd(2)));
    h().frame();
    EXPECT_EQ(allByTag(1, byName("magnifier")).size(), 1u);
    // A stitch plays one of three sounds, so only their sum counts stitches. It is still 1, from
    // the stitch sewn in magnifierOpen.
    EXPECT_EQ(played("stitch/kw_stitch_1.mp3") + played("stitch/kw_stitch_2.mp3") + played("stitch/kw_stitch_3.mp3"), 1u);
    // Stitch 1 outlived the background, so sewing resumes at 2. If it had been lost too, the
    // thread could not be pulled and the mark would be missing.
    for (int stitch = 2; stitch <= 5; ++stitch) sewInOneStroke(h(), stitch);
    pullThread(h());
    h().advance(1.3);
    EXPECT_EQ(allByPicture("Injuries/kw_stitch_mark.png", patient()).size(), 1u);
}

TEST_F(Level1Test, TwoFingersAtOnceTakeOneToolAndSewWithOneNeedle)
{
    enterAndDismiss();
    // Both fingers land on tray buttons in the same frame.
    h().touchDown(0, worldCentre(trayButton(kGlove)));
    h().touchDown(1, worldCentre(trayButton(kPatch)));
    h().frame();
    // Both move over open ground above the bear.
    for (int i = 1; i <= 20; ++i) {
        h().touchMove(0, Vec2(100 + i * 3.0f, 500));
        h().touchMove(1, Vec2(250 - i * 3.0f, 470));
        h().frame();
    }
    EXPECT_LT(worldPosition(tool(kGlove)).distance(Vec2(160, 500)), 0.5f) << "the first finger's tool";
    EXPECT_GT(worldPosition(tool(kPatch)).y, 568) << "the second finger took nothing";
    h().touchUp(1, Vec2(190, 470));
    h().touchUp(0, Vec2(160, 500));
    h().advance(0.5);

    // Under the magnifier, a second finger tapping away neither sews nor breaks the stroke.
    carryToolOnto(h(), kGlove, injuries(teddy::kTearTag).front(), 0.4, 0.6,
                  [] { return byName("magnifier")->isVisible(); });
    h().touchUp(0, Vec2(160, 200));
    h().advance(1.0);
    h().touchDown(0, fingerForNeedlePoint(stitchStart(1)));
    h().touchMove(0, fingerForNeedlePoint(stitchStart(1)));
    h().frame();
    // The taps fall between the start and the end of finger 0's stroke. If the second finger's
    // touchUp ended the stroke, the move to stitchEnd would sew nothing and the sum below would be
    // 0.
    for (int i = 0; i < 3; ++i) {
        h().touchDown(1, Vec2(40, 500));
        h().frame();
        h().touchUp(1, Vec2(40, 500));
        h().frame();
    }
    h().touchMove(0, fingerForNeedlePoint(stitchEnd(1)));
    h().frame();
    h().touchUp(0, fingerForNeedlePoint(stitchEnd(1)));
    h().frame();
    EXPECT_EQ(played("stitch/kw_stitch_1.mp3") + played("stitch/kw_stitch_2.mp3") + played("stitch/kw_stitch_3.mp3"), 1u)
        << "one stroke, one stitch";
}

TEST_F(Level1Test, TapsWhileAToolFliesBackTakeNothing)
{
    enterAndDismiss();
    // Quick taps on every button within one frame.
    auto tapEveryButton = [&] {
        for (int tag = 1; tag <= 5; ++tag) {
            h().touchDown(0, worldCentre(trayButton(tag)));
            h().touchUp(0, worldCentre(trayButton(tag)));
        }
        h().frame();
    };
    // A sponge let go, the eye fixed, a patch chosen: each flies back for 0.3 s.
    carryTool(h(), kSponge, Vec2(200, 300), 0.2);
    h().touchUp(0, Vec2(200, 300));
    h().frame();
    // Taking the sponge may itself have clicked, so the count is compared with its value just
    // before the taps rather than with zero.
    const std::size_t clicks = played("kw_tray_click.mp3");
    tapEveryButton();
    EXPECT_EQ(played("kw_tray_click.mp3"), clicks);
    h().advance(0.4);

    teddy::treatEye(h());   // ends with the eye's return
    teddy::letTheBearSettle(h());
    menuTrayOpen(h());
    tapNode(h(), byName("menu tray")->getChildByTag(54564)->getChildByTag(5));
    // 0.2 s is less than the 0.3 s flight, so the taps come before the landing. The further 0.3 s
    // below makes 0.5 s, by which time the tray must answer again.
    h().advance(0.2);   // the tray has closed; the patch is still on its way
    const std::size_t before = played("kw_tray_click.mp3");
    tapEveryButton();
    EXPECT_EQ(played("kw_tray_click.mp3"), before);
    h().advance(0.3);
    tapNode(h(), trayButton(kSponge));
    EXPECT_EQ(played("kw_tray_click.mp3"), before + 1) << "after the landing the tray answers";
}

// Edge cases -------------------------------------------------------------------------------------------

TEST_F(Level1Test, TheEyeFitsOnceNeedsTwoPressesOnItAndOneMoreTouch)
{
    enterAndDismiss();
    Node* socket = injuries(teddy::kMissingEyeTag).front();
    Node* eye = tool(kEye);
    carryToolOnto(h(), kEye, socket, 0.4, 0.3);
    h().touchUp(0, worldPosition(socket));
    h().advance(0.5);
    const Vec2 fitted = worldPosition(eye);
    // Dragging it on again changes nothing: the mode keeps it parked.
    h().touchDown(0, fitted + Vec2(60, 0));
    h().touchMove(0, worldPosition(socket));
    h().touchUp(0, worldPosition(socket));
    h().advance(0.2);
    EXPECT_LT(worldPosition(eye).distance(fitted), 0.01f);

    // One row per touch, with the scale and the task's state expected after it. A touch elsewhere
    // does nothing at 1.0; a press on the eye gives 0.9; elsewhere again nothing; the second press
    // gives 0.8; then a touch anywhere gives 0.7 and completes the task. The rows depend on each
    // other and must keep their order.
    struct Touch {
        bool onTheEye;
        float scaleAfter;
        bool fixed;
    };
    for (const Touch& t : {Touch{false, 1.0f, false}, Touch{true, 0.9f, false}, Touch{false, 0.9f, false},
                           Touch{true, 0.8f, false}, Touch{false, 0.7f, true}}) {
        if (t.onTheEye) tapNode(h(), eye);
        else h().tap(Vec2(300, 300));
        h().frame();
        // Once fixed it flies back, shrinking.
        if (t.fixed) EXPECT_LE(eye->getScale(), t.scaleAfter + 1e-5f);
        else EXPECT_NEAR(eye->getScale(), t.scaleAfter, 1e-5) << t.onTheEye;
        EXPECT_EQ(taskDone(kEye), t.fixed);
    }
    EXPECT_EQ(played("teddy/kw_button_push.mp3"), 2u);
    EXPECT_EQ(played("teddy/kw_button_push_finish.mp3"), 1u);
}

TEST_F(Level1Test, InjuriesNeverShareAPlaceAndTheHolesSitOnTheHeadAndBothLegs)
{
    for (std::uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
        // The first seed may find no scene running and has to start one; later seeds replace the
        // level of the round before with an empty scene, so that every seed enters from the map
        // anew.
        Director::getInstance()->getRunningScene() ? Director::getInstance()->replaceScene(Scene::create())
                                                   : h().runScene(Scene::create());
        h().advance(0.1);
        // Seeding comes right before entering, so that the places drawn for the injuries follow
        // from the seed and a failure can be repeated from the number in its message.
        engine::seedRandom(seed);
        enterFromTheMap();
        // Equal offsets collapse into one entry in a set, so a size of 2 proves that the tears lie
        // apart.
        std::set<std::pair<float, float>> tearOffsets;
        for (Node* n : injuries(teddy::kTearTag)) {
            auto* tear = static_cast<PLSpineSprite*>(n);
            EXPECT_EQ(tear->getSlotName(), "Torso");
            tearOffsets.insert({tear->getOffset().x, tear->getOffset().y});
        }
        EXPECT_EQ(tearOffsets.size(), 2u) << "seed " << seed;
        // A multiset keeps duplicates: a fourth hole, say a second one on the head, would show
        // here, whereas a plain set would hide it.
        std::multiset<std::string> spotSlots;
        for (Node* n : injuries(teddy::kStuffingTag)) spotSlots.insert(static_cast<PLSpineSprite*>(n)->getSlotName());
        EXPECT_EQ(spotSlots, (std::multiset<std::string>{"Head", "Left leg", "Right leg"})) << "seed " << seed;
    }
}

TEST_F(Level1Test, AStainWipedForThreeSecondsStaysHalfFaded)
{
    enterAndDismiss();
    Node* stain = injuries(teddy::kHeadStainTag).front();
    carryToolOnto(h(), kSponge, stain, 0.2, 0);
    const int start = stain->getOpacity();
    // 180 frames make the 3 s. The finger jumps between 8 left and 8 right of the stain, so the
    // sponge keeps moving, and the stain's position is read each time because the bear moves.
    for (int i = 0; i < 180; ++i) {
        h().touchMove(0, worldPosition(stain) + Vec2(i % 2 ? 8.0f : -8.0f, 0));
        h().frame();
    }
    h().touchUp(0, worldPosition(stain));
    h().advance(3);
    // The expected loss is 255 * (3 * 0.7 / 4.5) = 119, so a stain starting at 255 would end near
    // 136. The 3 s wait before it shows that a stain neither goes on fading nor recovers once the
    // sponge is lifted.
    EXPECT_NEAR(stain->getOpacity(), start - 255 * (3 * 0.7 / 4.5), 5);
    EXPECT_TRUE(stain->isVisible());
    EXPECT_FALSE(taskDone(kSponge));
}

TEST_F(Level1Test, TheXrayClosedEarlyLeavesTheHeartBrokenAndTheKnobKeepsToItsBand)
{
    enterAndDismiss();
    teddy::openXrayAndHoldKnob(h());
    EXPECT_EQ(played("teddy/kw_xray_intro.mp3"), 1u);
    Node* base = byName("joystick");
    Node* knob = base->getChildByTag(teddy::kJoystickKnobTag);
    Node* screen = tool(kXray);
    const Vec2 centre(base->getContentSize().width / 2, base->getContentSize().height / 2);

    struct Move {
        Vec2 offset;   // finger from the base's position
        bool xFollows, yFollows;
    };
    // Each axis is judged by itself, and a refused one keeps its last value. After (0, -25), the
    // finger at (45, 10) is too far out sideways: x stays where it was and y goes to 10. At (10,
    // -50) x follows and y stays, and at (-60, 60) the knob does not move at all.
    for (const Move& m : {Move{{20, 0}, true, true}, Move{{0, -25}, true, true}, Move{{45, 10}, false, true},
                          Move{{10, -50}, true, false}, Move{{-60, 60}, false, false}}) {
        const Vec2 before = knob->getPosition();
        const Vec2 finger = worldPosition(base) + m.offset;
        h().touchMove(0, finger);
        h().frame();
        // The knob is a child of the base, so the finger has to be converted into the base's space
        // before the two can be compared.
        const Vec2 local = base->convertToNodeSpace(finger);
        EXPECT_FLOAT_EQ(knob->getPositionX(), m.xFollows ? local.x : before.x) << m.offset.x << "," << m.offset.y;
        EXPECT_FLOAT_EQ(knob->getPositionY(), m.yFollows ? local.y : before.y) << m.offset.x << "," << m.offset.y;
    }
    EXPECT_GT(played("teddy/kw_xray_loop.wav"), 0u);
    const Vec2 moved = worldPosition(screen);
    h().touchUp(0, worldPosition(base));
    h().advance(0.3);
    EXPECT_EQ(knob->getPosition(), centre) << "the knob springs back";
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);

    // The close button: the task stays open, the screen leaves off the top.
    Node* closeArm = byPicture("Tools/kw_xray_close_arm_btn.png")->getParent();
    EXPECT_EQ(closeArm->getTag(), teddy::kCloseArmTag);
    tapNode(h(), closeArm);
    h().advance(0.8);
    EXPECT_FALSE(taskDone(kXray));
    EXPECT_GT(worldPosition(screen).y, 568);
    // Closing moves the screen straight up: its x must still be the one it had when the knob was
    // let go.
    EXPECT_FLOAT_EQ(worldPosition(screen).x, moved.x);
    EXPECT_FALSE(byName("x-ray view")->isVisible());
    tapNode(h(), trayButton(kEye));
    EXPECT_TRUE(isShown(tool(kEye))) << "no mode: the tray answers again";
    h().touchUp(0, Vec2(100, 100));
    h().advance(0.5);

    // Reopened, it finds the heart like the first time.
    teddy::letTheBearSettle(h());
    EXPECT_TRUE(teddy::treatHeart(h()));
}

TEST_F(Level1Test, TheXrayViewShowsThePictureOnlyUnderTheScreen)
{
    enterAndDismiss();
    teddy::openXrayAndHoldKnob(h());
    auto* view = dynamic_cast<RenderTexture*>(byName("x-ray view"));
    ASSERT_NE(view, nullptr);
    Node* base = byName("joystick");
    Node* screen = tool(kXray);
    // The alpha of the view at a world point (the view covers the screen).
    auto alphaAt = [&](Vec2 p) {
        // World points become pixels by the content scale, and the row is flipped because pixel
        // rows count from the top while y counts from the bottom. With a scale of 2 and 1136 rows,
        // the point (160, 300) is read at column 320, row 1136 - 1 - 600 = 535. The lowest byte of
        // the pixel is its alpha.
        const float scale = Director::getInstance()->getContentScaleFactor();
        Texture2D* t = view->getTexture();
        return static_cast<int>(t->pixelAt(static_cast<int>(p.x * scale), t->getPixelsHigh() - 1 - static_cast<int>(p.y * scale)) & 0xff);
    };
    for (int i = 0; i < 5; ++i) {
        h().touchMove(0, worldPosition(base) + Vec2(0, -25));
        h().frame();
    }
    const Vec2 first = worldPosition(screen);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(alphaAt(first), 255) << "the view shows under the screen";
    EXPECT_EQ(alphaAt(first + Vec2(0, -150)), 0) << "and nowhere else";
    // Steered away, the old place goes dark again.
    for (int i = 0; i < 120; ++i) {
        h().touchMove(0, worldPosition(base) + Vec2(0, -25));
        h().frame();
    }
    EXPECT_LT(worldPosition(screen).y, first.y - 100);
    EXPECT_EQ(alphaAt(first), 0);
    EXPECT_EQ(alphaAt(worldPosition(screen)), 255);
    h().touchUp(0, worldPosition(base));
}

TEST_F(Level1Test, TheEndComesOnceAfterTheLastToolIsBackAndNoTaskCompletesTwice)
{
    enterAndDismiss();
    teddy::treatHeart(h());
    teddy::letTheBearSettle(h());
    teddy::treatEye(h());
    teddy::letTheBearSettle(h());
    teddy::treatStains(h());
    teddy::letTheBearSettle(h());
    teddy::treatPatches(h());
    teddy::letTheBearSettle(h());
    // The last tear: the magnifier leaves, the glove flies back, then the end.
    ASSERT_TRUE(teddy::sewOneTear(h(), teddy::Sewing::Strokes));
    teddy::letTheBearSettle(h());
    Node* tear = injuries(teddy::kTearTag).front();
    Node* magnifier = byName("magnifier");
    carryToolOnto(h(), kGlove, tear, 0.4, 0.6, [&] { return magnifier->isVisible(); });
    h().touchUp(0, Vec2(160, 200));
    h().advance(1.0);
    for (int stitch = 1; stitch <= 5; ++stitch) sewInOneStroke(h(), stitch);
    pullThread(h());
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 1) << "the magnifier is still there";
    h().advance(1.3);
    EXPECT_EQ(tasksDone(), 5);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 2);
    // 12 s reach well past the checklist's delay, so an end started twice would show up as a
    // second hum or a second checklist sound.
    h().advance(12);
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/teddy/VO/kw_teddy_fixed_happy_hum.mp3"), 1u);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 1u);
    EXPECT_EQ(played("kw_twinkle_1.mp3"), 5u) << "one star per task";
}

// Leaks --------------------------------------------------------------------------------------------------

TEST_F(Level1Test, TwentyPlaysOfStopOneLeaveTheLiveCountWhereItWas)
{
    // The first play fills the caches; the twenty after it are counted.
    const std::int64_t before = liveCountAfterWarmUp(h(), 1, 20, [&](int play) {
        enterAndDismiss();
        // Twenty plays in a row go through the five remainders four times each: one full treatment
        // and four ways of leaving midway.
        if (play % 5 == 4) {
            // A whole treatment, out through the next button to the map.
            ASSERT_TRUE(teddy::treatEye(h()) && teddy::treatPatches(h()) && teddy::treatTears(h()) &&
                        teddy::treatStains(h()) && teddy::treatHeart(h()));
            ASSERT_TRUE(teddy::closeChecklistAndGoOn(h()));
            h().advance(1.0);
            // The next button set this flag. Left on, the map would drive to stop 2 on the next
            // visit instead of waiting for stop 1 to be tapped.
            store()->setBoolForKey("NextLevel", false);
        } else {
            switch (play % 5) {
            case 0: menuTrayOpen(h()); break;
            case 1: magnifierOpen(h()); break;
            case 2: xrayOpen(h()); break;
            default: eyeFitted(h()); break;
            }
            goHome(h(), 1);
            // xrayOpen leaves finger 0 on the knob; it is lifted here so that no touch carries
            // over into the next play.
            h().touchUp(0, Vec2(100, 100));
            h().advance(1.0);
        }
    });
    // One destructor line per play, 1 + 20, shows that every level was really destroyed, which an
    // unchanged live count alone would not tell.
    EXPECT_EQ(h().countLog("level 1 deconstructor!!"), 21);
    EXPECT_EQ(Ref::liveCount(), before);
}

} // namespace
