/*
 * Shows a container node through a clipped rectangle and scrolls by moving that container: the
 * content offset is simply its position. Drags and the glide after them go through
 * setContentOffset(), which moves the container and tells the delegate. Timed scrolls instead run
 * an action on the container, with a scheduled callback reporting each step. A lifted finger hands
 * its last drag step to the glide, which shrinks it until it is slow or meets a bound, then a
 * timed scroll brings the container back into range.
 */
#include "engine/ui/ScrollView.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/input/Touch.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// These keys are also the state: isDeaccelerating() and isAnimatingScroll() just ask whether the
// key is scheduled, so a callback must be unscheduled for its phase to count as over.
constexpr const char* kDeaccelerateKey = "ScrollView.deaccelerate";
constexpr const char* kAnimatedScrollKey = "ScrollView.animatedScroll";
constexpr int kTimedScrollTag = 0x5C0011;
} // namespace

ScrollView* ScrollView::create(const Size& viewSize, Node* container)
{
    auto* view = new ScrollView();
    if (!view->initWithViewSize(viewSize, container)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

ScrollView::ScrollView() = default;
ScrollView::~ScrollView() = default;

bool ScrollView::init() { return initWithViewSize(Size(200, 200), nullptr); }

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container)
{
    if (!Layer::init()) return false;
    setTouchMode(TouchMode::OneByOne);
    if (!container) {
        container = Layer::create();
        container->ignoreAnchorPointForPosition(false);
        container->setAnchorPoint(Vec2(0, 0));
    }
    setContainer(container);
    setViewSize(viewSize);
    return true;
}

void ScrollView::setViewSize(const Size& size) { Node::setContentSize(size); }

void ScrollView::setContainer(Node* container)
{
    // Null is ignored, so a view that has a container cannot lose it through this call.
    if (!container || container == _container.get()) return;
    // The old container has to go before the member is overwritten, since the member is how it is
    // found.
    if (_container) _container->removeFromParent();
    _container = container;
    container->ignoreAnchorPointForPosition(false);
    container->setAnchorPoint(Vec2(0, 0));
    addChild(container);
}

Vec2 ScrollView::getContentOffset() const { return _container ? _container->getPosition() : Vec2(); }

Vec2 ScrollView::maxContainerOffset() const { return Vec2(0, 0); }

// The lowest offset puts the far edge of the scaled content on the far edge of the view. A view
// 200 wide with content 500 wide at scale 1 gives 200 - 500 = -300; at scale 2 it gives -800. The
// result is never above zero, the maximum, which std::clamp() needs from its bounds.
Vec2 ScrollView::minContainerOffset() const
{
    if (!_container) return Vec2(0, 0);
    const Size& content = _container->getContentSize();
    const float scale = _container->getScale();
    // Content smaller than the view rests at its lower-left corner.
    return Vec2(std::min(0.0f, _contentSize.width - content.width * scale),
                std::min(0.0f, _contentSize.height - content.height * scale));
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated)
{
    if (!_container) return;
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedScrollDuration);
        return;
    }
    Vec2 target = offset;
    // A bounceable view may be placed past its bounds here; relocateContainer() is what pulls it
    // back.
    if (!_bounceable) {
        const Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
        target.x = std::clamp(target.x, lo.x, hi.x);
        target.y = std::clamp(target.y, lo.y, hi.y);
    }
    _container->setPosition(target);
    if (_delegate) _delegate->scrollViewDidScroll(this);
    if (_positionNotification) onScrollPositionChanged();
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float seconds) { startTimedScroll(offset, seconds, false); }

void ScrollView::setContentOffsetInDurationSmooth(const Vec2& offset, float seconds)
{
    startTimedScroll(offset, seconds, true);
}

