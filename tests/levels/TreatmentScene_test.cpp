// The treatment framework on a small patient made only of the framework and
// the shared mechanisms: set-up, the diagnosis pop-up, tool picking and
// return, the one-finger rule, modes and the automatic task checks, idles
// and eyes, the end sequence, the way back to the map and the clean-up.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/skeleton/Bone.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/levels/TestPatient.h"
#include "tests/support/LevelTest.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"
#include "widgets/PLChecklist.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLTray.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using Op = RecordingAudioEngine::Op;

namespace {

// Tests start from a fresh scene and reach the patient through the running scene, not through a
// stored pointer.
class TreatmentSceneTest : public LevelTest {
protected:
    TestPatient* open()
    {
        h().runScene(TestPatient::scene());
        return level();
    }
    TestPatient* level() const
    {
        Scene* s = harness->runningScene();
        // Null when no scene runs or when its layer is of another type, so a test can assert on
        // the result.
        return s ? dynamic_cast<TestPatient*>(s->getChildByTag(TreatmentScene::kLayerTag)) : nullptr;
    }
    // For tests that begin with play. A failed dismissal is reported but does not stop the test,
    // which would then go on with the pop-up still up.
    TestPatient* openAndDismiss()
    {
        TestPatient* l = open();
        EXPECT_TRUE(dismissDiagnosis(h()));
        h().advance(0.3);   // the tray slides in
        return l;
    }
};

TEST_F(TreatmentSceneTest, SetUpRecordsTheVisitAndWaitsInModeZero)
{
    // Set to true first, so that reading false further down proves the visit cleared it and not
    // that it was never set.
    store()->setBoolForKey("NextLevel", true);
    TestPatient* l = open();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(runningSceneName(), "Level9");
    EXPECT_EQ(l->getMode(), 0) << "no reset before the first return";
    EXPECT_FALSE(store()->getBoolForKey("NextLevel"));
    EXPECT_TRUE(store()->getBoolForKey("introSequenceDone"));
    EXPECT_TRUE(store()->getBoolForKey("hasPlayedBefore"));
    EXPECT_EQ(h().audio().countOf(Op::PlayMusic, "audio/kw_theme_music_loop_radio.mp3"), 1u);

    // Off screen to the left until the pop-up is dismissed; tools above the screen.
    EXPECT_LT(worldBox(tray()).origin.x + worldBox(tray()).size.width, 0);
    for (int tag = 1; tag <= 5; ++tag) {
        ASSERT_NE(tool(tag), nullptr) << tag;
        EXPECT_GT(worldPosition(tool(tag)).y, 568) << tag;
    }
    // The counts follow from the patient's placements: two tears out of three candidates, one spot
    // out of one.
    EXPECT_EQ(injuries(TestPatient::kTearTag).size(), 2u);
    EXPECT_EQ(injuries(TestPatient::kSpotTag).size(), 1u);
    EXPECT_EQ(byName("next")->getScale(), 0);
    EXPECT_EQ(static_cast<LayerColor*>(byName("dark"))->getOpacity(), 150);
}

// Checks the pop-up along one timeline. At 0.7 s it is hidden, at 0.9 s visible but not yet at
// scale 1, and at 1.6 s fully grown. The same tap is made at 0.9 s and 1.6 s, and just the second
// may count.
TEST_F(TreatmentSceneTest, DiagnosisGrowsAfterThreeQuartersOfASecondAndGoesOnlyOnceFullyGrown)
{
    open();
    Node* panel = byName("diagnosis");
    ASSERT_NE(panel, nullptr);
    h().advance(0.7);
    EXPECT_FALSE(panel->isVisible());
    h().advance(0.2);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(panel->getScale(), 1);
    h().tap(Vec2(10, 10));   // outside, but still growing: ignored
    h().advance(0.7);
    EXPECT_EQ(panel->getScale(), 1);
    // Still zero, which shows that the tap during growth was dropped and not kept for later.
    EXPECT_EQ(played("UI_ButtonPush.mp3"), 0u);

    h().tap(Vec2(10, 10));   // outside, fully grown: dismissed
    EXPECT_EQ(played("UI_ButtonPush.mp3"), 1u);
    h().advance(0.5);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(static_cast<LayerColor*>(byName("dark"))->getOpacity(), 0);
    EXPECT_NEAR(worldPosition(byName("checklist button")).x, 0.6f * byName("checklist button")->getContentSize().width, 0.01);
    EXPECT_GT(worldBox(tray()).origin.x + worldBox(tray()).size.width, 0) << "the tray slid in";
    // The opening sigh and its voice 0.55 s later.
    EXPECT_EQ(static_cast<SkeletonAnimation*>(patient())->getCurrent(0)->getAnimationName(), "sigh");
    // With the 0.5 s above, this is 1.1 s after the dismissal, well past the voice's delay of 0.55
    // s.
    h().advance(0.6);
    // Either of the two sigh recordings may be picked, so their counts are added: exactly one must
    // have played.
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/teddy/VO/kw_teddy_idle_sigh_1.mp3") +
                  h().audio().countOf(Op::PlayEffect, "audio/teddy/VO/kw_teddy_idle_sigh_2.mp3"),
              1u);
}

