#pragma once
// Small shared helpers: image buttons with a darkened pressed look, the
// ready-made looping animations the scenes run, a half-open point-in-rect
// test, a stopwatch for start-up logging, time stamps and random integers.

#include "engine/base/Geometry.h"
#include "engine/nodes/MenuItem.h"

#include <cstdint>
#include <string>

namespace engine {
class Action;
class ActionInterval;
class Node;
class Sprite;
class MenuItemImage;
class ParticleSystem;
}

class PLUtil {
public:
    // A button showing `image` (a file, else a loaded sheet frame) and, while
    // pressed, the same picture tinted (64, 64, 64). Null when the picture is
    // neither. The callback gets the item.
    static engine::MenuItemImage* createMenuItemWithImage(const std::string& image,
                                                          engine::MenuItem::Callback callback);

    // Endless bob: down 7 over 0.9 s (sine in), 0.05 s rest, back up (sine out).
    static engine::Action* createTitleEaseUpAndDownEffect();
    // Down 2 over 0.9 s (sine in-out), 0.05 s rest, back; forever.
    static engine::Action* createSubtleSmoothEaseUpAndDownEffect();
    // Left 20 over 2 s (sine in-out), 0.05 s rest, back; forever.
    static engine::Action* createSmoothEaseLeftAndRightEffect();
    // Right 20 over 2 s (sine in-out), 0.05 s rest, back; forever.
    static engine::Action* createSmoothEaseRightAndLeftEffect();
    // Forever: scale to 1.0 over t, then to 0.96 over t.
    static engine::Action* createShrinkGrowEffectAtSpeed(float t);
    // Once: scale to s - 0.1 over 0.3 s, 0.05 s rest, elastic back to s over 0.3 s.
    static engine::ActionInterval* createSquashBounceOutEffect(float s = 1.0f);
    // Stops node's actions, settles it at its scale s over 0.3 s, and
    // pulses it between s and 0.9 s, t seconds each way, forever.
    static void pulseNodeAtSpeed(engine::Node* node, float t);

    // The far edges are outside: x in [minX, maxX), y in [minY, maxY).
    static bool rectContainsPoint(const engine::Vec2& point, const engine::Rect& rect);
    // Stretches a full-screen background to the visible size on each axis
    // on its own; never shrinks it.
    static void scaleImageForAndroid(engine::Sprite* sprite);

    // The explosion preset with the "stars-grayscale.png" picture, 0.2 s
    // particle life, additive blending and speed 160; not yet added anywhere.
    static engine::ParticleSystem* createSparkleExplosionEmitter();

    // Stopwatch, one per process, in microseconds of the engine clock.
    static void startTimer();
    // Whole milliseconds since startTimer().
    static std::int64_t stopTimer();
    static void logTimer(const std::string& label);

    // The current time broken down as UTC and read back as local time: off
    // from the epoch time by the device's time-zone offset, as the reminder
    // time stamps have always been.
    static std::int64_t getCurrentUnixTimeStamp();

    // a when a >= b; otherwise uniform in [a, b] from the process random
    // generator (engine::randomInt), which --seed seeds.
    static int randomInt(int a, int b);

    // count + 1, but a stored counter already at the largest int stays there.
    static int nextCount(int count);
};
