// The candy teddy's level, played by touches found in the node tree: from
// stop 5 on the map through the five treatments to the next button (shown
// as the end sequence starts) back to the map, which drives on to stop 6;
// the shared side tray and the beans one per trip; the rub and scrub
// reaches; the three squeezes; home from every mode; a child at random;
// leaks.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/CandyTeddyPlayer.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/LevelTest.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/RandomChild.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"
#include "widgets/PLSpineSprite.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::candy;
using Op = RecordingAudioEngine::Op;

namespace {

// Fixture shared by the plain, reach and home tests of this level, so all start from the same
// state. The tests act through simulated touches and simulated time, then judge by what the node
// tree, the recorded sounds, the stored keys and the log show. Time moves only when a test
// advances it or runs a frame, so a touch needs a frame after it before its effect is read. The
// helpers leave the finger down while a tool is in hand, and the next helper or raw touch carries
// on from there.
class Level5Test : public LevelTest {
protected:

    // The ASSERT macros work only in functions returning void, so this helper reports a failure
    // through the test framework and not by a return value.
    void enterFromTheMap() { ASSERT_TRUE(testsupport::enterStopFromTheMap(h(), 5)); }
    void enterAndDismiss()
    {
        // The order matters: the diagnosis covers the level until it is dismissed, and the tools
        // are reached for only after the tray has had time to settle.
        enterFromTheMap();
        ASSERT_TRUE(dismissDiagnosis(h()));
        h().advance(0.3);
        letItSettle(h());
    }
    // Counts only sounds recorded at or after the index from, so that sounds made while the level
    // was still being played do not spoil a check made after leaving it.
    int levelSoundsSince(std::size_t from) const
    {
        return soundsSince(*harness, from,
                           {"teddy/", "kw_twinkle", "kw_checklist", "kw_tweezer", "tool_tray", "kw_sponge",
                            "vamp_chime", "kw_tray_click"});
    }
    // Middle of the visible area. The random play test measures from here to tell whether the
    // perfume is parked at its spot.
    static Vec2 centre()
    {
        const Size v = Director::getInstance()->getVisibleSize();
        return Vec2(v.width / 2, v.height / 2);
    }
};

// One whole visit in order: every treatment is followed by a settling pause, because the next tool
// is picked from the tray. Progress is read before and after the last treatment to show that it
// moves only when the fifth is done.
TEST_F(Level5Test, StopFiveIsTreatedByTouchesTheNextButtonWaitsForNothingAndTheMapDrivesOnToStopSix)
{
    enterFromTheMap();
    // Six beans are the basis for the pickup and drop counts further down.
    EXPECT_EQ(injuries(kBeanTag).size(), 6u);
    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.8);
    // Either of two recordings may be played, so the two counts are added and one is enough.
    EXPECT_GE(h().audio().countOf(Op::PlayEffect, "audio/teddy/VO/kw_teddy_idle_sigh_1.mp3") +
                  h().audio().countOf(Op::PlayEffect, "audio/teddy/VO/kw_teddy_idle_sigh_2.mp3"),
              1u)
        << "the teddy's sigh after the diagnosis";
    letItSettle(h());

    EXPECT_TRUE(treatLollipop(h()));
    EXPECT_EQ(played("teddy/kw_lift_lolly.mp3"), 1u);
    letItSettle(h());
    EXPECT_TRUE(treatBeans(h()));
    EXPECT_EQ(played("teddy/kw_tweezer_pickup.mp3"), 6u);
    // The lollipop gives one click and the six beans one each, 1 + 6 = 7. The click also comes in
    // two recordings, hence the sum.
    EXPECT_EQ(played("kw_tweezer_drop_1.mp3") + played("kw_tweezer_drop_2.mp3"), 7u) << "one click per sweet dropped";
    letItSettle(h());
    EXPECT_TRUE(treatStomach(h()));
    letItSettle(h());
    EXPECT_TRUE(treatGum(h()));
    // An id of -1 means no loop is held. Rubbing and scrubbing play loops, which must have ended
    // once both are done.
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    letItSettle(h());
    EXPECT_EQ(tasksDone(), 4);
    // Four of five treatments leave the stored progress at this stop; it rises to 6 only after the
    // perfume.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 5);

