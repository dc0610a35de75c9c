#pragma once
// A scroll view that keeps its content on screen with an elastic bounce
// and can cap how far one drag step moves it.
//
// Bounds: the content's edges are compared with the visible screen (not
// the view), with a margin of 1 point while a finger drags and none when
// the content is let go (or moved in one jump); a content edge past that
// is pulled back, by a 1.2 s elastic ease-out (period 0.5) once let go.
// Horizontal tests are strict, vertical ones include equality.
//
// The view never zooms. Its own began handler does not claim the touch:
// an owner that wants every touch forwards them (PLScrollViewWithMenu
// claims them).

#include "engine/ui/ScrollView.h"

#include <limits>

class PLScrollView : public engine::ScrollView {
public:
    static constexpr float kBounceDuration = 1.2f;
    static constexpr float kBouncePeriod = 0.5f;

    static PLScrollView* create();
    static PLScrollView* create(const engine::Size& viewSize, engine::Node* container);
    bool init() override;
    bool initWithViewSize(const engine::Size& viewSize, engine::Node* container) override;
    const char* getDescription() const override { return "PLScrollView"; }

    void validateScrollSpeed(engine::Vec2& step) override;
    void onScrollPositionChanged() override;
    virtual float getMaxScrollSpeedX() const { return _maxScrollSpeedX; }
    virtual void setMaxScrollSpeedX(float speed) { _maxScrollSpeedX = speed; }
    virtual float getMaxScrollSpeedY() const { return _maxScrollSpeedY; }
    virtual void setMaxScrollSpeedY(float speed) { _maxScrollSpeedY = speed; }
    void performedAnimatedScroll(float dt) override;

    // Sets both the minimum and the maximum zoom scale.
    void setMinZoomScale(float scale) override;

    // Pulls the content back into bounds; see the header comment. Returns
    // whether a correction applied (false: already in bounds).
    bool updateBounds(bool animate, bool apply, bool bounce);
    void runBounceAction(const engine::Vec2& target, float duration);

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

    float getBoundsMargin() const { return _boundsMargin; }

protected:
    PLScrollView() = default;

    float _maxScrollSpeedX = std::numeric_limits<float>::max();
    float _maxScrollSpeedY = std::numeric_limits<float>::max();
    float _boundsMargin = 1.0f;
};
