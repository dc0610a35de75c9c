// The robot's level, played by touches found in the node tree: from stop 4
// on the map through the five treatments, the checklist and the next
// button back to the map, which drives on to stop 5; the arm swap in both
// directions of the tray; home from every mode; twenty plays; a child's
// random play; the edge cases of its treatments.

#include "app/GameApplication.h"
#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/LevelTest.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/RandomChild.h"
#include "tests/support/RobotPlayer.h"
#include "tests/support/TeddyPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"
#include "levels/Level4.h"
#include "widgets/PLSpineSprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::robot;
using Op = RecordingAudioEngine::Op;

namespace {

// The finger already down moves to `to` in `seconds`, one move a frame.
void slide(EngineHarness& h, Vec2 from, Vec2 to, double seconds)
{
    // Rounds to whole frames, with at least one step so that a very short slide still sends a
    // move. With frames of 1/60 s, 0.3 s would make 18 moves.
    const long steps = std::max(1L, std::lround(seconds / EngineHarness::kFrame));
    // Counting starts at 1 and ends at steps, so the last share is exactly 1 and the finger stops
    // on `to`. No touch goes down or up here: the caller presses first and decides when to let go.
    for (long i = 1; i <= steps; ++i) {
        h.touchMove(0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        h.frame();
    }
}

// Common ground for the tests below: entering the level by way of the map, and the measures they
// share. The arm and home suites derive from it to add a parameter.
class Level4Test : public LevelTest {
protected:

    // Stop 4 stands at point 10 of the road.
    void enterFromTheMap() { ASSERT_TRUE(enterStopFromTheMap(4, 10)); }
    // A failed ASSERT inside these helpers returns only from the helper, not from the test that
    // called it, so the first failure in the log is the one to look at.
    void enterAndDismiss()
    {
        enterFromTheMap();
        ASSERT_TRUE(dismissDiagnosis(h()));
        h().advance(0.5);
    }
    // The arm tray slides in from the right edge, so its expected positions are all worked out
    // from this width.
    float W() const { return Director::getInstance()->getVisibleSize().width; }
    // Sounds only the level plays, from `from` on in the recording.
    int levelSoundsSince(std::size_t from) const
    {
        // The home test expects a count of zero over this list, so a new sound of the level has to
        // be added here or it could play on over the map unnoticed.
        return soundsSince(*harness, from, {"robot/", "kw_wrench", "tool_tray", "kw_sponge", "kw_twinkle", "kw_checklist", "vamp_chime", "kw_tray_click", "teddy/"});
    }
    // Called between gestures of the random play; the gesture number serves only to label a
    // failure.
    void checkSettled(int gesture);
    SkeletonAnimation* robotSkeleton() const { return dynamic_cast<SkeletonAnimation*>(patient()); }
};

// The arm is swapped last on purpose: four finished tasks must leave the stored progress at 4, and
// the fifth must raise it to 5.
TEST_F(Level4Test, StopFourIsTreatedByTouchesAndTheMapDrivesOnToStopFive)
{
    enterFromTheMap();
    // The diagnosis lowers the music to 0.3; the robot comes in broken.
    h().advance(1.6);
    EXPECT_FLOAT_EQ(h().audio().getBackgroundMusicVolume(), 0.3f);
    EXPECT_EQ(slotShows("Left arm"), "Body parts/Left arm damaged");
    // slotShows gives an empty string for a slot with no attachment, which is how a missing part
    // is told from a damaged one.
    EXPECT_EQ(slotShows("1"), "") << "the cog is missing";
    EXPECT_EQ(slotShows("Battery"), "Body parts/Battery");
    EXPECT_EQ(injuries(kMudTag).size(), 1u);
    EXPECT_EQ(injuries(kDentTag).size(), 4u);
    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.5);

    ASSERT_TRUE(wipeMud(h()));
    // An id of -1 means that no loop is playing, so the sponge's loop must have ended with the
    // wiping.
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    letTheRobotSettle(h());
    ASSERT_TRUE(fitBattery(h()));
    EXPECT_EQ(played("robot/kw_robot_power_up.mp3"), 1u);
    letTheRobotSettle(h());
    ASSERT_TRUE(replaceCog(h(), 7));
    EXPECT_EQ(slotShows("1"), "Custom gears/7");
    letTheRobotSettle(h());
    ASSERT_TRUE(strikeDents(h()));
    // A strike may use either of the two hammer sounds, so only their sum is fixed: one for each
    // of the four dents.
    EXPECT_EQ(played("robot/kw_robot_hammer_1.mp3") + played("robot/kw_robot_hammer_2.mp3"), 4u);
    letTheRobotSettle(h());
    EXPECT_EQ(tasksDone(), 4);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 4) << "not before the end";
    ASSERT_TRUE(swapArm(h()));
    EXPECT_EQ(slotShows("Left arm"), "Body parts/Left arm");
    h().advance(0.1);
    EXPECT_EQ(tasksDone(), 5);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 5);

    // The end: a bleep after 1 s, ten bursts, the checklist after 3 s.
    h().advance(1.1);
    // Now 0.1 + 1.1 = 1.2 s have passed since the arm was checked: past the bleep at 1 s, well
    // short of the checklist at 3 s. The next 2.2 s bring it to 3.4 s, when the checklist must
    // have popped up.
    EXPECT_EQ(played("robot/kw_robot_fixed_bleep_bloop.mp3"), 1u);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 0u);
    h().advance(2.2);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 1u);
    EXPECT_EQ(byName("next")->getScale(), 0) << "the next button waits for the checklist";
    // Each task's celebration chimed straight through the platform's player.
    EXPECT_EQ(played("vamp_chime_short.mp3"), 5u);
    EXPECT_GT(played("robot/kw_robot_blink_short.mp3"), 1u);
    ASSERT_TRUE(teddy::closeChecklistAndGoOn(h()));
    EXPECT_TRUE(store()->getBoolForKey("NextLevel"));
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 5);

    // The map drives to stop 5 by itself and opens it.
    h().advance(0.6);
    // The scene may be missing or be another one; both cases end as a null map, so the assertion
    // below reports it instead of the test crashing.
    Scene* s = harness->runningScene();
    auto* map = s ? dynamic_cast<ChooseScene*>(s->getChildByTag(ChooseScene::kLayerTag)) : nullptr;
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_TRUE(waitForScene("Level5", 6.0));
    // The level logs this line when it is destroyed. A count of 0 would mean that something still
    // holds the level after the scene change.
    EXPECT_EQ(h().countLog("level 4 deconstructor!!"), 1);
}

