// The rag doll's level, played by touches found in the node tree: from
// stop 2 on the map, the box cut open, the five treatments, both checklist
// pop-ups and the next button back to the map, which drives on to stop 3;
// the box before the tray; the thorn tray's one-thorn trips; the dryer's
// reach; the new box; home from every mode; a child at random; leaks.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/DollyPlayer.h"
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
using namespace testsupport::dolly;
using Op = RecordingAudioEngine::Op;

namespace {

// Drives the level with touches and judges it by what comes out: where nodes stand, how opaque
// they are, which sounds were recorded and what was stored. The enter helpers build on one
// another, from the map to the dismissed diagnosis to the opened box, so a test starts from the
// latest state it needs. The free functions further down bring the level into the middle of some
// action and leave it there; the home tests and the leak test share them. letHerSettle stands
// between treatments, and the new box comes last because it waits for the other four tasks.
class Level2Test : public LevelTest {
protected:

    void enterFromTheMap() { ASSERT_TRUE(testsupport::enterStopFromTheMap(h(), 2)); }
    void enterAndDismiss()
    {
        enterFromTheMap();
        ASSERT_TRUE(dismissDiagnosis(h()));
        h().advance(1.0);
    }
    // Tools can be taken only after the cut, since the tray stands off the left edge until then;
    // tests about a single tool start here.
    void enterAndOpen()
    {
        enterAndDismiss();
        ASSERT_TRUE(cutTheBox(h()));
        letHerSettle(h());
    }
    // Counts played effects whose path contains the given part, which gathers numbered variants of
    // one sound under a common stem. It counts from the start of the recording, so a test
    // interested in a later stretch takes the number first and compares.
    std::size_t playedLike(const std::string& part) const
    {
        std::size_t n = 0;
        for (const auto& call : harness->audio().calls())
            if (call.op == Op::PlayEffect && call.path.find(part) != std::string::npos) ++n;
        return n;
    }
    // Counts the level's own sounds from a position in the recording onwards. The list holds
    // pieces of paths; a sound that matches none of them, such as the button push, is not counted,
    // so a new level sound outside these folders and names has to be added here.
    int levelSoundsSince(std::size_t from) const
    {
        return soundsSince(*harness, from,
                           {"dolly/", "stitch/", "kw_twinkle", "kw_checklist", "ui_whip",
                                                  "kw_patch", "kw_tray_click", "tool_tray", "kw_tweezer", "vamp"});
    }
};

TEST_F(Level2Test, StopTwoIsTreatedByTouchesAndTheMapDrivesOnToStopThree)
{
    enterAndDismiss();
    EXPECT_EQ(worldPosition(tray()).x < 0, true) << "the tray waits for the box";
    ASSERT_TRUE(cutTheBox(h()));
    EXPECT_EQ(played("dolly/kw_scissors_boxcut_end.mp3"), 1u);
    // The end sound must come exactly once, but the cutting sound may repeat during the drag, so
    // its count is left open.
    EXPECT_GT(played("dolly/kw_scissors_cutting.mp3"), 0u);
    letHerSettle(h());

    EXPECT_TRUE(treatThorns(h()));
    EXPECT_EQ(injuries(kThornTag).size(), 0u);
    // Four pulls and four drops for four thorns: a thorn pulled or dropped twice would show in
    // these counts even though the injuries are gone.
    EXPECT_EQ(playedLike("dolly/kw_thorn_pull_"), 4u);
    EXPECT_EQ(playedLike("kw_tweezer_drop_"), 4u);
    letHerSettle(h());
    EXPECT_TRUE(treatWetPatches(h()));
    letHerSettle(h());
    EXPECT_TRUE(treatTears(h()));
    // Each sewn tear carries its mark and a patch from the menu, the tear itself transparent.
    int patched = 0;
    // The list is asked for with -1 and narrowed by picture, so the tears are recognised by what
    // they are made of and not by kTearTag.
    for (Node* n : injuries(-1))
        if (auto* s = dynamic_cast<PLSpineSprite*>(n); s && s->getPictureName() == "Injuries/kw_doll_tear.png") {
            ++patched;
            EXPECT_EQ(s->getOpacity(), 0);
            EXPECT_EQ(allByPicture("Injuries/kw_stitch_mark.png", s).size(), 1u);
            // One child is the stitch mark counted above, which leaves exactly one for the patch;
            // a second patch on the same tear would make it 3.
            EXPECT_EQ(s->getChildrenCount(), 2u);
        }
    EXPECT_EQ(patched, 2);
    letHerSettle(h());
    EXPECT_TRUE(treatHair(h()));
    // A loop id of -1 means that no loop is playing: the dryer's sound has ended together with its
    // work.
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    EXPECT_EQ(played("dolly/kw_doll_dryer_outro.mp3"), 1u);
    letHerSettle(h());

    EXPECT_EQ(tasksDone(), 4);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 2) << "not before the new box";
    ASSERT_TRUE(closeTheNewBox(h()));
    EXPECT_EQ(played("dolly/kw_doll_new_box.mp3"), 1u);
    // The two halves at the same point mean that the box has closed around her.
    EXPECT_EQ(worldPosition(byName("box front")), worldPosition(byName("box back")));
    EXPECT_TRUE(isShown(byPicture("kw_doll_box_front_clean.png")));
    h().advance(0.9);   // 1.7 s after the tap
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 2) << "the end waits 1.8 s for the box";
    // The step before ended at 1.7 s after the tap, and this one ends at 1.9 s. The two checks
    // therefore close in on the 1.8 s wait from both sides.
    h().advance(0.2);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 3);
    h().advance(3.1);   // 3.2 s into the end
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 1u);
    // The first pop-up has been heard by 3.2 s into the end and the second by 3.7 s; a single
    // check at the later time could not tell the two apart.
    h().advance(0.5);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 2u) << "the checklist pops up twice";
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/dolly/vo/dolly_giggles.mp3"), 1u);

    Node* checklist = byName("checklist");
    Node* card = byPicture("Checklist/kw_checklist_tray_blank.png", checklist);
    // The card grows to its full size, and its button grows with it, so the tap further down waits
    // for the scale to reach 1.
    ASSERT_TRUE(waitUntil(h(), [&] { return card->getScale() == 1; }, 2));
    int ticks = 0;
    // The tick sprites can be in the tree while hidden, so the visible ones are added up. Five is
    // the four treatments and the new box.
    for (Node* tick : allByPicture("Checklist/kw_checklist_tick.png", checklist)) ticks += tick->isVisible();
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(byName("next")->getScale(), 0);
    // The picture sits inside the button, so its parent is the node to tap.
    tapNode(h(), byPicture("Checklist/kw_btn_continue.png", card)->getParent());
    h().advance(0.6);
    // Counted after the tap on the card's button, so that the one extra push below can come only
    // from the next button.
    const std::size_t pushes = played("UI_ButtonPush.mp3");
    tapNode(h(), byName("next"));
    EXPECT_EQ(played("UI_ButtonPush.mp3"), pushes + 1);
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 3);
    EXPECT_TRUE(store()->getBoolForKey("NextLevel"));

    h().advance(0.6);
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_TRUE(waitForScene("Level3", 8.0));
    // Counted once the next level is running, so the old scene has had the whole drive to be
    // destroyed; exactly one line means that it was, and once.
    EXPECT_EQ(h().countLog("level 2 deconstructor!!"), 1);
}

