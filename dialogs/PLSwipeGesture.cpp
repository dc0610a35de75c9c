/*
 * Turns a touch-down and a release into at most one delegate call. onTouchBegan stores the start
 * point, update() counts time while a finger is tracked, and onTouchEnded compares the two points
 * and clears the state before it reports. The tracking flag links the three: without it a release
 * is ignored and the clock stands still.
 */
#include "dialogs/PLSwipeGesture.h"

#include "dialogs/PLSwipeGestureDelegate.h"

#include <cmath>

using engine::Vec2;

PLSwipeGesture* PLSwipeGesture::create()
{
    auto* gesture = new PLSwipeGesture();
    if (!gesture->init()) {
        gesture->release();
        return nullptr;
    }
    gesture->autorelease();
    return gesture;
}

bool PLSwipeGesture::init()
{
    if (!Node::init()) return false;
    scheduleUpdate();
    return true;
}

// The node's own destructor drops the per-frame callback (without reaching
// for a director that may be gone); the rest of cleanUpAndRemove is moot.
PLSwipeGesture::~PLSwipeGesture() { _delegate = nullptr; }

void PLSwipeGesture::onEnter()
{
    Node::onEnter();
    // A recogniser retired by cleanUpAndRemove() must not start its clock again when it re-enters
    // a tree.
    if (!_removed) scheduleUpdate();
}

bool PLSwipeGesture::onTouchBegan(const Vec2& point, bool)
{
    if (_delegate && _enabled) {
        _startPoint = point;
        _tracking = true;
    }
    return false;
}

bool PLSwipeGesture::onTouchMoved(const Vec2&, bool) { return false; }

bool PLSwipeGesture::onTouchEnded(const Vec2& point, bool)
{
    if (!_delegate || !_enabled || !_tracking) {
        resetValues();
        return false;
    }
    _tracking = false;
    _endPoint = point;
    float dx = _endPoint.x - _startPoint.x;
    float dy = _endPoint.y - _startPoint.y;
    // Each axis is judged alone: 50 across and 30 up becomes 50 across and 0 up.
    if (std::fabs(dx) < kMinimumDistance) dx = 0;
    if (std::fabs(dy) < kMinimumDistance) dy = 0;
    if (dx == 0 && dy == 0) {
        resetValues();
        return false;
    }
    // The delegate may drop this recogniser; finish with our own state first.
    PLSwipeGestureDelegate* delegate = _delegate;
    resetValues();
    // At least one axis is non-zero here. A move of (60, -45) reports right; (45, -45) is a tie
    // and reports down.
    if (std::fabs(dx) > std::fabs(dy)) {
        if (dx > 0)
            delegate->swipedRight();
        else
            delegate->swipedLeft();
    } else {
        if (dy > 0)
            delegate->swipedUp();
        else
            delegate->swipedDown();
    }
    return false;
}

bool PLSwipeGesture::onTouchCancelled(const Vec2&, bool)
{
    _elapsedTime = 0;
    _startPoint = Vec2();
    _endPoint = Vec2();
    return false;
}

void PLSwipeGesture::resetValues()
{
    _tracking = false;
    _startPoint = Vec2();
    _endPoint = Vec2();
    _elapsedTime = 0;
}

void PLSwipeGesture::cleanUpAndRemove()
{
    _removed = true;
    unscheduleUpdate();
    _delegate = nullptr;
    _elapsedTime = 0;
    _startPoint = Vec2();
    _endPoint = Vec2();
}

void PLSwipeGesture::update(float dt)
{
    if (!_tracking) return;
    _elapsedTime += dt;
    // Past the limit tracking ends, so the later release finds _tracking false and reports
    // nothing.
    if (_elapsedTime > kMaximumDuration) resetValues();
}