TEST_F(Level4Test, TheRobotOnlyBlinksEachBlinkAtItsOwnPitchAndNoEyesFollow)
{
    enterFromTheMap();
    h().advance(1.6);
    // Marks the place in the recording, so that blinks heard during the diagnosis are left out of
    // the count.
    const std::size_t before = h().audio().calls().size();
    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.1);
    // An empty track 0 is accepted as well: the fallback string makes the comparison pass, and
    // only a different animation fails.
    EXPECT_EQ(robotSkeleton()->getState().getCurrent(0) ? robotSkeleton()->getState().getCurrent(0)->getAnimationName()
                                                        : std::string("Blinking"),
              "Blinking");
    std::set<std::string> idles;
    std::set<float> pitches;
    // At 60 frames a second this is 40 s of play. With a blink about every 2.8 s some 14 are due,
    // so the demand for 10 below leaves room for random pauses.
    for (int i = 0; i < 40 * 60; ++i) {
        h().frame();
        // The idle animation is read from track 1 in every frame, so even a short foreign
        // animation would end up in the set.
        if (const TrackEntry* idle = robotSkeleton()->getState().getCurrent(1)) idles.insert(idle->getAnimationName());
        if (i % 7 == 0) {   // a finger about the screen moves nothing of the robot's face
            // The touch walks over x from 30 to 229 and starts again: at i = 203 it lands on 33.
            h().touchDown(0, Vec2(30 + i % 200, 300));
            h().touchUp(0, Vec2(30 + i % 200, 300));
        }
    }
    // Comparing whole sets catches both faults at once: another idle animation, or no blink at
    // all.
    EXPECT_EQ(idles, std::set<std::string>{"Blinking"});
    const auto& calls = h().audio().calls();
    int blinks = 0;
    for (std::size_t i = before; i < calls.size(); ++i)
        if (calls[i].op == Op::PlayEffect && calls[i].path == "audio/robot/kw_robot_blink_short.mp3") {
            ++blinks;
            // The pitch range is half open: 0.8 may occur, 1.2 may not.
            EXPECT_GE(calls[i].pitch, 0.8f);
            EXPECT_LT(calls[i].pitch, 1.2f);
            pitches.insert(calls[i].pitch);
        }
    EXPECT_GE(blinks, 10) << "a blink every 2.8 s or so";
    // Several different values show that the pitch is drawn anew for the blinks and not once for
    // the level.
    EXPECT_GT(pitches.size(), 3u);
}

// The arm ------------------------------------------------------------------------------------------

struct SwapCase {
    // The name becomes the suffix of the generated test, so it must be unique and made of letters,
    // digits or underscores. The two timings say whether the arm is dropped, and later taken,
    // while the tray is still moving or once it stands.
    const char* name;
    Timing drop;
    Timing take;
};
// GoogleTest finds this by argument lookup and prints the name in failures; without it the struct
// would be shown as raw bytes.
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class Level4ArmTest : public Level4Test, public ::testing::WithParamInterface<SwapCase> {};

