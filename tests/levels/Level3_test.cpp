// The dinosaur's level, played by touches found in the node tree: from
// stop 3 on the map through the five treatments, the checklist and the
// next button back to the map, which drives on to stop 4; the breath spray
// lifted before and after three seconds; the tooth's reaches and its
// pliers left in place; the goo; the placements; home from every mode; a
// child at random; leaks.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/DinoPlayer.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/LevelTest.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/RandomChild.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"
#include "widgets/PLSpineSprite.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::dino;
using Op = RecordingAudioEngine::Op;

namespace {

// Plays the level by touch and checks it through the node tree, the skeleton's animation and
// attachments, the recorded sounds and the stored progress. enterAndDismiss leaves the dinosaur at
// rest, which most tests build on; a test about the entry itself starts from enterFromTheMap. The
// free functions before the home tests bring the level into the middle of one action, and the leak
// test uses some of them too. Order matters around the tooth: while the pliers hold one, no other
// tool can be taken, so it has to be dropped first.
class Level3Test : public LevelTest {
protected:

    void enterFromTheMap() { ASSERT_TRUE(testsupport::enterStopFromTheMap(h(), 3)); }
    void enterAndDismiss()
    {
        enterFromTheMap();
        ASSERT_TRUE(dismissDiagnosis(h()));
        h().advance(0.3);
        letItSettle(h());
    }
    // Gives the name of the animation on track 0, or an empty string if there is no skeleton or
    // nothing is playing there, so a comparison fails plainly instead of following a null pointer.
    static std::string track0()
    {
        auto* s = dynamic_cast<SkeletonAnimation*>(patient());
        TrackEntry* entry = s ? s->getCurrent(0) : nullptr;
        return entry ? entry->getAnimationName() : "";
    }
    // The list differs from one level to the next: a level sound that matches none of these pieces
    // goes uncounted, so new ones belong here.
    int levelSoundsSince(std::size_t from) const
    {
        return soundsSince(*harness, from,
                           {"dino/", "stitch/", "kw_twinkle", "kw_checklist", "ui_whip",
                                                  "kw_patch", "kw_tray_click", "tool_tray", "kw_sponge"});
    }
};

TEST_F(Level3Test, StopThreeIsTreatedByTouchesAndTheMapDrivesOnToStopFour)
{
    // Entered step by step, because enterAndDismiss waits for the dinosaur to settle and the roar
    // would be over before it could be seen.
    enterFromTheMap();
    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.3);
    EXPECT_EQ(track0(), "Roar") << "a roar, not a sigh, after the diagnosis";
    h().advance(0.5);
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/dino/vo/zombie_scream_3_dino.mp3"), 1u);
    letItSettle(h());

    EXPECT_TRUE(treatGoo(h()));
    letItSettle(h());
    EXPECT_TRUE(treatPatches(h()));
    int patched = 0;
    for (Node* n : injuries(-1))
        if (auto* s = dynamic_cast<PLSpineSprite*>(n); s && s->getPictureName().find("stuffing") != std::string::npos) {
            ++patched;
            EXPECT_EQ(s->getOpacity(), 0);
            // The single child is the patch. Stuffing is not sewn, so there is no stitch mark
            // beside it.
            EXPECT_EQ(s->getChildrenCount(), 1u);
        }
    // Three body parts with three spots each.
    EXPECT_EQ(patched, 9);
    letItSettle(h());
    EXPECT_TRUE(treatTears(h()));
    EXPECT_EQ(allByPicture("Injuries/kw_stitch_mark.png", patient()).size(), 5u);
    letItSettle(h());
    EXPECT_TRUE(treatBreath(h()));
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    letItSettle(h());
    EXPECT_EQ(tasksDone(), 4);
    // Four of the five tasks do not move the progress on; the tooth, last in this run, does.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 3);
    EXPECT_TRUE(treatTooth(h()));
    EXPECT_EQ(played("dino/kw_dino_tooth_fixed.mp3"), 1u);
    h().advance(0.2);
    EXPECT_EQ(tasksDone(), 5);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 4);
    EXPECT_EQ(track0(), "Roar") << "the end roars";

    ASSERT_TRUE(closeChecklistAndGoOn(h()));
    // Here the checklist pops up once.
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 1u);
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/dino/vo/kw_dino_happy_end_dance.mp3"), 1u);
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 4);
    EXPECT_TRUE(store()->getBoolForKey("NextLevel"));
    h().advance(0.6);
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_TRUE(waitForScene("Level4", 8.0));
    // Read when the next level is already running, so the old scene has had time to go.
    EXPECT_EQ(h().countLog("level 3 deconstructor!!"), 1);
}

