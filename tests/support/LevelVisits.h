#pragma once
// Visits to a treatment level the way a child makes them, shared by the
// whole-level tests: in from the map's stop button, home through the
// settings menu with a second finger, and many visits in a row for leak
// checks. Reached through touches and the node tree only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class EngineHarness;

// The map on a visit after its introduction (with "Progression" = stop),
// then the stop's button; true once the scene "Level<stop>" runs.
bool enterStopFromTheMap(EngineHarness& h, int stop, double limit = 6);

// The cog and home tapped with finger 1 (finger 0 may still be down on the
// level; it moves and lifts afterwards); true once the level has gone.
// `mark` is the audio recording's length just before home was tapped.
bool homeWithASecondFinger(EngineHarness& h, const std::string& levelScene, std::size_t& mark);

// Effects recorded from call `from` on whose path holds one of `parts`.
int soundsSince(const EngineHarness& h, std::size_t from, const std::vector<std::string>& parts);

// plays + 1 visits: `visit(i)` enters a level and brings it into some
// state, then home, every finger up, a blank scene. The first visit fills
// the caches: the result is the engine's live object count after it.
std::int64_t visitAndLeave(EngineHarness& h, int plays, const std::function<void(int)>& visit);

} // namespace testsupport