// Follows one tool through pick, carry and return. The button goes blank while its tool is out and
// gets its icon back on return, and idles are barred for the same stretch.
TEST_F(TreatmentSceneTest, ToolFollowsTheFingerAndFliesBackWhileTheTrayWaits)
{
    TestPatient* l = openAndDismiss();
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    auto* button = static_cast<Sprite*>(trayButton(4));
    carryTool(h(), 4, Vec2(250, 300), 0.3);
    EXPECT_EQ(played("kw_tray_click.mp3"), 1u);
    EXPECT_EQ(button->getSpriteFrame(), frames->findSpriteFrame("Buttons/kw_work_btn_blank.png"));
    EXPECT_EQ(worldPosition(tool(4)), Vec2(250, 300));
    EXPECT_FALSE(l->isIdleAllowed());

    h().touchUp(0, Vec2(250, 300));
    h().frame();
    // One frame after the release the tool is still on its way, so the level is busy and not yet
    // back in the free mode.
    EXPECT_EQ(l->getMode(), TreatmentScene::kModeBusy);
    // Taps on the tray while the tool flies back take nothing.
    for (int tag = 1; tag <= 5; ++tag) tapNode(h(), trayButton(tag));
    // The click sound stands for a successful pick: five taps later the count is still the 1 from
    // the first pick.
    EXPECT_EQ(played("kw_tray_click.mp3"), 1u);
    h().advance(0.3);
    EXPECT_EQ(l->getMode(), TreatmentScene::kModeNone);
    // A tool at rest is shrunk to nothing, so scale 0 tells that the flight has ended.
    EXPECT_EQ(tool(4)->getScale(), 0);
    EXPECT_EQ(button->getSpriteFrame(), frames->findSpriteFrame("Buttons/kw_work_btn_teddy_eye.png"));
    EXPECT_TRUE(l->isIdleAllowed());

    tapNode(h(), trayButton(3));
    EXPECT_EQ(played("kw_tray_click.mp3"), 2u) << "once back, the tray answers again";
}

// Finger 0 holds the eye tool while finger 1 goes through a whole press, move and lift. None of
// the three may change the tool in hand or where it is.
TEST_F(TreatmentSceneTest, ASecondFingerNeverTakesASecondTool)
{
    TestPatient* l = openAndDismiss();
    carryTool(h(), 4, Vec2(250, 300), 0.2, 0);
    pressTrayButton(h(), 3, 1);   // a second finger on the sponge
    h().touchMove(1, Vec2(200, 200));
    h().frame();
    EXPECT_EQ(l->getCurrentToolNode(), tool(4));
    EXPECT_EQ(worldPosition(tool(4)), Vec2(250, 300)) << "the second finger moves nothing";
    h().touchUp(1, Vec2(200, 200));
    h().frame();
    EXPECT_EQ(l->getCurrentToolNode(), tool(4)) << "nor does its lifting return the tool";
    h().touchMove(0, Vec2(240, 310));
    h().touchUp(0, Vec2(240, 310));
    h().advance(0.4);
    // Finger 0 still steers and releases after the interruption, so the second finger did not take
    // over the touch either.
    EXPECT_EQ(l->getCurrentToolNode(), nullptr);
    EXPECT_EQ(played("kw_tray_click.mp3"), 1u);
}