    ASSERT_TRUE(parkThePerfume(h()));
    for (int i = 0; i < 3; ++i) squeezeTheBulb(h());
    EXPECT_EQ(played("teddy/kw_perfume_spray.wav"), 3u);
    // The task counts as done only after the last puff has had its time, not at the moment of the
    // third squeeze.
    h().advance(1.6);
    EXPECT_EQ(tasksDone(), 5);
    h().advance(0.5);

    // The end sequence has started: the next button pulses at once, while
    // the end checklist is still six seconds away.
    Node* next = byName("next");
    ASSERT_NE(next, nullptr);
    // A scale above 1 is part of the pulse, so this proves the button is moving and not merely
    // present.
    EXPECT_TRUE(waitUntil(h(), [next] { return next->getScale() > 1.0f; }, 1.0));
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 0u);
    // Progress is stored when the end sequence starts, before the next button is touched, so
    // leaving by another way keeps it.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 6);
    h().advance(2.5);
    EXPECT_EQ(played("teddy/VO/kw_teddy_fixed_happy_hum.mp3"), 1u);
    tapNode(h(), next);
    // These two keys tell the map what to do: the stop to go to, and that it should drive there by
    // itself. Home leaves NextLevel false, which the home tests check.
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 6);
    EXPECT_TRUE(store()->getBoolForKey("NextLevel"));
    h().advance(0.6);
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_TRUE(waitForScene("Level6", 8.0));
    // Exactly one line means this level was destroyed once, neither kept alive by a leftover
    // reference nor created twice.
    EXPECT_EQ(h().countLog("level 5 deconstructor!!"), 1);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 0u) << "nothing of the level after it left";
}

// The side tray and the sweets ---------------------------------------------------------------

TEST_F(Level5Test, ABeanWaitsForTheTrayToGoAndASweetHeldStaysWhereTheFingerLeftIt)
{
    enterAndDismiss();
    ASSERT_TRUE(pickABean(h()));
    const Vec2 left = worldPosition(tool(kTweezers));
    // The finger lifts exactly where the tweezers are, so any change of position afterwards comes
    // from the level and not from the touch.
    h().touchUp(0, left);
    h().advance(1.0);
    EXPECT_EQ(worldPosition(tool(kTweezers)), left) << "let go while holding: the tweezers stay";
    EXPECT_NE(byPicture("Tools/kw_candy_tweezer_bean.png"), nullptr);
    // Touching the tweezers where they lie takes them up again. The frame lets the touch be
    // handled before the carrying starts.
    h().touchDown(0, left);
    h().frame();
    ASSERT_TRUE(dropOnTheTray(h(), kTweezers, kTweezersTip));
    // After the drop the tweezers are turned to their empty pose, still in hand and ready for the
    // next bean.
    EXPECT_EQ(tool(kTweezers)->getRotation(), 80);
    // At once another bean under the tip: the tray is still in view.
    h().advance(0.4);
    // A precondition for what follows: if the tray had already gone, the check that no bean is
    // taken would prove nothing.
    ASSERT_FALSE(sideTrayOutOfView());
    std::vector<Node*> left5;
    for (Node* b : injuries(kBeanTag))
        if (b->isVisible()) left5.push_back(b);
    ASSERT_EQ(left5.size(), 5u);
    // Stops 40 points off on both axes, so the tip reaches the bean only in the loop below, where
    // the tray is watched on every frame.
    carryTool(h(), kTweezers, worldPosition(left5.front()) + Vec2(40, 40), 0.2);
    for (int i = 0; i < 20 && !sideTrayOutOfView(); ++i) {
        // The finger and the tip are apart, so the wanted tip position is first turned into the
        // finger position that puts it there.
        h().touchMove(0, fingerForToolPoint(kTweezers, kTweezersTip, worldPosition(left5.front())));
        h().frame();
    }
    EXPECT_EQ(played("teddy/kw_tweezer_pickup.mp3"), 1u) << "no bean while the tray shows";
    ASSERT_TRUE(waitUntil(h(), sideTrayOutOfView, 2));
    // The finger was never lifted: the same bean that was refused is taken as soon as the tray is
    // away, which brings the pickups from one to two.
    EXPECT_TRUE(steerToolPoint(h(), kTweezers, kTweezersTip, left5.front(),
                               [] { return byPicture("Tools/kw_candy_tweezer_bean.png") != nullptr; }));
    EXPECT_EQ(played("teddy/kw_tweezer_pickup.mp3"), 2u);
}

