#pragma once
// Easing curves: pure functions from the linear time fraction t in [0, 1]
// to the eased fraction. Each gives exactly 0 at t = 0 and exactly 1 at
// t = 1, so an eased action still ends on its exact end value; between
// them back and elastic curves overshoot. "In" curves start slowly, "out"
// curves end slowly, "in-out" do both (the in curve on the first half,
// the out curve mirrored on the second).
//
// Formulas (t in [0, 1]):
//   sineIn      1 - cos(t pi/2)
//   sineOut     sin(t pi/2)
//   sineInOut   (1 - cos(t pi)) / 2
//   expoIn      2^(10 (t - 1))
//   expoOut     1 - 2^(-10 t)
//   expoInOut   2^(10 (2t - 1)) / 2 below 1/2, 1 - 2^(-10 (2t - 1)) / 2 above
//   elasticIn   -2^(10 u) sin((u - p/4) 2pi/p), u = t - 1, p = period
//   elasticOut  2^(-10 t) sin((t - p/4) 2pi/p) + 1
//   elasticInOut with u = 2t - 1: -2^(10 u) sin((u - p/4) 2pi/p) / 2 below
//               1/2, 2^(-10 u) sin((u - p/4) 2pi/p) / 2 + 1 above
//               (a period of 0 means 0.3 for in and out, 0.45 for in-out)
//   backIn      t^2 ((s + 1) t - s), s = 1.70158
//   backOut     u^2 ((s + 1) u + s) + 1, u = t - 1
//   backInOut   the two halves with s = 1.70158 * 1.525
//   rateIn      t^rate
//   rateOut     t^(1/rate)
//   rateInOut   (2t)^rate / 2 below 1/2, 1 - (2 - 2t)^rate / 2 above
//               (a rate of 0 or below, or not a number, is linear)
//   bounceOut   four parabolic arcs of falling heights (7.5625 t^2 ...)
//   bounceIn    1 - bounceOut(1 - t)
//   bounceInOut (1 - bounceOut(1 - 2t)) / 2 below 1/2, bounceOut(2t - 1) / 2 + 1/2 above

namespace engine::ease {

inline constexpr float kDefaultElasticPeriod = 0.3f;
inline constexpr float kBackOvershoot = 1.70158f;

float linear(float t);

float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);

float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);

float elasticIn(float t, float period = kDefaultElasticPeriod);
float elasticOut(float t, float period = kDefaultElasticPeriod);
float elasticInOut(float t, float period = kDefaultElasticPeriod);

float backIn(float t);
float backOut(float t);
float backInOut(float t);

float rateIn(float t, float rate);
float rateOut(float t, float rate);
float rateInOut(float t, float rate);

float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);

} // namespace engine::ease
