// Reversed and cloned actions.

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/CardinalSplineTo.h"
#include "engine/actions/Speed.h"
#include "tests/engine/actions/ActionTestFixture.h"

#include <functional>
#include <string>

using namespace engine;
using actiontest::ActionTest;
using actiontest::expectNear;

namespace {

// Snapshot of the node properties that the tested actions can change. Comparing whole snapshots
// also catches an action that disturbs a property it has no business with.
struct Look {
    Vec2 position;
    float scaleX, scaleY, rotation;
    Color3B color;
    std::uint8_t opacity;
};

// The braces fill Look in declaration order, so a field added or moved there must be added or
// moved here too. The result holds copies and stays as it was while the node moves on.
Look lookOf(const Node* n)
{
    return {n->getPosition(), n->getScaleX(), n->getScaleY(), n->getRotation(), n->getColor(), n->getOpacity()};
}

bool sameLook(const Look& a, const Look& b)
{
    // Floats get a small tolerance because stepping forwards and back leaves rounding errors. A
    // NaN fails the comparison and so counts as different. Colour and opacity are integers and
    // must match exactly.
    auto near = [](float x, float y) { return std::abs(x - y) < 1e-3f; };
    return near(a.position.x, b.position.x) && near(a.position.y, b.position.y) && near(a.scaleX, b.scaleX) &&
           near(a.scaleY, b.scaleY) && near(a.rotation, b.rotation) && a.color == b.color && a.opacity == b.opacity;
}

// The case holds a factory instead of a finished action: googletest builds the table while
// registering tests, before a fixture has been set up.
struct ReverseCase {
    const char* name;
    std::function<FiniteTimeAction*()> make;
};

class ReverseTest : public ActionTest, public ::testing::WithParamInterface<ReverseCase> {};

} // namespace

// Played forwards then reversed, an action puts the node back as it was.
TEST_P(ReverseTest, ForwardThenReversedReturnsTheNodeToWhereItStarted)
{
    const ReverseCase& c = GetParam();
    // Two cases depend on these start values. The spline's first control point is (100, 100), so
    // its reverse ends where the node began. TintBy takes (200, 100, 50) to (100, 150, 30), inside
    // 0 to 255, so no channel is clipped and the way back is exact.
    node->setPosition(100, 100);
    node->setColor(Color3B(200, 100, 50));
    const Look start = lookOf(node);

    FiniteTimeAction* forward = c.make();
    ASSERT_NE(forward, nullptr) << c.name;
    // The reverse is made before the forward action has run, so it has to come from the action's
    // own parameters and not from anything recorded on the node.
    FiniteTimeAction* backward = forward->reverse();
    ASSERT_NE(backward, nullptr) << c.name;
    EXPECT_FLOAT_EQ(backward->getDuration(), forward->getDuration()) << c.name;

    Look between{};
    // The callback sits between the two halves and takes its snapshot when the forward action has
    // just finished. It writes to a local by reference, so the sequence has to finish inside this
    // test.
    node->runAction(Sequence::create({forward, CallFunc::create([&] { between = lookOf(node); }), backward}));
    // At 60 frames a second this is 2.5 s. The longest pair is the Spawn case, 0.5 s each way, so
    // 1 s in total.
    frames(150);
    // Stop here if something still runs, since a look taken halfway would say nothing about the
    // end state.
    ASSERT_EQ(node->getNumberOfRunningActions(), 0u) << c.name;
    // Without this check an action that does nothing in both directions would pass.
    EXPECT_FALSE(sameLook(between, start)) << c.name << " did nothing";
    EXPECT_TRUE(sameLook(lookOf(node), start)) << c.name << " did not come back";
}