// Tests the two reaches of the pliers from both sides: a near miss must do nothing, then the exact
// place must work, first for pulling and then for dropping.
TEST_F(Level5Test, TheLollipopComesOffOnlyAtItsPlaceAndTheTrayTakesItOnlyWithinReach)
{
    enterAndDismiss();
    Node* lolly = injuries(kLollipopTag).front();
    // Approaches from the side and stops well away, so that carrying the pliers there cannot pull
    // the lollipop off by accident.
    carryTool(h(), kPliers, worldPosition(lolly) + Vec2(80, -80), 0.3);
    // 30 points off: nothing.
    for (int i = 0; i < 40; ++i) {
        // Holds the grip at the near miss for 40 frames, as a pull that happens a little late
        // would slip past a single frame.
        h().touchMove(0, fingerForToolPoint(kPliers, kPliersGrip, worldPosition(lolly) + Vec2(30, 0)));
        h().frame();
    }
    EXPECT_EQ(played("teddy/kw_lift_lolly.mp3"), 0u);
    EXPECT_TRUE(steerToolPoint(h(), kPliers, kPliersGrip, lolly,
                               [] { return byPicture("Tools/kw_pilers_stuck_lolly.png") != nullptr; }));
    // The sweet on the patient is hidden while the pliers' own picture shows it, so it is never
    // seen twice.
    EXPECT_FALSE(lolly->isVisible());
    h().advance(1.0);
    Node* tray = sideTray();
    ASSERT_NE(tray, nullptr);
    EXPECT_LT(worldPosition(tray).x, Director::getInstance()->getVisibleSize().width) << "the tray came in";
    for (int i = 0; i < 30; ++i) {
        // Here the drop point is steered, not the grip: the place that pulls and the place that is
        // measured against the tray are different points of the tool.
        h().touchMove(0, fingerForToolPoint(kPliers, kPliersDrop, worldPosition(tray) + Vec2(-45, 0)));
        h().frame();
    }
    EXPECT_FALSE(taskDone(kPliers)) << "45 points from the tray is not a drop";
    // Lifting with the lollipop held leaves the pliers on the screen, so the next touch must land
    // on them to carry on.
    h().touchUp(0, Vec2(100, 100));
    h().frame();
    h().touchDown(0, worldPosition(tool(kPliers)));
    h().frame();
    ASSERT_TRUE(dropOnTheTray(h(), kPliers, kPliersDrop));
    h().advance(1.0);
    EXPECT_TRUE(taskDone(kPliers));
    EXPECT_NE(byPicture("Tools/kw_pilers_stuck_lolly_open.png"), nullptr);
}

// Rubbing and scrubbing ------------------------------------------------------------------------

struct ReachCase {
    // Ends up as the test's name, so it has to be unique in the list and made of letters, digits
    // or underscores.
    const char* name;
    int tool;
    int markTag;
    // Points to the right of the mark at which the finger is held.
    float distance;
    // Whether the mark must lose opacity at that distance; false means it must not change at all.
    bool fades;
};
// The test framework finds this by argument lookup and prints the name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }
class Level5ReachTest : public Level5Test, public ::testing::WithParamInterface<ReachCase> {};

