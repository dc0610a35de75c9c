#pragma once
// A view that shows a window onto a larger content node (the container)
// and lets one finger drag it.
//
// Coordinates: the view's own content size is the window (view size); the
// container is a child anchored at its lower-left corner whose position is
// the content offset. Offset (0, 0) shows the container's lower-left corner;
// the smallest offset, view size - container size, shows its top-right.
// Drawing is clipped to the view's rectangle.
//
// Touches: one finger drags (a second finger is tracked but does not
// scroll). A drag starts once the finger has travelled kDragThreshold
// points; the first move of a drag scrolls nothing (its step is zero), and
// every later step passes validateScrollSpeed(step) before it is applied.
// When the finger lifts after a drag the content keeps moving by the last
// step, multiplied by the deceleration rate each tick, until both step
// components are within the stop distance or the content reaches a bound;
// then it is moved back into its bounds with an animation.
//
// Hooks for subclasses: validateScrollSpeed (drag steps),
// onScrollPositionChanged (after every immediate offset change while the
// notification switch is on; on from construction), performedAnimatedScroll
// (each tick of a timed scroll) and stoppedAnimatedScroll (its end).
//
// The view registers with the touch dispatcher only when touch is enabled
// on it; an owner may instead forward touches to the four handlers.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <vector>

namespace engine {

class ScrollView;
class Touch;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) = 0;
    virtual void scrollViewDidZoom(ScrollView* view) = 0;
};

class ScrollView : public Layer {
public:
    enum class Direction { None, Horizontal, Vertical, Both };
    // Travel before a finger counts as dragging, in points.
    static constexpr float kDragThreshold = 7.0f;
    // Timed scroll of an animated setContentOffset.
    static constexpr float kAnimatedScrollDuration = 0.15f;
    // How far past its bounds a bouncing view may be carried by deceleration.
    static constexpr float kBounceInsetFraction = 0.2f;

    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    bool init() override;
    virtual bool initWithViewSize(const Size& viewSize, Node* container);
    const char* getDescription() const override { return "ScrollView"; }

    void setViewSize(const Size& size);
    const Size& getViewSize() const { return _contentSize; }
    Node* getContainer() const { return _container.get(); }
    void setContainer(Node* container);

    Direction getDirection() const { return _direction; }
    void setDirection(Direction direction) { _direction = direction; }
    bool isBounceable() const { return _bounceable; }
    void setBounceable(bool bounceable) { _bounceable = bounceable; }
    bool isDragging() const { return _dragging; }
    void setDragging(bool dragging) { _dragging = dragging; }
    bool isTouchMoved() const { return _touchMoved; }
    const std::vector<Touch*>& getTouches() const { return _touches; }
    ScrollViewDelegate* getDelegate() const { return _delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }

    // Content offset = the container's position.
    Vec2 getContentOffset() const;
    // Immediate unless animated (then a timed scroll of 0.15 s). A view that
    // does not bounce keeps the offset within its bounds.
    void setContentOffset(const Vec2& offset, bool animated = false);
    // Linear move to offset over seconds; ticks performedAnimatedScroll.
    void setContentOffsetInDuration(const Vec2& offset, float seconds);
    // The same with exponential ease-out.
    void setContentOffsetInDurationSmooth(const Vec2& offset, float seconds);
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    // Moves the content back into its bounds.
    void relocateContainer(bool animated);

    // The step of the last drag move (or of the running deceleration).
    const Vec2& getScrollDistance() const { return _scrollDistance; }
    float getScrollDeaccelerationRate() const { return _deaccelerationRate; }
    void setScrollDeaccelerationRate(float rate) { _deaccelerationRate = rate; }
    float getScrollDeaccelerationDistance() const { return _deaccelerationDistance; }
    void setScrollDeaccelerationDistance(float distance) { _deaccelerationDistance = distance; }
    bool isDeaccelerating() const;
    bool isAnimatingScroll() const;

    // The view never zooms by touch; the scale is the container's.
    float getZoomScale() const;
    void setZoomScale(float scale);
    float getMinZoomScale() const { return _minZoomScale; }
    virtual void setMinZoomScale(float scale) { _minZoomScale = scale; }
    float getMaxZoomScale() const { return _maxZoomScale; }
    virtual void setMaxZoomScale(float scale) { _maxZoomScale = scale; }

    // Switch for onScrollPositionChanged().
    void setScrollPositionNotification(bool on) { _positionNotification = on; }
    bool getScrollPositionNotification() const { return _positionNotification; }

    // Hooks.
    virtual void validateScrollSpeed(Vec2& step) {}
    virtual void onScrollPositionChanged() {}
    virtual void performedAnimatedScroll(float dt);
    virtual void stoppedAnimatedScroll();

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;
    void onExit() override;

    ScrollView();

protected:
    ~ScrollView() override;
    // The view's rectangle in world space.
    Rect viewRectInWorld() const;
    void deaccelerateScrolling(float dt);
    void stopDeaccelerating();
    void stopAnimatedScroll();
    void startTimedScroll(const Vec2& offset, float seconds, bool smooth);

    RefPtr<Node> _container;
    Direction _direction = Direction::Both;
    bool _bounceable = true;
    bool _dragging = false;
    bool _touchMoved = false;
    bool _positionNotification = true;
    std::vector<Touch*> _touches;   // fingers down on the view; not owned
    Vec2 _touchPoint;               // last finger position in view space
    Vec2 _scrollDistance;
    float _deaccelerationRate = 0.975f;
    float _deaccelerationDistance = 5.0f;
    float _minZoomScale = 1, _maxZoomScale = 1;
    ScrollViewDelegate* _delegate = nullptr;
};

} // namespace engine
