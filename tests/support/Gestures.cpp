/*
 * Plays finger gestures frame by frame through the test harness: every finger goes down, moves in
 * equal steps and lifts, with a frame run after each stage.
 */
#include "tests/support/Gestures.h"

#include "engine/director/Director.h"
#include "tests/support/EngineHarness.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

using engine::Vec2;

void swipe(EngineHarness& h, const std::vector<Vec2>& starts, const std::vector<Vec2>& travels, double seconds)
{
    // A finger's index is its touch id, so `travels` needs at least as many entries as `starts`.
    for (std::size_t i = 0; i < starts.size(); ++i) h.touchDown(static_cast<int>(i), starts[i]);
    h.frame();
    // At least one step, so even zero seconds gives a move.
    const int steps = std::max(1, static_cast<int>(std::lround(seconds / EngineHarness::kFrame)));
    for (int s = 1; s <= steps; ++s) {
        const float t = static_cast<float>(s) / static_cast<float>(steps);
        for (std::size_t i = 0; i < starts.size(); ++i) h.touchMove(static_cast<int>(i), starts[i] + travels[i] * t);
        h.frame();
    }
    for (std::size_t i = 0; i < starts.size(); ++i) h.touchUp(static_cast<int>(i), starts[i] + travels[i]);
    h.frame();
}

void twoFingerSwipeDown(EngineHarness& h)
{
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const Vec2 c(visible.width / 2, visible.height / 2);
    // Each finger goes from 50 above the centre to 70 below it.
    swipe(h, {c + Vec2(-30, 50), c + Vec2(30, 50)}, {Vec2(0, -120), Vec2(0, -120)}, 10 * EngineHarness::kFrame);
}

} // namespace testsupport
