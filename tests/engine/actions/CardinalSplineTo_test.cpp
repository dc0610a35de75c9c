// Spline moves through control points.

#include "engine/actions/CardinalSplineTo.h"
#include "tests/engine/actions/ActionTestFixture.h"

#include <vector>

using namespace engine;
using actiontest::ActionTest;
using actiontest::expectNear;

// Points in a row give a straight path at any tension; only tension 0
// (tangents of one spacing per segment) keeps the pace even.
TEST(CardinalSplineTest, AStraightEvenlySpacedRowStaysOnItsLine)
{
    const Vec2 p0(0, 0), p1(10, 5), p2(20, 10), p3(30, 15);
    for (float tension : {0.0f, 0.1f, 0.5f, 1.0f}) {
        for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
            Vec2 p = cardinalSplineAt(p0, p1, p2, p3, tension, t);
            EXPECT_NEAR(p.y, p.x / 2, 1e-4f) << "tension " << tension << " at " << t;
            if (tension == 0.0f) expectNear(p, Vec2(10 + 10 * t, 5 + 5 * t), 1e-4f);
        }
        // Half way through the segment the pace no longer matters: by symmetry every tension gives
        // the middle of p1 and p2.
        expectNear(cardinalSplineAt(p0, p1, p2, p3, tension, 0.5f), Vec2(15, 7.5f), 1e-4f);
    }
}

struct BulgeCase {
    float tension;
    float bulge;
};

class SplineTensionTest : public ::testing::TestWithParam<BulgeCase> {};

// Neighbours below a flat segment pull its middle up by (1 - tension) × 1.25.
TEST_P(SplineTensionTest, TensionSetsHowFarTheCurveBulges)
{
    const BulgeCase& c = GetParam();
    // At the middle, a tangent at either end of the segment counts for one eighth, the second one
    // negatively. With tension 0 the tangents are half the distance between the neighbouring
    // points, (5, 5) and (5, -5), so y is 5/8 + 5/8 = 1.25 while the x shares cancel out and leave
    // 5.
    Vec2 mid = cardinalSplineAt(Vec2(0, -10), Vec2(0, 0), Vec2(10, 0), Vec2(10, -10), c.tension, 0.5f);
    EXPECT_NEAR(mid.x, 5.0f, 1e-4f);
    EXPECT_NEAR(mid.y, c.bulge, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Tensions, SplineTensionTest,
                         ::testing::Values(BulgeCase{0.0f, 1.25f}, BulgeCase{0.5f, 0.625f}, BulgeCase{1.0f, 0.0f}));

TEST_F(ActionTest, ASplineMovePassesEachPointOnItsShareOfTheTime)
{
    // Four points make three segments of 0.1 s each. They differ in length, so the node's speed
    // changes from one to the next.
    const std::vector<Vec2> points = {Vec2(0, 0), Vec2(40, 20), Vec2(10, 60), Vec2(80, 80)};
    node->runAction(CardinalSplineTo::create(0.3f, points, 0.1f));
    frames(6);   // every segment takes 0.1 s
    expectNear(node->getPosition(), points[1]);
    frames(6);
    expectNear(node->getPosition(), points[2]);
    frames(6);
    EXPECT_EQ(node->getPosition(), points[3]);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CatmullRomIsTheSplineAtTensionOneHalf)
{
    const std::vector<Vec2> points = {Vec2(0, 0), Vec2(40, 20), Vec2(10, 60)};
    Node* other = Node::create();
    scene->addChild(other);
    node->runAction(CatmullRomTo::create(0.5f, points));
    other->runAction(CardinalSplineTo::create(0.5f, points, 0.5f));
    for (int i = 0; i < 30; ++i) {
        h().frame();
        // Compared without a tolerance in each of the 30 frames, so the two must agree along the
        // whole path and not just at the points.
        EXPECT_EQ(node->getPosition(), other->getPosition()) << "frame " << i + 1;
    }
}

TEST_F(ActionTest, AReversedSplineRunsThroughThePointsBackwards)
{
    auto* spline = CardinalSplineTo::create(0.2f, {Vec2(0, 0), Vec2(30, 30), Vec2(60, 0)}, 0);
    node->runAction(spline->reverse());
    h().frame();
    // The first update puts the node near (60, 0), the last point given; running forwards it would
    // still be near 0.
    EXPECT_GT(node->getPositionX(), 55.0f);
    frames(5);
    expectNear(node->getPosition(), Vec2(30, 30));
    frames(6);
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
}