// Mode 0 is the state before the first tool return, and the automatic checks do not run in it. The
// same treated injuries therefore count for nothing at first and for two tasks after one pick and
// return.
TEST_F(TreatmentSceneTest, TaskChecksAndTheEndWaitForNoMode)
{
    TestPatient* l = openAndDismiss();
    // Every injury treated out of sight of the checks: mode 0 still.
    for (Node* n : injuries(TestPatient::kTearTag)) n->setTag(-1);
    for (Node* n : injuries(TestPatient::kSpotTag)) n->setTag(-1);
    h().advance(0.5);
    EXPECT_EQ(tasksDone(), 0) << "mode 0: no automatic checks yet";

    carryTool(h(), 4, Vec2(250, 300), 0.1);   // any pick and return resets the mode
    h().touchUp(0, Vec2(250, 300));
    h().advance(0.4);
    EXPECT_TRUE(taskDone(1));
    EXPECT_TRUE(taskDone(2));
    // The stain and the x-ray are still open, so two finished tasks must not end the level.
    EXPECT_FALSE(l->isLevelEnded());
}

// Tasks 1 to 4 are marked on the tray directly, which leaves the x-ray as the single step that
// ends the level. Pressing its button completes it at once, so the end can be checked one frame
// after the release.
TEST_F(TreatmentSceneTest, EndSequenceRunsOnceAndTheNextButtonWaitsForTheChecklist)
{
    TestPatient* l = openAndDismiss();
    for (int task = 1; task <= 4; ++task) l->getTray()->taskComplete(task);
    pressTrayButton(h(), 5);   // the last task, and no tool to carry back
    h().touchUp(0, worldCentre(trayButton(5)));
    h().frame();
    EXPECT_TRUE(l->isLevelEnded());
    // This is level 9, and progression moves on to the next one: 9 + 1 = 10.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 10);
    EXPECT_FALSE(l->isIdleAllowed());
    h().advance(2.5);
    EXPECT_EQ(l->getCelebrationCount(), 10) << "ten bursts, once";
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/kw_twinkle_2_long.mp3"), 10u + 1u)
        << "the bursts and the checklist button's celebration";

    // Together with the 2.5 s above this makes 4.1 s, just past the 4 s wait before the checklist
    // shows.
    h().advance(1.6);
    PLChecklist* checklist = l->getChecklist();
    EXPECT_TRUE(checklist->getCard()->isVisible()) << "4 s after the end";
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 1u);
    h().advance(1.0);
    // Ticks count from 0 and tasks from 1, so tick 4 belongs to task 5.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(checklist->getTick(i)->isVisible()) << i;
    EXPECT_EQ(byName("next")->getScale(), 0) << "not before the checklist closes";

    // A long wait with the checklist left open: a repeated end sequence would raise the burst
    // count above ten.
    h().advance(10);
    EXPECT_EQ(l->getCelebrationCount(), 10);
    tapNode(h(), checklist->getContinueButton());
    h().advance(0.5);
    EXPECT_GT(byName("next")->getScale(), 0.8f);
}

