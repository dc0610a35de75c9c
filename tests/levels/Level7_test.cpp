// The lens creature's level, played by touches found in the node tree: from
// stop 7 on the map through the five treatments to the next button (shown
// as soon as the end starts), back to the map, which drives on to stop 8;
// the eye chart's pages in every order of the eye tasks; the leg swap's
// reaches and timing; the fits' reach; the fog's loop; home from every
// mode; twenty plays.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/LensCreaturePlayer.h"
#include "tests/support/LevelTest.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/RobotPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::lens;
using Op = RecordingAudioEngine::Op;

namespace {

// This is the full path, as the recorder stores it and loopPlays() compares it. played() puts
// "audio/" in front by itself, so the names given to it leave that part out.
constexpr const char* kSqueak = "audio/lensy/kw_lens_wipe_squeak_loop.wav";
constexpr const char* kSpongeLoop = "audio/kw_sponge_loop.wav";

class Level7Test : public LevelTest {
protected:
    static UserDefault* store() { return UserDefault::getInstance(); }

    // Stop 7 stands at point 20 of the road.
    void enterFromTheMap() { ASSERT_TRUE(enterStopFromTheMap(7, 20)); }
    // An ASSERT that fails in here leaves only this helper, and the calling test's body carries
    // on. The half second lets the dismissed diagnosis clear before the first touch.
    void enterAndDismiss()
    {
        enterFromTheMap();
        ASSERT_TRUE(dismissDiagnosis(h()));
        h().advance(0.5);
    }
    // Counts how often the effect was started, not how long it sounded: a loop that runs through
    // one long stroke counts once.
    std::size_t played(const std::string& sound) const
    {
        return harness->audio().countOf(Op::PlayEffect, "audio/" + sound);
    }
    // The loop the sound player holds now plays `path`.
    bool loopPlays(const std::string& path) const
    {
        // -1 is the player's "no loop". Any other id is looked up in the recorder's calls, where
        // the PlayEffect entry with the same id gives the path. An id with no such entry counts as
        // not playing.
        const int id = PLAudio::sharedInstance()->getLoopId();
        if (id == -1) return false;
        for (const auto& call : harness->audio().calls())
            if (call.op == Op::PlayEffect && static_cast<int>(call.id) == id) return call.path == path;
        return false;
    }
    // During a scene change the running scene is the transition itself, so that is ruled out
    // first. The map counts as reached only when its own layer hangs in the scene.
    static bool onTheMap()
    {
        Scene* s = Director::getInstance()->getRunningScene();
        return s && !s->isTransition() && dynamic_cast<ChooseScene*>(s->getChildByTag(ChooseScene::kLayerTag));
    }
    static bool levelRuns() { return Director::getInstance()->getRunningScene()->getName() == "Level7"; }
    static Node* next() { return byName("next"); }
    // A scale above 1 is read as the swell of the pulse, so this holds only at the moments when
    // the button is larger than its natural size.
    static bool nextPulses() { return next() && next()->getScale() > 1.0f; }
    // Gives an empty string when the patient is no skeleton or track 0 is idle, so a comparison
    // fails with a readable message instead of reading through a null entry.
    static std::string track0()
    {
        auto* s = dynamic_cast<SkeletonAnimation*>(patient());
        const TrackEntry* entry = s ? s->getCurrent(0) : nullptr;
        return entry ? entry->getAnimationName() : std::string();
    }
};

// The order is chosen so that tasks which turn the chart alternate with those that don't: fog
// (page 2), mud and leg (still 2), focus wheel (3), lens (4). The lens is carried by hand instead
// of through fitLens, so that single frames around the end can be checked.
TEST_F(Level7Test, StopSevenIsTreatedByTouchesAndTheMapDrivesOnToStopEight)
{
    enterFromTheMap();
    // The chart waits above the screen, then hangs above the patient on its first page.
    Node* c = chart();
    ASSERT_NE(c, nullptr);
    // The chart is found before this wait and measured after it, when it has come to rest.
    h().advance(1.2);
    EXPECT_TRUE(isShown(c));
    EXPECT_EQ(chartPage(), 1);
    // Measured from the middle of the screen, so the expected height does not depend on how tall
    // the visible area is.
    EXPECT_NEAR(worldPosition(c).y - Director::getInstance()->getVisibleSize().height / 2, 174.7f, 0.5f);
    EXPECT_FLOAT_EQ(h().audio().getBackgroundMusicVolume(), 0.3f);
    // The creature comes in fogged, muddy, with a broken leg, focus wheel and lens.
    EXPECT_EQ(robot::slotShows(kLegSlot), kBrokenLeg);
    EXPECT_EQ(robot::slotShows("Focus wheel"), "Body parts/Focus wheel broken");
    EXPECT_EQ(robot::slotShows("Cracked lens"), "Body parts/Cracked lens");
    EXPECT_EQ(injuries(kFogTag).size(), 1u);
    // The mud is two nodes under two tags, one on the body and one on the head, though washing
    // both is a single task.
    EXPECT_EQ(injuries(kBodyMudTag).size(), 1u);
    EXPECT_EQ(injuries(kHeadMudTag).size(), 1u);

    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.5);
    ASSERT_TRUE(wipeFog(h()));
    EXPECT_EQ(chartPage(), 2);
    EXPECT_EQ(played("lensy/kw_lens_wipe_squeak_loop.wav"), 1u);
    // Wiping ends with the loop released, or the squeak would run on under the next treatment.
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    letTheCreatureSettle(h());
    ASSERT_TRUE(washMud(h()));
    EXPECT_EQ(chartPage(), 2) << "the mud is no eye task";
    letTheCreatureSettle(h());
    ASSERT_TRUE(swapLeg(h()));
    EXPECT_EQ(robot::slotShows(kLegSlot), kMendedLeg);
    EXPECT_EQ(played("kw_wrench_pickup.mp3"), 1u);
    EXPECT_EQ(played("lensy/kw_lensy_drop_leg.mp3"), 2u) << "dropped on the tray, taken from it";
    EXPECT_EQ(played("robot/kw_robot_arm_putin.mp3"), 1u);
    EXPECT_EQ(chartPage(), 2) << "nor is the leg";
    letTheCreatureSettle(h());
    ASSERT_TRUE(fitFocusWheel(h()));
    EXPECT_EQ(robot::slotShows("Focus wheel"), "Body parts/Focus wheel");
    EXPECT_EQ(chartPage(), 3);
    letTheCreatureSettle(h());
    // Four of the five tasks are done here and the stored progress has not moved.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 7);

