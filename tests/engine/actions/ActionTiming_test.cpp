// When actions advance, finish and hand over to the next part, stepped in
// frames the way the director steps them.

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/CardinalSplineTo.h"
#include "engine/actions/Speed.h"
#include "engine/nodes/Node.h"
#include "tests/engine/actions/ActionTestFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace engine;
using actiontest::ActionTest;
using actiontest::expectNear;

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

// A frame here is 1/60 s, so 60 units a second show as one unit a frame. If the first update only
// started the clock, x would still be 0 after it.
TEST_F(ActionTest, AnActionFirstAdvancesInTheNextFrameByItsWholeDt)
{
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    EXPECT_EQ(node->getPositionX(), 0.0f);   // nothing moves before a frame
    h().frame();
    EXPECT_NEAR(node->getPositionX(), 1.0f, 1e-4f);
    h().frame();
    EXPECT_NEAR(node->getPositionX(), 2.0f, 1e-4f);
}

// Actions run during a frame (by a timer after the actions were stepped,
// or by a callback while they are being stepped) wait for the next frame,
// then advance by its whole dt.
TEST_F(ActionTest, ActionsRunDuringAFrameStartInTheNextOne)
{
    Node* fromTimer = Node::create();
    Node* fromCallback = Node::create();
    Node* busy = Node::create();   // has actions already, and is stepped after the callback
    scene->addChild(fromTimer);
    scene->addChild(fromCallback);
    scene->addChild(busy);

    // The callback reaches three kinds of target: a node with no actions yet, one with a delay
    // still running, and the very node whose action is being stepped.
    node->runAction(CallFunc::create([&] {
        fromCallback->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
        busy->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
        node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    }));
    busy->runAction(DelayTime::create(10));
    node->scheduleOnce([&](float) { fromTimer->runAction(MoveBy::create(1.0f, Vec2(60, 0))); }, 0, "late");

    h().frame();
    // All four moves exist by now, but none may have advanced. A move stepped in the frame that
    // created it would already show 1 here.
    for (Node* n : {fromTimer, fromCallback, busy, node}) EXPECT_EQ(n->getPositionX(), 0.0f);
    h().frame();
    for (Node* n : {fromTimer, fromCallback, busy, node}) EXPECT_NEAR(n->getPositionX(), 1.0f, 1e-4f);
}

struct EndCase {
    const char* name;
    float duration;
    double dt;
    int expectedFrame;
};

class ActionEndFrameTest : public ActionTest, public ::testing::WithParamInterface<EndCase> {};

// A callback after a delay fires in the frame in which the delay is
// reached: frame steps rounded to float must not push it a frame late.
TEST_P(ActionEndFrameTest, ACallbackAfterADelayFiresInTheFrameTheDelayIsReached)
{
    const EndCase& c = GetParam();
    int frame = 0;
    // Stays -1 if the callback never fires. The callback reads frame by reference, so it stores
    // the loop's count at the moment it runs.
    int firedIn = -1;
    node->runAction(Sequence::create({DelayTime::create(c.duration), CallFunc::create([&] { firedIn = frame; })}));
    Node* mover = Node::create();
    scene->addChild(mover);
    mover->runAction(MoveBy::create(c.duration, Vec2(10, 0)));
    int moverDoneIn = -1;
    // Five frames of slack let a late end report the frame it came in, instead of leaving -1.
    for (frame = 1; frame <= c.expectedFrame + 5; ++frame) {
        h().frame(c.dt);
        if (moverDoneIn < 0 && mover->getNumberOfRunningActions() == 0) moverDoneIn = frame;
    }
    EXPECT_EQ(firedIn, c.expectedFrame) << c.name;
    EXPECT_EQ(moverDoneIn, c.expectedFrame) << c.name;
    EXPECT_EQ(mover->getPositionX(), 10.0f);
}

