/*
 * Checks the easing curves as plain functions from progress to eased progress, with no node,
 * action or frame involved. Curves are held as std::function, so that those with an extra period
 * or rate can be wrapped in a lambda that fixes it. The tests go from the exact ends, through
 * values worked out by hand at chosen points, to properties of the whole shape: mirroring, steady
 * climbing and overshoot. They share no changing state and can run in any order.
 */
#include "engine/actions/Ease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Curve = std::function<float(float)>;

struct NamedCurve {
    const char* name;
    Curve curve;
};

std::vector<NamedCurve> allCurves()
{
    // The elastic curves need a lambda even at their default period: a default argument is not
    // part of a function's type, so a Curve could not call them with t alone.
    return {
        {"linear", ease::linear},
        {"sineIn", ease::sineIn},
        {"sineOut", ease::sineOut},
        {"sineInOut", ease::sineInOut},
        {"exponentialIn", ease::exponentialIn},
        {"exponentialOut", ease::exponentialOut},
        {"exponentialInOut", ease::exponentialInOut},
        {"elasticIn", [](float t) { return ease::elasticIn(t); }},
        {"elasticOut", [](float t) { return ease::elasticOut(t); }},
        {"elasticInOut", [](float t) { return ease::elasticInOut(t); }},
        {"elasticOut p0.6", [](float t) { return ease::elasticOut(t, 0.6f); }},
        {"elasticIn p2", [](float t) { return ease::elasticIn(t, 2.0f); }},
        {"backIn", ease::backIn},
        {"backOut", ease::backOut},
        {"backInOut", ease::backInOut},
        {"rateIn 2", [](float t) { return ease::rateIn(t, 2); }},
        {"rateOut 2", [](float t) { return ease::rateOut(t, 2); }},
        {"rateInOut 2", [](float t) { return ease::rateInOut(t, 2); }},
        {"rateIn 1", [](float t) { return ease::rateIn(t, 1); }},
        {"bounceIn", ease::bounceIn},
        {"bounceOut", ease::bounceOut},
        {"bounceInOut", ease::bounceInOut},
    };
}

} // namespace

// A finished eased action must land on its exact end value, so the curves
// must give exactly 0 and 1 at the ends, not merely close to them.
TEST(EaseTest, EveryCurveMeetsTheEndsExactly)
{
    for (const auto& c : allCurves()) {
        // An exponential curve does not get there by its formula alone: 2^(10 * (t - 1)) is still
        // 1/1024 at t = 0, and an action easing with that would start with a small jump.
        EXPECT_EQ(c.curve(0.0f), 0.0f) << c.name;
        EXPECT_EQ(c.curve(1.0f), 1.0f) << c.name;
    }
}

struct KeyPoint {
    const char* name;
    Curve curve;
    float t;
    float expected;
};

class EaseKeyPointTest : public ::testing::TestWithParam<KeyPoint> {};

TEST_P(EaseKeyPointTest, MatchesTheCurveAtAKeyPoint)
{
    const KeyPoint& k = GetParam();
    EXPECT_NEAR(k.curve(k.t), k.expected, 1e-5f) << k.name << " at " << k.t;
}

