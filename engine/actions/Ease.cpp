/*
 * Maps linear progress from 0 to 1 onto eased progress. The functions keep no state, so a result
 * depends on the arguments alone. The in-out curves join two half-size pieces that meet at 0.5.
 * Elastic curves can leave the range 0 to 1 on the way, so users of the result must accept that.
 */
#include "engine/actions/Ease.h"

#include <cmath>

namespace engine::ease {

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = kPi / 2;

// Every curve meets the ends exactly; the formulas alone round near them.
bool atEnd(float t) { return t == 0.0f || t == 1.0f; }

float elasticWave(float u, float period)
{
    // The quarter-period shift makes the wave -1 at u = 0, where the decay factor is 1. That is
    // why elasticIn approaches 1 at its end and elasticOut starts from 0.
    const float shift = period / 4;
    return std::sin((u - shift) * (2 * kPi) / period);
}

// NaN fails the first comparison. The rate curves fall back to returning t when this is false.
bool validRate(float rate) { return rate > 0 && std::isfinite(rate); }
}

float linear(float t) { return t; }

float sineIn(float t) { return atEnd(t) ? t : 1.0f - std::cos(t * kHalfPi); }
float sineOut(float t) { return atEnd(t) ? t : std::sin(t * kHalfPi); }
float sineInOut(float t) { return atEnd(t) ? t : -0.5f * (std::cos(kPi * t) - 1.0f); }

// Without the end check, t = 0 would give 2^-10, about 0.001.
float exponentialIn(float t) { return atEnd(t) ? t : std::pow(2.0f, 10.0f * (t - 1.0f)); }
float exponentialOut(float t) { return atEnd(t) ? t : 1.0f - std::pow(2.0f, -10.0f * t); }

float exponentialInOut(float t)
{
    if (atEnd(t)) return t;
    float u = 2.0f * t - 1.0f;
    if (t < 0.5f) return 0.5f * std::pow(2.0f, 10.0f * u);
    return 1.0f - 0.5f * std::pow(2.0f, -10.0f * u);
}

float elasticIn(float t, float period)
{
    if (atEnd(t)) return t;
    if (period == 0) period = kDefaultElasticPeriod;
    float u = t - 1.0f;
    return -std::pow(2.0f, 10.0f * u) * elasticWave(u, period);
}

float elasticOut(float t, float period)
{
    if (atEnd(t)) return t;
    if (period == 0) period = kDefaultElasticPeriod;
    return std::pow(2.0f, -10.0f * t) * elasticWave(t, period) + 1.0f;
}

float elasticInOut(float t, float period)
{
    if (atEnd(t)) return t;
    // Only an exact 0 picks the default, which is 0.45 here rather than the one the other two use.
    if (period == 0) period = 0.3f * 1.5f;
    float u = 2.0f * t - 1.0f;
    if (u < 0) return -0.5f * std::pow(2.0f, 10.0f * u) * elasticWave(u, period);
    return 0.5f * std::pow(2.0f, -10.0f * u) * elasticWave(u, period) + 1.0f;
}

float backIn(float t)
{
    if (atEnd(t)) return t;
    const float s = kBackOvershoot;
    // For a positive s this is negative while t < s / (s + 1), the pull back before the move.
    return t * t * ((s + 1.0f) * t - s);
}

float backOut(float t)
{
    if (atEnd(t)) return t;
    const float s = kBackOvershoot;
    float u = t - 1.0f;
    return u * u * ((s + 1.0f) * u + s) + 1.0f;
}

float backInOut(float t)
{
    if (atEnd(t)) return t;
    const float s = kBackOvershoot * 1.525f;
    float u = 2.0f * t;
    if (u < 1.0f) return 0.5f * (u * u * ((s + 1.0f) * u - s));
    u -= 2.0f;
    return 0.5f * (u * u * ((s + 1.0f) * u + s)) + 1.0f;
}

float rateIn(float t, float rate)
{
    if (atEnd(t) || !validRate(rate)) return t;
    return std::pow(t, rate);
}

float rateOut(float t, float rate)
{
    if (atEnd(t) || !validRate(rate)) return t;
    // Inverse of rateIn: with rate 2, rateIn turns 0.5 into 0.25 and this turns 0.25 into 0.5.
    return std::pow(t, 1.0f / rate);
}

float rateInOut(float t, float rate)
{
    if (atEnd(t) || !validRate(rate)) return t;
    float u = 2.0f * t;
    if (u < 1.0f) return 0.5f * std::pow(u, rate);
    return 1.0f - 0.5f * std::pow(2.0f - u, rate);
}

float bounceOut(float t)
{
    if (atEnd(t)) return t;
    // k is 2.75 squared, so the first parabola reaches 1 at t = 1/2.75. The later arcs are the
    // same parabola shifted, with low points at 0.75, 0.9375 and 0.984375, and they touch 1 where
    // one arc meets the next.
    constexpr float k = 7.5625f;
    if (t < 1.0f / 2.75f) return k * t * t;
    if (t < 2.0f / 2.75f) {
        t -= 1.5f / 2.75f;
        return k * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return k * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return k * t * t + 0.984375f;
}

float bounceIn(float t) { return atEnd(t) ? t : 1.0f - bounceOut(1.0f - t); }

float bounceInOut(float t)
{
    if (atEnd(t)) return t;
    // bounceIn at half size, then bounceOut: t = 0.25 gives 0.5 * (1 - 0.765625), about 0.117.
    if (t < 0.5f) return 0.5f * (1.0f - bounceOut(1.0f - 2.0f * t));
    return 0.5f * bounceOut(2.0f * t - 1.0f) + 0.5f;
}

} // namespace engine::ease