// Holds the finger at a fixed distance from the mark and compares opacity before and after. It
// covers fading, the pause on lifting and the end of the rubbing sound.
TEST_P(Level5ReachTest, AMarkFadesOnlyWithinItsReachAndPausesWhenTheFingerLifts)
{
    const ReachCase& c = GetParam();
    enterAndDismiss();
    Node* mark = injuries(c.markTag).front();
    carryTool(h(), c.tool, worldPosition(mark) + Vec2(c.distance, 0), 0.3);
    // The way from the tray may brush past the mark: measured from here.
    const int before = mark->getOpacity();
    for (int i = 0; i < 120; ++i) {
        // The finger goes up and down by one point so that every frame brings a real movement,
        // while its distance from the mark stays practically the same.
        h().touchMove(0, worldPosition(mark) + Vec2(c.distance, i % 2 ? 1.0f : -1.0f));
        h().frame();
    }
    const int after = mark->getOpacity();
    if (c.fades) {
        // A third of the full time takes about 85 from an opacity of 255, leaving some 170. The
        // limits of below 195 and above 60 leave room for a frame more or less.
        EXPECT_LT(after, before - 60);
        EXPECT_GT(after, 60) << "two seconds of six are not all of it";
    } else {
        EXPECT_EQ(after, before);
    }
    h().touchUp(0, worldPosition(mark));
    h().advance(2);
    EXPECT_EQ(mark->getOpacity(), after) << "paused with the finger up";
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
}