// Goes the whole way out of a finished level. The three stored values must be there right after
// the tap, before the fade has brought up the map.
TEST_F(TreatmentSceneTest, NextButtonRecordsTheLevelAndFadesToTheMap)
{
    TestPatient* l = openAndDismiss();
    for (int task = 1; task <= 4; ++task) l->getTray()->taskComplete(task);
    tapNode(h(), trayButton(5));
    // Past the 4 s before the checklist appears; its continue button has to be tapped before the
    // next button can be used.
    h().advance(4.5);
    tapNode(h(), l->getChecklist()->getContinueButton());
    h().advance(0.5);
    tapNode(h(), byName("next"));
    EXPECT_TRUE(store()->getBoolForKey("NextLevel"));
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 10);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 10);
    h().advance(0.6);
    Scene* map = harness->runningScene();
    ASSERT_NE(map, nullptr);
    // The cast tells the real map from just any scene that has a child with the same tag.
    EXPECT_NE(dynamic_cast<ChooseScene*>(map->getChildByTag(ChooseScene::kLayerTag)), nullptr);
}

// Leaves in the worst moment, with the sponge in hand and its loop playing. The clean-up must stop
// the loop itself and also deaden the touches and timers that come after it.
TEST_F(TreatmentSceneTest, HomeCleansUpSoNothingOfTheLevelFiresAfterwards)
{
    TestPatient* l = openAndDismiss();
    ASSERT_EQ(injuries(TestPatient::kStainTag).size(), 1u);
    carryTool(h(), 3, worldPosition(injuries(TestPatient::kStainTag).front()), 0.2);
    // Rubbing needs movement, so the sponge is moved on from the stain's position before the loop
    // is looked for.
    h().touchMove(0, Vec2(200, 250));
    h().frame();
    ASSERT_NE(PLAudio::sharedInstance()->getLoopId(), -1) << "the sponge's loop plays";
    NotificationCenter::getInstance()->postNotification("kReplaceSceneCalled");
    EXPECT_TRUE(l->isCleanedUp());
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "the loop does not follow the child to the map";
    // Emptied after the clean-up, so sounds made up to that point, or by stopping the loop, do not
    // count below.
    h().audio().clearCalls();
    h().clearLog();
    const int mode = l->getMode();
    // The finger was never lifted, so its move and release still arrive after the clean-up; they
    // must not start a tool return, which would change the mode.
    h().touchMove(0, Vec2(100, 100));
    h().touchUp(0, Vec2(100, 100));
    // Long enough for an idle to have begun if the timers still ran.
    h().advance(6);
    EXPECT_EQ(l->getMode(), mode);
    EXPECT_EQ(h().audio().calls().size(), 0u) << "no sound of the level after its clean-up";
}

TEST_F(TreatmentSceneTest, SheetsReloadOnlyInTheForeground)
{
    open();
    struct Case {
        bool inBackground;
        const char* line;
    };
    for (const Case& c : {Case{true, "RELOAD TEXTURES CALLED BUT IN BACKGROUND!!"},
                          Case{false, "RELOADING SPRITE CACHE AFTER PURGE CLEAN UP!!"}}) {
        // Unloaded anew for each case, so the sheet can be present afterwards only if the
        // notification loaded it.
        SpriteFrameCache::getInstance()->removeSpriteFramesFromFile("Misc.plist");
        store()->setBoolForKey("APP_IN_BACKGROUND", c.inBackground);
        h().clearLog();
        NotificationCenter::getInstance()->postNotification("WILL_ENTER_FOREGROUND");
        EXPECT_EQ(h().countLog(c.line), 1) << c.line;
        // In the background the sheet stays unloaded; in the foreground it is back at once,
        // without a frame passing.
        EXPECT_EQ(SpriteFrameCache::getInstance()->isSheetLoaded("Misc.plist"), !c.inBackground) << c.line;
    }
}