void ScrollView::startTimedScroll(const Vec2& offset, float seconds, bool smooth)
{
    if (!_container) return;
    // Two moves on one container would fight over its position, so the earlier one ends first.
    _container->stopActionByTag(kTimedScrollTag);
    ActionInterval* move = MoveTo::create(seconds, offset);
    if (smooth) move = EaseExponentialOut::create(move);
    Action* scroll = Sequence::create({move, CallFunc::create([this] { stoppedAnimatedScroll(); })});
    scroll->setTag(kTimedScrollTag);
    _container->runAction(scroll);
    // The action sets the position without passing through setContentOffset(), so this callback,
    // run every frame, keeps the delegate informed until the sequence reaches
    // stoppedAnimatedScroll().
    schedule([this](float dt) { performedAnimatedScroll(dt); }, 0, kAnimatedScrollKey);
}

void ScrollView::performedAnimatedScroll(float)
{
    if (_delegate) _delegate->scrollViewDidScroll(this);
}

void ScrollView::stoppedAnimatedScroll()
{
    unschedule(kAnimatedScrollKey);
    if (_delegate) _delegate->scrollViewDidScroll(this);
}

// Both halves need stopping: an action cut short never reaches the call at the end of its
// sequence, so the reporting callback would otherwise go on. The container stays where it is.
void ScrollView::stopAnimatedScroll()
{
    unschedule(kAnimatedScrollKey);
    if (_container) _container->stopActionByTag(kTimedScrollTag);
}

bool ScrollView::isAnimatingScroll() const { return isScheduled(kAnimatedScrollKey); }
bool ScrollView::isDeaccelerating() const { return isScheduled(kDeaccelerateKey); }

void ScrollView::relocateContainer(bool animated)
{
    const Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    const Vec2 now = getContentOffset();
    Vec2 target = now;
    // An axis the view does not scroll along keeps its offset, even when that lies outside the
    // bounds.
    if (_direction != Direction::Vertical) target.x = std::clamp(now.x, lo.x, hi.x);
    if (_direction != Direction::Horizontal) target.y = std::clamp(now.y, lo.y, hi.y);
    if (target.x != now.x || target.y != now.y) setContentOffset(target, animated);
}

float ScrollView::getZoomScale() const { return _container ? _container->getScale() : 1.0f; }

void ScrollView::setZoomScale(float scale)
{
    if (!_container) return;
    _container->setScale(std::clamp(scale, _minZoomScale, _maxZoomScale));
    if (_delegate) _delegate->scrollViewDidZoom(this);
}

Rect ScrollView::viewRectInWorld() const
{
    return nodeToWorldTransform().applyToRect(Rect(0, 0, _contentSize.width, _contentSize.height));
}

// One step of the glide. The step left by the drag is applied, then multiplied by the rate: at a
// rate of 0.9, 10 points are followed by 9 and then 8.1.
void ScrollView::deaccelerateScrolling(float)
{
    if (_dragging) {
        stopDeaccelerating();
        return;
    }
    Vec2 offset = getContentOffset() + _scrollDistance;
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    if (_bounceable) {
        // A bouncing view may overshoot each end by this fraction of its own size, however fast
        // the glide.
        const Vec2 inset(_contentSize.width * kBounceInsetFraction, _contentSize.height * kBounceInsetFraction);
        lo = lo - inset;
        hi = hi + inset;
    }
    offset.x = std::clamp(offset.x, lo.x, hi.x);
    offset.y = std::clamp(offset.y, lo.y, hi.y);
    _scrollDistance = _scrollDistance * _deaccelerationRate;
    setContentOffset(offset);
    if (!isDeaccelerating()) return;   // a hook stopped it
    const Vec2 now = getContentOffset();
    // These are the bounds without the inset, so the first step that reaches or passes one ends
    // the glide, and the relocation animates any overshoot back.
    const Vec2 bLo = minContainerOffset(), bHi = maxContainerOffset();
    const bool slow = std::fabs(_scrollDistance.x) <= _deaccelerationDistance &&
                      std::fabs(_scrollDistance.y) <= _deaccelerationDistance;
    const bool checkX = _direction == Direction::Horizontal || _direction == Direction::Both;
    const bool checkY = _direction == Direction::Vertical || _direction == Direction::Both;
    const bool atBound = (checkY && (now.y <= bLo.y || now.y >= bHi.y)) || (checkX && (now.x <= bLo.x || now.x >= bHi.x));
    if (slow || atBound) {
        stopDeaccelerating();
        relocateContainer(true);
    }
}