// Follows one whole swap: the tray comes in empty, leaves with the broken arm, returns with the
// mended one and leaves empty again. The picture on the tray and its x position are checked along
// the way.
TEST_P(Level4ArmTest, TheArmIsSwappedThroughTheTrayInBothDirections)
{
    enterAndDismiss();
    Node* tray = armTray();
    Node* broken = tool(kBrokenArmTag);
    Node* mended = tool(kMendedArmTag);
    ASSERT_NE(tray, nullptr);
    const float trayWidth = tray->getContentSize().width;
    // Off screen the tray's position lies a full tray width beyond the right edge: on a 320 wide
    // screen a 100 wide tray would wait at 420.
    const float out = W() + trayWidth;
    EXPECT_FLOAT_EQ(worldPosition(tray).x, out);

    ASSERT_TRUE(unscrewArm(h()));
    EXPECT_EQ(played("kw_wrench_pickup.mp3"), 1u);
    EXPECT_EQ(played("kw_wrench_use.mp3"), 1u);
    EXPECT_EQ(played("robot/kw_robot_arm_off.mp3"), 1u);
    EXPECT_EQ(slotShows("Left arm"), "");
    EXPECT_FALSE(isShown(tool(kWrench)));
    EXPECT_TRUE(trayShows(kTrayEmpty));

    // The broken arm stays where the finger leaves it; touches far from the tray take nothing.
    const Vec2 left = worldPosition(broken);
    // A tap far from the tray must neither drop the arm nor pull it to the finger.
    h().tap(Vec2(60, 80));
    h().advance(0.2);
    EXPECT_EQ(worldPosition(broken), left);

    ASSERT_TRUE(dropBrokenArm(h(), GetParam().drop));
    EXPECT_EQ(tray->getNumberOfRunningActions() > 0, true) << "the tray leaves with it";
    EXPECT_TRUE(trayShows(kTrayBroken));
    EXPECT_EQ(played("robot/kw_robot_drop_arm.mp3"), 1u);

    // Out with the broken arm (0.95 s), back with the mended one.
    ASSERT_TRUE(waitUntil(h(), [&] { return trayShows(kTrayMended); }, 2));
    // The picture may change only while the tray is out of sight, so at the moment the mended arm
    // appears on it the tray must still be at its outer position.
    EXPECT_NEAR(worldPosition(tray).x, out, 0.5f);
    EXPECT_FALSE(isShown(mended));
    h().advance(0.2);
    // The mended arm is now on offer, so this tap checks the reach of the tray and not whether
    // there is anything to take.
    h().tap(worldPosition(tray) - Vec2(0, 60));   // 60 from the tray: too far
    EXPECT_FALSE(isShown(mended));
    ASSERT_TRUE(fitMendedArm(h(), GetParam().take));
    EXPECT_TRUE(trayShows(kTrayEmpty));
    EXPECT_EQ(played("robot/kw_robot_arm_putin.mp3"), 1u);
    EXPECT_EQ(slotShows("Left arm"), "Body parts/Left arm");
    h().advance(1.2);
    EXPECT_NEAR(worldPosition(tray).x, out, 0.5f) << "and out empty";
    EXPECT_FALSE(isShown(mended));
    EXPECT_FALSE(isShown(broken));
    EXPECT_TRUE(taskDone(kWrench));
    // Four trips make four sounds: in empty, out with the broken arm, in with the mended arm, out
    // empty. Three of them use the up sound and one the down sound.
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/tool_tray_slide_up.mp3"), 3u);
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/tool_tray_slide_down.mp3"), 1u);

    // The wrench again: nothing is taken, its button is back at once, the tray answers.
    const std::size_t pickups = played("kw_wrench_pickup.mp3");
    // The arm task is complete, so the wrench has nothing left to do. Unlike the battery and the
    // cog, it cannot be used a second time.
    tapNode(h(), trayButton(kWrench));
    h().frame();
    EXPECT_EQ(tool(kWrench)->getScale(), 0);
    EXPECT_EQ(played("kw_wrench_pickup.mp3"), pickups);
    // The blank picture stands in a button's place while its tool is out, so finding none means
    // that the button is back.
    EXPECT_EQ(byPicture("Buttons/kw_work_btn_blank.png", treatment::tray()), nullptr) << "button restored";
    h().advance(0.1);
    // Taking another tool proves that the refused wrench has not left the level stuck in a mode
    // that ignores the tray.
    tapNode(h(), trayButton(kSponge));
    EXPECT_TRUE(isShown(tool(kSponge)));
}