// Mostly relative actions, alone, inside containers and under eases. ScaleBy uses different
// factors per axis, 2 and 0.5, so the reverse has to invert each one separately. The 1375 for
// RotateBy is 3 × 360 + 295, which shows that whole turns are undone as well.
INSTANTIATE_TEST_SUITE_P(
    Actions, ReverseTest,
    ::testing::Values(
        ReverseCase{"MoveBy", [] { return MoveBy::create(0.3f, Vec2(12, -7)); }},
        ReverseCase{"JumpBy", [] { return JumpBy::create(0.4f, Vec2(20, 5), 15, 2); }},
        ReverseCase{"ScaleBy", [] { return ScaleBy::create(0.3f, 2, 0.5f); }},
        ReverseCase{"RotateBy", [] { return RotateBy::create(0.3f, 1375); }},
        ReverseCase{"TintBy", [] { return TintBy::create(0.3f, -100, 50, -20); }},
        ReverseCase{"FadeOut", [] { return FadeOut::create(0.3f); }},
        ReverseCase{"Sequence",
                    [] {
                        // Lasts 0.2 + 0.1 + 0.1 = 0.4 s, which the reverse must match. The move
                        // and the rotation touch different properties, so the final look does not
                        // reveal the order in which they were undone.
                        return Sequence::create(
                            {MoveBy::create(0.2f, Vec2(10, 0)), RotateBy::create(0.1f, 30), DelayTime::create(0.1f)});
                    }},
        ReverseCase{"Spawn", [] { return Spawn::create({MoveBy::create(0.2f, Vec2(10, 0)), ScaleBy::create(0.5f, 2)}); }},
        ReverseCase{"Repeat", [] { return Repeat::create(MoveBy::create(0.1f, Vec2(5, 5)), 3); }},
        ReverseCase{"EaseSineIn", [] { return EaseSineIn::create(MoveBy::create(0.3f, Vec2(0, -7))); }},
        ReverseCase{"EaseElasticOut", [] { return EaseElasticOut::create(MoveBy::create(0.3f, Vec2(9, 0)), 0.6f); }},
        ReverseCase{"EaseIn", [] { return EaseIn::create(MoveBy::create(0.3f, Vec2(9, 0)), 2); }},
        ReverseCase{"EaseBounceOut", [] { return EaseBounceOut::create(ScaleBy::create(0.3f, 1.5f)); }},
        ReverseCase{"EaseBackInOut", [] { return EaseBackInOut::create(RotateBy::create(0.3f, 45)); }},
        ReverseCase{"EaseExponentialOut", [] { return EaseExponentialOut::create(MoveBy::create(0.3f, Vec2(3, 3))); }},
        ReverseCase{"spline",
                    [] {
                        // The points are absolute. Forwards the node ends at (150, 90), and
                        // backwards it ends at the first point, which equals the start only
                        // because the test body puts the node at (100, 100).
                        return CardinalSplineTo::create(0.3f, {Vec2(100, 100), Vec2(120, 140), Vec2(150, 90)}, 0.1f);
                    }}),
                         actiontest::CaseName());

// The factory receives the inner action, so the test decides what is eased. The last field is the
// description expected from the reversed ease.
struct EaseReverseCase {
    const char* name;
    std::function<ActionEase*(ActionInterval*)> make;
    const char* reversed;
};

class EaseReverseTest : public ActionTest, public ::testing::WithParamInterface<EaseReverseCase> {};

// In turns into out (and back); in-out stays; parameters and the reversed
// inner action come along.
TEST_P(EaseReverseTest, AReversedEaseIsItsMirrorCurveOverTheReversedInnerAction)
{
    const EaseReverseCase& c = GetParam();
    ActionEase* forward = c.make(MoveBy::create(0.5f, Vec2(0, -7)));
    ASSERT_NE(forward, nullptr);
    // The result is used as an ActionEase without a cast, which gives access to the inner action
    // below.
    ActionEase* backward = forward->reverse();
    ASSERT_NE(backward, nullptr);
    EXPECT_STREQ(backward->getDescription(), c.reversed) << c.name;
    ASSERT_NE(backward->getInnerAction(), nullptr);
    EXPECT_STREQ(backward->getInnerAction()->getDescription(), "MoveBy");
    // The cast gives null for eases without a rate, which skips the check. The rate must carry
    // over unchanged: EaseIn with 2 becomes EaseOut with 2, not with one half.
    if (auto* rate = dynamic_cast<EaseRateAction*>(forward)) {
        EXPECT_EQ(dynamic_cast<EaseRateAction*>(backward)->getRate(), rate->getRate());
    }
    // Same idea for the elastic period: 0.6 on the way out must still be 0.6 on the way in.
    if (auto* elastic = dynamic_cast<EaseElastic*>(forward)) {
        EXPECT_EQ(dynamic_cast<EaseElastic*>(backward)->getPeriod(), elastic->getPeriod());
    }

    // Run the reverse: it moves up by 7.
    node->runAction(backward);
    // 40 frames are about 0.67 s, enough for the 0.5 s move. The forward ease was never run, so
    // the node goes from (0, 0) straight to (0, 7).
    frames(40);
    EXPECT_EQ(node->getPosition(), Vec2(0, 7));
}

