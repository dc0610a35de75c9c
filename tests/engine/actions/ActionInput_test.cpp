// Bad input to the action factories: a log line and a null (or a safe
// value), never a crash.

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/CardinalSplineTo.h"
#include "engine/actions/Speed.h"
#include "tests/engine/actions/ActionTestFixture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace engine;
using actiontest::ActionTest;

// Feeds bad arguments to the action factories and checks both the result and the log. Each table
// row pairs a factory call with the text it must log, and one parameterized test runs them all,
// expecting null. A second parameterized test covers bad durations, which are corrected to zero
// instead of refused. Two plain tests then run a null action and an empty sequence on a node.
struct RefusedCase {
    const char* name;
    // Held as a callable because the table is built before any test's SetUp(). The factory then
    // runs inside the test, after the log has been cleared.
    std::function<Action*()> make;
    const char* logged;
};

class RefusedInputTest : public ActionTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedInputTest, IsRefusedWithALogLine)
{
    const RefusedCase& c = GetParam();
    h().clearLog();
    EXPECT_EQ(c.make(), nullptr) << c.name;
    EXPECT_GE(h().countLog(c.logged), 1) << c.name;
}

namespace {
// The inner move is valid, so a factory that refuses this does so because it has no end, not
// because a part is null.
ActionInterval* forever() { return RepeatForever::create(MoveBy::create(1, Vec2(1, 0))); }
}

// Row names become test names with other characters turned into underscores and the index added,
// so the fourth row ends in Repeat_of_nothing_3. In the last row the sequence itself is built, and
// it is reverse() that returns null, because of the MoveTo inside.
INSTANTIATE_TEST_SUITE_P(
    Factories, RefusedInputTest,
    ::testing::Values(
        RefusedCase{"Sequence with a null part",
                    [] { return Sequence::create({DelayTime::create(1), nullptr}); }, "null action"},
        RefusedCase{"Sequence with a forever part", [] { return Sequence::create({DelayTime::create(1), forever()}); },
                    "never-ending"},
        RefusedCase{"Spawn with a null part", [] { return Spawn::createWithTwoActions(nullptr, DelayTime::create(1)); },
                    "null action"},
        RefusedCase{"Repeat of nothing", [] { return Repeat::create(nullptr, 3); }, "null action"},
        RefusedCase{"Repeat of forever", [] { return Repeat::create(forever(), 3); }, "never-ending"},
        RefusedCase{"RepeatForever of nothing", [] { return RepeatForever::create(nullptr); }, "null action"},
        RefusedCase{"RepeatForever of forever", [] { return RepeatForever::create(forever()); }, "never-ending"},
        RefusedCase{"ease of nothing", [] { return EaseSineIn::create(nullptr); }, "null action"},
        RefusedCase{"ease of forever", [] { return EaseElasticOut::create(forever(), 0.6f); }, "never-ending"},
        RefusedCase{"Speed of nothing", [] { return Speed::create(nullptr, 1); }, "null action"},
        RefusedCase{"spline without points", [] { return CardinalSplineTo::create(1, {}, 0); }, "no control points"},
        RefusedCase{"reverse of a sequence with a MoveTo",
                    [] { return Sequence::create({MoveTo::create(1, Vec2())})->reverse(); }, "cannot reverse"}),
                         actiontest::CaseName());

class BadDurationTest : public ActionTest, public ::testing::WithParamInterface<float> {};

// A duration that is negative or not a number becomes 0: the action
// happens in the next frame.
TEST_P(BadDurationTest, BecomesAnActionOfNoLength)
{
    h().clearLog();
    auto* move = MoveBy::create(GetParam(), Vec2(5, 0));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->getDuration(), 0.0f);
    EXPECT_EQ(h().countLog("invalid duration"), 1);
    node->runAction(move);
    // With a length of 0 the whole 5 units are applied in this one frame, and the action is then
    // removed.
    h().frame();
    EXPECT_EQ(node->getPositionX(), 5.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// NaN compares false with everything and infinity is not below zero, so a plain check for negative
// values would let both through.
INSTANTIATE_TEST_SUITE_P(Durations, BadDurationTest,
                         ::testing::Values(-1.0f, std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity()));

TEST_F(ActionTest, RunningNothingIsIgnoredWithALogLine)
{
    h().clearLog();
    EXPECT_EQ(node->runAction(nullptr), nullptr);
    EXPECT_EQ(h().countLog("null action"), 1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, AnEmptySequenceEndsInItsFirstFrame)
{
    node->runAction(Sequence::create(std::vector<FiniteTimeAction*>{}));
    // An empty sequence is still accepted and counted as running. It goes when it is first
    // stepped, not when it is added.
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    h().frame();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}