// The expected frame is duration over dt: 0.9 s at 1/60 s is 54. 0.3f is stored slightly above
// 0.3, so three steps of 0.1 summed in double fall about 1e-8 short of it, and a plain comparison
// would end the action in frame 4 instead of 3.
INSTANTIATE_TEST_SUITE_P(Durations, ActionEndFrameTest,
                         ::testing::Values(EndCase{"one second", 1.0f, 1.0 / 60, 60},
                                           EndCase{"half", 0.5f, 1.0 / 60, 30},
                                           EndCase{"bob half", 0.9f, 1.0 / 60, 54},
                                           EndCase{"short pause", 0.05f, 1.0 / 60, 3},
                                           EndCase{"paused fade", 4.5f, 1.0 / 60, 270},
                                           EndCase{"whole bob", 1.85f, 1.0 / 60, 111},
                                           EndCase{"one frame", 1.0f / 60, 1.0 / 60, 1},
                                           EndCase{"tenths", 0.3f, 0.1, 3},
                                           EndCase{"tenths below", 0.7f, 0.1, 7},
                                           EndCase{"tenths to one", 1.0f, 0.1, 10}),
                         actiontest::CaseName());

TEST_F(ActionTest, LeftoverTimeOfAFrameCarriesIntoTheNextPart)
{
    node->runAction(Sequence::create({MoveBy::create(0.5f, Vec2(30, 0)), MoveBy::create(0.5f, Vec2(0, 30))}));
    // The second move has used a fifth of its 0.5 s, so 6 of its 30 units. If the leftover were
    // dropped at the change of parts, y would still be 0.
    frames(3, 0.2);   // 0.6 s: the first part is over and the second ran 0.1 s
    expectNear(node->getPosition(), Vec2(30, 6));
    frames(2, 0.2);
    EXPECT_EQ(node->getPosition(), Vec2(30, 30));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, AnInstantPartFiresInTheUpdateItsPredecessorEnds)
{
    int frame = 0;
    int firedIn = -1;
    float seenX = -1;
    node->runAction(Sequence::create({MoveTo::create(0.5f, Vec2(50, 0)), CallFunc::create([&] {
                                          firedIn = frame;
                                          seenX = node->getPositionX();
                                      })}));
    // The move's 0.5 s end in frame 30. The ten frames after that would expose a late callback, or
    // a second one, which would overwrite firedIn.
    for (frame = 1; frame <= 40; ++frame) h().frame();
    EXPECT_EQ(firedIn, 30);
    EXPECT_EQ(seenX, 50.0f);   // the move had already put the node at its end
}

TEST_F(ActionTest, InstantPartsInARowAllActInOneUpdateInOrder)
{
    std::vector<int> order;
    // None of the four parts has any length, so the whole sequence lasts 0 s and must be over
    // after a single frame.
    node->runAction(Sequence::create({CallFunc::create([&] { order.push_back(1); }), Place::create(Vec2(5, 6)),
                                      Hide::create(), CallFunc::create([&] { order.push_back(2); })}));
    h().frame();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(node->getPosition(), Vec2(5, 6));
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ASequenceLastsTheSumOfItsParts)
{
    // 0.25 + 0.5 + 0 + 0.25 s makes 1 s, or 60 frames; the callback adds nothing.
    node->runAction(Sequence::create(
        {MoveBy::create(0.25f, Vec2(1, 0)), DelayTime::create(0.5f), CallFunc::create([] {}), ScaleTo::create(0.25f, 2)}));
    frames(59);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    h().frame();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getScale(), 2.0f);
}

TEST_F(ActionTest, ToActionsStartFromTheValueTheNodeHasWhenTheirTurnComes)
{
    // At 0.75 s the second move is half way from 100 back to 0, hence the 50 below. Had it read
    // its start before the first move ran, it would go from 0 to 0.
    node->runAction(Sequence::create({MoveBy::create(0.5f, Vec2(100, 0)), MoveTo::create(0.5f, Vec2(0, 0))}));
    Node* other = Node::create();
    scene->addChild(other);
    other->runAction(Sequence::create({DelayTime::create(0.5f), ScaleTo::create(0.5f, 2)}));
    frames(15);
    other->setScale(3);   // before the scale's turn: it starts from 3
    frames(30);           // 0.75 s
    EXPECT_NEAR(node->getPositionX(), 50.0f, 1e-3f);
    EXPECT_NEAR(other->getScale(), 2.5f, 1e-3f);
}

