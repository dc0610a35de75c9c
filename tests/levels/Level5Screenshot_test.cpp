// The candy teddy's level drawn by the software renderer on a tall phone,
// a tablet and a small old phone at its own moments: the lollipop pulled
// off and on its way to the side tray, a bean on the tweezers, the perfume
// parked and puffing. Each piece must be on screen and really drawn
// (tests/support/LevelScreenshots).

#include "engine/nodes/Node.h"
#include "tests/support/CandyTeddyPlayer.h"
#include "tests/support/LevelScreenshots.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::candy;

namespace {

class Level5ScreenshotTest : public LevelScreenshotTest {};

TEST_P(Level5ScreenshotTest, TheCandyTeddysMomentsShowTheirPiecesOnTheScreen)
{
    ASSERT_TRUE(testsupport::enterStopFromTheMap(h(), 5));
    ASSERT_TRUE(dismissDiagnosis(h(), 3));
    h().advance(0.3);
    letItSettle(h());

    ASSERT_TRUE(pullTheLollipop(h()));
    h().advance(1.0);   // the side tray has slid in
    shoot("level5", "lollipop_pulled",
          {{"pliers holding the lollipop", byPicture("Tools/kw_pilers_stuck_lolly.png")},
           {"side tray (reaches in from the edge)", sideTray()}},
          0.1);
    ASSERT_TRUE(dropOnTheTray(h(), kPliers, kPliersDrop));
    letItSettle(h());

    ASSERT_TRUE(pickABean(h()));
    h().advance(1.0);
    Pieces bean = {{"tweezers holding a bean", byPicture("Tools/kw_candy_tweezer_bean.png")},
                   {"side tray (reaches in from the edge)", sideTray()}};
    for (int tag = 1; tag <= 5; ++tag) bean.push_back({"tray button " + std::to_string(tag), trayButton(tag)});
    shoot("level5", "bean_on_tweezers", bean, 0.1);
    ASSERT_TRUE(dropOnTheTray(h(), kTweezers, kTweezersTip));
    letItSettle(h());

    ASSERT_TRUE(parkThePerfume(h()));
    Node* bulb = byName("perfume bulb");
    h().touchDown(0, worldCentre(bulb));
    h().frame();
    h().touchUp(0, worldCentre(bulb));
    h().advance(0.6);   // the puff rises
    shoot("level5", "perfume",
          {{"perfume bottle", tool(kPerfume)}, {"bulb", bulb},
           {"hint", byName("instruction")}},
          0.05);
}

INSTANTIATE_TEST_SUITE_P(Screens, Level5ScreenshotTest, ::testing::Values(kPhoneScreen, kTabletScreen, kSmallScreenAt2x),
                         screenCaseName);

} // namespace
