// The fire engine's level drawn by the software renderer on a tall phone
// (640x1136), a tablet (768x1024) and a small old phone (320x480) at its
// own moments: the hose spraying while the sponge wipes the mud, the
// colour menu tray of twelve, and the pump risen at a tyre. Each is
// written to screenshots/level6_<moment>_<screen>.png under the build
// folder; each moment's pieces must be on screen and really drawn.

#include "engine/nodes/Node.h"
#include "tests/support/FireEnginePlayer.h"
#include "tests/support/LevelScreenshots.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::fireengine;

namespace {

// 320x480 pixels at one pixel per point, 568 points on the long side.
constexpr ScreenCase kSmallPhoneScreen{"320x480", {320, 480}, {378, 568}};

class Level6ScreenshotTest : public LevelScreenshotTest {
protected:
    HarnessOptions options() const override
    {
        HarnessOptions o = LevelScreenshotTest::options();
        if (GetParam().frame.width < 400) {
            o.contentScale = GetParam().frame.height / GetParam().design.height;
            o.resolutionFolder = "iphone";
        }
        return o;
    }
    void shoot(const std::string& moment, const Pieces& pieces, double atLeast = 0.2)
    {
        LevelScreenshotTest::shoot("level6", moment, pieces, atLeast);
    }
};

TEST_P(Level6ScreenshotTest, TheFireEnginesOwnMomentsShowTheirPiecesOnTheScreen)
{
    ASSERT_TRUE(enterStopFromTheMap(6, 16));
    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.5);

    // The hose spraying while the sponge works on the mud with its foam.
    Node* mud = injuries(kMudTag).front();
    carryTool(h(), kSponge, worldCentre(mud), 0.4);
    for (int i = 0; i < 90; ++i) {
        h().touchMove(0, worldCentre(mud) + Vec2(i % 2 ? 6.0f : -6.0f, 0));
        h().frame();
    }
    shoot("hose_spraying", {{"water spray", byName("water spray")}, {"sponge", tool(kSponge)}, {"mud", mud},
                            {"engine", patient()}},
          0.1);
    h().touchUp(0, worldCentre(mud));
    h().advance(0.5);

    // The colour menu tray, grown, over the dimmed engine.
    pressTrayButton(h(), kBackLight);
    const Vec2 from = worldCentre(trayButton(kBackLight));
    for (int i = 1; i <= 30; ++i) {
        h().touchMove(0, from + (partCentre("Back light") - from) * std::min(1.0f, i / 20.0f));
        h().frame();
    }
    h().touchUp(0, partCentre("Back light"));
    h().advance(0.8);
    Node* border = byName("menu tray");
    ASSERT_TRUE(isShown(border));
    Node* items = border->getChildByTag(kMenuTag);
    Pieces menu = {{"border", border}};
    for (int i : {1, 2, 7, 11, 12}) menu.push_back({"colour " + std::to_string(i), items->getChildByTag(i)});
    shoot("colour_menu_tray", menu);
    tapNode(h(), items->getChildByTag(9));
    h().advance(0.6);
    letTheEngineSettle(h());

    // The pump risen at the front tyre, the tube's tip on it, the hand hint
    // on its way down.
    ASSERT_TRUE(bringTubeTo(h(), kFrontWheel));
    h().advance(0.3);
    shoot("pump_at_tyre", {{"pump", pumpUnit()}, {"handle", pumpHandle()}, {"tube (reaches in from the edge)", tool(kPump)},
                           {"hand hint", allByTag(kHandHintTag).front()}},
          0.1);
}

INSTANTIATE_TEST_SUITE_P(Screens, Level6ScreenshotTest, ::testing::Values(kPhoneScreen, kTabletScreen, kSmallPhoneScreen),
                         screenCaseName);

} // namespace