    // The lens is the last: the end starts on the next frame with the lens
    // still in hand, and the next button pulses at once, before the checklist.
    Node* lensTool = tool(kLens);
    pressTrayButton(h(), kLens);
    // The finger travels from the button to the lens in 20 frames (i = 0 gives 1/20 of the way, i
    // = 19 all of it) and then rests there for at most 40 more. The loop stops in the frame the
    // part is hidden, which is the sign that it has been fitted, so the checks below see that very
    // frame.
    for (int i = 0; i < 60 && lensTool->isVisible(); ++i) {
        const Vec2 from = worldCentre(trayButton(kLens));
        h().touchMove(0, from + (robot::slotCentre("Cracked lens") - from) * std::min(1.0f, (i + 1) / 20.0f));
        h().frame();
    }
    ASSERT_FALSE(lensTool->isVisible());
    // Fitting the lens empties the slot, while the focus wheel's slot changes to another picture.
    EXPECT_EQ(robot::slotShows("Cracked lens"), "");
    EXPECT_EQ(chartPage(), 4);
    // One frame and no more: the end has to start from the finished tasks alone, without waiting
    // for the finger to lift.
    h().frame();
    EXPECT_TRUE(nextPulses());
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 0u);
    h().touchUp(0, robot::slotCentre("Cracked lens"));
    h().advance(0.5);
    EXPECT_EQ(tasksDone(), 5);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 7) << "only the next button raises it";
    // Six seconds carry the end past its checklist, which must sound once and leave the chart's
    // page alone.
    h().advance(6);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 1u);
    EXPECT_EQ(chartPage(), 4);

    // The three stored values are read before time moves on, so they must be written by the tap
    // itself and not by the scene change that follows.
    tapNode(h(), next());
    EXPECT_TRUE(store()->getBoolForKey("NextLevel"));
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 8);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 8);
    h().advance(0.6);
    // The map may already be running after 0.6 seconds. If it is not, the wait allows one second
    // more.
    ASSERT_TRUE(onTheMap() || waitUntil(h(), [] { return onTheMap(); }, 1));
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_TRUE(waitForScene("Level8", 8.0));
    // The destructor's line, logged once, shows that the level was really freed after the map took
    // over.
    EXPECT_EQ(h().countLog("level 7 deconstructor!!"), 1);
}

