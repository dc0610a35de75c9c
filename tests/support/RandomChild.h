#pragma once
// A small child at the screen, two ways:
// - playAtRandom(): random taps, drags and scribbles anywhere, sometimes
//   two or three fingers at once, sometimes a trip to the background and
//   back (touches cancelled, the app's lifecycle calls), for the given
//   simulated seconds. Deterministic for a seed. Every finger is lifted at
//   the end. Touches never begin inside `avoid` (world points; a test that
//   must stay in its scene keeps the child off the settings cog).
// - playGestures(): gestures aimed where the test's somewhere() says, each
//   one finger (two, one time in six) down at somewhere(), up to 39 moves
//   a tenth of the way to a new somewhere() each (a frame each), up, then
//   0 to 0.25 s; one gesture in sixty first cancels every touch and sends
//   `app` to the background for `awaySeconds`. All its draws, and those of
//   the test's somewhere(), come from one GestureDice, so a seed gives the
//   same play. `afterGesture(i)` runs after gesture i; false stops.

#include "engine/base/Geometry.h"

#include <cstdint>
#include <functional>

class GameApplication;

namespace testsupport {

class EngineHarness;

void playAtRandom(EngineHarness& h, double seconds, std::uint32_t seed, const engine::Rect& avoid = engine::Rect());

// A linear congruential sequence: next(n) is in [0, n).
class GestureDice {
public:
    explicit GestureDice(std::uint32_t seed) : _state(seed) {}
    std::uint32_t next(std::uint32_t n)
    {
        _state = _state * 1664525u + 1013904223u;
        return (_state >> 8) % n;
    }

private:
    std::uint32_t _state;
};

void playGestures(EngineHarness& h, GameApplication& app, GestureDice& dice, int gestures,
                  const std::function<engine::Vec2()>& somewhere, double awaySeconds,
                  const std::function<bool(int)>& afterGesture);

} // namespace testsupport
