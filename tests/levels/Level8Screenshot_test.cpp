// The toy-store finale drawn by the software renderer on a tall phone
// (640x1136), a tablet (768x1024) and a small old phone (320x480) at its
// four moments: the closing pop-up, the celebration, a toy's tap reaction
// and a balloon popped. Each is written to
// screenshots/level8_<moment>_<screen>.png under the build folder; each
// moment's pieces must be on screen and really drawn.

#include "engine/nodes/Node.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "tests/support/FinalePlayer.h"
#include "tests/support/LevelScreenshots.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using namespace testsupport::finale;

namespace {

class Level8ScreenshotTest : public LevelScreenshotTest {
protected:
    void shoot(const std::string& moment, const Pieces& pieces) { LevelScreenshotTest::shoot("level8", moment, pieces); }
    static Pieces toys(double atLeast)
    {
        Pieces pieces;
        for (int tag : kToyTags) pieces.push_back({"toy " + std::to_string(tag), toy(tag), atLeast, true});
        return pieces;
    }
};

TEST_P(Level8ScreenshotTest, EveryMomentShowsItsPiecesOnTheScreen)
{
    ASSERT_TRUE(enterFromTheMap(h(), 9));
    h().advance(0.5);
    shoot("popup", {{"pop-up", panel()}, {"continue", continueButton()}, {"cog", allByTag(kCogTag).front()}});

    ASSERT_TRUE(dismissClosingPopUp(h()));
    h().advance(0.9);
    Pieces celebration = toys(0.15);
    celebration.push_back({"balloon left", balloon(0), 0.2, true});
    celebration.push_back({"balloon right", balloon(1), 0.2, true});
    shoot("celebration", celebration);
    EXPECT_GE(allByClass("ParticleSystem").size(), 3u) << "bursts fly";

    h().advance(4.5);
    ASSERT_TRUE(waitForToysToStandStill(h()));
    Vec2 at;
    ASSERT_TRUE(pointOnlyOn(kLensCreature, at));
    h().tap(at);
    h().advance(0.5);
    ASSERT_NE(playing(kLensCreature), "");
    shoot("toy_reaction", {{"lens creature", toy(kLensCreature), 0.3, true}});
    EXPECT_NE(byClass("ParticleSystem"), nullptr) << "the tap's burst";

    h().advance(2.5);
    h().tap(knotOf(balloon(1)));
    h().advance(0.2);
    // Popped to half its height below the background's foot (its bob may lift it a little).
    EXPECT_LE(worldBox(balloon(1)).getMaxY(), 8.0f) << "the popped balloon waits below the screen";
    shoot("balloon_popped", {{"the other balloon", balloon(0), 0.2, true}, {"stage", stage(), 0.2, true}});
}

INSTANTIATE_TEST_SUITE_P(Screens, Level8ScreenshotTest, ::testing::Values(kPhoneScreen, kTabletScreen, kSmallPhoneScreen),
                         screenCaseName);

} // namespace