// Three completions are compared: the first plays the happy animation straight away, the second
// does not, and the third, the leg, plays its wobble with the happy animation behind it, although
// the gate has been closed since the first.
TEST_F(Level7Test, OnlyTheFirstCompletionPlaysTheHappyReactionAtOnceAndTheLegQueuesBoth)
{
    enterAndDismiss();
    ASSERT_TRUE(wipeFog(h()));
    EXPECT_EQ(track0(), "Sad to happy");
    letTheCreatureSettle(h());
    ASSERT_TRUE(washMud(h()));
    EXPECT_NE(track0(), "Sad to happy") << "the can-play gate is closed after the first";
    letTheCreatureSettle(h());
    // The swap is made in its three parts so that track 0 is read directly after the new leg goes
    // in, while the wobble is still playing.
    ASSERT_TRUE(unscrewLeg(h()));
    ASSERT_TRUE(dropBrokenLeg(h()));
    ASSERT_TRUE(fitNewLeg(h()));
    EXPECT_EQ(track0(), "damage left leg");
    h().advance(1.0);
    EXPECT_EQ(track0(), "Sad to happy") << "queued after the leg's wobble";
}

// The eye chart -----------------------------------------------------------------------------------

using Treatment = bool (*)(EngineHarness&);
// The two vectors run in parallel: pages[i] is read for each step, so pages needs at least as many
// entries as steps.
struct ChartOrder {
    const char* name;
    std::vector<Treatment> steps;
    std::vector<int> pages;   // the chart's page after each step
};
// GoogleTest finds this by argument lookup and prints the case's name in failure messages in place
// of the struct's raw bytes.
void PrintTo(const ChartOrder& c, std::ostream* os) { *os << c.name; }

class Level7ChartTest : public Level7Test, public ::testing::WithParamInterface<ChartOrder> {};

// The page is 1 plus the number of eye tasks done so far. In LensFogFocus the mud leaves it at 1,
// the lens makes it 2, the leg keeps 2, the fog makes it 3 and the focus wheel 4.
TEST_P(Level7ChartTest, TheChartTurnsOncePerEyeTaskWhateverTheOrder)
{
    enterAndDismiss();
    const ChartOrder& order = GetParam();
    for (std::size_t i = 0; i < order.steps.size(); ++i) {
        // A step that fails ends the test, since the pages expected after it count on its having
        // been done.
        ASSERT_TRUE(order.steps[i](h())) << "step " << i;
        EXPECT_EQ(chartPage(), order.pages[i]) << "after step " << i;
        letTheCreatureSettle(h());
    }
    // Done tools taken again change nothing: not the chart, not the parts.
    for (int tag : {kFocusWheel, kLens}) {
        Node* part = tool(tag);
        pressTrayButton(h(), tag);
        // The cracked lens's slot is empty once the lens is in, so the mask beside it serves as
        // the place to aim at. The focus wheel's slot still has a picture to measure.
        const Vec2 to = robot::slotCentre(tag == kLens ? "Left mask" : "Focus wheel");
        // Twenty frames of travel and twenty at rest on the target, which would be ample for a fit
        // if one were still possible.
        for (int f = 1; f <= 40; ++f) {
            h().touchMove(0, worldCentre(trayButton(tag)) + (to - worldCentre(trayButton(tag))) * std::min(1.0f, f / 20.0f));
            h().frame();
        }
        // Fitting hides the carried part, so a part still visible on its target was not taken a
        // second time.
        EXPECT_TRUE(part->isVisible()) << tag << " fitted a second time";
        h().touchUp(0, to);
        h().advance(0.5);
    }
    EXPECT_EQ(chartPage(), 4);
    // The counts cover the whole test: one from the real fit, none from the second try.
    EXPECT_EQ(played("lensy/kw_lensy_replace_lens.mp3"), 1u);
    EXPECT_EQ(played("lensy/kw_lensy_replace_focus_wheel.mp3"), 1u);
}

