// The robot's level drawn by the software renderer on a tall phone
// (640x1136) and a tablet (768x1024) at its own moments: the cog menu
// tray, the arm tray come in for the broken arm and back with the mended
// one, and the hammer striking a dent. Each is written to
// screenshots/level4_<moment>_<screen>.png under the build folder; each
// moment's pieces must be on screen and really drawn.

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/LevelScreenshots.h"
#include "tests/support/RobotPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::robot;

namespace {

class Level4ScreenshotTest : public LevelScreenshotTest {
protected:
    void shoot(const std::string& moment, const Pieces& pieces, double atLeast = 0.2)
    {
        LevelScreenshotTest::shoot("level4", moment, pieces, atLeast);
    }
};

TEST_P(Level4ScreenshotTest, TheRobotsOwnMomentsShowTheirPiecesOnTheScreen)
{
    ASSERT_TRUE(enterStopFromTheMap(4, 10));
    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.5);

    // The cog menu tray, grown, over the dimmed robot.
    pressTrayButton(h(), kCog);
    const Vec2 seat = slotCentre("1", "Body parts/Cog");
    for (int i = 1; i <= 20; ++i) {
        h().touchMove(0, worldCentre(trayButton(kCog)) + (seat - worldCentre(trayButton(kCog))) * (i / 20.0f));
        h().frame();
    }
    h().touchUp(0, seat);
    h().advance(0.8);
    Node* border = byName("menu tray");
    ASSERT_TRUE(isShown(border));
    Node* items = border->getChildByTag(54564);
    Pieces menu = {{"border", border}};
    for (int i : {1, 4, 13, 16}) menu.push_back({"cog " + std::to_string(i), items->getChildByTag(i)});
    shoot("cog_menu_tray", menu);
    tapNode(h(), items->getChildByTag(10));
    h().advance(0.6);
    letTheRobotSettle(h());

    // The hammer's head on a dent, mid-swing.
    Node* dent = injuries(kDentTag).front();
    pressTrayButton(h(), kHammer);
    for (int i = 0; i < 40 && dent->getTag() == kDentTag; ++i) {
        const Vec2 from = worldCentre(trayButton(kHammer));
        h().touchMove(0, from + (fingerForHammerHead(worldPosition(dent)) - from) * std::min(1.0f, i / 20.0f));
        h().frame();
    }
    ASSERT_NE(dent->getTag(), kDentTag);
    h().advance(0.38);   // the first spark flies
    shoot("hammer_on_dent", {{"hammer", tool(kHammer)}, {"dent", dent}}, 0.1);
    h().touchUp(0, worldPosition(dent));
    h().advance(1.5);
    letTheRobotSettle(h());

    // The arm tray in, empty, with the broken arm in hand beside it.
    ASSERT_TRUE(unscrewArm(h()));
    h().advance(1.0);
    Node* broken = tool(kBrokenArmTag);
    Node* tray = armTray();
    h().touchDown(0, worldPosition(broken));
    h().frame();
    const Vec2 beside = worldPosition(tray) - Vec2(90, 0);
    for (int i = 1; i <= 20; ++i) {
        h().touchMove(0, worldPosition(broken) + (beside - worldPosition(broken)) * (i / 20.0f));
        h().frame();
    }
    shoot("arm_tray_in", {{"tray (reaches in from the edge)", tray}, {"broken arm", broken}, {"robot", patient()}}, 0.1);
    h().touchUp(0, beside);
    h().frame();

    // Back with the mended arm.
    ASSERT_TRUE(dropBrokenArm(h()));
    ASSERT_TRUE(waitUntil(h(), [] { return trayShows(kTrayMended); }, 2));
    h().advance(1.1);
    shoot("arm_tray_mended", {{"tray with the mended arm (reaches in from the edge)", tray}, {"robot", patient()}}, 0.1);
    ASSERT_TRUE(fitMendedArm(h()));
}

INSTANTIATE_TEST_SUITE_P(Screens, Level4ScreenshotTest, ::testing::ValuesIn(screenCases()), screenCaseName);

} // namespace