// One-sided curves must swap in and out, while in-out curves map to themselves. The rates and
// periods vary between rows so that the parameter checks have something to tell apart.
INSTANTIATE_TEST_SUITE_P(
    Eases, EaseReverseTest,
    ::testing::Values(
        EaseReverseCase{"sine in", [](ActionInterval* a) -> ActionEase* { return EaseSineIn::create(a); }, "EaseSineOut"},
        EaseReverseCase{"sine out", [](ActionInterval* a) -> ActionEase* { return EaseSineOut::create(a); }, "EaseSineIn"},
        EaseReverseCase{"sine in-out", [](ActionInterval* a) -> ActionEase* { return EaseSineInOut::create(a); },
                        "EaseSineInOut"},
        EaseReverseCase{"exponential in",
                        [](ActionInterval* a) -> ActionEase* { return EaseExponentialIn::create(a); },
                        "EaseExponentialOut"},
        EaseReverseCase{"exponential in-out",
                        [](ActionInterval* a) -> ActionEase* { return EaseExponentialInOut::create(a); },
                        "EaseExponentialInOut"},
        EaseReverseCase{"elastic in", [](ActionInterval* a) -> ActionEase* { return EaseElasticIn::create(a, 2); },
                        "EaseElasticOut"},
        EaseReverseCase{"elastic out", [](ActionInterval* a) -> ActionEase* { return EaseElasticOut::create(a, 0.6f); },
                        "EaseElasticIn"},
        EaseReverseCase{"back in", [](ActionInterval* a) -> ActionEase* { return EaseBackIn::create(a); }, "EaseBackOut"},
        EaseReverseCase{"bounce out", [](ActionInterval* a) -> ActionEase* { return EaseBounceOut::create(a); },
                        "EaseBounceIn"},
        EaseReverseCase{"rate in", [](ActionInterval* a) -> ActionEase* { return EaseIn::create(a, 2); }, "EaseOut"},
        EaseReverseCase{"rate out", [](ActionInterval* a) -> ActionEase* { return EaseOut::create(a, 3); }, "EaseIn"},
        EaseReverseCase{"rate in-out", [](ActionInterval* a) -> ActionEase* { return EaseInOut::create(a, 2); },
                        "EaseInOut"}),
                         actiontest::CaseName());

// Played backwards, a shorter part of a spawn waits and ends with the rest.
TEST_F(ActionTest, AReversedSpawnEndsItsPartsTogether)
{
    // This is the state the forward spawn would leave behind for a node that began at x = 100 with
    // scale 1, so the reverse can be run by itself.
    node->setPosition(110, 0);
    node->setScale(2);
    auto* spawn = Spawn::create({MoveBy::create(0.2f, Vec2(10, 0)), ScaleBy::create(0.5f, 2)});
    node->runAction(spawn->reverse());
    frames(12);   // 0.2 s: the move back waits for the last 0.2 s
    EXPECT_EQ(node->getPositionX(), 110.0f);
    // The longer part has no wait: it starts at once and is already shrinking while the move
    // stands still.
    EXPECT_LT(node->getScale(), 2.0f);
    // 12 + 18 = 30 frames, or 0.5 s. The move waits 0.3 s and then takes its 0.2 s, so both parts
    // finish here. Without the wait, x would have reached 100 by frame 12.
    frames(18);
    EXPECT_EQ(node->getPositionX(), 100.0f);
    EXPECT_EQ(node->getScale(), 1.0f);
}