// Three eye tasks give six possible orders, and each has a case named after it. The mud and the
// leg are mixed in at different places, or left out, to show that they don't shift the pages.
INSTANTIATE_TEST_SUITE_P(
    EveryOrder, Level7ChartTest,
    ::testing::Values(ChartOrder{"FogFocusLens", {wipeFog, fitFocusWheel, washMud, fitLens, swapLeg}, {2, 3, 3, 4, 4}},
                      ChartOrder{"FogLensFocus", {swapLeg, wipeFog, fitLens, fitFocusWheel}, {1, 2, 3, 4}},
                      ChartOrder{"FocusFogLens", {fitFocusWheel, washMud, wipeFog, swapLeg, fitLens}, {2, 2, 3, 3, 4}},
                      ChartOrder{"FocusLensFog", {fitFocusWheel, fitLens, wipeFog}, {2, 3, 4}},
                      ChartOrder{"LensFogFocus", {washMud, fitLens, swapLeg, wipeFog, fitFocusWheel}, {1, 2, 2, 3, 4}},
                      ChartOrder{"LensFocusFog", {fitLens, fitFocusWheel, wipeFog}, {2, 3, 4}}),
    [](const ::testing::TestParamInfo<ChartOrder>& info) { return std::string(info.param.name); });

// The leg ------------------------------------------------------------------------------------------

TEST_F(Level7Test, TheBrokenLegStaysWhereItIsLeftAndDropsOnlyWithin25OfTheTray)
{
    enterAndDismiss();
    // From here the level is in the middle of the swap: the leg's slot is empty, the wrench is put
    // away and the broken leg lies loose as a tool of its own.
    ASSERT_TRUE(unscrewLeg(h()));
    Node* broken = tool(kBrokenLegTag);
    Node* tray = legTray();
    EXPECT_EQ(robot::slotShows(kLegSlot), "");
    EXPECT_FALSE(isShown(tool(kWrench)));
    // The drop is judged by the distance to the tray, so the tray must have stopped sliding before
    // positions are taken from it.
    ASSERT_TRUE(waitUntil(h(), [&] { return tray->getNumberOfRunningActions() == 0; }, 2));
    EXPECT_TRUE(robot::trayShows(kTrayEmpty));
    // Left: it stays, and a touch that ends leaves the level in the swap.
    const Vec2 left = worldPosition(broken);
    h().advance(2);
    EXPECT_EQ(worldPosition(broken), left);
    EXPECT_TRUE(isShown(broken));
    // Taken again: brought to 30 above the tray it stays in hand; at 20 it drops.
    h().touchDown(0, left);
    h().frame();
    // 26 is just outside the reach of 25 and 20 is inside it, so the two together pin the limit.
    // The leg is picked up at its own position, which keeps finger and leg together.
    for (float d : {60.0f, 30.0f, 26.0f}) {
        h().touchMove(0, worldPosition(tray) + Vec2(0, d));
        h().frame();
        EXPECT_TRUE(isShown(broken)) << d;
    }
    h().touchMove(0, worldPosition(tray) + Vec2(0, 20));
    h().frame();
    EXPECT_FALSE(isShown(broken));
    EXPECT_TRUE(robot::trayShows(kTrayBroken));
    h().touchUp(0, worldPosition(tray));
    h().frame();
    EXPECT_EQ(played("lensy/kw_lensy_drop_leg.mp3"), 1u);
    // The drop is only half the swap. The leg's task is kept under the wrench's tag and is done
    // when the new leg is fitted.
    EXPECT_FALSE(taskDone(kWrench));
}

