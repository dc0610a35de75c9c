// The toy-store finale drawn by the software renderer on a tall phone
// (640x1136), a tablet (768x1024) and a small old phone (320x480) at its
// four moments: the closing pop-up, the celebration, a toy's tap reaction
// and a balloon popped. Each is written to
// screenshots/level8_<moment>_<screen>.png under the build folder; each
// moment's pieces must be on screen and really drawn.

#include "engine/director/Director.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "hosts/common/Screenshots.h"
#include "tests/support/DrawnShare.h"
#include "tests/support/FinalePlayer.h"
#include "tests/support/LevelTest.h"
#include "tests/support/ScreenCases.h"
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

struct Piece {
    std::string name;
    Node* node;
    double atLeast = 0.2;   // share of its box that must change when it is hidden
    // A toy's arm or tail, a balloon at the side, may reach past the edge.
    bool mayReachOff = false;
};

class Level8ScreenshotTest : public LevelTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    HarnessOptions options() const override { return optionsFor(GetParam()); }

    void shoot(const std::string& moment, const std::vector<Piece>& pieces)
    {
        SCOPED_TRACE(moment);
        const std::string path =
            std::string(TOYTOWN_BINARY_ROOT) + "/screenshots/level8_" + moment + "_" + GetParam().name + ".png";
        ASSERT_TRUE(host::writeScreenshot(path));
        Image image;
        ASSERT_TRUE(image.initWithFile(path));
        EXPECT_EQ(image.getWidth(), static_cast<int>(GetParam().frame.width));
        EXPECT_EQ(image.getHeight(), static_cast<int>(GetParam().frame.height));

        const Size visible = Director::getInstance()->getVisibleSize();
        const Vec2 origin = Director::getInstance()->getVisibleOrigin();
        host::FrameRenderer frame;
        for (const Piece& piece : pieces) {
            ASSERT_NE(piece.node, nullptr) << piece.name;
            EXPECT_TRUE(isShown(piece.node)) << piece.name;
            const Rect box = worldBox(piece.node);
            const float slack = piece.mayReachOff ? 0.25f * std::max(box.size.width, box.size.height) : 0.5f;
            EXPECT_GE(box.origin.x, origin.x - slack) << piece.name << " off the left edge";
            EXPECT_GE(box.origin.y, origin.y - slack) << piece.name << " off the bottom";
            EXPECT_LE(box.getMaxX(), origin.x + visible.width + slack) << piece.name << " off the right edge";
            EXPECT_LE(box.getMaxY(), origin.y + visible.height + slack) << piece.name << " off the top";
            EXPECT_GE(drawnShare(frame, h().runningScene(), piece.node), piece.atLeast) << piece.name;
        }
    }
    static std::vector<Piece> toys(double atLeast)
    {
        std::vector<Piece> pieces;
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
    std::vector<Piece> celebration = toys(0.15);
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
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             return std::string("s") + info.param.name;
                         });

} // namespace
