// The lens creature's level drawn by the software renderer on a tall
// phone, a tablet and a small old phone at its own moments: the fog being
// wiped, the leg tray in with the broken leg on its way to it, and the eye
// chart on its last page near the end. Each piece must be on screen and
// really drawn (tests/support/LevelScreenshots).

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "tests/support/LensCreaturePlayer.h"
#include "tests/support/LevelScreenshots.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::lens;

namespace {

constexpr ScreenCase kSmallScreen{"320x480", {320, 480}, {320.0f * 568 / 480, 568}};

class Level7ScreenshotTest : public LevelScreenshotTest {};

TEST_P(Level7ScreenshotTest, TheLensCreaturesMomentsShowTheirPiecesOnTheScreen)
{
    ASSERT_TRUE(enterStopFromTheMap(7, 20));   // stop 7 stands at point 20 of the road
    ASSERT_TRUE(dismissDiagnosis(h(), 3));
    h().advance(0.5);

    // The tissue over the fog, a second into the wipe.
    Node* fog = injuries(kFogTag).front();
    carryTool(h(), kTissue, worldPosition(fog), 0.3);
    for (int i = 0; i < 60; ++i) {
        h().touchMove(0, worldPosition(fog) + Vec2(i % 2 ? 6.0f : -6.0f, 0));
        h().frame();
    }
    shoot("level7", "fog_wiped",
          {{"tissue", tool(kTissue)}, {"fog", fog}, {"eye chart", chart()}, {"progress bar", byName("progress")},
           {"hint", byName("instruction")}},
          0.05);
    h().touchUp(0, worldPosition(fog));
    h().advance(0.5);
    ASSERT_TRUE(wipeFog(h()));
    letTheCreatureSettle(h());

    // The leg off, the tray in, the broken leg carried halfway to it.
    ASSERT_TRUE(unscrewLeg(h()));
    Node* tray = legTray();
    ASSERT_TRUE(waitUntil(h(), [&] { return tray->getNumberOfRunningActions() == 0; }, 2));
    Node* broken = tool(kBrokenLegTag);
    const Vec2 from = worldPosition(broken);
    const Vec2 half = from + (worldPosition(tray) - from) * 0.5f;
    h().touchDown(0, from);
    h().frame();
    for (int i = 1; i <= 20; ++i) {
        h().touchMove(0, from + (half - from) * (i / 20.0f));
        h().frame();
    }
    shoot("level7", "leg_tray",
          {{"broken leg", broken}, {"leg tray (reaches in from the edge)", tray}, {"patient", patient()}}, 0.1);
    h().touchUp(0, half);
    h().frame();
    ASSERT_TRUE(swapLeg(h()));
    letTheCreatureSettle(h());

    ASSERT_TRUE(washMud(h()));
    letTheCreatureSettle(h());
    ASSERT_TRUE(fitFocusWheel(h()));
    letTheCreatureSettle(h());
    ASSERT_TRUE(fitLens(h()));
    h().advance(1.0);   // the end's bursts are under way
    ASSERT_EQ(chartPage(), 4);
    Pieces end = {{"eye chart on its last page", chart()}, {"next button", byName("next")}};
    for (int tag = 1; tag <= 5; ++tag) end.push_back({"tray button " + std::to_string(tag), trayButton(tag)});
    shoot("level7", "chart_last_page", end, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Screens, Level7ScreenshotTest, ::testing::Values(kPhoneScreen, kTabletScreen, kSmallScreen),
                         screenCaseName);

} // namespace
