// A small child let loose on the teddy's level for two and a half
// simulated minutes per seed (three seeds) under the sanitizers: random taps, drags from the tray onto
// whatever is on screen, scribbles, two and three fingers, the checklist,
// home and back, the app sent to the background and back. Whatever was
// done, the level stays consistent (no tool left stranded, no loop left
// playing, only known modes) and can still be finished by touch.

#include "app/GameApplication.h"
#include "app/PLAudio.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "levels/Level1.h"
#include "scenes/ChooseScene.h"
#include "tests/support/LevelTest.h"
#include "tests/support/TeddyPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;

namespace {

// Plays the level under a seed given as the test's parameter. One helper gets into the level from
// wherever the game stands, the other checks what must be true between two actions.
class Level1ChildTest : public LevelTest, public ::testing::WithParamInterface<unsigned> {
protected:
    // Works from a fresh start and from the map. A failed ASSERT in here leaves this helper only
    // and not the test, so the play loop looks at the scene's name again after calling it.
    void enterStopOne()
    {
        UserDefault::getInstance()->setBoolForKey("introSequenceDone", true);
        // With a scene already running, nothing is started: the map is then expected to be there
        // or on its way.
        if (!Director::getInstance()->getRunningScene()) h().runScene(ChooseScene::scene());
        // The button can be found while the map is still fading in, so the wait also covers the
        // end of the transition.
        ASSERT_TRUE(waitUntil(h(), [&] { return byPicture("kw_map_btn_1.png") != nullptr && runningSceneName() != "TransitionFade"; }, 3));
        h().advance(0.3);
        tapNode(h(), byPicture("kw_map_btn_1.png"));
        ASSERT_TRUE(waitForScene("Level1", 3));
    }
    // What must hold whenever no finger is down and the level has settled.
    void checkSettled(const char* after)
    {
        auto* level = dynamic_cast<Level1*>(harness->runningScene()->getChildByTag(TreatmentScene::kLayerTag));
        // Another scene, such as the map after going home, has no Level1 layer under this tag;
        // there is nothing to check then, and that is no failure.
        if (!level) return;
        static const std::set<int> kModes = {0, TreatmentScene::kModeNone, TreatmentScene::kModeBusy,
                                             TreatmentScene::kModePatchMenu, TreatmentScene::kModeStitching,
                                             Level1::kModeEyeFitted, Level1::kModeXray};
        EXPECT_TRUE(kModes.count(level->getMode())) << after << ": mode " << level->getMode();
        // In the other known modes something is still going on, and a tool may rightly be out or a
        // loop playing. The checks below apply to the idle level alone.
        if (level->getMode() != TreatmentScene::kModeNone) return;
        EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << after << ": a loop plays on";
        for (int tag = 1; tag <= 4; ++tag) {
            Node* t = tool(tag);
            // A tool counts as left behind when it is shown, larger than almost nothing and below
            // y 568. Failing one of these is enough to pass, so a tool shrunk away or moved up out
            // of range is fine.
            const bool stranded = t && isShown(t) && t->getScale() > 0.01f && worldPosition(t).y < 568;
            EXPECT_FALSE(stranded) << after << ": tool " << tag << " left on screen";
            auto* button = static_cast<Sprite*>(trayButton(tag));
            // The blank picture is compared by its frame, taken from any node that shows it now.
            // If none does, the comparison is with null, and the button merely has to show some
            // frame.
            EXPECT_NE(button->getSpriteFrame(), byPicture("Buttons/kw_work_btn_blank.png")
                                                    ? static_cast<Sprite*>(byPicture("Buttons/kw_work_btn_blank.png"))->getSpriteFrame()
                                                    : nullptr)
                << after << ": button " << tag << " left blank";
        }
    }
};

// Two phases: random play with checks in between, then a full treatment of the teddy by touch in
// whatever state the play has left. The second phase is the real proof, since it fails if any step
// has become unreachable.
TEST_P(Level1ChildTest, MinutesOfRandomPlayLeaveALevelThatCanStillBeFinished)
{
    // The choices in this test are drawn from this one generator, so a failing seed can be run
    // again; an added or removed draw changes everything that follows it.
    std::mt19937 rng(GetParam());
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    GameApplication app;
    enterStopOne();
    const Size visible = Director::getInstance()->getVisibleSize();
    auto anywhere = [&] { return Vec2(uniform(0, visible.width), uniform(0, visible.height)); };
    // Something on screen a child would aim at.
    auto somethingToAimAt = [&]() -> Vec2 {
        std::vector<Node*> targets;
        if (Node* p = patient())
            for (Node* child : p->getChildren()) targets.push_back(child);
        if (Node* m = byName("magnifier"); m && isShown(m)) targets.push_back(m);
        if (Node* j = byName("joystick")) targets.push_back(j);
        // The empty list has to be ruled out before the modulo below, which would otherwise divide
        // by zero. One time in four the finger goes anywhere even if there is something to aim at.
        if (targets.empty() || chance(25)) return anywhere();
        return worldPosition(targets[rng() % targets.size()]);
    };

    int homes = 0, backgrounds = 0;
    // Time advances by the pause plus a flat 0.3 per action: a pause of 0.7 counts as 1.0. The
    // frames of the gesture itself are not counted, so more game time passes than the 150
    // suggests.
    for (double t = 0; t < 150; ) {
        // A trip home, or a tap that left the level, is undone here before the next action. If the
        // way back fails, the loop ends and the recorded failure stands.
        if (runningSceneName() != "Level1") {
            enterStopOne();
            if (runningSceneName() != "Level1") break;
        }
        // One draw from 0 to 99 picks the action by bands: 30 taps, 30 drags, 15 scribbles, 12
        // with several fingers, 6 for the checklist and 3 for the background. The last 4 go home
        // in 40 percent of cases and otherwise just wait.
        const int pick = static_cast<int>(rng() % 100);
        if (pick < 30) {   // a tap anywhere, or on a button
            Vec2 at = anywhere();
            if (chance(50)) at = worldCentre(trayButton(1 + static_cast<int>(rng() % 5)));
            h().tap(at);
        } else if (pick < 60) {   // a tool dragged at something, maybe lifted on the way
            const Vec2 from = chance(85) ? worldCentre(trayButton(1 + static_cast<int>(rng() % 5))) : anywhere();
            const Vec2 to = somethingToAimAt();
            const int steps = 5 + static_cast<int>(rng() % 60);
            h().touchDown(0, from);
            h().frame();
            for (int i = 1; i <= steps; ++i) {
                // The finger moves on a straight line with up to 6 points of shake on each axis:
                // with 10 steps, step 5 is halfway. A frame after each move lets the game react
                // along the way, and the lift below lands exactly on the target.
                h().touchMove(0, from + (to - from) * (static_cast<float>(i) / steps) + Vec2(uniform(-6, 6), uniform(-6, 6)));
                h().frame();
            }
            h().touchUp(0, to);
            h().frame();
        } else if (pick < 75) {   // scribbles where the child looks
            const Vec2 at = somethingToAimAt();
            h().touchDown(0, at);
            for (int i = 0; i < 30; ++i) {
                h().touchMove(0, at + Vec2(uniform(-40, 40), uniform(-40, 40)));
                h().frame();
            }
            h().touchUp(0, at);
            h().frame();
        } else if (pick < 87) {   // several fingers
            const int fingers = 2 + static_cast<int>(rng() % 2);
            std::vector<Vec2> at;
            for (int f = 0; f < fingers; ++f) {
                at.push_back(chance(50) ? worldCentre(trayButton(1 + static_cast<int>(rng() % 5))) : anywhere());
                h().touchDown(f, at.back());
            }
            for (int i = 0; i < 20; ++i) {
                for (int f = 0; f < fingers; ++f) h().touchMove(f, at[f] + Vec2(uniform(-30, 30), uniform(-30, 30)));
                h().frame();
            }
            // The fingers lift in the reverse of the order in which they came down, so the first
            // one is the last to go.
            for (int f = fingers - 1; f >= 0; --f) h().touchUp(f, at[f]);
            h().frame();
        } else if (pick < 93) {   // the checklist, its buttons, the continue buttons
            tapNode(h(), byName("checklist button"));
            h().advance(uniform(0.1f, 1.2f));
            // The picture is searched for under the checklist only, and its parent gets the tap.
            // Four times in ten the list stays open and the next action meets it that way.
            if (Node* c = byPicture("Checklist/kw_btn_continue.png", byName("checklist")); c && chance(60)) tapNode(h(), c->getParent());
        } else if (pick < 96) {   // away and back
            // Half of the time a finger is down when the game leaves. It gets no touchUp;
            // cancelling all touches ends it instead, and that happens before the application is
            // told about the background.
            const bool midTouch = chance(50);
            if (midTouch) h().touchDown(0, somethingToAimAt());
            Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
            app.applicationDidEnterBackground();
            h().advance(uniform(0.5f, 3));
            app.applicationWillEnterForeground();
            ++backgrounds;
        } else if (chance(40)) {   // home, now and then
            goHome(h());
            ++homes;
            h().advance(1.0);
            // Skips the pause and the check, because the level is gone; the top of the loop brings
            // it back.
            continue;
        }
        const double pause = uniform(0.05f, 1.5f);
        h().advance(pause);
        t += pause + 0.3;
        // One action in five is followed by a check, after a further second in which running
        // animations can end. Checking at once would take a tool on its way back for one left
        // behind.
        if (chance(20)) {
            h().advance(1.0);
            checkSettled("random play");
        }
        // Stops at the first failure, also one from a helper, so that later play in a broken level
        // does not bury the cause.
        if (::testing::Test::HasFailure()) break;
    }
    RecordProperty("homes", homes);
    RecordProperty("backgrounds", backgrounds);

    // Whatever happened, a child can still finish it.
    if (runningSceneName() != "Level1") enterStopOne();
    h().advance(2);
    // An open diagnosis or checklist would lie over the level and take the touches meant for the
    // teddy, so both are closed before the treatment begins.
    if (Node* panel = byName("diagnosis"); panel && panel->isVisible()) dismissDiagnosis(h());
    if (Node* card = byPicture("Checklist/kw_checklist_tray_blank.png"); card && card->isVisible())
        tapNode(h(), byPicture("Checklist/kw_btn_continue.png", card)->getParent());
    h().advance(1.5);
    teddy::letTheBearSettle(h());
    // Play may have stopped in the middle of a treatment. That one is brought to its end first,
    // with time to settle before and after, so the steps below start from an idle level.
    teddy::finishWhatIsOpen(h());
    teddy::letTheBearSettle(h());
    EXPECT_TRUE(teddy::treatEye(h()));
    teddy::letTheBearSettle(h());
    // The number passed on is between 1 and 20 and comes from the same generator, so it differs
    // from seed to seed but is the same when a seed is run again.
    EXPECT_TRUE(teddy::treatPatches(h(), static_cast<int>(rng() % 20) + 1));
    teddy::letTheBearSettle(h());
    EXPECT_TRUE(teddy::treatTears(h(), teddy::Sewing::Taps, teddy::Sewing::Strokes));
    teddy::letTheBearSettle(h());
    EXPECT_TRUE(teddy::treatStains(h()));
    teddy::letTheBearSettle(h());
    EXPECT_TRUE(teddy::treatHeart(h()));
    // Eye, patches, tears, stains and heart make the five. A task already finished during random
    // play counts too, so the sum must be exactly 5 on every path.
    EXPECT_EQ(tasksDone(), 5);
    EXPECT_TRUE(teddy::closeChecklistAndGoOn(h()));
}

// Each seed becomes a test of its own, so one that fails is reported by itself and can be run
// alone.
INSTANTIATE_TEST_SUITE_P(Seeds, Level1ChildTest, ::testing::Values(11u, 23u, 47u));

} // namespace