// One action with the state it starts from and the check of its end. The parts are functions
// because the table is built when the tests are registered, before a fixture and its node exist.
struct ExactEndCase {
    const char* name;
    // May be null when the node needs no preparation; the test asks before calling it.
    std::function<void(Node*)> prepare;
    std::function<Action*()> make;
    std::function<void(Node*)> check;
};

class ExactEndTest : public ActionTest, public ::testing::WithParamInterface<ExactEndCase> {};

// Awkward values and a duration that is no whole number of frames: the
// finished action must still leave exactly its end value.
TEST_P(ExactEndTest, AFinishedActionLeavesItsExactEndValue)
{
    const ExactEndCase& c = GetParam();
    if (c.prepare) c.prepare(node);
    node->runAction(c.make());
    frames(40);
    // Stops the test if the action still runs, because the end value means nothing before it is
    // over.
    ASSERT_EQ(node->getNumberOfRunningActions(), 0u) << c.name;
    c.check(node);
}

// The checks use EXPECT_EQ, without a tolerance, because start + (end - start) * 1 in float can
// miss the end by a rounding step. MoveBy has no given target, so its end is the float sum of
// start and offset. The longest action takes 0.4 s, well within the 40 frames.
INSTANTIATE_TEST_SUITE_P(
    Actions, ExactEndTest,
    ::testing::Values(
        ExactEndCase{"MoveTo", [](Node* n) { n->setPosition(0.7f, 0.9f); },
                     [] { return MoveTo::create(0.35f, Vec2(0.1f, 0.3f)); },
                     [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0.1f, 0.3f)); }},
        ExactEndCase{"MoveBy", [](Node* n) { n->setPosition(0.1f, 0.2f); },
                     [] { return MoveBy::create(0.35f, Vec2(0.7f, 0.9f)); },
                     [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0.1f + 0.7f, 0.2f + 0.9f)); }},
        ExactEndCase{"ScaleTo", nullptr, [] { return ScaleTo::create(0.33f, 0.96f); },
                     [](Node* n) { EXPECT_EQ(n->getScale(), 0.96f); }},
        ExactEndCase{"ScaleTo xy", nullptr, [] { return ScaleTo::create(0.33f, 0.7f, 0.9f); },
                     [](Node* n) {
                         EXPECT_EQ(n->getScaleX(), 0.7f);
                         EXPECT_EQ(n->getScaleY(), 0.9f);
                     }},
        ExactEndCase{"FadeTo", nullptr, [] { return FadeTo::create(0.31f, 77); },
                     [](Node* n) { EXPECT_EQ(n->getOpacity(), 77); }},
        ExactEndCase{"FadeOut", nullptr, [] { return FadeOut::create(0.31f); },
                     [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        ExactEndCase{"TintTo", nullptr, [] { return TintTo::create(0.31f, 10, 20, 30); },
                     [](Node* n) { EXPECT_EQ(n->getColor(), Color3B(10, 20, 30)); }},
        ExactEndCase{"JumpTo", nullptr, [] { return JumpTo::create(0.37f, Vec2(33.3f, 44.4f), 15, 3); },
                     [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(33.3f, 44.4f)); }},
        ExactEndCase{"elastic ScaleTo", [](Node* n) { n->setScale(0.9f); },
                     [] { return EaseElasticOut::create(ScaleTo::create(0.3f, 1.0f), 0.6f); },
                     [](Node* n) { EXPECT_EQ(n->getScale(), 1.0f); }},
        ExactEndCase{"back MoveTo", nullptr, [] { return EaseBackIn::create(MoveTo::create(0.3f, Vec2(0.3f, 0.6f))); },
                     [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0.3f, 0.6f)); }},
        ExactEndCase{"exponential RotateBy", nullptr,
                     [] { return EaseExponentialInOut::create(RotateBy::create(0.3f, 1375)); },
                     [](Node* n) { EXPECT_EQ(n->getRotation(), 1375.0f); }},
        ExactEndCase{"spline", nullptr,
                     [] {
                         return CardinalSplineTo::create(
                             0.4f, {Vec2(0, 0), Vec2(10.1f, 3.3f), Vec2(20.7f, -4.1f), Vec2(31.3f, 9.9f)}, 0.1f);
                     },
                     [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(31.3f, 9.9f)); }}),
                         actiontest::CaseName());

