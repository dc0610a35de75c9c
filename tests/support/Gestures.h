#pragma once
// Gestures a player makes with more than a tap: the parental gate's
// two-finger swipe down over the middle of the screen.

namespace testsupport {

class EngineHarness;

// Two fingers 60 points apart swiped 120 points down over ten frames.
void twoFingerSwipeDown(EngineHarness& harness);

} // namespace testsupport
