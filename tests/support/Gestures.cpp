#include "tests/support/Gestures.h"

#include "engine/director/Director.h"
#include "tests/support/EngineHarness.h"

namespace testsupport {

using engine::Vec2;

void twoFingerSwipeDown(EngineHarness& h)
{
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const Vec2 c(visible.width / 2, visible.height / 2);
    h.touchDown(0, c + Vec2(-30, 50));
    h.touchDown(1, c + Vec2(30, 50));
    h.frame();
    for (int i = 1; i <= 10; ++i) {
        h.touchMove(0, c + Vec2(-30, 50 - 12.0f * i));
        h.touchMove(1, c + Vec2(30, 50 - 12.0f * i));
        h.frame();
    }
    h.touchUp(0, c + Vec2(-30, -70));
    h.touchUp(1, c + Vec2(30, -70));
    h.frame();
}

} // namespace testsupport
