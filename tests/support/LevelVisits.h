#pragma once
// Visits to a treatment level the way a child makes them, shared by the
// whole-level tests: in from the map's stop button, home through the
// settings menu with a second finger, the modes to go home from, and many
// visits in a row for leak checks. Reached through touches and the node
// tree only.

#include "engine/base/Geometry.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

class EngineHarness;

// A mode of a level to go home from, for a parameterised home test:
// `enter` brings the level (entered, its diagnosis dismissed) into the
// mode and may leave finger 0 down. Test names are the case's name.
struct HomeCase {
    const char* name;
    void (*enter)(EngineHarness&);
};
inline void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }
inline std::string homeCaseName(const ::testing::TestParamInfo<HomeCase>& info) { return info.param.name; }

// The map on a visit after its introduction (with "Progression" = stop),
// then the stop's button; true once the scene "Level<stop>" runs.
bool enterStopFromTheMap(EngineHarness& h, int stop, double limit = 6);

// The cog and home tapped with finger 1 (finger 0 may still be down on the
// level; it moves and lifts afterwards); true once the level has gone.
// `mark` is the audio recording's length just before home was tapped.
// `rightAfterHome`, when given, runs just after the home tap, before
// finger 0 moves: for what must hold at once (no loop sound left).
bool homeWithASecondFinger(EngineHarness& h, const std::string& levelScene, std::size_t& mark,
                           const std::function<void()>& rightAfterHome = {});

// The settings cog's box grown by `margin` points on every side: where a
// child playing at random must not touch (the menu would leave the level).
engine::Rect aroundTheCog(float margin = 20);

// Effects recorded from call `from` on whose path holds one of `parts`.
int soundsSince(const EngineHarness& h, std::size_t from, const std::vector<std::string>& parts);

// warmUps + counted visits in a row from a blank scene (one is run if
// nothing runs yet): `visit(i)` (i from 0) enters a level, plays and
// leaves it its own way; then a blank scene replaces whatever runs and
// 0.2 s pass. The warm-up visits fill the caches: the result is the
// engine's live object count after them (Ref::liveCount), which the
// count after the last visit must equal.
std::int64_t liveCountAfterWarmUp(EngineHarness& h, int warmUps, int counted, const std::function<void(int)>& visit);

// plays + 1 visits (liveCountAfterWarmUp with one warm-up): `visit(i)`
// enters a level and brings it into some state, then home with finger 1
// (treatment::goHome), every finger up, 1 s.
std::int64_t visitAndLeave(EngineHarness& h, int plays, const std::function<void(int)>& visit);

} // namespace testsupport