// The values follow from the formulas. backIn is t * t * (2.70158 * t - 1.70158), about -0.088 at
// 0.5. rateOut is t to the power 1 / rate, so 0.25 gives 0.5 at rate 2. The InOut curves run the
// In curve at double pace and half height up to the middle: bounceInOut at 0.25 is bounceIn(0.5) /
// 2 = 0.234375 / 2 = 0.1171875.
INSTANTIATE_TEST_SUITE_P(
    Curves, EaseKeyPointTest,
    ::testing::Values(
        KeyPoint{"sineIn", ease::sineIn, 0.5f, 1.0f - std::sqrt(0.5f)},
        KeyPoint{"sineOut", ease::sineOut, 0.5f, std::sqrt(0.5f)},
        KeyPoint{"sineInOut", ease::sineInOut, 0.25f, (1.0f - std::sqrt(0.5f)) / 2},
        KeyPoint{"sineInOut mid", ease::sineInOut, 0.5f, 0.5f},
        KeyPoint{"exponentialIn", ease::exponentialIn, 0.5f, 1.0f / 32},
        KeyPoint{"exponentialOut", ease::exponentialOut, 0.5f, 1.0f - 1.0f / 32},
        KeyPoint{"exponentialInOut", ease::exponentialInOut, 0.25f, 1.0f / 64},
        KeyPoint{"exponentialInOut mid", ease::exponentialInOut, 0.5f, 0.5f},
        // Out: the first crest sits a quarter period after the start.
        KeyPoint{"elasticOut crest", [](float t) { return ease::elasticOut(t); }, 0.15f, 1.0f + std::pow(2.0f, -1.5f)},
        KeyPoint{"elasticOut node", [](float t) { return ease::elasticOut(t); }, 0.075f, 1.0f},
        KeyPoint{"elasticOut p0.5", [](float t) { return ease::elasticOut(t, 0.5f); }, 0.25f, 1.0f + std::pow(2.0f, -2.5f)},
        KeyPoint{"elasticIn trough", [](float t) { return ease::elasticIn(t); }, 0.85f, -std::pow(2.0f, -1.5f)},
        KeyPoint{"elasticInOut mid", [](float t) { return ease::elasticInOut(t); }, 0.5f, 0.5f},
        KeyPoint{"elasticInOut period 0", [](float t) { return ease::elasticInOut(t, 0); }, 0.5f, 0.5f},
        KeyPoint{"backIn", ease::backIn, 0.5f, 0.25f * (2.70158f * 0.5f - 1.70158f)},
        KeyPoint{"backOut", ease::backOut, 0.5f, 1.0f + 0.25f * (-2.70158f * 0.5f + 1.70158f)},
        KeyPoint{"backInOut", ease::backInOut, 0.25f, 0.125f * (3.5949095f * 0.5f - 2.5949095f)},
        KeyPoint{"rateIn", [](float t) { return ease::rateIn(t, 2); }, 0.5f, 0.25f},
        KeyPoint{"rateIn 3", [](float t) { return ease::rateIn(t, 3); }, 0.5f, 0.125f},
        KeyPoint{"rateOut", [](float t) { return ease::rateOut(t, 2); }, 0.25f, 0.5f},
        KeyPoint{"rateInOut", [](float t) { return ease::rateInOut(t, 2); }, 0.25f, 0.125f},
        KeyPoint{"rateInOut upper", [](float t) { return ease::rateInOut(t, 2); }, 0.75f, 0.875f},
        KeyPoint{"rate 0 is linear", [](float t) { return ease::rateIn(t, 0); }, 0.3f, 0.3f},
        KeyPoint{"bounceOut first landing", ease::bounceOut, 1.0f / 2.75f, 1.0f},
        KeyPoint{"bounceOut", ease::bounceOut, 0.5f, 0.765625f},
        KeyPoint{"bounceIn", ease::bounceIn, 0.5f, 0.234375f},
        KeyPoint{"bounceInOut", ease::bounceInOut, 0.25f, 0.1171875f},
        KeyPoint{"bounceInOut mid", ease::bounceInOut, 0.5f, 0.5f}),
    [](const ::testing::TestParamInfo<KeyPoint>& info) {
        std::string name;
        // Test names may not contain spaces or dots, so these become underscores. The cast matters
        // because isalnum is undefined for negative char values.
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        // The index keeps names unique after the replacement: "elasticOut p0.5" becomes
        // elasticOut_p0_5_10.
        return name + "_" + std::to_string(info.index);
    });

// Each "out" curve is its "in" curve turned half round: out(t) = 1 - in(1 - t).
TEST(EaseTest, OutCurvesMirrorTheirInCurves)
{
    struct Pair {
        const char* name;
        Curve in, out;
    };
    // The rate curves are left out because they do not mirror: at rate 2, rateOut(0.25) is 0.5,
    // while 1 - rateIn(0.75) is 0.4375.
    const std::vector<Pair> pairs = {
        {"sine", ease::sineIn, ease::sineOut},
        {"exponential", ease::exponentialIn, ease::exponentialOut},
        {"back", ease::backIn, ease::backOut},
        {"bounce", ease::bounceIn, ease::bounceOut},
        {"elastic", [](float t) { return ease::elasticIn(t); }, [](float t) { return ease::elasticOut(t); }},
    };
    for (const auto& p : pairs)
        for (float t = 0.05f; t < 1.0f; t += 0.1f)
            EXPECT_NEAR(p.out(t), 1.0f - p.in(1.0f - t), 1e-5f) << p.name << " at " << t;
}

TEST(EaseTest, SineExponentialAndRateCurvesOnlyClimb)
{
    // Back, elastic and bounce curves are not listed, as they turn back on their way.
    const std::vector<NamedCurve> monotonic = {
        {"sineIn", ease::sineIn},
        {"sineOut", ease::sineOut},
        {"sineInOut", ease::sineInOut},
        {"exponentialIn", ease::exponentialIn},
        {"exponentialOut", ease::exponentialOut},
        {"exponentialInOut", ease::exponentialInOut},
        {"rateInOut 3", [](float t) { return ease::rateInOut(t, 3); }},
    };
    for (const auto& c : monotonic) {
        float previous = c.curve(0);
        for (int i = 1; i <= 100; ++i) {
            float value = c.curve(i / 100.0f);
            // Equal neighbours are allowed, since a flat stretch can round to the same float.
            EXPECT_GE(value, previous) << c.name << " at " << i / 100.0f;
            previous = value;
        }
    }
}

// Back dips below 0 at the start (in) or passes 1 before the end (out);
// elastic does both around its target.
TEST(EaseTest, BackAndElasticOvershoot)
{
    EXPECT_LT(ease::backIn(0.3f), 0.0f);
    EXPECT_GT(ease::backOut(0.7f), 1.0f);
    float highest = 0, lowestAfterCrest = 1;
    for (int i = 1; i < 100; ++i) {
        float v = ease::elasticOut(i / 100.0f, 0.3f);
        highest = std::max(highest, v);
        // With period 0.3 the first crest, 1 + 2^-1.5 = 1.354, is at t = 0.15. Samples up to there
        // are skipped because the climb from 0 would pass as a low. The next low, at 0.3, is 1 -
        // 2^-3 = 0.875.
        if (i > 15) lowestAfterCrest = std::min(lowestAfterCrest, v);
    }
    EXPECT_GT(highest, 1.3f);
    EXPECT_LT(lowestAfterCrest, 0.9f);   // swings back below its target after the first crest
}