// The generator at the end turns the case names into test names, so a failure tells which timing
// broke.
INSTANTIATE_TEST_SUITE_P(
    BothDirections, Level4ArmTest,
    ::testing::Values(SwapCase{"StandingTray", Timing::OnceTheTrayStands, Timing::OnceTheTrayStands},
                      SwapCase{"SlidingTray", Timing::WhileTheTraySlides, Timing::WhileTheTraySlides},
                      SwapCase{"DropSlidingTakeStanding", Timing::WhileTheTraySlides, Timing::OnceTheTrayStands}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

TEST_F(Level4Test, TheStandingTrayStopsWhereItShowsAndTheMendedArmComesOnlyOnceItIsBack)
{
    enterAndDismiss();
    Node* tray = armTray();
    const float width = tray->getContentSize().width;
    ASSERT_TRUE(unscrewArm(h()));
    h().advance(1.0);
    // The standing tray shows only in part: its position is 0.3 of its width inside the right
    // edge, so a 100 wide tray on a 320 wide screen stands at 290.
    EXPECT_FLOAT_EQ(worldPosition(tray).x, W() - 0.3f * width);
    EXPECT_FLOAT_EQ(worldPosition(tray).y, Director::getInstance()->getVisibleSize().height / 2);
    // On the tray before the broken arm is dropped: nothing to take.
    h().tap(Vec2(W() - 5, worldPosition(tray).y));
    h().frame();
    EXPECT_FALSE(isShown(tool(kMendedArmTag)));
    EXPECT_TRUE(isShown(tool(kBrokenArmTag)));
    // Lifting the finger with the mended arm in hand leaves it; the next touch carries it on.
    ASSERT_TRUE(dropBrokenArm(h()));
    // The mended arm appears on the tray while it is still outside; the further second lets it
    // slide in, so that the touch below meets a standing tray.
    ASSERT_TRUE(waitUntil(h(), [] { return trayShows(kTrayMended); }, 2));
    h().advance(1.0);
    // Five points from the edge is on the standing tray, since the tray reaches in from that side.
    h().touchDown(0, Vec2(W() - 5, worldPosition(tray).y));
    h().frame();
    Node* mended = tool(kMendedArmTag);
    ASSERT_TRUE(isShown(mended));
    // Straight down, away from the robot's arm.
    const Vec2 leftAt(W() - 60, 80);
    // The path leads down along the edge because passing near the robot's shoulder could fit the
    // arm and end the test's case too early.
    slide(h(), Vec2(W() - 5, worldPosition(tray).y), leftAt, 0.3);
    h().touchUp(0, leftAt);
    h().advance(0.5);
    // The arm lies right under the point where the finger was lifted, and half a second later it
    // has neither flown back nor gone to its place.
    EXPECT_LT(worldPosition(mended).distance(leftAt), 0.5f);
    EXPECT_FALSE(taskDone(kWrench));
    ASSERT_TRUE(fitMendedArm(h()));
}

// The battery, the cog, the dents and the mud --------------------------------------------------------

TEST_F(Level4Test, TheBatteryFitsOnlyAfterThreeSecondsInHandAndCanBeFittedAgain)
{
    enterAndDismiss();
    Node* battery = tool(kBattery);
    struct Hold {
        double seconds;   // in hand before it reaches its place
        bool fits;
    };
    // The cases close in on the limit of three seconds: far too short, just too short, just long
    // enough. They run in one level, so a refused battery must also be ready to be taken again.
    for (const Hold& hold : {Hold{0.8, false}, Hold{2.6, false}, Hold{3.1, true}}) {
        SCOPED_TRACE(hold.seconds);
        pressTrayButton(h(), kBattery);
        h().touchMove(0, Vec2(60, 200));
        // The slide to the chest takes the remaining 0.2 s, so the time in hand at arrival is
        // exactly hold.seconds: 2.4 + 0.2 = 2.6 for the second case.
        h().advance(hold.seconds - 0.2);
        slide(h(), Vec2(60, 200), slotCentre("Battery"), 0.2);
        h().frame();
        // A battery that fits is moved by its own actions; one that does not simply stays with the
        // finger and has none running.
        EXPECT_EQ(battery->getNumberOfRunningActions() > 0, hold.fits);
        EXPECT_EQ(taskDone(kBattery), hold.fits);
        h().touchUp(0, slotCentre("Battery"));
        h().advance(1.0);
        EXPECT_EQ(battery->getScale(), 0) << "back in the tray";
        letTheRobotSettle(h());
    }
    // One for each of the three holds, whether the battery fitted or not.
    EXPECT_EQ(played("robot/kw_robot_power_down.mp3"), 3u);
    EXPECT_EQ(played("robot/kw_robot_door_slide_closed_isolated.mp3"), 3u) << "two drops and one fit";
    ASSERT_TRUE(fitBattery(h()));
    // The first power-up came from the 3.1 s hold, the second from the battery fitted again just
    // above.
    EXPECT_EQ(played("robot/kw_robot_power_up.mp3"), 2u);
    EXPECT_EQ(played("kw_twinkle_2_long.mp3"), 1u) << "the task completed once";
}

TEST_F(Level4Test, SixteenCogsLieInRowsOfFourAndTheChosenOneGoesInTheChest)
{
    enterAndDismiss();
    Node* border = byName("menu tray");
    ASSERT_NE(border, nullptr);
    Node* menu = border->getChildByTag(54564);
    // The items carry the tags 1 to 16, and the tag is also the number of the picture: item 12
    // puts "Custom gears/12" in the chest.
    ASSERT_EQ(menu->getChildrenCount(), 16u);
    const Size size = border->getContentSize();
    float rowOffset = 0;
    for (int i = 1; i <= 16; ++i) {
        Node* item = menu->getChildByTag(i);
        ASSERT_NE(item, nullptr);
        // The column runs from 1 to 4: item 6 gives 5 % 4 + 1 = 2.
        const int c = (i - 1) % 4 + 1;
        const Size is = item->getContentSize();
        // Columns are 0.24 of the tray's width apart, shifted left by 0.48 of the item's own
        // width. In a 300 wide tray, 50 wide items would stand at 72 - 24 = 48, then at 120, 192
        // and 264.
        EXPECT_FLOAT_EQ(item->getPositionX(), size.width * 0.24f * c - is.width * 0.48f) << i;
        EXPECT_FLOAT_EQ(item->getPositionY(), size.height * 0.85f - rowOffset) << i;
        // The offset grows only after the fourth item of a row, by that item's height times 1.3
        // rounded down: 51 high gives 66, not 66.3. Without the rounding the exact comparison of y
        // would fail.
        if (c == 4) rowOffset += std::floor(1.3f * is.height);
    }
    // First, last and one between, all in the same level, so the second and third choices replace
    // a cog that is already fitted.
    for (int choice : {1, 12, 16}) {
        SCOPED_TRACE(choice);
        pressTrayButton(h(), kCog);
        // The slot is empty at first and has no picture to measure, so the place is found through
        // the attachment named here.
        slide(h(), worldCentre(trayButton(kCog)), slotCentre("1", "Body parts/Cog"), 0.4);
        h().touchUp(0, slotCentre("1", "Body parts/Cog"));
        h().advance(0.7);
        ASSERT_TRUE(isShown(border));
        // Elsewhere, touches and drags leave the tray open.
        h().drag(Vec2(20, 40), Vec2(300, 40), 0.3);
        // Buttons lying under the open tray are skipped, because a tap there would be a tap on the
        // tray itself and might choose a cog.
        for (int tag = 1; tag <= 5; ++tag)
            if (!worldBox(border).containsPoint(worldCentre(trayButton(tag)))) {
                h().tap(worldCentre(trayButton(tag)));
                EXPECT_NE(tool(tag)->getScale(), 1) << "no tool while the tray is open";
            }
        h().advance(0.3);
        EXPECT_TRUE(isShown(border));
        tapNode(h(), menu->getChildByTag(choice));
        h().advance(0.6);
        EXPECT_FALSE(isShown(border));
        EXPECT_EQ(slotShows("1"), "Custom gears/" + std::to_string(choice));
        EXPECT_TRUE(taskDone(kCog));
        letTheRobotSettle(h());
    }
    EXPECT_EQ(played("robot/kw_robot_replace_cog.mp3"), 3u);
    EXPECT_EQ(played("robot/kw_robot_door_slide_closed.mp3"), 3u);
    // Three cogs were fitted but the task is celebrated only for the first.
    EXPECT_EQ(played("kw_twinkle_2_long.mp3"), 1u);
}

TEST_F(Level4Test, DentsNeverShareAPlaceAndAStruckDentIsNeverStruckAgain)
{
    std::map<std::string, int> pictures;
    for (std::uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u}) {
        // Each seed needs a newly built level, so the previous one is replaced by an empty scene;
        // when no scene is running yet, one has to be started instead.
        Director::getInstance()->getRunningScene() ? Director::getInstance()->replaceScene(Scene::create())
                                                   : h().runScene(Scene::create());
        h().advance(0.1);
        // Seeding comes before the level is entered, since the dents get their pictures and places
        // while it is built. Fixed seeds make a failure repeatable.
        engine::seedRandom(seed);
        enterFromTheMap();
        // Offsets are gathered as a set for each slot, so two dents on the same spot count as one
        // and the size falls short.
        std::map<std::string, std::set<std::pair<float, float>>> offsets;
        for (Node* n : injuries(kDentTag)) {
            auto* dent = static_cast<PLSpineSprite*>(n);
            offsets[dent->getSlotName()].insert({dent->getOffset().x, dent->getOffset().y});
            for (const char* picture : {"Injuries/kw_robot_dent_1.png", "Injuries/kw_robot_dent_2.png"})
                for (Node* shown : allByPicture(picture, patient()))
                    if (shown == n) ++pictures[picture];
        }
        EXPECT_EQ(offsets["Right arm"].size(), 1u) << seed;
        // The head is the slot with two dents, and so the one where they could coincide. With one
        // on the arm and one on the torso that makes the four.
        EXPECT_EQ(offsets["Head"].size(), 2u) << seed;
        EXPECT_EQ(offsets["Torso"].size(), 1u) << seed;
    }
    // Six seeds with four dents each give 24. Reaching it shows that every dent wears one of the
    // two pictures, and the next two checks that both are in use.
    EXPECT_EQ(pictures["Injuries/kw_robot_dent_1.png"] + pictures["Injuries/kw_robot_dent_2.png"], 6 * 4);
    EXPECT_GT(pictures["Injuries/kw_robot_dent_1.png"], 0);
    EXPECT_GT(pictures["Injuries/kw_robot_dent_2.png"], 0);
    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.5);
    // The hammer held on a struck dent through its swing and after: one strike.
    Node* dent = injuries(kDentTag).front();
    // Play goes on in the level of the last seed. The hammer is held off its head, so
    // fingerForHammerHead works out where the finger must be for the head to meet the dent.
    pressTrayButton(h(), kHammer);
    slide(h(), worldCentre(trayButton(kHammer)), fingerForHammerHead(worldPosition(dent)), 0.3);
    for (int i = 0; i < 60; ++i) {
        h().touchMove(0, fingerForHammerHead(worldPosition(dent)));
        h().frame();
    }
    h().touchUp(0, fingerForHammerHead(worldPosition(dent)));
    h().advance(1.5);
    // A struck dent loses its tag, so injuries(kDentTag) no longer lists it, and it shrinks to
    // nothing. The node itself is still there, which lets the second swing aim at its old place.
    EXPECT_EQ(dent->getTag(), -1);
    EXPECT_EQ(dent->getScale(), 0);
    pressTrayButton(h(), kHammer);
    slide(h(), worldCentre(trayButton(kHammer)), fingerForHammerHead(worldPosition(dent)), 0.3);
    h().touchUp(0, fingerForHammerHead(worldPosition(dent)));
    h().advance(1.5);
    // Counts both swings together: the second one, over the struck dent, must make no sound.
    EXPECT_EQ(played("robot/kw_robot_hammer_1.mp3") + played("robot/kw_robot_hammer_2.mp3"), 1u);
    EXPECT_EQ(injuries(kDentTag).size(), 3u);
    EXPECT_FALSE(taskDone(kHammer));
}

