// The teddy's level drawn by the software renderer on a tall phone
// (640x1136) and a tablet (768x1024) at the moments a child sees most:
// the diagnosis pop-up, a tool in hand with the tray out, the menu tray,
// the magnifier, the x-ray view, the end celebration and the checklist.
// Each is written to screenshots/level1_<moment>_<screen>.png under the
// build folder; each moment's pieces must be on screen and really drawn.

#include "engine/nodes/Node.h"
#include "tests/support/LevelScreenshots.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/TeddyPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;

namespace {

// Plays one continuous visit to the level and stops at chosen moments to take a picture. For each
// shot the test gathers labelled nodes into a Pieces list and hands it to shoot, which passes it
// to the base fixture under the level's name. The shots build on each other: a tool let go, a menu
// closed or a tear sewn after one picture is what makes the next mode reachable. All five
// treatments must be complete before the celebration and the checklist can appear.
class Level1ScreenshotTest : public LevelScreenshotTest {
protected:
    void shoot(const std::string& moment, const Pieces& pieces, double atLeast = 0.2)
    {
        LevelScreenshotTest::shoot("level1", moment, pieces, atLeast);
    }
};

TEST_P(Level1ScreenshotTest, EveryMomentShowsItsPiecesOnTheScreen)
{
    ASSERT_TRUE(testsupport::enterStopFromTheMap(h(), 1, 2.5));
    h().advance(1.7);   // 1.8 s in: the diagnosis has grown
    shoot("diagnosis", {{"panel", byName("diagnosis")}, {"continue", byName("continue")},
                        {"title", byPicture("Checklist/kw_diagnosis_text.png")}});

    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.3);
    teddy::letTheBearSettle(h());
    carryTool(h(), 4, Vec2(200, 300), 0.4);
    h().advance(1.0);
    Pieces tray = {{"sponge", tool(4)}};
    for (int tag = 1; tag <= 5; ++tag) tray.push_back({"tray button " + std::to_string(tag), trayButton(tag)});
    tray.push_back({"checklist button", byName("checklist button")});
    tray.push_back({"cog", allByTag(2187466).front()});
    shoot("tool_in_hand", tray);
    // The moment name is the same and the test lets no time pass in between, so this call adds
    // only the bar, with a lower bound of 0.1 instead of the default 0.2.
    shoot("tool_in_hand", {{"progress bar (its frame and a little green)", byName("progress")}}, 0.1);
    h().touchUp(0, Vec2(200, 300));
    h().advance(0.5);

    carryToolOnto(h(), 2, injuries(teddy::kStuffingTag).front(), 0.4, 0.6, [] { return byName("menu tray")->isVisible(); });
    h().touchUp(0, Vec2(160, 284));
    h().advance(0.8);
    Node* items = byName("menu tray")->getChildByTag(54564);
    Pieces menu = {{"border", byName("menu tray")}};
    for (int i : {1, 4, 17, 20}) menu.push_back({"item " + std::to_string(i), items->getChildByTag(i)});
    shoot("menu_tray", menu);
    // Choosing a patch closes the menu tray; while it is open the next tool could not be taken.
    tapNode(h(), items->getChildByTag(6));
    h().advance(0.6);

    teddy::letTheBearSettle(h());
    carryToolOnto(h(), 3, injuries(teddy::kTearTag).front(), 0.4, 0.6, [] { return byName("magnifier")->isVisible(); });
    h().touchUp(0, Vec2(160, 284));
    h().advance(1.0);
    shoot("magnifier", {{"magnifier", byName("magnifier")}, {"needle", byName("needle")},
                        {"tear", byName("magnifier")->getChildByTag(kMagnifierTearTag)}});
    for (int stitch = 1; stitch <= 5; ++stitch) sewInOneStroke(h(), stitch);
    pullThread(h());
    h().advance(1.3);

    teddy::letTheBearSettle(h());
    teddy::openXrayAndHoldKnob(h());
    // A finger held 25 below the joystick steers the screen downwards from the top. The position
    // is read afresh and sent again in each of the 40 frames.
    for (int i = 0; i < 40; ++i) {
        h().touchMove(0, worldPosition(byName("joystick")) + Vec2(0, -25));
        h().frame();
    }
    shoot("xray", {{"screen", tool(5)}, {"joystick", byName("joystick")},
                   {"close arm (reaches in from the edge)", byPicture("Tools/kw_xray_close_arm_btn.png")->getParent()},
                   {"close circle", byPicture("Tools/kw_xray_close_circle_btn.png")->getParent()}},
          0.1);
    h().touchUp(0, Vec2(100, 100));
    h().frame();
    // Closing the x-ray before the heart is found leaves that task open, so treatHeart below can
    // still be the fifth treatment and start the celebration.
    tapNode(h(), byPicture("Tools/kw_xray_close_arm_btn.png")->getParent());
    h().advance(1.0);

    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatEye(h()));
    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatPatches(h()));
    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatTears(h()));
    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatStains(h()));
    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatHeart(h()));
    h().advance(0.1);
    // Taken between bursts, mid-celebration: the bear is fixed and hops.
    shoot("celebration", {{"patient", patient()}}, 0.3);
    const int bursts = static_cast<int>(allByClass("ParticleSystem").size());
    EXPECT_GE(bursts, 2) << "bursts fly";

    // The checklist comes about 4 s after the last task, so 6 s leaves room for it to grow.
    // Waiting for a scale of exactly 1 keeps a half-grown card out of the picture.
    ASSERT_TRUE(waitUntil(h(), [] { return byPicture("Checklist/kw_checklist_tray_blank.png")->getScale() == 1; }, 6));
    h().advance(0.5);
    Node* card = byPicture("Checklist/kw_checklist_tray_blank.png");
    Pieces checklist = {
        {"card", card},
        {"title", byPicture("Checklist/kw_checklist_text_patient.png", card)},
        {"continue", byPicture("Checklist/kw_btn_continue.png", card)},
        {"close", byPicture("Checklist/kw_checklist_btn_close.png", card)}};
    int tick = 0;
    for (Node* t : allByPicture("Checklist/kw_checklist_tick.png", card))
        checklist.push_back({"tick " + std::to_string(++tick), t});
    // The loop adds a piece per tick found, so missing ticks would leave the shot with nothing to
    // complain about; the count has to be checked by itself.
    EXPECT_EQ(tick, 5);
    shoot("checklist", checklist);
}

INSTANTIATE_TEST_SUITE_P(Screens, Level1ScreenshotTest, ::testing::ValuesIn(screenCases()), screenCaseName);

} // namespace
