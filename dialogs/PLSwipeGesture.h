#pragma once
// A one-finger swipe recogniser: its owner feeds it a finger's touch-down
// and release points (in the owner's coordinate space) and it reports a
// left, right, up or down swipe to its delegate.
//
// A swipe needs 40 points along an axis (shorter movements along an axis
// count as none) and must end within 2 s of its touch-down; the longer
// axis decides, and an exactly diagonal swipe counts as vertical. The
// recogniser never claims a touch: every handler returns false.
//
// The 2 s limit runs on the recogniser's per-frame callback, so it must be
// in the running tree while it tracks a finger. The flag of the handlers is
// passed through for owners that track several fingers; it is not read.

#include "engine/base/Geometry.h"
#include "engine/nodes/Node.h"

class PLSwipeGestureDelegate;

class PLSwipeGesture : public engine::Node {
public:
    static constexpr float kMinimumDistance = 40.0f;
    static constexpr float kMaximumDuration = 2.0f;

    static PLSwipeGesture* create();
    // Starts the per-frame callback.
    bool init() override;
    const char* getDescription() const override { return "PLSwipeGesture"; }

    virtual PLSwipeGestureDelegate* getDelegate() const { return _delegate; }
    // Not owned.
    virtual void setDelegate(PLSwipeGestureDelegate* delegate) { _delegate = delegate; }
    virtual bool getEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }

    // With a delegate and enabled: remembers the point and starts tracking.
    bool onTouchBegan(const engine::Vec2& point, bool flag);
    bool onTouchMoved(const engine::Vec2& point, bool flag);
    // Classifies the swipe from the touch-down point to `point`.
    bool onTouchEnded(const engine::Vec2& point, bool flag);
    // Forgets the points and the time; the tracking flag stays as it is.
    bool onTouchCancelled(const engine::Vec2& point, bool flag);

    void resetValues();
    // Stops the per-frame callback and forgets the delegate and the points.
    void cleanUpAndRemove();

    void update(float dt) override;
    // A clean-up of the tree it was in stops its per-frame callback; it
    // takes it up again when it enters a tree.
    void onEnter() override;

    bool isTracking() const { return _tracking; }
    const engine::Vec2& getStartPoint() const { return _startPoint; }
    const engine::Vec2& getEndPoint() const { return _endPoint; }
    float getElapsedTime() const { return _elapsedTime; }

protected:
    PLSwipeGesture() = default;
    ~PLSwipeGesture() override;

private:
    PLSwipeGestureDelegate* _delegate = nullptr;  // not owned
    bool _enabled = true;
    bool _tracking = false;
    bool _removed = false;
    engine::Vec2 _startPoint;
    engine::Vec2 _endPoint;
    float _elapsedTime = 0;
};
