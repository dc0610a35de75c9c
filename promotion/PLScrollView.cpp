/*
 * Extends the scroll view with fixed zoom, a speed limit and its own edge handling. Touch moves
 * and scroll steps end in updateBounds(), which measures how far the content has left its limits
 * and either sets it back at once or starts an elastic bounce. The _dragging flag is shared: while
 * it is set, no new bounce starts and the animated scroll stops.
 */
#include "promotion/PLScrollView.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"

#include <algorithm>
#include <cmath>

using namespace engine;

PLScrollView* PLScrollView::create()
{
    auto* view = new PLScrollView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

// Returns an autoreleased view, or null after releasing the half-made one when init fails.
PLScrollView* PLScrollView::create(const Size& viewSize, Node* container)
{
    auto* view = new PLScrollView();
    if (!view->initWithViewSize(viewSize, container)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool PLScrollView::init() { return ScrollView::init(); }

bool PLScrollView::initWithViewSize(const Size& viewSize, Node* container)
{
    if (!ScrollView::initWithViewSize(viewSize, container)) return false;
    setMinZoomScale(1.0f);
    setMaxZoomScale(1.0f);
    return true;
}

// Sets both limits to the same value, so setting the minimum also fixes the zoom at that scale.
void PLScrollView::setMinZoomScale(float scale)
{
    ScrollView::setMinZoomScale(scale);
    ScrollView::setMaxZoomScale(scale);
}

// Limits each axis on its own, keeping the sign. Both maximum speeds must not be negative, or the
// clamp range is invalid.
void PLScrollView::validateScrollSpeed(Vec2& step)
{
    step.x = std::clamp(step.x, -_maxScrollSpeedX, _maxScrollSpeedX);
    step.y = std::clamp(step.y, -_maxScrollSpeedY, _maxScrollSpeedY);
}

// Returns whether a limit was reached; with apply false it moves nothing, though running container
// actions are still stopped. Edges are compared with the visible screen size, rounded down.
bool PLScrollView::updateBounds(bool animate, bool apply, bool bounce)
{
    Node* container = getContainer();
    if (!container) return false;
    container->stopAllActions();
    const Size visible = Director::getInstance()->getVisibleSize();
    const float W = std::floor(visible.width), H = std::floor(visible.height);
    const Size content = container->getContentSize();
    // Going through world space takes the container's position and scale into account.
    auto inView = [&](Vec2 p) { return convertToNodeSpace(container->convertToWorldSpace(p)); };
    const Vec2 origin = inView(Vec2(0, 0));
    const float left = origin.x, bottom = origin.y;
    const float right = inView(Vec2(content.width, 0)).x;
    const float top = inView(Vec2(0, content.height)).y;
    // The margin is allowed only without animation: a drag may pull an edge that far inward, and
    // the animated call then brings it back to the limit itself.
    const float m = animate ? 0.0f : _boundsMargin;

    float dx = 0, dy = 0;
    bool fired = false;
    if (_direction == Direction::Horizontal || _direction == Direction::Both) {
        // With W 320, margin 0, left -50 and right 300, the gap on the right gives dx 20. The left
        // edge is tested first, so content narrower than the screen is pushed left whenever its
        // left edge is past the margin.
        if (left > m) {
            dx = m - left;
            fired = true;
        } else if (W - m > right) {
            dx = (W - m) - right;
            fired = true;
        }
    }
    if (_direction == Direction::Vertical || _direction == Direction::Both) {
        // Unlike the horizontal test, touching the limit exactly counts here, so the method can
        // return true with dy 0.
        if (bottom >= m) {
            dy = m - bottom;
            fired = true;
        } else if (H - m >= top) {
            dy = (H - m) - top;
            fired = true;
        }
    }
    if (!fired) return false;
    if (!apply) return true;
    const Vec2 target = getContentOffset() + Vec2(dx, dy);
    // If _dragging makes runBounceAction() return early, no action is running, since all were
    // stopped above, and the content is set to the target directly.
    if (animate && bounce) runBounceAction(target, kBounceDuration);
    // While a bounce runs the content stays where it is; the bounce moves it.
    if (!(animate && bounce && container->getNumberOfRunningActions() > 0)) setContentOffset(target);
    return true;
}

// Sets _dragging itself, so a second call cannot restart the bounce, and the animated scroll is
// stopped so that two movers do not compete for the container.
void PLScrollView::runBounceAction(const Vec2& target, float duration)
{
    if (_dragging) return;
    _dragging = true;
    stopAnimatedScroll();
    getContainer()->stopAllActions();
    getContainer()->runAction(EaseElasticOut::create(MoveTo::create(duration, target), kBouncePeriod));
}

void PLScrollView::onScrollPositionChanged()
{
    // Notification is off during the bounds check, because that check may move the content itself.
    setScrollPositionNotification(false);
    const Vec2& step = getScrollDistance();
    const float stop = getScrollDeaccelerationDistance();
    if (stop >= step.x || stop >= step.y) updateBounds(true, true, true);
    setScrollPositionNotification(true);
}

void PLScrollView::performedAnimatedScroll(float dt)
{
    if (_dragging) {
        stopAnimatedScroll();
        return;
    }
    ScrollView::performedAnimatedScroll(dt);
}

// The base class still handles the touch, but its answer is replaced by false.
bool PLScrollView::onTouchBegan(Touch* touch)
{
    ScrollView::onTouchBegan(touch);
    return false;
}

void PLScrollView::onTouchMoved(Touch* touch)
{
    ScrollView::onTouchMoved(touch);
    // During a drag the content is set back at once, with the margin allowed and no bounce.
    updateBounds(false, true, false);
}

void PLScrollView::onTouchEnded(Touch* touch)
{
    ScrollView::onTouchEnded(touch);
    // Setting the flag before the bounds check means that, with one touch in the list, the content
    // jumps to its limit instead of bouncing.
    if (getTouches().size() == 1) _dragging = true;
    updateBounds(true, true, true);
}

void PLScrollView::onTouchCancelled(Touch* touch) { ScrollView::onTouchCancelled(touch); }