TEST_F(ActionTest, AReversedSpeedRunsTheReversedActionAtTheSameRate)
{
    // At double rate the 1 s move takes 0.5 s of real time.
    auto* speed = Speed::create(MoveBy::create(1.0f, Vec2(60, 0)), 2);
    Speed* back = speed->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getSpeed(), 2.0f);
    node->runAction(back);
    // 15 frames are 0.25 s, which the speed turns into 0.5 s of the inner action: half of -60 is
    // -30. The next 15 frames complete it.
    frames(15);
    EXPECT_NEAR(node->getPositionX(), -30.0f, 1e-3f);
    frames(15);
    EXPECT_EQ(node->getPositionX(), -60.0f);
}

// The factory returns the Action base because the table mixes interval and instant actions.
struct NoReverseCase {
    const char* name;
    std::function<Action*()> make;
};

class NoReverseTest : public ActionTest, public ::testing::WithParamInterface<NoReverseCase> {};

// "To" actions do not know where they came from until they run: no reverse.
TEST_P(NoReverseTest, ActionsWithoutAMeaningfulReverseGiveNullAndSaySo)
{
    const NoReverseCase& c = GetParam();
    Action* action = c.make();
    ASSERT_NE(action, nullptr);
    // Drop anything logged during set-up or creation, so that the count below belongs to the
    // reverse() call.
    h().clearLog();
    EXPECT_EQ(action->reverse(), nullptr) << c.name;
    // At least one message, not exactly one, which leaves room for a container and the action
    // inside it both reporting.
    EXPECT_GE(h().countLog("reverse"), 1) << c.name;
}

// The last two rows show that one irreversible part spoils the whole. DelayTime can be reversed,
// as the Sequence case further up shows, yet a Sequence that also holds a MoveTo gives null, and
// so does an ease around one.
INSTANTIATE_TEST_SUITE_P(
    Actions, NoReverseTest,
    ::testing::Values(NoReverseCase{"MoveTo", [] { return MoveTo::create(1, Vec2(1, 1)); }},
                      NoReverseCase{"ScaleTo", [] { return ScaleTo::create(1, 2); }},
                      NoReverseCase{"RotateTo", [] { return RotateTo::create(1, 90); }},
                      NoReverseCase{"FadeTo", [] { return FadeTo::create(1, 100); }},
                      NoReverseCase{"TintTo", [] { return TintTo::create(1, 1, 2, 3); }},
                      NoReverseCase{"JumpTo", [] { return JumpTo::create(1, Vec2(1, 1), 5, 1); }},
                      NoReverseCase{"Place", [] { return Place::create(Vec2(1, 1)); }},
                      NoReverseCase{"RemoveSelf", [] { return RemoveSelf::create(); }},
                      NoReverseCase{"Sequence holding a MoveTo",
                                    [] { return Sequence::create({DelayTime::create(1), MoveTo::create(1, Vec2())}); }},
                      NoReverseCase{"eased MoveTo", [] { return EaseSineIn::create(MoveTo::create(1, Vec2())); }}),
                         actiontest::CaseName());

TEST_F(ActionTest, AClonedActionRunsOnItsOwnBesideTheOriginal)
{
    int calls = 0;
    auto* original = Sequence::create({MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create([&] { ++calls; })});
    node->runAction(original);
    // Clone in the middle of the run, at 0.25 of 0.5 s. The copy must start from the beginning and
    // not take over the elapsed time.
    frames(15);
    Node* other = Node::create();
    scene->addChild(other);
    Sequence* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    // The move's 0.5 s is the whole duration, as the callback adds no time.
    EXPECT_FLOAT_EQ(copy->getDuration(), 0.5f);
    other->runAction(copy);
    // The original has now had 30 frames and is done at x = 10 with one call counted. The copy has
    // had 15 and is halfway, at x = 5.
    frames(15);
    EXPECT_EQ(node->getPositionX(), 10.0f);
    EXPECT_NEAR(other->getPositionX(), 5.0f, 1e-3f);
    EXPECT_EQ(calls, 1);
    frames(15);
    EXPECT_EQ(other->getPositionX(), 10.0f);
    // The cloned callback refers to the same counter, so the copy's finish brings it to 2.
    EXPECT_EQ(calls, 2);
}
