// The rag doll's and the dinosaur's levels drawn by the software renderer
// on a tall phone and a tablet at their own moments: the box with the
// scissors, a thorn on its way to the thorn tray, the patch menu over a
// sewn tear, the new box; the goo under the sponge, the breath spray at
// the mouth, the tooth tray, the checklist. Each piece must be on screen
// and really drawn (tests/support/LevelScreenshots).

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "tests/support/DinoPlayer.h"
#include "tests/support/DollyPlayer.h"
#include "tests/support/LevelScreenshots.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;

namespace {

// Plays each of the two levels by touch as one long run and stops at chosen moments to hand shoot
// a list of named nodes that belong in the picture. The finger is often still down when shoot is
// called, because a held tool or an open tray is the very thing to be shown. The moments build on
// one another: a picture depends on the treatments before it, so a step cannot be moved or dropped
// without changing what later steps find. Both tests run once for each screen case.
class Level23ScreenshotTest : public LevelScreenshotTest {
protected:
    // ASSERT needs a void function, and a failure here leaves this helper alone, not the test that
    // called it.
    void enterStop(int stop)
    {
        ASSERT_TRUE(testsupport::enterStopFromTheMap(h(), stop));
        ASSERT_TRUE(dismissDiagnosis(h(), 3));
    }
};

TEST_P(Level23ScreenshotTest, TheRagDollsMomentsShowTheirPiecesOnTheScreen)
{
    enterStop(2);
    h().advance(1.2);   // the scissors have come to the box
    shoot("level2", "box",
          {{"box front", byName("box front")}, {"cut line", byName("cut line")},
           {"scissors", byName("scissors")}, {"hint", byName("instruction")}},
          0.1);
    ASSERT_TRUE(dolly::cutTheBox(h()));
    dolly::letHerSettle(h());

    ASSERT_TRUE(dolly::pullOneThorn(h()));
    h().advance(1.0);   // the thorn tray has slid in
    // The finger is still down from pullOneThorn, so a move without a new touch carries the
    // tweezers and their thorn to this spot.
    h().touchMove(0, Vec2(220, 300));
    h().frame();
    Pieces thorn = {{"thorn tray (reaches in from the edge)", byName("thorn tray")},
                    {"tweezers holding a thorn", byPicture("Tools/kw_candy_tweezer_torn.png")}};
    for (int tag = 1; tag <= 5; ++tag) thorn.push_back({"tray button " + std::to_string(tag), trayButton(tag)});
    shoot("level2", "thorn_tray", thorn, 0.1);
    dolly::dropOnTheTray(h());
    dolly::letHerSettle(h());

    Node* tear = injuries(dolly::kTearTag).front();
    carryToolOnto(h(), dolly::kGlove, tear, 0.4, 0.6, [] { return byName("magnifier")->isVisible(); });
    h().touchUp(0, Vec2(160, 200));
    h().advance(1.0);
    shoot("level2", "magnifier", {{"magnifier", byName("magnifier")}, {"needle", byName("needle")}});
    // The stitches are sewn in order, 1 to 5, and the thread is pulled after the last; that is
    // what brings up the patch menu waited for below.
    for (int stitch = 1; stitch <= 5; ++stitch) sewInOneStroke(h(), stitch);
    pullThread(h());
    // The menu is visible before it has reached its full size, so the scale is awaited too; 0.999
    // leaves room for float rounding.
    ASSERT_TRUE(waitUntil(h(), [] { return byName("menu tray")->isVisible() && byName("menu tray")->getScale() > 0.999f; }, 3));
    Node* items = byName("menu tray")->getChildByTag(54564);
    Pieces menu = {{"border", byName("menu tray")}};
    // Four of the patches are sampled by tag; the one tapped afterwards, 7, is not among them.
    for (int i : {1, 4, 17, 20}) menu.push_back({"patch " + std::to_string(i), items->getChildByTag(i)});
    shoot("level2", "patch_menu", menu);
    tapNode(h(), items->getChildByTag(7));
    h().advance(0.6);

    dolly::letHerSettle(h());
    // One thorn and one tear were already dealt with by hand above, so these calls finish what is
    // left. The new box refuses to close until the other four tasks are done.
    ASSERT_TRUE(dolly::treatThorns(h()));
    dolly::letHerSettle(h());
    ASSERT_TRUE(dolly::treatWetPatches(h()));
    dolly::letHerSettle(h());
    ASSERT_TRUE(dolly::treatTears(h()));
    dolly::letHerSettle(h());
    ASSERT_TRUE(dolly::treatHair(h()));
    dolly::letHerSettle(h());
    ASSERT_TRUE(dolly::closeTheNewBox(h()));
    // closeTheNewBox returns about 0.8 s after its tap, so this is about 1.1 s, before the level's
    // end begins at 1.8 s.
    h().advance(0.3);
    shoot("level2", "new_box",
          {{"clean box front", byName("box front")}, {"clean box back", byName("box back")}, {"patient", patient()}},
          0.1);
}

TEST_P(Level23ScreenshotTest, TheDinosaursMomentsShowTheirPiecesOnTheScreen)
{
    enterStop(3);
    h().advance(0.3);
    dino::letItSettle(h());
    carryToolOnto(h(), dino::kSponge, injuries(dino::kBodyGooTag).front(), 0.4, 0);
    // Rubs 8 points to either side for 40 frames, about two thirds of a second. The goo's position
    // is read again in each frame, so the finger follows it if the body moves.
    for (int i = 0; i < 40; ++i) {
        h().touchMove(0, worldPosition(injuries(dino::kBodyGooTag).front()) + Vec2(i % 2 ? 8.0f : -8.0f, 0));
        h().frame();
    }
    shoot("level3", "goo",
          {{"sponge", tool(dino::kSponge)}, {"goo on the body", injuries(dino::kBodyGooTag).front()},
           {"goo on a foot", injuries(dino::kRightFootGooTag).front()}},
          0.05);
    h().touchUp(0, Vec2(160, 300));
    h().advance(0.5);
    dino::letItSettle(h());

    ASSERT_TRUE(dino::parkTheSpray(h()));
    // The false keeps the finger down, so the spray is still working when the picture is taken.
    dino::pressTheSpray(h(), 1.2, false);
    shoot("level3", "breath_spray",
          {{"spray at the mouth", tool(dino::kSpray)}, {"progress bar", byName("progress")}},
          0.05);
    dino::pressTheSpray(h(), 0, true);
    h().touchUp(0, worldCentre(tool(dino::kSpray)));
    h().frame();
    // Presses add up: 1.2 s before the picture and 2.2 s here make 3.4 s, past the three seconds
    // the spray needs.
    dino::pressTheSpray(h(), 2.2);
    h().advance(0.5);
    ASSERT_TRUE(taskDone(dino::kSpray));
    dino::letItSettle(h());

    const int tooth = dino::takePliersAndSpotTheWigglingTooth(h());
    ASSERT_TRUE(dino::pullTheTooth(h(), tooth));
    h().advance(1.0);
    shoot("level3", "tooth_pulled",
          {{"pliers holding the tooth", byPicture("Tools/kw_dino_pliers_right_tooth.png")},
           {"side tray (reaches in from the edge)", byName("pulled tooth tray")}},
          0.1);
    ASSERT_TRUE(dino::dropTheTooth(h()));
    h().advance(1.0);
    h().touchDown(0, worldCentre(byName("tooth tray")));
    h().frame();
    // Dragging 60 points up takes the new tooth clear of the tray's centre, so that both can be
    // seen.
    h().touchMove(0, worldCentre(byName("tooth tray")) + Vec2(0, 60));
    h().frame();
    shoot("level3", "tooth_tray", {{"tooth tray", byName("tooth tray")}, {"new tooth", byName("new tooth")}});
    h().touchUp(0, Vec2(160, 300));
    h().frame();
}

INSTANTIATE_TEST_SUITE_P(Screens, Level23ScreenshotTest, ::testing::ValuesIn(screenCases()), screenCaseName);

} // namespace