TEST_F(Level4Test, TheMudFadesOnlyWhileTheFingerIsOverIt)
{
    enterAndDismiss();
    Node* mud = injuries(kMudTag).front();
    const Rect box = worldBox(mud);
    struct Rub {
        Vec2 at;   // from the mud's box
        double seconds;
        double fadeShare;   // of the whole 9 s fade
    };
    const Vec2 besideTheBox(box.origin.x - 12, box.origin.y + box.size.height / 2);
    // The rub on the mud takes 3 of 9 s, so a third of the opacity goes: 255 / 3 = 85. The rubs
    // beside it before and after must take nothing, the last one showing that the fading stops
    // again.
    for (const Rub& rub : {Rub{besideTheBox, 2, 0}, Rub{worldCentre(mud), 3, 3.0 / 9}, Rub{besideTheBox, 1, 0}}) {
        const int before = mud->getOpacity();
        carryTool(h(), kSponge, rub.at, 0.05);
        for (int i = 0; i < std::lround(rub.seconds * 60); ++i) {
            // The finger trembles by 3 points to keep moves coming. Beside the box it starts 12
            // points out, so it gets no nearer than 9.
            h().touchMove(0, rub.at + Vec2(i % 2 ? 3.0f : -3.0f, 0));
            h().frame();
        }
        h().touchUp(0, rub.at);
        h().advance(0.5);
        EXPECT_NEAR(before - mud->getOpacity(), 255 * rub.fadeShare, 6) << rub.at.x;
    }
    EXPECT_GT(played("kw_sponge_loop.wav"), 0u);
    EXPECT_TRUE(mud->isVisible());
    // About 170 of 255 is left, so the mud must still be there and the task open.
    EXPECT_FALSE(taskDone(kSponge));
}