TEST_F(TreatmentSceneTest, IdlesWaitForTheToolToReturnAndStartFromTheSigh)
{
    TestPatient* l = openAndDismiss();
    auto* skeleton = static_cast<SkeletonAnimation*>(patient());
    // The first idle that shows on track 1 within `seconds`, "" for none.
    auto firstIdle = [&](double seconds) {
        // Steps one frame at a time and looks after each, so that a short idle cannot begin and
        // end between two looks.
        for (double t = 0; t < seconds; t += EngineHarness::kFrame) {
            h().frame();
            if (TrackEntry* entry = skeleton->getCurrent(1)) return entry->getAnimationName();
        }
        return std::string();
    };
    carryTool(h(), 4, Vec2(250, 300), 0.1);
    h().advance(1);   // the start animations end
    EXPECT_EQ(firstIdle(6), "") << "no idle while a tool is in hand";
    h().touchUp(0, Vec2(250, 300));
    h().advance(0.4);
    // Sets the idle the next choice follows on from, which narrows the outcome to the two names
    // accepted below.
    l->setCurrentIdleName("sigh");
    const std::string idle = firstIdle(3);
    EXPECT_TRUE(idle == "sigh outro" || idle == "sigh idle loop") << idle;
}

// The eye bone's axes lie across the screen's: the finger's height moves its x, and the finger's
// sideways distance moves its y the other way. For a finger 100 right and 40 up, x gains 40 / 20 =
// 2 and y gains -100 / 20 = -5.
TEST_F(TreatmentSceneTest, EyesLookTowardsTheFingerWithinTheirReach)
{
    openAndDismiss();
    auto* skeleton = static_cast<SkeletonAnimation*>(patient());
    Bone* left = skeleton->findBone("L pupil");
    const Vec2 rest = left->getPosition();
    const Vec2 reference(skeleton->getPositionX(), 284 + 96);
    struct Case {
        Vec2 finger;
        Vec2 offset;   // (dy / 20, -dx / 20) after clamping
    };
    // The later cases probe the limits. 400 to the left counts as 165, giving 8.25 instead of 20.
    // 500 down counts as 180, giving -9 instead of -25. 400 up is within reach and gives the full
    // 20.
    for (const Case& c : {Case{reference + Vec2(100, 40), Vec2(2, -5)},
                          Case{reference + Vec2(-400, 0), Vec2(0, 165.0f / 20)},
                          Case{reference + Vec2(0, -500), Vec2(-9, 0)},
                          Case{reference + Vec2(0, 400), Vec2(20, 0)}}) {
        h().touchDown(0, c.finger);
        h().touchMove(0, c.finger);
        h().touchUp(0, c.finger);
        h().frame();
        // Measured from the rest position each time, so offsets must not add up from one touch to
        // the next.
        EXPECT_LT(left->getPosition().distance(rest + c.offset), 1e-3f) << c.finger.x << "," << c.finger.y;
    }
}

TEST_F(TreatmentSceneTest, ManyVisitsLeaveNothingBehind)
{
    // Starts on an empty scene, the same state each visit ends in, so the counts are taken under
    // like conditions.
    h().runScene(Scene::create());
    std::int64_t before = 0;
    // The first visit fills the texture and frame caches; the others must
    // leave the count where it was.
    for (int visit = 0; visit < 5; ++visit) {
        if (visit == 1) before = Ref::liveCount();
        Director::getInstance()->replaceScene(TestPatient::scene());
        // Long enough for the pop-up to be fully grown; a dismissal tried earlier would be
        // ignored.
        h().advance(1.8);
        dismissDiagnosis(h());
        carryTool(h(), 2, Vec2(200, 300), 0.2);
        h().touchUp(0, Vec2(200, 300));
        // Posted while the tool is still flying back, so the clean-up has to release a running
        // action as well.
        NotificationCenter::getInstance()->postNotification("kReplaceSceneCalled");
        Director::getInstance()->replaceScene(Scene::create());
        h().advance(0.5);
    }
    EXPECT_EQ(Ref::liveCount(), before);
    // The object count alone could hide a patient that outlived its scene from the first visit on;
    // five messages show that each one was destroyed.
    EXPECT_EQ(h().countLog("test patient deconstructor!!"), 5);
}

} // namespace