// Angles in degrees. The halfway one is not wrapped: -45 is expected, not 315, as it shows which
// way the node turns.
struct RotateCase {
    float from;
    float to;
    float halfway;
};

class RotateToTest : public ActionTest, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(RotateToTest, TurnsTheShorterWayAndEndsOnTheAngleGiven)
{
    const RotateCase& c = GetParam();
    node->setRotation(c.from);
    node->runAction(RotateTo::create(1.0f, c.to));
    frames(30);
    EXPECT_NEAR(node->getRotation(), c.halfway, 1e-2f) << c.from << " -> " << c.to;
    frames(30);
    // From 0 to 270 the node turns through -45 towards -90, yet at the end it must report 270 and
    // not the equal angle -90.
    EXPECT_EQ(node->getRotation(), c.to);
}

// Halfway is the start plus half the shorter turn. From 350 to 10 the difference of -340 becomes
// +20, so it is 350 + 10 = 360. From 720 to 30 the turn is +30, which gives 735.
INSTANTIATE_TEST_SUITE_P(Angles, RotateToTest,
                         ::testing::Values(RotateCase{0, 270, -45},       // a quarter back, not three forward
                                           RotateCase{-90, 90, 0},        // half a turn: clockwise
                                           RotateCase{90, -90, 0},        // half a turn: counter-clockwise
                                           RotateCase{350, 10, 360},      // across 0
                                           RotateCase{10, -20, -5},
                                           RotateCase{720, 30, 735}));    // whole turns ignored

struct RepeatCase {
    float innerDuration;
    unsigned times;
    int expectedFrame;   // frame of the last round's end
};

class RepeatCountTest : public ActionTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatCountTest, RunsItsPartExactlyNTimes)
{
    const RepeatCase& c = GetParam();
    int rounds = 0;
    int frame = 0;
    int lastRoundIn = -1;
    node->runAction(Repeat::create(
        Sequence::create({DelayTime::create(c.innerDuration), CallFunc::create([&] {
                              ++rounds;
                              lastRoundIn = frame;
                          })}),
        c.times));
    // The extra 60 frames are longer than the longest round in the table, so one round too many
    // would be counted.
    for (frame = 1; frame <= c.expectedFrame + 60; ++frame) h().frame();
    EXPECT_EQ(rounds, static_cast<int>(c.times));
    EXPECT_EQ(lastRoundIn, c.expectedFrame);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// The frame is round length times count times 60: 0.1 s five times is 0.5 s, frame 30. Rounds of
// no length use up no time, so all four happen in frame 1.
INSTANTIATE_TEST_SUITE_P(Counts, RepeatCountTest,
                         ::testing::Values(RepeatCase{0.1f, 5, 30}, RepeatCase{1.0f / 60, 7, 7}, RepeatCase{0.25f, 1, 15},
                                           RepeatCase{0.1f, 6, 36}, RepeatCase{0.5f, 3, 90}, RepeatCase{0.0f, 4, 1}));

TEST_F(ActionTest, RepeatRestartsToPartsFromTheValuesTheLastRoundLeft)
{
    node->runAction(Repeat::create(MoveBy::create(0.25f, Vec2(10, 0)), 4));
    Node* pulse = Node::create();
    scene->addChild(pulse);
    pulse->runAction(Repeat::create(Sequence::create({ScaleTo::create(0.1f, 2), ScaleTo::create(0.1f, 1)}), 3));
    frames(45);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 1e-3f);
    frames(15);
    EXPECT_EQ(node->getPositionX(), 40.0f);
    frames(60);
    EXPECT_EQ(node->getPositionX(), 40.0f);
    EXPECT_EQ(pulse->getScale(), 1.0f);
}