TEST_F(Level4Test, TheEndComesOnceAfterTheLastToolIsBack)
{
    enterAndDismiss();
    // The order differs from the first test: the arm is done early and the battery last, since its
    // flight back separates the finished task from the end of the level.
    ASSERT_TRUE(swapArm(h()));
    letTheRobotSettle(h());
    ASSERT_TRUE(wipeMud(h()));
    letTheRobotSettle(h());
    ASSERT_TRUE(replaceCog(h()));
    letTheRobotSettle(h());
    ASSERT_TRUE(strikeDents(h()));
    letTheRobotSettle(h());
    // The battery last: done at once, the end only once it has flown back.
    pressTrayButton(h(), kBattery);
    h().advance(3.1);
    slide(h(), worldCentre(trayButton(kBattery)), slotCentre("Battery"), 0.2);
    h().frame();
    EXPECT_TRUE(taskDone(kBattery));
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 4) << "the battery is still on its way";
    h().touchUp(0, slotCentre("Battery"));
    h().advance(1.0);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 5);
    // Long enough for the bleep and the checklist to have come, and for a second round of either
    // to show up in the counts below.
    h().advance(10);
    EXPECT_EQ(played("robot/kw_robot_fixed_bleep_bloop.mp3"), 1u);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 1u);
    EXPECT_EQ(played("kw_twinkle_1.mp3"), 5u) << "one star per task";
}

// Home from the settings menu --------------------------------------------------------------------------

class Level4HomeTest : public Level4Test, public ::testing::WithParamInterface<HomeCase> {};