TEST_F(Level7Test, TheNewLegIsTakenOnlyAfterTheTrayTurnedBackAndWithin100OfIt)
{
    enterAndDismiss();
    ASSERT_TRUE(unscrewLeg(h()));
    ASSERT_TRUE(dropBrokenLeg(h()));
    Node* tray = legTray();
    Node* leg = tool(kNewLegTag);
    // On its way out with the broken leg: a touch on it takes nothing.
    h().advance(0.3);
    ASSERT_TRUE(robot::trayShows(kTrayBroken));
    // The tray slides out over the right edge, and its centre may already be past it. The touch is
    // held to the last point still on the screen.
    const float edge = Director::getInstance()->getVisibleSize().width - 1;
    h().touchDown(0, Vec2(std::min(worldPosition(tray).x, edge), worldPosition(tray).y));
    h().frame();
    h().touchUp(0, Vec2(edge, worldPosition(tray).y));
    h().frame();
    EXPECT_FALSE(isShown(leg));
    // Back with the new leg: 110 away takes nothing, 90 away takes it.
    ASSERT_TRUE(waitUntil(h(), [&] { return robot::trayShows(kTrayNew) && tray->getNumberOfRunningActions() == 0; }, 3));
    // The offset points left, into the screen. 110 and 90 lie on either side of the reach of 100,
    // and the refused touch must leave the new leg on the tray for the next one.
    h().touchDown(0, worldPosition(tray) + Vec2(-110, 0));
    h().frame();
    h().touchUp(0, worldPosition(tray) + Vec2(-110, 0));
    h().frame();
    EXPECT_FALSE(isShown(leg));
    EXPECT_TRUE(robot::trayShows(kTrayNew));
    const Vec2 at = worldPosition(tray) + Vec2(-90, 0);
    h().touchDown(0, at);
    h().frame();
    EXPECT_TRUE(isShown(leg));
    // The leg jumps to the finger, not to where it was drawn on the tray, so the positions must be
    // exactly equal.
    EXPECT_EQ(worldPosition(leg), at);
    EXPECT_TRUE(robot::trayShows(kTrayEmpty));
    // Fitted within 25 of the leg's joint.
    for (int i = 1; i <= 30 && isShown(leg); ++i) {
        // The finger reaches the joint after 20 frames and has 10 more to wait there. The loop
        // ends early when the leg is hidden by the fit.
        h().touchMove(0, at + (legPoint() - at) * std::min(1.0f, i / 20.0f));
        h().frame();
    }
    h().touchUp(0, legPoint());
    h().frame();
    EXPECT_TRUE(taskDone(kWrench));
    EXPECT_EQ(robot::slotShows(kLegSlot), kMendedLeg);
}

TEST_F(Level7Test, TheWrenchAfterTheLegIsFixedTakesNothingAndGivesItsButtonBack)
{
    enterAndDismiss();
    ASSERT_TRUE(swapLeg(h()));
    letTheCreatureSettle(h());
    // The swap has already played the pickup once, so the later check compares with this count and
    // not with zero.
    const std::size_t pickups = played("kw_wrench_pickup.mp3");
    pressTrayButton(h(), kWrench);
    h().frame();
    EXPECT_FALSE(isShown(tool(kWrench)));
    EXPECT_FALSE(byPicture("Buttons/kw_work_btn_blank.png", tray())) << "the button shows its wrench again";
    // Small moves over the joint, where a wrench in hand would do its work. Nothing may start: no
    // sound, no change of the slot, no loose leg.
    for (int i = 0; i < 20; ++i) {
        h().touchMove(0, legPoint() + Vec2(i % 2 ? 3.0f : -3.0f, 0));
        h().frame();
    }
    h().touchUp(0, legPoint());
    h().advance(0.5);
    EXPECT_EQ(played("kw_wrench_pickup.mp3"), pickups);
    EXPECT_EQ(robot::slotShows(kLegSlot), kMendedLeg);
    EXPECT_FALSE(isShown(tool(kBrokenLegTag)));
    // Any tool can still be taken.
    ASSERT_TRUE(fitFocusWheel(h()));
}

