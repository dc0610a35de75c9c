/*
 * Plays random touches through the harness, with now and then a trip to the background while the
 * game runs. playAtRandom() fills a span of time from its own seeded generator, and playGestures()
 * plays a number of gestures from the caller's dice and lets a callback end it early. Both put
 * fingers down, move them frame by frame, then lift or cancel them before the next gesture.
 */
#include "tests/support/RandomChild.h"

#include "app/GameApplication.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "tests/support/EngineHarness.h"

#include <random>

using namespace engine;

namespace testsupport {

void playAtRandom(EngineHarness& h, double seconds, std::uint32_t seed, const Rect& avoid)
{
    std::mt19937 random(seed);
    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();
    // Draws again until the point lies outside `avoid`, which must therefore leave some of the
    // visible area free or this never ends. Only a gesture's end points are chosen this way; the
    // glide between them is a straight line.
    auto anywhere = [&] {
        std::uniform_real_distribution<float> x(origin.x, origin.x + visible.width);
        std::uniform_real_distribution<float> y(origin.y, origin.y + visible.height);
        Vec2 p(x(random), y(random));
        while (avoid.containsPoint(p)) p = Vec2(x(random), y(random));
        return p;
    };
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    GameApplication app;
    double t = 0;
    while (t < seconds) {
        // One finger in 80% of gestures, two in 14% (70% of the other 20%) and three in 6%.
        const int fingers = chance(80) ? 1 : chance(70) ? 2 : 3;
        Vec2 at[3], to[3];
        for (int f = 0; f < fingers; ++f) {
            at[f] = anywhere();
            // A finger holds still in 40% of cases, its target being its start.
            to[f] = chance(40) ? at[f] : anywhere();
            h.touchDown(f, at[f]);
        }
        h.frame();
        const int frames = 1 + static_cast<int>(random() % 90);
        for (int i = 1; i <= frames; ++i) {
            for (int f = 0; f < fingers; ++f)
                h.touchMove(f, at[f] + (to[f] - at[f]) * (static_cast<float>(i) / frames));
            h.frame();
        }
        // In 3% of gestures the touches are cancelled instead of lifted, and the app is away for
        // 0.5 to 3.4 s.
        if (chance(3)) {
            // Off to the background with fingers down, back a little later.
            Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
            app.applicationDidEnterBackground();
            h.advance(0.5 + random() % 30 / 10.0);
            app.applicationWillEnterForeground();
        } else {
            for (int f = 0; f < fingers; ++f) h.touchUp(f, to[f]);
        }
        const int rest = static_cast<int>(random() % 40);
        h.advance(rest * EngineHarness::kFrame);
        // Counts the touch-down frame, the glide and the rest, but not time spent in the
        // background. A gesture that has begun is finished, so play can run past `seconds`.
        t += (1 + frames + rest) * EngineHarness::kFrame;
    }
    h.frame();
}

void playGestures(EngineHarness& h, GameApplication& app, GestureDice& dice, int gestures,
                  const std::function<Vec2()>& somewhere, double awaySeconds, const std::function<bool(int)>& afterGesture)
{
    for (int gesture = 0; gesture < gestures; ++gesture) {
        const int fingers = dice.next(6) == 0 ? 2 : 1;
        // Both points are drawn even for one finger, so `somewhere` is called the same number of
        // times here either way.
        Vec2 at[2] = {somewhere(), somewhere()};
        for (int f = 0; f < fingers; ++f) h.touchDown(f, at[f]);
        h.frame();
        const int moves = static_cast<int>(dice.next(40));
        for (int m = 0; m < moves; ++m) {
            for (int f = 0; f < fingers; ++f) {
                // Each move covers a tenth of the way to a newly drawn point, so the finger
                // wanders in small steps: from x 100 towards 300 it goes to 120.
                at[f] = at[f] + (somewhere() - at[f]) * 0.1f;
                h.touchMove(f, at[f]);
            }
            h.frame();
        }
        for (int f = 0; f < fingers; ++f) h.touchUp(f, at[f]);
        h.advance(0.05 * dice.next(6));
        // Here the fingers are already up when the app goes away, unlike in playAtRandom().
        if (dice.next(60) == 0) {
            Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
            app.applicationDidEnterBackground();
            h.advance(awaySeconds);
            app.applicationWillEnterForeground();
        }
        // Called after every gesture, so it must be set; returning false stops the play.
        if (!afterGesture(gesture)) return;
    }
}

} // namespace testsupport