// Runs once for each mode listed further down. Each puts the level in the middle of something, and
// leaving then must stop its sounds, timers and actions.
TEST_P(Level4HomeTest, HomeLeavesCleanlyAndNothingOfTheLevelFiresAfterwards)
{
    enterAndDismiss();
    GetParam().enter(h());
    // The place in the recording from which the level's sounds are counted after leaving;
    // homeWithASecondFinger is handed it to set.
    std::size_t mark = 0;
    ASSERT_TRUE(homeWithASecondFinger(h(), "Level4", mark, [&] {
        EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "no loop follows the child to the map";
    })) << runningSceneName();
    ASSERT_TRUE(onTheMap()) << runningSceneName();
    // Outlasts the longest delays seen in the level, such as the checklist 3 s after the last
    // task, so anything left scheduled would be heard.
    h().advance(8);
    EXPECT_EQ(levelSoundsSince(mark), 0);
    EXPECT_EQ(h().countLog("level 4 deconstructor!!"), 1);
    // Only the end sequence has all five tasks done. The name is made a std::string so that the
    // text is compared and not the pointers.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), GetParam().name == std::string("EndSequence") ? 5 : 4);
}

// Leaves the finger down and rubbing, so home is pressed while the sponge's loop should be
// playing.
void spongeInHand(EngineHarness& h)
{
    carryTool(h, kSponge, worldCentre(injuries(kMudTag).front()), 0.3);
    for (int i = 0; i < 30; ++i) {
        h.touchMove(0, worldCentre(injuries(kMudTag).front()) + Vec2(i % 2 ? 4.0f : -4.0f, 0));
        h.frame();
    }
}
// Stops 0.3 s after the hammer reaches the dent, with the finger still down and the strike under
// way.
void hammerSwinging(EngineHarness& h)
{
    Node* dent = injuries(kDentTag).front();
    pressTrayButton(h, kHammer);
    slide(h, worldCentre(trayButton(kHammer)), fingerForHammerHead(worldPosition(dent)), 0.3);
    h.advance(0.3);
}
// Held for 3.1 s, so the battery is accepted; the last frame lets the level notice it in its
// place. The finger stays down.
void batteryGoingIn(EngineHarness& h)
{
    pressTrayButton(h, kBattery);
    h.advance(3.1);
    slide(h, worldCentre(trayButton(kBattery)), slotCentre("Battery"), 0.2);
    h.frame();
}
// The cog is let go over its place, which opens the menu; here no finger remains on the screen.
void cogMenuOpen(EngineHarness& h)
{
    pressTrayButton(h, kCog);
    slide(h, worldCentre(trayButton(kCog)), slotCentre("1", "Body parts/Cog"), 0.4);
    h.touchUp(0, slotCentre("1", "Body parts/Cog"));
    h.advance(0.3);
}
void brokenArmInHand(EngineHarness& h)
{
    unscrewArm(h);
    h.touchDown(0, Vec2(120, 200));
    h.touchMove(0, Vec2(130, 210));
    h.frame();
}
// The way out takes 0.95 s, so 1.2 s after the drop the tray is on its way back with the mended
// arm.
void trayComingBack(EngineHarness& h)
{
    unscrewArm(h);
    dropBrokenArm(h, Timing::WhileTheTraySlides);
    h.advance(1.2);
}
// Only 0.3 s into the end: the bleep at 1 s and the checklist at 3 s are both still waiting when
// home is pressed.
void endSequence(EngineHarness& h)
{
    treatAll(h);
    h.advance(0.3);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Level4HomeTest,
                         ::testing::Values(HomeCase{"SpongeInHand", spongeInHand}, HomeCase{"HammerSwinging", hammerSwinging},
                                           HomeCase{"BatteryGoingIn", batteryGoingIn}, HomeCase{"CogMenuOpen", cogMenuOpen},
                                           HomeCase{"BrokenArmInHand", brokenArmInHand},
                                           HomeCase{"TrayComingBack", trayComingBack}, HomeCase{"EndSequence", endSequence}),
                         homeCaseName);

// Leaks and a child's play --------------------------------------------------------------------------------

TEST_F(Level4Test, TwentyPlaysOfStopFourLeaveTheLiveCountWhereItWas)
{
    // The first play fills the caches; the twenty after it are counted.
    const std::int64_t before = visitAndLeave(h(), 20, [&](int play) {
        enterAndDismiss();
        // Leaves from five different modes in turn, so any twenty plays in a row cover each mode
        // four times.
        switch (play % 5) {
        case 0: cogMenuOpen(h()); break;
        case 1: brokenArmInHand(h()); break;
        case 2: trayComingBack(h()); break;
        case 3: hammerSwinging(h()); break;
        default: spongeInHand(h()); break;
        }
    });
    // The uncounted first play and the twenty after it; each must have destroyed its level.
    EXPECT_EQ(h().countLog("level 4 deconstructor!!"), 21);
    EXPECT_EQ(Ref::liveCount(), before);
}