// The fits and the wiping -------------------------------------------------------------------------

struct FitCase {
    const char* name;
    int tag;
    const char* slot;
    // How far from the slot's centre the finger stops, in the units of the world positions.
    float distance;
    bool fits;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class Level7FitTest : public Level7Test, public ::testing::WithParamInterface<FitCase> {};

TEST_P(Level7FitTest, APartFitsOnlyWithin20OfItsPlace)
{
    enterAndDismiss();
    const FitCase& c = GetParam();
    Node* part = tool(c.tag);
    // The place is measured before the part is fitted, because fitting can empty the slot.
    const Vec2 place = robot::slotCentre(c.slot);
    pressTrayButton(h(), c.tag);
    const Vec2 from = worldCentre(trayButton(c.tag));
    // Up to the distance from below-left, then held there.
    const Vec2 stop = place + Vec2(-c.distance * 0.6f, -c.distance * 0.8f);
    // The stopping point is offset by 0.6 and 0.8 of the distance, and as 0.36 + 0.64 = 1 it lies
    // exactly that far away: 23 gives (-13.8, -18.4), whose length is 23. After 20 frames of
    // travel the part is held there for 20 more, so a refusal is not merely a lack of time.
    for (int i = 1; i <= 40; ++i) {
        h().touchMove(0, from + (stop - from) * std::min(1.0f, i / 20.0f));
        h().frame();
    }
    EXPECT_EQ(!part->isVisible(), c.fits);
    EXPECT_EQ(taskDone(c.tag), c.fits);
    // Either part is an eye task and the first one done here, so a fit turns the chart from page 1
    // to 2.
    EXPECT_EQ(chartPage(), c.fits ? 2 : 1);
    h().touchUp(0, stop);
    h().advance(0.5);
    // Both sides are truth values: the slot shows its mended state exactly when a fit was
    // expected. That state is an empty slot for the lens and the whole wheel's picture for the
    // focus wheel. The std::string wrapping makes the names compare by content and not by pointer.
    EXPECT_EQ(robot::slotShows(c.slot) == std::string(c.slot == std::string("Cracked lens") ? "" : "Body parts/Focus wheel"),
              c.fits);
}

// 17 and 23 stand on either side of the limit of 20, once for each part.
INSTANTIATE_TEST_SUITE_P(Reaches, Level7FitTest,
                         ::testing::Values(FitCase{"FocusWheelAt23", kFocusWheel, "Focus wheel", 23, false},
                                           FitCase{"FocusWheelAt17", kFocusWheel, "Focus wheel", 17, true},
                                           FitCase{"LensAt23", kLens, "Cracked lens", 23, false},
                                           FitCase{"LensAt17", kLens, "Cracked lens", 17, true}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(Level7Test, TheSqueakStartsNearTheFogAndPlaysOnFarFromItWithoutFadingIt)
{
    enterAndDismiss();
    Node* fog = injuries(kFogTag).front();
    // Far from the fog from the start (along the bottom of the screen): no squeak, no fading.
    const Vec2 far(worldPosition(fog).x, 40);
    // Makes sure that the bottom of the screen really is far from the fog, or the silence checked
    // next would prove nothing.
    ASSERT_GT(worldPosition(fog).distance(far), 200);
    carryTool(h(), kTissue, far, 0);   // the tray button itself is within reach of the fog
    for (int i = 0; i < 60; ++i) {
        h().touchMove(0, far + Vec2(i % 2 ? 5.0f : -5.0f, 0));
        h().frame();
    }
    EXPECT_FALSE(loopPlays(kSqueak));
    EXPECT_EQ(fog->getOpacity(), 255);
    // Near it the squeak starts and the fog fades; far again, the squeak goes on, the fade stops.
    for (int i = 0; i < 60; ++i) {
        // The finger swings by 5 to either side, so each frame brings a real movement while it
        // stays on the fog.
        h().touchMove(0, worldPosition(fog) + Vec2(i % 2 ? 5.0f : -5.0f, 0));
        h().frame();
    }
    EXPECT_TRUE(loopPlays(kSqueak));
    h().touchMove(0, far);
    h().frame();
    // Read after the frame that carried the finger away, so that whatever fading that frame still
    // did is included and the later comparison can be exact.
    const auto opacity = fog->getOpacity();
    EXPECT_LT(opacity, 255);
    for (int i = 0; i < 120; ++i) {
        h().touchMove(0, far + Vec2(i % 2 ? 5.0f : -5.0f, 0));
        h().frame();
    }
    EXPECT_TRUE(loopPlays(kSqueak));
    EXPECT_EQ(fog->getOpacity(), opacity);
    // Lifted: the squeak stops, the fog stays half wiped.
    h().touchUp(0, far);
    h().advance(0.5);
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    EXPECT_EQ(fog->getOpacity(), opacity);
    EXPECT_FALSE(taskDone(kTissue));
}

TEST_F(Level7Test, TheFogsSqueakStopsWhenItHasGoneTheSpongesLoopOnlyWhenTheFingerLifts)
{
    enterAndDismiss();
    Node* fog = injuries(kFogTag).front();
    carryTool(h(), kTissue, worldPosition(fog), 0.3);
    // Allows up to nine seconds of rubbing but leaves the loop as soon as the task is done, with
    // the finger still down, which is the state the next check is about.
    for (int i = 0; i < 9 * 60 && !taskDone(kTissue); ++i) {
        h().touchMove(0, worldPosition(fog) + Vec2(i % 2 ? 5.0f : -5.0f, 0));
        h().frame();
    }
    ASSERT_TRUE(taskDone(kTissue));
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "the finger is still down";
    h().touchUp(0, worldPosition(fog));
    letTheCreatureSettle(h());

    // The mud half washed, the finger lifted: both fades pause.
    Node* body = injuries(kBodyMudTag).front();
    Node* head = injuries(kHeadMudTag).front();
    carryTool(h(), kSponge, worldPosition(body), 0.3);
    // Two seconds of rubbing at the body only. The head's mud is watched as well, because both
    // fades have to stand still once the finger is up.
    for (int i = 0; i < 120; ++i) {
        h().touchMove(0, worldPosition(body) + Vec2(i % 2 ? 5.0f : -5.0f, 0));
        h().frame();
    }
    h().touchUp(0, worldPosition(body));
    h().advance(0.5);
    const auto bodyOpacity = body->getOpacity();
    const auto headOpacity = head->getOpacity();
    EXPECT_LT(bodyOpacity, 255);
    h().advance(2);
    EXPECT_EQ(body->getOpacity(), bodyOpacity);
    EXPECT_EQ(head->getOpacity(), headOpacity);
    // Takes the half-washed mud up where it was left and finishes it with a second stroke, which
    // accounts for the second start of the sponge's loop.
    ASSERT_TRUE(washMud(h()));
    // washMud lifts at the end; the loop went on until then.
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, kSpongeLoop), 2u) << "one loop a stroke";
}

// Home from the settings menu ----------------------------------------------------------------------

struct HomeCase {
    const char* name;
    // Each function brings the level into one mode and returns in the middle of it, so that home
    // is pressed while sounds, fades or a drag are under way.
    void (*enter)(EngineHarness&);   // may leave finger 0 down
};
void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

class Level7HomeTest : public Level7Test, public ::testing::WithParamInterface<HomeCase> {};

// Home is pressed by a second finger, since the first may still be holding a tool. What is checked
// is that the level takes its loop and its delayed sounds with it and is freed once.
TEST_P(Level7HomeTest, HomeLeavesCleanlyAndNothingOfTheLevelFiresAfterwards)
{
    enterAndDismiss();
    GetParam().enter(h());
    std::size_t mark = 0;
    ASSERT_TRUE(homeWithASecondFinger(h(), "Level7", mark));
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "no loop follows the child to the map";
    ASSERT_TRUE(waitUntil(h(), [] { return onTheMap(); }, 2)) << runningSceneName();
    // Longer than the six seconds in which a finished level gets to its checklist, so a sound
    // still scheduled by the level would fall inside the wait and be counted.
    h().advance(8);
    EXPECT_EQ(soundsSince(h(), mark, {"lensy/", "kw_sponge", "kw_wrench", "tool_tray", "robot/", "kw_checklist",
                                      "kw_twinkle", "kw_tray_click"}),
              0);
    EXPECT_EQ(h().countLog("level 7 deconstructor!!"), 1);
    // For EndSequence the five tasks are done, yet the stored progress stays: only the next button
    // writes it.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 7) << "home is no finished level, even at the end";
    EXPECT_FALSE(store()->getBoolForKey("NextLevel"));
}

// Rubs for 60 frames and returns without lifting, so the stain is partly gone, the loop is running
// and finger 0 is still down.
void rubbing(EngineHarness& h, int tag, int injury)
{
    Node* stain = injuries(injury).front();
    carryTool(h, tag, worldPosition(stain), 0.3);
    for (int i = 0; i < 60; ++i) {
        h.touchMove(0, worldPosition(stain) + Vec2(i % 2 ? 5.0f : -5.0f, 0));
        h.frame();
    }
}
void fogWiping(EngineHarness& h) { rubbing(h, kTissue, kFogTag); }
void mudWashing(EngineHarness& h) { rubbing(h, kSponge, kBodyMudTag); }
// The small move after the touch puts the leg into an actual drag before home is pressed.
void brokenLegHeld(EngineHarness& h)
{
    unscrewLeg(h);
    h.touchDown(0, worldPosition(tool(kBrokenLegTag)));
    h.frame();
    h.touchMove(0, worldPosition(tool(kBrokenLegTag)) + Vec2(10, 10));
    h.frame();
}
void newLegHeld(EngineHarness& h)
{
    unscrewLeg(h);
    dropBrokenLeg(h);
    waitUntil(h, [] { return robot::trayShows(kTrayNew); }, 3);
    // The tray shows the new leg before it has stopped, so the touch catches it on the move, at
    // the position it has in that frame.
    h.advance(0.2);   // the tray still slides in
    h.touchDown(0, worldPosition(legTray()));
    h.frame();
}
// Stops 0.3 seconds into the end, with its bursts and its checklist still to come.
void endSequence(EngineHarness& h)
{
    treatAll(h);
    h.advance(0.3);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Level7HomeTest,
                         ::testing::Values(HomeCase{"FogWiping", fogWiping}, HomeCase{"MudWashing", mudWashing},
                                           HomeCase{"BrokenLegHeld", brokenLegHeld}, HomeCase{"NewLegHeld", newLegHeld},
                                           HomeCase{"EndSequence", endSequence}),
                         [](const ::testing::TestParamInfo<HomeCase>& info) { return std::string(info.param.name); });

// Leaks -----------------------------------------------------------------------------------------------

TEST_F(Level7Test, TwentyPlaysOfStopSevenLeaveTheLiveCountWhereItWas)
{
    const std::int64_t before = visitAndLeave(h(), 20, [this](int play) {
        enterAndDismiss();
        // Five kinds of play take turns, so each of the first four comes up four times. The
        // default gets plays 4, 9, 14 and 19: the first is the full treatment, the other three fit
        // only the focus wheel.
        switch (play % 5) {
        case 0: fogWiping(h()); break;
        case 1: mudWashing(h()); break;
        case 2: brokenLegHeld(h()); break;
        case 3: newLegHeld(h()); break;
        default:
            if (play == 4) endSequence(h());   // one full treatment among the twenty
            else fitFocusWheel(h());
            break;
        }
    });
    // One more than the twenty plays asked for, so visitAndLeave makes one visit beyond them, and
    // that level must be freed too.
    EXPECT_EQ(h().countLog("level 7 deconstructor!!"), 21);
    // The count has to match exactly. A single object lost in each fog-wiping play, for instance,
    // would leave it 4 too high.
    EXPECT_EQ(Ref::liveCount(), before);
}

} // namespace
