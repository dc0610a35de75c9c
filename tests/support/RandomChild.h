#pragma once
// A small child at the screen: random taps, drags and scribbles anywhere,
// sometimes two or three fingers at once, sometimes a trip to the
// background and back (touches cancelled, the app's lifecycle calls), for
// the given simulated seconds. Deterministic for a seed. Every finger is
// lifted at the end. Touches never begin inside `avoid` (world points; a
// test that must stay in its scene keeps the child off the settings cog).

#include "engine/base/Geometry.h"

#include <cstdint>

namespace testsupport {

class EngineHarness;

void playAtRandom(EngineHarness& h, double seconds, std::uint32_t seed, const engine::Rect& avoid = engine::Rect());

} // namespace testsupport