// What must hold once no finger is down and the level has had time to settle.
void Level4Test::checkSettled(int gesture)
{
    h().advance(1.5);
    auto* level = dynamic_cast<Level4*>(harness->runningScene()->getChildByTag(TreatmentScene::kLayerTag));
    ASSERT_NE(level, nullptr);
    // The modes in which the level may rest and wait for a touch. Any other one, 1.5 s after the
    // last finger, means that it is stuck halfway through a treatment.
    static const std::set<int> kModes = {0, TreatmentScene::kModeNone, TreatmentScene::kModePatchMenu,
                                         Level4::kModeArmSwap};
    EXPECT_TRUE(kModes.count(level->getMode())) << gesture << ": mode " << level->getMode();
    // With the cog menu open or the arm swap under way, pieces may rightly be out, so the checks
    // below hold only for the mode with nothing in hand.
    if (level->getMode() != TreatmentScene::kModeNone) return;
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << gesture << ": a loop plays on";
    for (int tag = 1; tag <= 5; ++tag) {
        Node* t = tool(tag);
        // A tool counts as left out only if it is shown, has a real size and lies on the screen;
        // tools at rest are shrunk to scale 0.
        EXPECT_FALSE(isShown(t) && t->getScale() > 0.01f && worldBox(t).intersectsRect(Rect(0, 0, W(), 568)))
            << gesture << ": tool " << tag << " left on screen";
    }
    EXPECT_FALSE(isShown(tool(kBrokenArmTag)) || isShown(tool(kMendedArmTag))) << gesture << ": an arm left out";
}

TEST_F(Level4Test, AChildsRandomPlayNeverLocksTheLevel)
{
    // The level's own chances and the child's gestures have separate seeds, so the same play comes
    // back on every run.
    engine::seedRandom(4);
    enterAndDismiss();
    GameApplication app;
    // Six simulated minutes of taps, drags and several fingers, aimed at the
    // tray, the robot, the arm tray and anywhere; now and then the app goes away.
    GestureDice dice(12345);
    auto next = [&](std::uint32_t n) { return dice.next(n); };
    const Size visible = Director::getInstance()->getVisibleSize();
    auto somewhere = [&]() -> Vec2 {
        // Three of the four targets lie where something can happen. Purely random points would
        // seldom reach a button or the arm tray.
        switch (next(4)) {
        case 0: return worldCentre(trayButton(1 + static_cast<int>(next(5))));
        // next(160) gives 0 to 159, so x strays from -80 to 79 about the robot's centre, and y
        // from -120 to 119.
        case 1: return worldCentre(patient()) + Vec2(static_cast<float>(next(160)) - 80, static_cast<float>(next(240)) - 120);
        // A strip 40 wide along the right edge, within 40 points of mid height: the place where
        // the arm tray stands.
        case 2: return Vec2(visible.width - 1 - static_cast<float>(next(40)), visible.height / 2 + static_cast<float>(next(80)) - 40);
        default: return Vec2(static_cast<float>(next(static_cast<std::uint32_t>(visible.width))),
                             static_cast<float>(next(static_cast<std::uint32_t>(visible.height))));
        }
    };
    playGestures(h(), app, dice, 1200, somewhere, 1, [&](int gesture) {
        EXPECT_EQ(runningSceneName(), "Level4") << gesture;
        // Returning false ends the play early, because the checks after it need a running Level4.
        if (runningSceneName() != "Level4") return false;
        // True at gestures 24, 49, 74 and so on up to 1199, so the last check falls on the final
        // gesture.
        if (gesture % 25 == 24) checkSettled(gesture);
        return true;
    });
    ASSERT_EQ(runningSceneName(), "Level4");
    EXPECT_GT(played("kw_tray_click.mp3"), 50u) << "the child took tools";
    // Whatever the child left, the level can still be finished by touches.
    h().advance(3);
    // An open cog menu keeps the tools from being taken, so one cog is chosen first to close it.
    if (isShown(byName("menu tray"))) tapNode(h(), byName("menu tray")->getChildByTag(54564)->getChildByTag(3));
    h().advance(1);
    // Only what the random play left undone is treated, because a finished arm cannot be swapped a
    // second time.
    if (!taskDone(kWrench)) { EXPECT_TRUE(swapArm(h())); }
    letTheRobotSettle(h());
    if (!taskDone(kSponge)) { EXPECT_TRUE(wipeMud(h())); }
    letTheRobotSettle(h());
    if (!taskDone(kBattery)) { EXPECT_TRUE(fitBattery(h())); }
    letTheRobotSettle(h());
    if (!taskDone(kCog)) { EXPECT_TRUE(replaceCog(h())); }
    letTheRobotSettle(h());
    if (!taskDone(kHammer)) { EXPECT_TRUE(strikeDents(h())); }
    h().advance(1);
    // Once all five are done, whoever did them, the checklist must open and lead back to the map
    // like after an ordinary play.
    EXPECT_EQ(tasksDone(), 5);
    EXPECT_TRUE(teddy::closeChecklistAndGoOn(h()));
    EXPECT_TRUE(waitUntil(h(), [&] { return onTheMap(); }, 3));
}

} // namespace
