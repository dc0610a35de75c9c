// The one-finger swipe recogniser: the 40-point threshold per axis, which
// axis wins, the 2 s limit counted on its own per-frame callback, and the
// cases where it reports nothing.

#include "dialogs/PLSwipeGesture.h"
#include "dialogs/PLSwipeGestureDelegate.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Writes each callback down as a word in order of arrival, so one comparison checks the direction,
// the number of reports and that no other direction was reported.
class NotedSwipes : public PLSwipeGestureDelegate {
public:
    void swipedLeft() override { seen.push_back("left"); }
    void swipedRight() override { seen.push_back("right"); }
    void swipedUp() override { seen.push_back("up"); }
    void swipedDown() override { seen.push_back("down"); }
    std::vector<std::string> seen;
};

// Calls the recogniser's touch handlers directly instead of sending touches through the harness.
// The recogniser still has to be in a running scene, because it measures time in a per-frame
// callback.
class SwipeGestureTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Scene* scene = Scene::create();
        gesture = PLSwipeGesture::create();
        scene->addChild(gesture);
        h().runScene(scene);
        gesture->setDelegate(&swipes);
    }
    // Touch-down at `from`, `seconds` of frames, release at from + travel.
    void swipe(Vec2 from, Vec2 travel, double seconds = 0.2)
    {
        EXPECT_FALSE(gesture->onTouchBegan(from, false));
        h().advance(seconds);
        EXPECT_FALSE(gesture->onTouchMoved(from + travel * 0.5f, false));
        EXPECT_FALSE(gesture->onTouchEnded(from + travel, false));
    }

    PLSwipeGesture* gesture = nullptr;
    NotedSwipes swipes;
};

struct SwipeCase {
    const char* name;
    Vec2 travel;
    // The one callback expected for this travel.
    const char* reported;  // "" for nothing
};

void PrintTo(const SwipeCase& c, std::ostream* os) { *os << c.name; }

class SwipeDirectionTest : public SwipeGestureTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeDirectionTest, ReportsTheSwipeOfTheLongerAxis)
{
    const SwipeCase& c = GetParam();
    swipe(Vec2(100, 200), c.travel);
    // An empty name becomes an empty list and not a list holding an empty string, so "nothing"
    // means that no callback came.
    const std::vector<std::string> expected =
        std::string(c.reported).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reported};
    EXPECT_EQ(swipes.seen, expected);
    // Whatever it reported, it is ready for the next finger.
    EXPECT_FALSE(gesture->isTracking());
    EXPECT_EQ(gesture->getStartPoint(), Vec2());
    EXPECT_EQ(gesture->getElapsedTime(), 0.0f);
}

// The threshold includes 40: a travel of 39 reports nothing and 40 reports right. Each axis is
// tested against it before the two are compared, so (-45, 39) loses its y part and counts as left.
// When both pass and are equal, as in (50, 50), the vertical axis wins and the result is up.
INSTANTIATE_TEST_SUITE_P(
    Swipes, SwipeDirectionTest,
    ::testing::Values(SwipeCase{"ThirtyNinePointsIsNothing", Vec2(39, 0), ""},
                      SwipeCase{"ThirtyNineDownIsNothing", Vec2(0, -39), ""},
                      SwipeCase{"FortyRight", Vec2(40, 0), "right"},
                      SwipeCase{"Left", Vec2(-60, 10), "left"},
                      SwipeCase{"Up", Vec2(5, 80), "up"},
                      SwipeCase{"Down", Vec2(-20, -90), "down"},
                      SwipeCase{"DiagonalUpCountsAsVertical", Vec2(50, 50), "up"},
                      SwipeCase{"DiagonalDownCountsAsVertical", Vec2(-50, -50), "down"},
                      SwipeCase{"ShortAxisDroppedBeforeComparing", Vec2(-45, 39), "left"}),
    [](const ::testing::TestParamInfo<SwipeCase>& info) { return std::string(info.param.name); });

TEST_F(SwipeGestureTest, ASwipeMustEndWithinTwoSecondsOfItsTouchDown)
{
    // 120 points is far enough, so only the 2.5 s can be what refuses it.
    swipe(Vec2(100, 300), Vec2(0, -120), 2.5);
    EXPECT_TRUE(swipes.seen.empty());

    // 1.9 s passes, which also shows that the clock starts again at each touch-down: added to the
    // 2.5 s before, it would be over the limit.
    swipe(Vec2(100, 300), Vec2(0, -120), 1.9);
    EXPECT_EQ(swipes.seen, std::vector<std::string>{"down"});
}

// Both ways of silencing the recogniser get a travel of 100 points, which would otherwise report
// right. A null delegate must be tolerated at release.
TEST_F(SwipeGestureTest, NoDelegateOrDisabledReportsNothing)
{
    gesture->setEnabled(false);
    swipe(Vec2(100, 300), Vec2(100, 0));
    EXPECT_FALSE(gesture->getEnabled());
    gesture->setEnabled(true);

    gesture->setDelegate(nullptr);
    swipe(Vec2(100, 300), Vec2(100, 0));
    EXPECT_TRUE(swipes.seen.empty());

    // A release with no touch-down tracked reports nothing either.
    gesture->setDelegate(&swipes);
    EXPECT_FALSE(gesture->onTouchEnded(Vec2(400, 300), false));
    EXPECT_TRUE(swipes.seen.empty());
}

// A cancel differs from a release: the start point and the time are cleared in both, but after a
// cancel the recogniser still counts as tracking.
TEST_F(SwipeGestureTest, CancelForgetsThePointsButKeepsTracking)
{
    gesture->onTouchBegan(Vec2(100, 300), false);
    h().advance(0.5);
    // Checked against 0.4 and not 0.5 to leave room for the frame steps, and it shows that there
    // was time to clear.
    EXPECT_GT(gesture->getElapsedTime(), 0.4f);
    EXPECT_FALSE(gesture->onTouchCancelled(Vec2(150, 300), false));
    EXPECT_TRUE(gesture->isTracking());
    EXPECT_EQ(gesture->getStartPoint(), Vec2());
    EXPECT_EQ(gesture->getElapsedTime(), 0.0f);
}

TEST_F(SwipeGestureTest, KeepsItsTimeLimitAfterTheTreeItWasInWasCleanedUp)
{
    // Moved to another scene, as the parental gate's recognisers are.
    gesture->retain();
    gesture->removeFromParent();
    Scene* next = Scene::create();
    next->addChild(gesture);
    gesture->release();
    Director::getInstance()->replaceScene(next);
    h().frame();

    // If the move had stopped the per-frame callback, the elapsed time would stay at 0 and this
    // 2.5 s swipe would be reported as down.
    swipe(Vec2(100, 300), Vec2(0, -120), 2.5);
    EXPECT_TRUE(swipes.seen.empty());
}

TEST_F(SwipeGestureTest, CleanUpAndRemoveStopsTheClockAndForgetsTheDelegate)
{
    // Starts tracking first, so that there is a running clock to stop.
    gesture->onTouchBegan(Vec2(100, 300), false);
    gesture->cleanUpAndRemove();
    EXPECT_EQ(gesture->getDelegate(), nullptr);
    h().advance(0.5);
    // Half a second of frames adds nothing, so the time was reset and the per-frame callback no
    // longer counts.
    EXPECT_EQ(gesture->getElapsedTime(), 0.0f);
}

} // namespace