// The breath spray -------------------------------------------------------------------------------

struct SprayCase {
    const char* name;
    std::vector<double> presses;   // seconds each, the finger lifted in between
    // Whether the presses together last longer than three seconds.
    bool done;
};
// GoogleTest finds this by argument lookup in the struct's own namespace and prints the case's
// name; without it, a failure would show the raw bytes of the struct.
void PrintTo(const SprayCase& c, std::ostream* os) { *os << c.name; }

class Level3SprayTest : public Level3Test, public ::testing::WithParamInterface<SprayCase> {};

TEST_P(Level3SprayTest, TheSprayCountsOnlyWhilePressedAndSucceedsAfterThreeSeconds)
{
    enterAndDismiss();
    ASSERT_TRUE(parkTheSpray(h()));
    const Vec2 parked = worldPosition(tool(kSpray));
    const Size visible = Director::getInstance()->getVisibleSize();
    // The spray parks at a fixed offset from the middle of the screen, whatever its size: on 320
    // by 480 that is (272, 216).
    EXPECT_NEAR(parked.x, visible.width / 2 + 112, 0.01);
    EXPECT_NEAR(parked.y, visible.height / 2 - 24, 0.01);
    EXPECT_TRUE(isShown(byName("breath smoke")));
    for (double seconds : GetParam().presses) {
        // The false keeps the finger down, so the release can be made by hand and the end of the
        // loop checked right after it.
        pressTheSpray(h(), seconds, false);
        EXPECT_GT(played("dino/kw_spray_dino_3sec.mp3"), 0u);
        h().touchUp(0, worldCentre(tool(kSpray)));
        h().frame();
        EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "the loop stops with the finger";
        h().advance(0.5);   // time without a finger does not count
    }
    // 1.5 + 1.0 is 2.5 s, not enough, and another 0.6 makes 3.1 s, which is. If the half-second
    // pauses counted as well, the two short presses would reach 3.5 s and the single press of 2.9
    // s would reach 3.4 s, and both cases would fail here.
    EXPECT_EQ(taskDone(kSpray), GetParam().done);
    if (GetParam().done) {
        EXPECT_GT(worldPosition(tool(kSpray)).x, -1000.0f);
        // A spray put away is shrunk to nothing, not taken out of the tree, so its scale tells
        // that it is back.
        EXPECT_EQ(tool(kSpray)->getScale(), 0) << "back in the tray at the release";
        EXPECT_FALSE(isShown(byName("spray mist")) && byName("spray mist")->getNumberOfRunningActions() > 0);
    } else {
        EXPECT_EQ(worldPosition(tool(kSpray)), parked) << "it stays at the mouth";
        // Lifting and touching elsewhere sprays nothing.
        h().tap(Vec2(40, 80));
        // Longer than the three seconds needed, so time counted without a finger on the spray
        // would finish the task and be noticed.
        h().advance(4);
        EXPECT_FALSE(taskDone(kSpray));
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, Level3SprayTest,
                         ::testing::Values(SprayCase{"LiftedAtTwoPointNine", {2.9}, false},
                                           SprayCase{"HeldThreePointOne", {3.1}, true},
                                           SprayCase{"TwoShortPresses", {1.5, 1.0}, false},
                                           SprayCase{"ThreePressesAddUp", {1.5, 1.0, 0.6}, true}),
                         [](const ::testing::TestParamInfo<SprayCase>& info) { return std::string(info.param.name); });

TEST_F(Level3Test, TheRoarOnTakingTheSprayComesOncePerVisit)
{
    enterAndDismiss();
    int roars = 0;
    for (int pick = 0; pick < 3; ++pick) {
        pressTrayButton(h(), kSpray);
        // Read straight after the press, before letItSettle lets the roar run out. The comparison
        // adds 1 or 0, and the three picks together must give 1.
        roars += track0() == "Roar";
        h().touchUp(0, Vec2(60, 500));
        letItSettle(h());
    }
    EXPECT_EQ(roars, 1);
}

// The tooth --------------------------------------------------------------------------------------

TEST_F(Level3Test, TheToothComesOutOnlyAtItsCentreThePliersWaitAndTheNewToothMustReachTheGap)
{
    enterAndDismiss();
    const int tooth = takePliersAndSpotTheWigglingTooth(h());
    // Zero stands for no wiggling tooth found; the number is needed below to build the slot's
    // name.
    ASSERT_NE(tooth, 0);
    Node* pliers = tool(kPliers);
    const Size ps = pliers->getContentSize();
    // Gives the finger's place that puts the pliers' tip, a tenth across and nine tenths up the
    // picture, on the target. If the tip is 20 points left of and 60 above the pliers' position,
    // the finger goes 20 right of and 60 below the target. The offset is measured at each call, so
    // it holds if the pliers are turned or scaled.
    auto tipFinger = [&](Vec2 target) {
        return target - (pliers->convertToWorldSpace(Vec2(0.1f * ps.width, 0.9f * ps.height)) - worldPosition(pliers));
    };
    // 14 points off the centre: nothing comes out.
    for (int i = 0; i < 60; ++i) {
        // The tooth's place is read again in each of the 60 frames, so the tip stays 14 points off
        // for a full second even if the head moves.
        h().touchMove(0, tipFinger(toothPoint(tooth) + Vec2(14, 0)));
        h().frame();
    }
    EXPECT_EQ(played("dino/kw_dino_tooth_pop_out.mp3"), 0u);
    ASSERT_TRUE(pullTheTooth(h(), tooth));
    EXPECT_EQ(played("dino/kw_dino_tooth_pop_out.mp3"), 1u);
    auto* skeleton = dynamic_cast<SkeletonAnimation*>(patient());
    // Pulling a tooth empties its slot on the skeleton, which leaves the gap the new tooth must
    // fill.
    EXPECT_EQ(skeleton->getAttachment("Tooth " + std::to_string(tooth)), nullptr);

    // Let go while holding: the pliers stay; the tray does not take them.
    const Vec2 left = worldPosition(pliers);
    h().touchUp(0, left);
    h().advance(1.0);
    EXPECT_EQ(worldPosition(pliers), left);
    EXPECT_EQ(pliers->getScale(), 1);
    pressTrayButton(h(), kSponge);   // no other tool while the tooth is held
    // The one click is from taking the pliers; the press on the sponge added none.
    EXPECT_EQ(played("kw_tray_click.mp3"), 1u);
    h().touchUp(0, worldCentre(trayButton(kSponge)));
    h().frame();
    // The pliers wait where they were left, so a touch there takes hold of them again, as
    // dropTheTooth needs.
    h().touchDown(0, left);
    h().frame();
    ASSERT_TRUE(dropTheTooth(h()));
    h().advance(1.2);
    EXPECT_EQ(pliers->getScale(), 0) << "the pliers went back to the tray";
    Node* toothTray = byName("tooth tray");
    EXPECT_TRUE(isShown(toothTray));
    // The tray's lower edge is above the bottom of the screen, so it has come in completely.
    EXPECT_GT(worldBox(toothTray).origin.y, 0);

    // The new tooth 25 points from the gap stays in the hand; at the gap it fits.
    const Vec2 from = worldCentre(toothTray);
    h().touchDown(0, from);
    h().frame();
    // Looked up after the touch on the tray, since that touch is what puts a new tooth in the
    // hand.
    Node* carried = byName("new tooth");
    ASSERT_NE(carried, nullptr);
    h().drag(from, toothPoint(tooth) + Vec2(0, -25), 0.3);
    h().advance(0.5);
    EXPECT_FALSE(taskDone(kPliers));
    EXPECT_TRUE(carried->isVisible());
    // The refused tooth has stayed where it was let go, 25 points below the gap, and is picked up
    // again from there.
    h().touchDown(0, toothPoint(tooth) + Vec2(0, -25));
    h().frame();
    h().drag(toothPoint(tooth) + Vec2(0, -25), toothPoint(tooth), 0.2);
    h().advance(0.6);
    EXPECT_TRUE(taskDone(kPliers));
    EXPECT_FALSE(carried->isVisible());
    ASSERT_NE(skeleton->getAttachment("Tooth " + std::to_string(tooth)), nullptr);
    // The slot and its attachment have different names: for tooth 3, the slot is "Tooth 3" and it
    // must hold "Body parts/Tooth 3".
    EXPECT_EQ(skeleton->getAttachment("Tooth " + std::to_string(tooth))->getName(), "Body parts/Tooth " + std::to_string(tooth));
    h().advance(1.0);
    EXPECT_LT(worldPosition(toothTray).y, 0) << "the tooth tray has gone";
    EXPECT_TRUE(isShown(byPicture("Buttons/kw_work_btn_pliers.png", tray()))) << "the pliers' button is back";
}

// The goo and the placements ---------------------------------------------------------------------

TEST_F(Level3Test, EveryGooSpotStopsFadingTheMomentTheFingerLifts)
{
    enterAndDismiss();
    carryTool(h(), kSponge, Vec2(200, 200), 0.2);
    // Wipe across all three for a second and a half.
    std::vector<Node*> goo;
    for (int tag : {kBodyGooTag, kLeftFootGooTag, kRightFootGooTag}) goo.push_back(injuries(tag).front());
    for (int i = 0; i < 90; ++i) {
        // Ten frames on each spot in turn: frames 0 to 9 on the first, 10 to 19 on the second, 20
        // to 29 on the third, then round again. Each gets 30 of the 90, and the others are left in
        // between.
        h().touchMove(0, worldPosition(goo[static_cast<std::size_t>(i / 10 % 3)]));
        h().frame();
    }
    h().touchUp(0, worldPosition(goo[0]));
    h().frame();
    // Taken one frame after the release. The finger left from the first spot, so the other two
    // must have stopped without it being on them.
    std::vector<int> after;
    for (Node* g : goo) after.push_back(g->getOpacity());
    h().advance(2);
    for (std::size_t i = 0; i < goo.size(); ++i) {
        EXPECT_EQ(goo[i]->getOpacity(), after[i]) << i;
        EXPECT_LT(after[i], 255) << i << " was wiped";
    }
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
}

TEST_F(Level3Test, InjuriesSitOnTheirSlotsTurnedByTheirRulesAndTheLegTakesAllThreePlaces)
{
    // The injuries are placed at random on entry, so the rules are checked on several layouts; the
    // diagnosis can stay open, as nothing is treated.
    for (std::uint32_t seed : {1u, 2u, 3u, 5u, 8u}) {
        SCOPED_TRACE(seed);
        engine::seedRandom(seed);
        enterFromTheMap();
        // A multiset keeps repeated names, so three tears on the head count as three.
        std::multiset<std::string> tearSlots;
        for (Node* n : injuries(kTearTag)) {
            auto* tear = static_cast<PLSpineSprite*>(n);
            tearSlots.insert(tear->getSlotName());
            if (tear->getSlotName() == "Left arm") EXPECT_EQ(tear->getLocalRotation(), 40);
            if (tear->getSlotName() == "Right arm") EXPECT_EQ(tear->getLocalRotation(), -40);
        }
        EXPECT_EQ(tearSlots, (std::multiset<std::string>{"Head", "Head", "Head", "Left arm", "Right arm"}));
        // Equal offsets on one slot fall together in the set, so a size of three below proves
        // three different places.
        std::map<std::string, std::set<std::pair<float, float>>> spots;
        for (Node* n : injuries(kStuffingTag)) {
            auto* spot = static_cast<PLSpineSprite*>(n);
            spots[spot->getSlotName()].insert({spot->getOffset().x, spot->getOffset().y});
        }
        EXPECT_EQ(spots.size(), 3u);
        for (const auto& [slot, offsets] : spots) EXPECT_EQ(offsets.size(), 3u) << slot;
        const auto* leg = dynamic_cast<SkeletonAnimation*>(patient())->getAttachment("Left leg");
        ASSERT_NE(leg, nullptr);
        std::set<std::pair<float, float>> all;
        // The expected places are fractions of the leg picture's size: on one 100 wide and 200
        // high, the first is about (-23, -56). The sets compare floats exactly, so the product has
        // to be formed the same way as in the level.
        for (Vec2 f : {Vec2(-0.23f, -0.28f), Vec2(-0.19f, -0.1f), Vec2(-0.22f, -0.19f)})
            all.insert({f.x * leg->getWidth(), f.y * leg->getHeight()});
        EXPECT_EQ(spots["Left leg"], all);
        Director::getInstance()->replaceScene(Scene::create());
        h().advance(0.2);
    }
}

// Home from the settings menu --------------------------------------------------------------------

class Level3HomeTest : public Level3Test, public ::testing::WithParamInterface<HomeCase> {};

void spongeInHand(EngineHarness& h) { carryToolOnto(h, kSponge, injuries(kBodyGooTag).front(), 0.3, 0.5); }
void menuTrayOpen(EngineHarness& h)
{
    // The patch tool on a piece of stuffing opens the menu, and the lambda names that as the state
    // wanted. The finger is then lifted, leaving the choice of patch open.
    carryToolOnto(h, kPatch, injuries(kStuffingTag).front(), 0.4, 0.6, [] { return byName("menu tray")->isVisible(); });
    h.touchUp(0, Vec2(160, 300));
    h.advance(0.7);
}
void magnifierOpen(EngineHarness& h)
{
    carryToolOnto(h, kGlove, injuries(kTearTag).front(), 0.4, 0.6, [] { return byName("magnifier")->isVisible(); });
    h.touchUp(0, Vec2(160, 200));
    h.advance(1.0);
    sewInOneStroke(h, 1);
}
void spraying(EngineHarness& h)
{
    parkTheSpray(h);
    // The finger stays on the spray, with one of the three seconds used, so its loop is still
    // playing when the child goes home.
    pressTheSpray(h, 1.0, false);
}
void toothHeld(EngineHarness& h)
{
    const int tooth = takePliersAndSpotTheWigglingTooth(h);
    pullTheTooth(h, tooth);
}
void toothTrayUp(EngineHarness& h)
{
    // Builds on toothHeld: the tray with new teeth comes only after the pulled one is dropped. It
    // ends with the finger down and a new tooth in the hand.
    toothHeld(h);
    dropTheTooth(h);
    h.advance(1.0);
    h.touchDown(0, worldCentre(byName("tooth tray")));
    h.frame();
    h.touchMove(0, Vec2(160, 350));
    h.frame();
}
void endSequence(EngineHarness& h)
{
    treatGoo(h);
    letItSettle(h);
    treatPatches(h);
    letItSettle(h);
    treatTears(h);
    letItSettle(h);
    treatBreath(h);
    letItSettle(h);
    treatTooth(h);
    // The fifth task has stored the new progress by now and the end is still running.
    h.advance(0.5);
}

TEST_P(Level3HomeTest, HomeLeavesCleanlyAndNothingOfTheLevelFiresAfterwards)
{
    enterAndDismiss();
    GetParam().enter(h());
    std::size_t mark = 0;
    ASSERT_TRUE(homeWithASecondFinger(h(), "Level3", mark));
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "no loop follows the child to the map";
    // Time enough for a delayed call left behind by the level to make itself heard.
    h().advance(8);
    EXPECT_EQ(levelSoundsSince(mark), 0);
    EXPECT_EQ(h().countLog("level 3 deconstructor!!"), 1);
    // The end had already stored 4 before the child went home; in the other modes the level is
    // unfinished and 3 stays.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), GetParam().name == std::string("EndSequence") ? 4 : 3);
    EXPECT_FALSE(store()->getBoolForKey("NextLevel"));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Level3HomeTest,
                         ::testing::Values(HomeCase{"SpongeInHand", spongeInHand}, HomeCase{"MenuTrayOpen", menuTrayOpen},
                                           HomeCase{"MagnifierOpen", magnifierOpen}, HomeCase{"Spraying", spraying},
                                           HomeCase{"ToothHeld", toothHeld}, HomeCase{"ToothTrayUp", toothTrayUp},
                                           HomeCase{"EndSequence", endSequence}),
                         homeCaseName);

// A child at random, then the level still finishes -----------------------------------------------

TEST_F(Level3Test, AfterMinutesOfRandomTouchesTheLevelCanStillBeFinished)
{
    for (std::uint32_t seed : {11u, 4242u}) {
        SCOPED_TRACE(seed);
        engine::seedRandom(seed);
        enterFromTheMap();
        playAtRandom(h(), 240, seed, aroundTheCog());
        h().advance(3);
        dismissDiagnosis(h(), 0.5);
        // A tooth or a spray left mid-way is finished first.
        h().advance(1);
        // The pliers with a tooth can be in the tree at scale 0, which means put away, so being
        // found is not enough. This comes first because a held tooth blocks the other tools.
        if (Node* held = byPicture("Tools/kw_dino_pliers_right_tooth.png"); held && held->getScale() > 0) {
            h().touchDown(0, worldPosition(held));
            h().frame();
            dropTheTooth(h());
        }
        // A gap left by the child is filled before the treatments begin.
        fitANewTooth(h());   // nothing without a gap
        letItSettle(h());
        EXPECT_TRUE(treatGoo(h()));
        letItSettle(h());
        EXPECT_TRUE(treatPatches(h()));
        letItSettle(h());
        EXPECT_TRUE(treatTears(h()));
        letItSettle(h());
        if (!taskDone(kSpray)) {
            // A spray at full size and on the screen is already parked at the mouth and cannot be
            // taken from the tray again, so it is pressed where it is. 3.2 s is enough even if the
            // child never pressed it.
            if (tool(kSpray)->getScale() == 1 && worldPosition(tool(kSpray)).x < 1000) pressTheSpray(h(), 3.2);
            else EXPECT_TRUE(treatBreath(h()));
            h().advance(0.5);
        }
        EXPECT_TRUE(taskDone(kSpray));
        letItSettle(h());
        // Comes last, and only if the child has not finished the tooth already.
        if (!taskDone(kPliers)) EXPECT_TRUE(treatTooth(h()));
        EXPECT_TRUE(closeChecklistAndGoOn(h()));
        EXPECT_TRUE(waitForScene("Level4", 8));
        // Clears away the next level, so the second seed begins on its own.
        Director::getInstance()->replaceScene(Scene::create());
        h().advance(0.2);
    }
}

// Leaks ------------------------------------------------------------------------------------------

TEST_F(Level3Test, TwentyPlaysOfStopThreeLeaveTheLiveCountWhereItWas)
{
    const std::int64_t before = visitAndLeave(h(), 20, [&](int play) {
        enterAndDismiss();
        // The four modes take turns, five times each in twenty plays in a row; among them are a
        // playing loop, an open menu and a tooth in the hand.
        switch (play % 4) {
        case 0: spraying(h()); break;
        case 1: toothTrayUp(h()); break;
        case 2: menuTrayOpen(h()); break;
        default: magnifierOpen(h()); break;
        }
    });
    // Twenty visits and the extra one that visitAndLeave makes, with each level destroyed.
    EXPECT_EQ(h().countLog("level 3 deconstructor!!"), 21);
    EXPECT_EQ(Ref::liveCount(), before);
}

} // namespace
