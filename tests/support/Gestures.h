#pragma once
// Gestures a player makes with more than a tap: several fingers swiped
// together, and the parental gate's two-finger swipe down over the middle
// of the screen.

#include "engine/base/Geometry.h"

#include <vector>

namespace testsupport {

class EngineHarness;

// Every finger from its start to start + travel together, one move a frame
// over `seconds`, then all lift in the same frame.
void swipe(EngineHarness& harness, const std::vector<engine::Vec2>& starts, const std::vector<engine::Vec2>& travels,
           double seconds = 0.25);

// Two fingers 60 points apart swiped 120 points down over ten frames.
void twoFingerSwipeDown(EngineHarness& harness);

} // namespace testsupport
