#pragma once
// Receives the swipes a PLSwipeGesture recognises. Up and down are as seen
// on screen (positive y is up).

class PLSwipeGestureDelegate {
public:
    virtual ~PLSwipeGestureDelegate() = default;
    virtual void swipedLeft() = 0;
    virtual void swipedRight() = 0;
    virtual void swipedUp() = 0;
    virtual void swipedDown() = 0;
};