TEST_F(ActionTest, RepeatForeverCarriesLeftoverTimeIntoTheNextRound)
{
    node->runAction(RepeatForever::create(MoveBy::create(0.25f, Vec2(10, 0))));
    // 0.3 s is one round of 0.25 s plus a fifth of the next: 10 + 2 = 12. Dropping the leftover
    // would leave the node at 10.
    frames(3, 0.1);
    EXPECT_NEAR(node->getPositionX(), 12.0f, 1e-3f);
    frames(7, 0.1);
    EXPECT_NEAR(node->getPositionX(), 40.0f, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, RepeatForeverStartsEachRoundInTheUpdateTheLastOneEnded)
{
    std::vector<int> firedIn;
    int frame = 0;
    node->runAction(RepeatForever::create(
        Sequence::create({CallFunc::create([&] { firedIn.push_back(frame); }), DelayTime::create(0.5f)})));
    for (frame = 1; frame <= 95; ++frame) h().frame();
    // The first round opens with the callback, so it fires in frame 1. The delay ends in frame 30
    // and the next round's callback runs in that same update, not in frame 31.
    EXPECT_EQ(firedIn, (std::vector<int>{1, 30, 60, 90}));
}

TEST_F(ActionTest, SpeedScalesTimeAndCanChangeWhileRunning)
{
    auto* speed = Speed::create(MoveBy::create(1.0f, Vec2(60, 0)), 0);
    node->runAction(speed);
    frames(30);
    EXPECT_EQ(node->getPositionX(), 0.0f);   // at speed 0 it holds still
    speed->setSpeed(0.5f);
    // 0.5 s at half speed is 0.25 s of the move, 15 of its 60 units.
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 15.0f, 1e-3f);
    speed->setSpeed(2);
    frames(15);
    EXPECT_NEAR(node->getPositionX(), 45.0f, 1e-3f);
    // Only 0.25 s of the move is left while these frames offer 0.5 s at double speed, so it ends
    // early and stays at 60.
    frames(15);
    EXPECT_EQ(node->getPositionX(), 60.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// A stain that fades while it is rubbed: a 4.5 s fade-out and hide, run at
// speed 0.7 only while the finger is on it.
TEST_F(ActionTest, APausedFadeEndsAfterItsDurationOverItsSpeed)
{
    auto* fade = Speed::create(Sequence::create({FadeOut::create(4.5f), Hide::create()}), 0);
    node->runAction(fade);
    frames(120);
    EXPECT_EQ(node->getOpacity(), 255);
    fade->setSpeed(0.7f);
    // 385 frames at 0.7 make 4.492 s of the sequence, just short of 4.5. The next frame reaches
    // 4.503, which ends the fade and hides the node in one update.
    frames(385);   // 4.5 / 0.7 = 6.43 s = 385.7 frames
    EXPECT_TRUE(node->isVisible());
    h().frame();
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(ActionTest, SpawnLastsAsLongAsItsLongestPart)
{
    // The move ends half way through the turn and must then hold its end value while the spawn
    // goes on.
    node->runAction(Spawn::create({MoveBy::create(0.5f, Vec2(10, 0)), RotateBy::create(1.0f, 90)}));
    frames(30);
    EXPECT_EQ(node->getPositionX(), 10.0f);
    EXPECT_NEAR(node->getRotation(), 45.0f, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(30);
    EXPECT_EQ(node->getRotation(), 90.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, AMoveAndAJumpOnOneNodeAddUp)
{
    node->setPosition(100, 100);
    node->runAction(MoveBy::create(1.0f, Vec2(40, 0)));
    // Both actions write the node's position, so each has to keep what the other added; setting
    // its own start plus progress would wipe that out. Two hops in 1 s put the first top at 0.25
    // s, where x is 100 + 10 and y is 100 + 15.
    node->runAction(JumpBy::create(1.0f, Vec2(0, 0), 15, 2));
    frames(15);   // the top of the first hop, a quarter along the move
    expectNear(node->getPosition(), Vec2(110, 115));
    frames(15);   // between the hops, halfway
    expectNear(node->getPosition(), Vec2(120, 100));
    frames(30);
    expectNear(node->getPosition(), Vec2(140, 100));
}

TEST_F(ActionTest, ActionsOfANodeOutsideTheRunningSceneWaitUntilItEnters)
{
    Node* loose = Node::create();
    // The action is accepted before the node has a parent, but must not count time yet. If it did,
    // the 30 frames would have moved the node 30 units.
    loose->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(30);
    EXPECT_EQ(loose->getPositionX(), 0.0f);
    scene->addChild(loose);
    EXPECT_EQ(loose->getPositionX(), 0.0f);
    h().frame();
    EXPECT_NEAR(loose->getPositionX(), 1.0f, 1e-4f);   // one frame's worth, nothing saved up
}

TEST_F(ActionTest, ADetachedNodeRunsNothingAndResumesWhenAddedBack)
{
    // The test takes its own reference, because the parent gives up its one on removal and the
    // pointer is needed afterwards.
    node->retain();
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(30);
    // The false asks for removal without cleanup, which keeps the half-finished move for the
    // node's return.
    scene->removeChild(node, false);
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 1e-3f);
    scene->addChild(node);
    frames(30);
    EXPECT_EQ(node->getPositionX(), 60.0f);
    node->release();
}

TEST_F(ActionTest, RemovingANodeWithCleanupStopsItsActions)
{
    node->retain();
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(30);
    // Called without an argument, the removal cleans up too, so the move is gone at once and not
    // merely paused.
    node->removeFromParent();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    scene->addChild(node);
    frames(60);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 1e-3f);
    node->release();
}

// The title's bob: down 7 over 0.9 s (sine in), a 0.05 s rest, then the
// reverse of the eased move (up 7, sine out); forever.
TEST_F(ActionTest, TheTitleBobGoesDownRestsAndComesBackExactly)
{
    node->setPosition(100, 200);
    // Used twice: as the way down and as the source of the way back. The reverse of a relative
    // move is relative as well, up by 7 from wherever the descent ended.
    auto* down = EaseSineIn::create(MoveBy::create(0.9f, Vec2(0, -7)));
    node->runAction(RepeatForever::create(Sequence::create({down, DelayTime::create(0.05f), down->reverse()})));

    // Half way in time, sine in has covered 1 - cos(pi/4) = 0.293 of the 7 units, about 2.05, and
    // sine out sin(pi/4) = 0.707, about 4.95.
    const float halfDown = 7 * (1 - std::cos(kPi / 4));
    const float halfUp = 7 * std::sin(kPi / 4);
    frames(27);   // 0.45 s
    EXPECT_NEAR(node->getPositionY(), 200 - halfDown, 1e-3f);
    frames(27);   // 0.9 s
    EXPECT_EQ(node->getPosition(), Vec2(100, 193));
    frames(2);    // resting
    EXPECT_EQ(node->getPositionY(), 193.0f);
    frames(28);   // 0.95 + 0.45 s
    EXPECT_NEAR(node->getPositionY(), 193 + halfUp, 1e-3f);
    frames(27);   // 1.85 s: one whole round
    EXPECT_EQ(node->getPosition(), Vec2(100, 200));
    frames(27);   // the next round has the same shape
    EXPECT_NEAR(node->getPositionY(), 200 - halfDown, 1e-3f);
    // 138 frames have passed, and these 972 bring the total to 1110, ten rounds of 111. Any drift
    // per round would add up here.
    frames(111 * 9 - 27);   // ten rounds: still no drift
    EXPECT_NEAR(node->getPositionY(), 200.0f, 1e-4f);
    EXPECT_EQ(node->getPositionX(), 100.0f);
}

// The squash bounce: scale to 0.9 over 0.3 s, rest 0.05 s, elastic back to 1.
TEST_F(ActionTest, TheSquashBounceOvershootsAndSettlesOnItsScale)
{
    node->runAction(Sequence::create({ScaleTo::create(0.3f, 0.9f), DelayTime::create(0.05f),
                                      EaseElasticOut::create(ScaleTo::create(0.3f, 1.0f))}));
    frames(18);
    EXPECT_EQ(node->getScale(), 0.9f);
    float highest = 0;
    for (int i = 0; i < 21; ++i) {
        h().frame();
        // The peak has to be collected frame by frame: the overshoot lies inside the bounce and is
        // gone by its last frame.
        highest = std::max(highest, node->getScale());
    }
    EXPECT_GT(highest, 1.0f);
    EXPECT_EQ(node->getScale(), 1.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}