void ScrollView::stopDeaccelerating() { unschedule(kDeaccelerateKey); }

bool ScrollView::onTouchBegan(Touch* touch)
{
    if (!isVisible() || !_container) return false;
    if (!viewRectInWorld().containsPoint(touch->getLocation())) return false;
    // A touch is held once at most, because ending it erases a single entry.
    if (std::find(_touches.begin(), _touches.end(), touch) != _touches.end()) return false;
    _touches.push_back(touch);
    if (_touches.size() == 1) {
        _touchPoint = convertToNodeSpace(touch->getLocation());
        _touchMoved = false;
        _dragging = true;
        // A new finger catches moving content: the old speed is dropped along with the glide.
        _scrollDistance = Vec2();
        stopDeaccelerating();
    }
    return true;
}

void ScrollView::onTouchMoved(Touch* touch)
{
    // Content follows a lone finger only; while two are down it does not move.
    if (!isVisible() || _touches.size() != 1 || _touches[0] != touch || !_dragging) return;
    const Vec2 point = convertToNodeSpace(touch->getLocation());
    Vec2 step = point - _touchPoint;
    if (!_touchMoved) {
        // Travel is measured from where the touch began, not from the last move, so slow drags add
        // up: with a threshold of 10, moves of 4, 4 and 4 points in one direction start the drag
        // on the third.
        const float travel = (convertToNodeSpace(touch->getStartLocation()) - point).length();
        if (travel < kDragThreshold) return;
        // Without this the content would jump by the distance spent reaching the threshold.
        step = Vec2();   // the first move of a drag only starts it
    }
    _touchPoint = point;
    _touchMoved = true;
    if (_direction == Direction::Vertical) step.x = 0;
    if (_direction == Direction::Horizontal) step.y = 0;
    validateScrollSpeed(step);
    // Kept as the starting speed of the glide, should the finger lift now.
    _scrollDistance = step;
    setContentOffset(getContentOffset() + step);
}

void ScrollView::onTouchEnded(Touch* touch)
{
    auto it = std::find(_touches.begin(), _touches.end(), touch);
    if (it == _touches.end()) return;
    // Tested before the erase, so a size of 1 means this is the last finger. The erase below then
    // clears the dragging flag, which would otherwise make deaccelerateScrolling() stop at once. A
    // tap that never passed the threshold starts no glide.
    if (_touches.size() == 1 && _touchMoved && isVisible())
        schedule([this](float dt) { deaccelerateScrolling(dt); }, 0, kDeaccelerateKey);
    _touches.erase(it);
    if (_touches.empty()) {
        _dragging = false;
        _touchMoved = false;
    }
}

// Unlike a lifted finger, a cancelled one starts no glide.
void ScrollView::onTouchCancelled(Touch* touch)
{
    auto it = std::find(_touches.begin(), _touches.end(), touch);
    if (it == _touches.end()) return;
    _touches.erase(it);
    if (_touches.empty()) {
        _dragging = false;
        _touchMoved = false;
    }
}

void ScrollView::onExit()
{
    // Fingers do not survive leaving the screen.
    _touches.clear();
    _dragging = false;
    _touchMoved = false;
    Layer::onExit();
}

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentToWorld)
{
    // Leaving before the push keeps the clip rectangles paired with their pops.
    if (!isVisible()) return;
    const AffineTransform toWorld = nodeToParentTransform().concat(parentToWorld);
    renderer.pushClipRect(toWorld.applyToRect(Rect(0, 0, _contentSize.width, _contentSize.height)));
    Layer::visit(renderer, parentToWorld);
    renderer.popClipRect();
}

} // namespace engine