// Each tool is tried just inside and just outside its reach, so the glove's limit must lie between
// 130 and 150 points and the pad's between 120 and 140.
INSTANTIATE_TEST_SUITE_P(
    Reaches, Level5ReachTest,
    ::testing::Values(ReachCase{"GloveNear", kGlove, kStomachTag, 130, true},
                      ReachCase{"GloveFar", kGlove, kStomachTag, 150, false},
                      ReachCase{"PadNear", kPad, kGumTag, 120, true}, ReachCase{"PadFar", kPad, kGumTag, 140, false}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

// The perfume -------------------------------------------------------------------------------------

TEST_F(Level5Test, ThePerfumeNeedsExactlyThreeSqueezesOfTheBulbAndWaitsParkedInBetween)
{
    enterAndDismiss();
    ASSERT_TRUE(parkThePerfume(h()));
    const Vec2 parked = worldPosition(tool(kPerfume));
    // Taps on the bottle away from the bulb, and elsewhere: nothing.
    h().tap(worldCentre(tool(kPerfume)) + Vec2(-20, 40));
    h().tap(Vec2(40, 80));
    h().advance(1);
    EXPECT_EQ(played("teddy/kw_perfume_spray.wav"), 0u);
    squeezeTheBulb(h());
    squeezeTheBulb(h());
    // Three seconds are longer than the wait after the last squeeze, so a task finished too early,
    // after two squeezes, would show here.
    h().advance(3);
    EXPECT_EQ(played("teddy/kw_perfume_spray.wav"), 2u);
    EXPECT_FALSE(taskDone(kPerfume));
    EXPECT_EQ(worldPosition(tool(kPerfume)), parked) << "lifted before the third: still parked";
    EXPECT_NE(byName("perfume smoke"), nullptr);
    squeezeTheBulb(h());
    h().advance(1.5);
    EXPECT_TRUE(taskDone(kPerfume));
    // The task is done, so this squeeze must neither spray nor disturb the bottle on its way back.
    squeezeTheBulb(h());
    EXPECT_EQ(played("teddy/kw_perfume_spray.wav"), 3u) << "no fourth";
    h().advance(1);
    EXPECT_EQ(tool(kPerfume)->getScale(), 0) << "the bottle went back to the tray";
    // Puffs outlive the bottle; the long wait lets the last one run out, and a puff still in the
    // tree would then be a leftover.
    h().advance(8);
    EXPECT_EQ(byName("perfume smoke"), nullptr) << "every puff is removed";
}

// Home from the settings menu ----------------------------------------------------------------------

class Level5HomeTest : public Level5Test, public ::testing::WithParamInterface<HomeCase> {};

// The functions from here to endSequence each bring the level into one mode and return there,
// mostly with the finger still down. The home and leak tests then leave from that state.
void lollipopHeld(EngineHarness& h) { pullTheLollipop(h); }
void beanOnTheWay(EngineHarness& h)
{
    // Stops 0.2 seconds after the pickup, while the other tests give the side tray a full second
    // to arrive, so home is pressed in the middle of its movement.
    pickABean(h);
    h.advance(0.2);
}
void rubbing(EngineHarness& h) { carryToolOnto(h, kGlove, injuries(kStomachTag).front(), 0.3, 0.5); }
void scrubbing(EngineHarness& h) { carryToolOnto(h, kPad, injuries(kGumTag).front(), 0.3, 0.5); }
void squeezing(EngineHarness& h)
{
    parkThePerfume(h);
    // One squeeze of three: the bottle is parked and still waiting for more.
    squeezeTheBulb(h);
}
void lastSqueeze(EngineHarness& h)
{
    parkThePerfume(h);
    for (int i = 0; i < 3; ++i) {
        Node* bulb = byName("perfume bulb");
        // Raw touches one frame apart keep the three squeezes close together, so little time has
        // passed since the last one when the function returns.
        h.touchDown(0, worldCentre(bulb));
        h.frame();
        h.touchUp(0, worldCentre(bulb));
        h.frame();
    }
    h.advance(0.5);   // busy: the bottle waits for the last puff
}
void endSequence(EngineHarness& h)
{
    treatLollipop(h);
    letItSettle(h);
    treatBeans(h);
    letItSettle(h);
    treatStomach(h);
    letItSettle(h);
    treatGum(h);
    letItSettle(h);
    // The smell comes last because it completes the fifth task, which starts the end sequence;
    // half a second later that sequence is still running.
    treatSmell(h);
    h.advance(0.5);
}

TEST_P(Level5HomeTest, HomeLeavesCleanlyAndNothingOfTheLevelFiresAfterwards)
{
    enterAndDismiss();
    GetParam().enter(h());
    std::size_t mark = 0;
    // The call hands back in mark the place in the sound record from which sounds count as coming
    // after the level.
    ASSERT_TRUE(homeWithASecondFinger(h(), "Level5", mark));
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "no loop follows the child to the map";
    // Long enough for delayed steps of the level, such as the end checklist six seconds on, to
    // show themselves if they had survived.
    h().advance(10);
    EXPECT_EQ(levelSoundsSince(mark), 0);
    EXPECT_EQ(h().countLog("level 5 deconstructor!!"), 1);
    // Only the end sequence has stored progress to the next stop. The name is wrapped in a
    // std::string because comparing two char pointers would compare addresses, not text.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), GetParam().name == std::string("EndSequence") ? 6 : 5);
    EXPECT_FALSE(store()->getBoolForKey("NextLevel"));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Level5HomeTest,
                         ::testing::Values(HomeCase{"LollipopHeld", lollipopHeld}, HomeCase{"BeanOnTheWay", beanOnTheWay},
                                           HomeCase{"Rubbing", rubbing}, HomeCase{"Scrubbing", scrubbing},
                                           HomeCase{"Squeezing", squeezing}, HomeCase{"LastSqueeze", lastSqueeze},
                                           HomeCase{"EndSequence", endSequence}),
                         homeCaseName);

// Placements ---------------------------------------------------------------------------------------

TEST_F(Level5Test, BeansTakeDistinctPlacesOnTheirSlots)
{
    for (std::uint32_t seed : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(seed);
        // The seed is set before the level is entered, since the beans are given their places
        // while it is being built.
        engine::seedRandom(seed);
        enterFromTheMap();
        // A multiset keeps repeats, so it can check that the head and the torso get two beans
        // each.
        std::multiset<std::string> slots;
        // A plain set drops repeats: two beans with the same slot and offset would merge and the
        // size would fall below 6.
        std::set<std::pair<std::string, std::pair<float, float>>> places;
        for (Node* n : injuries(kBeanTag)) {
            // The cast is unchecked, so every node with the bean tag has to be a PLSpineSprite.
            auto* bean = static_cast<PLSpineSprite*>(n);
            slots.insert(bean->getSlotName());
            places.insert({bean->getSlotName(), {bean->getOffset().x, bean->getOffset().y}});
        }
        EXPECT_EQ(slots, (std::multiset<std::string>{"Head", "Head", "Torso", "Torso", "Left leg", "Right leg"}));
        EXPECT_EQ(places.size(), 6u);
        // An empty scene replaces the level so that the next seed starts with a fresh entry.
        Director::getInstance()->replaceScene(Scene::create());
        h().advance(0.2);
    }
}

// A child at random, then the level still finishes -----------------------------------------------

TEST_F(Level5Test, AfterMinutesOfRandomTouchesTheLevelCanStillBeFinished)
{
    // The seed drives both the level's own random choices and the child's touches, so a failing
    // round can be repeated from the traced number.
    for (std::uint32_t seed : {5u, 9090u}) {
        SCOPED_TRACE(seed);
        engine::seedRandom(seed);
        enterFromTheMap();
        playAtRandom(h(), 240, seed, aroundTheCog());
        h().advance(3);
        // The result is ignored, since the child may well have closed the diagnosis already.
        dismissDiagnosis(h(), 0.5);
        h().advance(2);
        // A sweet left held is dropped, a parked bottle squeezed out first.
        for (int t : {kPliers, kTweezers})
            if (byPicture(t == kPliers ? "Tools/kw_pilers_stuck_lolly.png" : "Tools/kw_candy_tweezer_bean.png")) {
                h().touchDown(0, worldPosition(tool(t)));
                h().frame();
                dropOnTheTray(h(), t, t == kPliers ? kPliersDrop : kTweezersTip);
                h().advance(1);
            }
        // The bottle counts as parked when it has full size and lies within one point of its spot,
        // 80 right of and 48 below the middle.
        if (!taskDone(kPerfume) && tool(kPerfume)->getScale() == 1 &&
            worldPosition(tool(kPerfume)).distance(centre() + Vec2(80, -48)) < 1) {
            for (int i = 0; i < 3; ++i) squeezeTheBulb(h());
            h().advance(2.5);
        }
        letItSettle(h());
        if (!taskDone(kPliers)) EXPECT_TRUE(treatLollipop(h()));
        letItSettle(h());
        // Beans, stomach and gum are treated without asking first, so their helpers must also
        // succeed when the child has left little or nothing to do.
        EXPECT_TRUE(treatBeans(h()));
        letItSettle(h());
        EXPECT_TRUE(treatStomach(h()));
        letItSettle(h());
        EXPECT_TRUE(treatGum(h()));
        letItSettle(h());
        if (!taskDone(kPerfume)) EXPECT_TRUE(treatSmell(h()));
        Node* next = byName("next");
        ASSERT_TRUE(waitUntil(h(), [next] { return next->getScale() > 0.5f; }, 3));
        tapNode(h(), next);
        EXPECT_TRUE(waitForScene("Level6", 8));
        Director::getInstance()->replaceScene(Scene::create());
        h().advance(0.2);
    }
}

// Leaks ------------------------------------------------------------------------------------------

TEST_F(Level5Test, TwentyPlaysOfStopFiveLeaveTheLiveCountWhereItWas)
{
    // The returned count is the number of live objects to compare with after the twenty counted
    // plays.
    const std::int64_t before = visitAndLeave(h(), 20, [&](int play) {
        enterAndDismiss();
        switch (play % 4) {
        case 0: squeezing(h()); break;
        case 1: lollipopHeld(h()); break;
        case 2: rubbing(h()); break;
        default:
            // One play in four lands here, and they alternate: play 3 or 11 goes to the end
            // sequence, play 7 or 15 leaves with a bean in the tweezers.
            if (play % 8 == 3) endSequence(h());
            else beanOnTheWay(h());
            break;
        }
    });
    // Twenty counted plays and one before them, each destroyed exactly once.
    EXPECT_EQ(h().countLog("level 5 deconstructor!!"), 21);
    EXPECT_EQ(Ref::liveCount(), before);
}

} // namespace