TEST_F(Level2Test, NoToolCanBeTakenBeforeTheBoxIsCutAndAShortCutLeavesItShut)
{
    enterAndDismiss();
    // Taps all over the left strip, where the tray will stand, take nothing.
    const Size visible = Director::getInstance()->getVisibleSize();
    // The grid has five taps to a row, at x = 2, 18, 34, 50 and 66, with rows 20 points apart up
    // to the top of the screen.
    for (float y = 10; y < visible.height; y += 20)
        for (float x = 2; x < 70; x += 16) h().tap(Vec2(x, y));
    h().advance(0.5);
    EXPECT_EQ(played("kw_tray_click.mp3"), 0u);
    // A tool may be visible in the tree and still be parked beyond the right edge, so the check
    // fails only for one that is both shown and left of that edge.
    for (int tag = 1; tag <= 5; ++tag) EXPECT_FALSE(isShown(tool(tag)) && worldPosition(tool(tag)).x < visible.width) << tag;

    // Scissors lifted short of the cut: the box stays shut, the scissors still.
    Node* scissors = byName("scissors");
    // Half the screen's height is not enough to finish the cut, and the finger is lifted there.
    dragScissors(h(), 0.5f * visible.height);
    const Vec2 stopped = worldPosition(scissors);
    h().advance(1.0);
    EXPECT_EQ(worldPosition(scissors), stopped);
    // Standing still for a second could also be a pause in an animation; no running action shows
    // that nothing is left to move them later.
    EXPECT_EQ(scissors->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    EXPECT_TRUE(isShown(byPicture("kw_doll_box_front_dirty.png")));
    EXPECT_LT(worldPosition(tray()).x, 0);
    // A drag elsewhere does not move them.
    h().drag(Vec2(200, 100), Vec2(200, 500), 0.3);
    EXPECT_EQ(worldPosition(scissors), stopped);

    // The cut, from where they stopped: the tray comes and answers.
    ASSERT_TRUE(cutTheBox(h()));
    EXPECT_FALSE(isShown(byName("cut line")));
    h().advance(0.5);
    pressTrayButton(h(), kTowel);
    // Exactly one click, this press's own, also confirms that the taps before the cut were never
    // taken for a button.
    EXPECT_EQ(played("kw_tray_click.mp3"), 1u);
    h().touchUp(0, worldCentre(trayButton(kTowel)));
    h().advance(0.5);
}

TEST_F(Level2Test, TheTweezersWaitWhereLeftAndTheTrayComesBackForTheNextThorn)
{
    enterAndOpen();
    Node* side = byName("thorn tray");
    ASSERT_TRUE(pullOneThorn(h()));
    EXPECT_TRUE(isShown(byPicture("Tools/kw_candy_tweezer_torn.png")));
    // Let go while holding: the tweezers stay where the finger left them.
    const Vec2 left = worldPosition(tool(kTweezers));
    h().touchUp(0, left);
    h().advance(1.0);
    EXPECT_EQ(worldPosition(tool(kTweezers)), left);
    // The next drag moves them again, onto the tray.
    h().touchDown(0, left);
    h().frame();
    dropOnTheTray(h());
    // Looking up the new picture gives the node known by name, so the tray itself has changed to
    // show the thorn and no second tray was added.
    EXPECT_TRUE(byPicture("Tools/kw_work_tray_thorn.png") == side);

    // The task and the list must agree whichever thorn this was: after the first of four, both
    // sides are false.
    EXPECT_TRUE(taskDone(kTweezers) == injuries(kThornTag).empty());
    const std::size_t pulls = playedLike("dolly/kw_thorn_pull_");

    // A thorn carried off while another tool is taken: the tray goes back out
    // when the tweezers come again, so the last thorns can still be pulled.
    ASSERT_TRUE(pullOneThorn(h()));
    h().touchUp(0, worldPosition(tool(kTweezers)));
    h().frame();
    pressTrayButton(h(), kTowel);
    h().touchUp(0, Vec2(200, 300));
    h().advance(0.5);
    pressTrayButton(h(), kTweezers);
    h().touchUp(0, Vec2(200, 300));
    h().advance(1.2);
    // Past the right edge means that the tray is out again. A tray still waiting for the abandoned
    // trip would keep the tweezers from pulling another thorn.
    EXPECT_GT(worldPosition(side).x, Director::getInstance()->getVisibleSize().width);
    EXPECT_TRUE(treatThorns(h()));
    // With one pull counted before, the second thorn makes two and treatThorns pulls the remaining
    // two, four in all; at least two more than before is what is asked.
    EXPECT_GE(playedLike("dolly/kw_thorn_pull_"), pulls + 2);
}

TEST_F(Level2Test, ASecondThornWaitsUntilTheTrayHasLeft)
{
    enterAndOpen();
    ASSERT_TRUE(pullOneThorn(h()));
    Node* side = byName("thorn tray");
    Vec2 at;
    // The tray is moving, so the finger's place is worked out anew in each frame:
    // fingerForToolPoint gives where the finger must be for the tweezers' point at (0.1, 0.1) to
    // lie on the target. The loop ends when the empty tweezers show that the thorn has been
    // dropped, or after 90 frames, 1.5 s.
    for (int i = 0; i < 90; ++i) {
        at = fingerForToolPoint(kTweezers, Vec2(0.1f, 0.1f), worldPosition(side));
        h().touchMove(0, at);
        h().frame();
        if (byPicture("Tools/kw_tweezer_empty.png", byName("tools"))) break;
    }
    // At once onto the next thorn, while the tray slides back out.
    const std::size_t pulls = playedLike("dolly/kw_thorn_pull_");
    Node* next = injuries(kThornTag).front();
    const float W = Director::getInstance()->getVisibleSize().width;
    bool pulledEarly = false, pulled = false;
    for (int i = 0; i < 120 && !pulled; ++i) {
        h().touchMove(0, fingerForToolPoint(kTweezers, Vec2(0.1f, 0.1f), worldPosition(next)));
        h().frame();
        pulled = !next->isVisible();
        // The tray counts as away when its centre is more than half its width past the edge: on a
        // screen 320 wide, a tray 100 wide must be beyond 370.
        const bool trayAway = worldPosition(side).x > W + side->getContentSize().width / 2;
        // Noted in the very frame in which the thorn disappears. Checked after the loop, the tray
        // could have left in the meantime and an early pull would go unseen.
        if (pulled && !trayAway) pulledEarly = true;
    }
    EXPECT_TRUE(pulled);
    EXPECT_FALSE(pulledEarly);
    EXPECT_EQ(playedLike("dolly/kw_thorn_pull_"), pulls + 1);
    h().touchUp(0, Vec2(160, 300));
}

TEST_F(Level2Test, TheDryerDriesOnlyNearTheHairAndLettingGoPausesIt)
{
    enterAndOpen();
    Node* frizz = injuries(kFrizzTag).front();
    struct Spot {
        Vec2 offset;   // from the frizz, world points (within 180 dries)
        bool dries;
    };
    // The distances are 0, about 156, 200 and about 185, against a reach of 180. The last spot has
    // both offsets under 180, so a reach measured along each axis instead of in a straight line
    // would let it through.
    for (const Spot& spot : {Spot{{0, 0}, true}, Spot{{120, -100}, true}, Spot{{0, -200}, false},
                             Spot{{-175, -60}, false}}) {
        carryTool(h(), kDryer, worldPosition(frizz) + spot.offset, 0.2);
        // One more move and frame at the spot before the opacity is read, so that any drying on
        // the way there is not counted in the second measured below.
        h().touchMove(0, worldPosition(frizz) + spot.offset);
        h().frame();
        const int before = frizz->getOpacity();
        for (int i = 0; i < 60; ++i) {
            h().touchMove(0, worldPosition(frizz) + spot.offset);
            h().frame();
        }
        EXPECT_GT(played("dolly/kw_doll_dryer_loop.wav"), 0u);
        h().touchUp(0, worldPosition(frizz) + spot.offset);
        h().frame();
        const int after = frizz->getOpacity();
        h().advance(1.0);
        EXPECT_EQ(frizz->getOpacity(), after) << "let go: the fade pauses";
        // One second should take off 255 * 0.5 / 4.5, about 28 steps of opacity; with the margin
        // of 6, anything from 23 to 34 passes.
        if (spot.dries) EXPECT_NEAR(before - after, 255 * (1.0 * 0.5 / 4.5), 6) << spot.offset.x;
        else EXPECT_EQ(after, before) << spot.offset.x;
        EXPECT_FALSE(isShown(byName("dryer air")));
        EXPECT_EQ(tool(kDryer)->getNumberOfRunningActions(), 0u) << "no shake left on the hidden dryer";
    }
    // Two of the four spots dry, about 28 steps each, so the frizz has lost some 57 of its 255 and
    // is far from done.
    EXPECT_FALSE(taskDone(kDryer));
}

TEST_F(Level2Test, ATowelHeldStillDriesOnAndLiftingItCompletesTheTask)
{
    enterAndOpen();
    Node* head = injuries(kWetHeadTag).front();
    Node* body = injuries(kWetBodyTag).front();
    // Between the two patches (within 170 of both), then the finger rests.
    const Vec2 between = (worldPosition(head) + worldPosition(body)) * 0.5f;
    carryTool(h(), kTowel, between, 0.3);
    h().advance(7);   // no move: the fades run on at their last speed
    EXPECT_FALSE(head->isVisible());
    EXPECT_FALSE(body->isVisible());
    EXPECT_FALSE(taskDone(kTowel)) << "nothing checks before a move or the release";
    h().touchUp(0, between);
    // The release has completed the task, and one frame is given before the result is read.
    h().frame();
    EXPECT_TRUE(taskDone(kTowel));
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
}

TEST_F(Level2Test, TheNewBoxWaitsForTheOtherFourAndItsButtonComesBackAtOnce)
{
    enterAndOpen();
    Node* button = trayButton(kNewBox);
    auto* sprite = dynamic_cast<Sprite*>(button);
    ASSERT_NE(sprite, nullptr);
    // The red part of the button's tint tells its state: 100 while it waits, 255 once the other
    // four tasks are done.
    EXPECT_EQ(sprite->getColor().r, 100);
    tapNode(h(), button);
    EXPECT_TRUE(byPicture("Buttons/kw_work_btn_dollbox.png", tray()) == button) << "restored at once";
    h().advance(1.0);
    EXPECT_FALSE(taskDone(kNewBox));
    EXPECT_EQ(played("dolly/kw_doll_new_box.mp3"), 0u);

    // The results are not checked here; a treatment that failed would show when the button stayed
    // dark or the box did not close.
    treatThorns(h());
    letHerSettle(h());
    treatWetPatches(h());
    letHerSettle(h());
    treatTears(h());
    letHerSettle(h());
    EXPECT_EQ(sprite->getColor().r, 100) << "three of four";
    treatHair(h());
    h().frame();
    EXPECT_EQ(sprite->getColor().r, 255);
    letHerSettle(h());
    EXPECT_TRUE(closeTheNewBox(h()));
    tapNode(h(), button);   // again: nothing more
    // Eight seconds would cover a whole second ending, from its 1.8 s wait to the later checklist,
    // had the extra tap started one.
    h().advance(8);
    EXPECT_EQ(played("dolly/kw_doll_new_box.mp3"), 1u);
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/dolly/vo/dolly_giggles.mp3"), 1u) << "one end";
}

// Home from the settings menu --------------------------------------------------------------------

class Level2HomeTest : public Level2Test, public ::testing::WithParamInterface<HomeCase> {};

// The functions from here to endSequence return nothing and assert nothing, so that they fit
// HomeCase and the leak test alike. This one keeps the finger on the scissors, before the box has
// been cut.
void scissorsHeld(EngineHarness& h) { dragScissors(h, 400, false); }
void dryerInHand(EngineHarness& h)
{
    cutTheBox(h);
    letHerSettle(h);
    carryToolOnto(h, kDryer, injuries(kFrizzTag).front(), 0.3, 0.5);
}
void thornHeld(EngineHarness& h)
{
    cutTheBox(h);
    letHerSettle(h);
    pullOneThorn(h);
}
// Stops with one stitch of five sewn, the magnifier open and the needlework half done.
void magnifierOpen(EngineHarness& h)
{
    cutTheBox(h);
    letHerSettle(h);
    carryToolOnto(h, kGlove, injuries(kTearTag).front(), 0.4, 0.6, [] { return byName("magnifier")->isVisible(); });
    h.touchUp(0, Vec2(160, 200));
    h.advance(1.0);
    sewInOneStroke(h, 1);
}
void patchMenuOpen(EngineHarness& h)
{
    magnifierOpen(h);
    // magnifierOpen has already sewn the first stitch, so the count starts at 2.
    for (int stitch = 2; stitch <= 5; ++stitch) sewInOneStroke(h, stitch);
    pullThread(h);
    waitUntil(h, [] { return byName("menu tray")->isVisible(); }, 3);
    h.advance(0.3);
}
void endSequence(EngineHarness& h)
{
    cutTheBox(h);
    letHerSettle(h);
    treatThorns(h);
    letHerSettle(h);
    treatWetPatches(h);
    letHerSettle(h);
    treatTears(h);
    letHerSettle(h);
    treatHair(h);
    letHerSettle(h);
    closeTheNewBox(h);
    // About 0.8 s have gone since the tap inside closeTheNewBox, so this makes 2.3 s: half a
    // second past the start of the end, with the progress already stored.
    h.advance(1.5);   // the end has begun; the checklists are still to come
}

TEST_P(Level2HomeTest, HomeLeavesCleanlyAndNothingOfTheLevelFiresAfterwards)
{
    enterAndDismiss();
    GetParam().enter(h());
    std::size_t mark = 0;
    // mark receives the position in the recording from which the level's sounds are counted below.
    ASSERT_TRUE(homeWithASecondFinger(h(), "Level2", mark));
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "no loop follows the child to the map";
    // Long enough for a delayed sound or action of the abandoned level to give itself away; the
    // doll's end, for one, still has its checklists to come.
    h().advance(8);
    EXPECT_EQ(levelSoundsSince(mark), 0);
    EXPECT_EQ(h().countLog("level 2 deconstructor!!"), 1);
    // The end stores 3 as it begins, before the child goes home, so that mode keeps its progress;
    // in the others stop 2 is still unfinished. The name is turned into a std::string because
    // comparing two char pointers would compare addresses.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), GetParam().name == std::string("EndSequence") ? 3 : 2);
    // The map drives on by itself only after the next button, so going home must leave this flag
    // unset.
    EXPECT_FALSE(store()->getBoolForKey("NextLevel"));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Level2HomeTest,
                         ::testing::Values(HomeCase{"ScissorsHeld", scissorsHeld}, HomeCase{"DryerInHand", dryerInHand},
                                           HomeCase{"ThornHeld", thornHeld}, HomeCase{"MagnifierOpen", magnifierOpen},
                                           HomeCase{"PatchMenuOpen", patchMenuOpen},
                                           HomeCase{"EndSequence", endSequence}),
                         homeCaseName);

// A child at random, then the level still finishes -----------------------------------------------

TEST_F(Level2Test, AfterMinutesOfRandomTouchesTheLevelCanStillBeFinished)
{
    for (std::uint32_t seed : {7u, 1234u}) {
        SCOPED_TRACE(seed);
        // The same seed feeds the level's own random choices here and the child's touches below,
        // so a failing run can be repeated from the number in the trace.
        engine::seedRandom(seed);
        enterFromTheMap();
        playAtRandom(h(), 240, seed, aroundTheCog());
        h().advance(3);
        // The random touches may have closed the diagnosis already, so a false result is no
        // failure here.
        dismissDiagnosis(h(), 0.5);
        h().advance(1.0);
        // A tray left of the screen means that the child never finished the cut.
        if (worldPosition(tray()).x < 0) ASSERT_TRUE(cutTheBox(h()));
        letHerSettle(h());
        EXPECT_TRUE(treatThorns(h()));
        letHerSettle(h());
        EXPECT_TRUE(treatWetPatches(h()));
        letHerSettle(h());
        EXPECT_TRUE(treatTears(h()));
        letHerSettle(h());
        EXPECT_TRUE(treatHair(h()));
        letHerSettle(h());
        // The child may have closed the new box as well; in that case the end has already started
        // and the checklist is what remains.
        if (!taskDone(kNewBox)) EXPECT_TRUE(closeTheNewBox(h()));
        EXPECT_TRUE(closeChecklistAndGoOn(h()));
        EXPECT_TRUE(waitForScene("Level3", 8));
        // An empty scene replaces the next level, so the second seed starts from the map with
        // nothing left running from the first.
        Director::getInstance()->replaceScene(Scene::create());
        h().advance(0.2);
    }
}

// Leaks ----------------------------------------------------------------------------------------------

TEST_F(Level2Test, TwentyPlaysOfStopTwoLeaveTheLiveCountWhereItWas)
{
    // The modes take turns, so twenty plays in a row leave the level from each of the four places
    // five times.
    const std::int64_t before = visitAndLeave(h(), 20, [&](int play) {
        enterAndDismiss();
        switch (play % 4) {
        case 0: scissorsHeld(h()); break;
        case 1: thornHeld(h()); break;
        case 2: patchMenuOpen(h()); break;
        default: dryerInHand(h()); break;
        }
    });
    // One more than the twenty asked for: visitAndLeave makes an extra visit of its own, and that
    // level must be destroyed too.
    EXPECT_EQ(h().countLog("level 2 deconstructor!!"), 21);
    // Compares the number of living Ref objects with the one visitAndLeave returned; a single
    // object kept per visit would put it well above.
    EXPECT_EQ(Ref::liveCount(), before);
}

} // namespace
