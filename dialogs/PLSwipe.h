#pragma once
// One recognised swipe, the object of "EVENT_SWIPE_GESTURE": which way the
// fingers went and how many fingers were down during the gesture (those that
// rested included).
//
// Directions are bits, so a swipe whose fingers went different ways carries
// more than one bit and matches no single direction; one with a resting
// finger carries none.

#include "engine/base/Ref.h"

class PLSwipe : public engine::Ref {
public:
    static constexpr int kDirectionNone = 0;
    static constexpr int kDirectionRight = 1;
    static constexpr int kDirectionLeft = 2;
    static constexpr int kDirectionUp = 4;
    static constexpr int kDirectionDown = 8;

    // Autoreleased.
    static PLSwipe* create(int direction, int numberOfTouches);

    int getDirection() const { return _direction; }
    int getNumberOfTouches() const { return _numberOfTouches; }

private:
    PLSwipe(int direction, int numberOfTouches) : _direction(direction), _numberOfTouches(numberOfTouches) {}

    int _direction;
    int _numberOfTouches;
};
