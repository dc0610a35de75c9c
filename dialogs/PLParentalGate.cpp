/*
 * Holds back an action until a two-finger swipe down is made, then tells a delegate.
 * setParentLayerAndDelegate() attaches the one shared gate to a layer and show() opens a prompt,
 * which a valid swipe, a tap outside the picture, the timeout or leaving the screen ends. Each
 * tracked finger feeds its own recogniser; when the last one lifts, finishGesture() posts the
 * combined swipe as an event, which comes back to gotSwipe(). _showing guards this path, and
 * _gesture gathers what the fingers have done so far.
 */
#include "dialogs/PLParentalGate.h"

#include "app/PLEvents.h"
#include "dialogs/PLParentalGateDelegate.h"
#include "dialogs/PLSwipe.h"
#include "dialogs/PLSwipeGesture.h"
#include "dialogs/PLSwipeGestureDelegate.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/Touch.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "platform/AnalyticX.h"
#include "platform/IOSWrapper.h"

#include <cmath>
#include <string>

using namespace engine;

// Stops the build if the two constants drift apart, since gotSwipe() compares a PLSwipe direction
// with the gate's own constant.
static_assert(PLParentalGate::kValidDirection == PLSwipe::kDirectionDown, "the gate asks for a swipe down");

namespace {
PLParentalGate* gGate = nullptr;
// The two keys name the timers that show() starts, so that closePrompt() can stop them.
constexpr const char* kTimeoutKey = "PLParentalGate.timeout";
constexpr const char* kSettleKey = "PLParentalGate.settle";

void subscribe(PLParentalGate* gate)
{
    NotificationCenter* events = NotificationCenter::getInstance();
    // After the engine's services were started afresh the old subscription
    // is gone; registering again is harmless otherwise.
    if (!events->hasObserver(gate, PLEvents::kSwipeGesture))
        events->addObserver(gate, PLEvents::kSwipeGesture, [gate](Ref* object) { gate->gotSwipe(object); });
}
}

// One finger on the gate and the recogniser that reads it.
struct PLParentalGate::Finger : public PLSwipeGestureDelegate {
    RefPtr<PLSwipeGesture> recogniser;
    int touchId = -1;
    bool down = false;
    engine::Vec2 start;
    // Set by the callbacks below and read by fingerLifted(); it stays at none when the finger made
    // no swipe.
    int direction = PLSwipe::kDirectionNone;

    void swipedLeft() override { direction = PLSwipe::kDirectionLeft; }
    void swipedRight() override { direction = PLSwipe::kDirectionRight; }
    void swipedUp() override { direction = PLSwipe::kDirectionUp; }
    void swipedDown() override { direction = PLSwipe::kDirectionDown; }
};

PLParentalGate* PLParentalGate::sharedInstance()
{
    if (!gGate) {
        gGate = new PLParentalGate();
        // A failed init still leaves the object in gGate, and show() and resetFingers() test the
        // members they use for null.
        if (!gGate->init()) log("PLParentalGate: the gate's screen could not be built");
    }
    subscribe(gGate);
    return gGate;
}

PLParentalGate* PLParentalGate::getInstanceIfExists() { return gGate; }

void PLParentalGate::destroyInstance()
{
    if (!gGate) return;
    PLParentalGate* gate = gGate;
    // Cleared first, so nothing that runs during the tear-down finds this gate through
    // getInstanceIfExists().
    gGate = nullptr;
    NotificationCenter::getInstance()->removeAllObservers(gate);
    gate->_delegate = nullptr;
    // If the gate is on screen, this runs onExit(), which closes an open prompt. The reference
    // held since its creation keeps the gate alive until the release() below.
    if (gate->getParent()) gate->removeFromParent();
    gate->_parentLayer = nullptr;
    gate->release();
}

PLParentalGate::PLParentalGate() = default;

PLParentalGate::~PLParentalGate()
{
    // A recogniser is reference-counted and may outlive its Finger, so its link back is cut.
    for (auto& finger : _fingers)
        if (finger && finger->recogniser) finger->recogniser->setDelegate(nullptr);
}

bool PLParentalGate::init()
{
    if (!Layer::init()) return false;
    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    // The gate's position is its centre.
    ignoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));

    _container = LayerColor::create(Color4B(0, 0, 0, 0));
    addChild(_container, kContainerZ);
    _backdrop = LayerColor::create(Color4B(0, 0, 0, 0), _visibleSize.width, _visibleSize.height);
    _backdrop->setPosition(_visibleOrigin);
    _container->addChild(_backdrop, kBackdropZ);

    Sprite* instruction = Sprite::create(kInstructionPicture);
    if (!instruction) {
        log("PLParentalGate: no picture %s; the prompt shows nothing", kInstructionPicture);
        // With an empty sprite the gate still has a node to place, show and shake.
        instruction = Sprite::create();
    }
    setParentalGate(instruction);

    for (auto& finger : _fingers) {
        finger = std::make_unique<Finger>();
        finger->recogniser = PLSwipeGesture::create();
        finger->recogniser->setDelegate(finger.get());
        addChild(finger->recogniser.get());
    }

    // Touches are taken only while a prompt shows.
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(false);
    return true;
}

void PLParentalGate::setParentalGate(Sprite* sprite)
{
    // The current picture passed again changes nothing. A new one takes its visibility from
    // _showing, so a swap during a prompt shows at once.
    if (!sprite || sprite == _instruction) return;
    if (_instruction) _instruction->removeFromParent();
    _instruction = sprite;
    _container->addChild(sprite, kInstructionZ, kInstructionTag);
    sprite->setVisible(_showing);
    placeInstruction();

    // A transparent patch over the picture's top-right corner.
    const Size size = sprite->getContentSize();
    // A picture of 500 by 300 gets a patch of 100 by 120, whose top-right corner lies on the
    // picture's.
    _hitArea = LayerColor::create(Color4B(0, 0, 0, 0), size.width / 5, size.height * 0.4f);
    _hitArea->setAnchorPoint(Vec2(1, 1));
    _hitArea->ignoreAnchorPointForPosition(false);
    _hitArea->setPosition(size.width, size.height);
    sprite->addChild(_hitArea);
}

void PLParentalGate::placeInstruction()
{
    if (_instruction) _instruction->setPosition(_visibleSize.width * 0.5f, _visibleSize.height * 0.5f);
}

void PLParentalGate::setParentLayer(Layer* layer)
{
    removeFromParentLayer();
    if (!layer) return;
    _parentLayer = layer;
    layer->addChild(this, kZOrder);
    const Size window = Director::getInstance()->getWinSize();
    // The position counts from the layer's origin, which is therefore taken off the window's
    // centre. In a 480 by 320 window, an unscaled layer with its origin at (30, 10) gives (210,
    // 150), which is (240, 160) on screen.
    setPosition(Vec2(window.width / 2, window.height / 2) - layer->convertToWorldSpace(Vec2(0, 0)));
}

void PLParentalGate::removeFromParentLayer()
{
    // Comes before the early return, so the platform's recogniser is switched off even when no
    // layer is remembered.
    IOSWrapper::sharedInstance()->disableGestureRecognizer();
    if (!_parentLayer) return;
    // The remembered layer may be gone with its scene; the gate's own
    // parent link says whether it is still attached.
    if (getParent()) removeFromParent();
    _parentLayer = nullptr;
}

// A detached gate answers null, since _parentLayer may then point to a layer that is gone.
Layer* PLParentalGate::getParentLayer() const { return getParent() ? _parentLayer : nullptr; }

void PLParentalGate::setParentLayerAndDelegate(PLParentalGateDelegate* delegate)
{
    // An attached gate is detached first, even when the new delegate is then refused.
    if (getParent()) clearParentLayerAndDelegate();
    // The delegate type is not a layer itself; the cast works for an object that inherits from
    // both.
    auto* layer = dynamic_cast<Layer*>(delegate);
    if (!delegate || !layer) {
        log("PLParentalGate::setParentLayerAndDelegate - the delegate is not a layer; ignored");
        return;
    }
    _delegate = delegate;
    setParentLayer(layer);
}

void PLParentalGate::clearParentLayerAndDelegate()
{
    _delegate = nullptr;
    removeFromParentLayer();
}

void PLParentalGate::show()
{
    if (!_delegate) return;
    if (_showing) {
        log("PLParentalGate::show - the prompt is already showing");
        return;
    }
    // Off screen the gate gets no touches, so a prompt could not be answered. It is refused before
    // any state changes.
    if (!isRunning()) {
        log("PLParentalGate::show - the gate is not on screen; nothing is granted");
        promptCanceled();
        return;
    }
    _showing = true;
    _settled = false;
    // Drops fingers and gesture data left from before this prompt.
    resetFingers();
    if (_backdrop) _backdrop->setOpacity(kBackdropDimOpacity);
    if (_instruction) {
        _instruction->stopAllActions();
        placeInstruction();
        _instruction->setVisible(true);
    }
    setTouchEnabled(true);
    scheduleOnce(
        [this](float) {
            log("PLParentalGate: no valid swipe within %.0f seconds", kPromptTimeout);
            cancelPrompt();
        },
        kPromptTimeout, kTimeoutKey);
    // A gesture begun before this fires is marked as early and cannot cancel the prompt as a tap
    // outside; a swipe counts from the start.
    scheduleOnce([this](float) { _settled = true; }, kPromptSettleTime, kSettleKey);
    log("PLParentalGate::show - waiting for a two-finger swipe down (item %d)", _itemId);
    trace("dialog", "PLParentalGate prompt shown for item " + std::to_string(_itemId));
}

// The valid swipe and the cancels all close the prompt here, and a second call does nothing.
// Stopping the timers matters because an old timeout would otherwise cut the next prompt short.
void PLParentalGate::closePrompt()
{
    if (!_showing) return;
    _showing = false;
    resetFingers();
    unschedule(kTimeoutKey);
    unschedule(kSettleKey);
    setTouchEnabled(false);
    if (_backdrop) _backdrop->setOpacity(0);
    if (_instruction) _instruction->setVisible(false);
}

void PLParentalGate::cancelPrompt()
{
    // The delegate is not called on this path; only gotSwipe() calls it.
    closePrompt();
    promptCanceled();
}

void PLParentalGate::gotSwipe(Ref* object)
{
    auto* swipe = dynamic_cast<PLSwipe*>(object);
    if (!swipe) {
        log("PLParentalGate::gotSwipe - the event carries no swipe; ignored");
        return;
    }
    gotSwipe(*swipe);
}

void PLParentalGate::gotSwipe(const PLSwipe& swipe)
{
    const bool valid =
        swipe.getNumberOfTouches() == kValidNumberOfTouches && swipe.getDirection() == kValidDirection;
    if (!valid) {
        AnalyticX::firebaseLogEvent("ParentalGate_Invalid_Swipe");
        log("GOT INVALID SWIPE");
        // The prompt stays open and its timeout runs on, so another try is possible.
        shakeInstruction();
        return;
    }
    AnalyticX::firebaseLogEvent("ParentalGate_Valid_Swipe");
    log("GOT VALID SWIPE");
    // The observer stays subscribed between prompts, so a valid swipe can arrive while none is
    // open.
    if (!_showing) {
        log("PLParentalGate: no prompt is open; nothing is granted");
        return;
    }
    closePrompt();
    trace("dialog", "PLParentalGate passed for item " + std::to_string(_itemId));
    // The delegate may replace the scene or ask again; the gate is done first.
    if (_delegate) _delegate->gotValidSwipe(_itemId);
}

void PLParentalGate::shakeInstruction()
{
    if (!_instruction) return;
    // A shake stopped midway leaves the picture off its place, and the moves below are relative,
    // so without putting it back first the offset would remain.
    _instruction->stopAllActions();
    placeInstruction();
    // Three times left and back: 0.6 s, ending where it began.
    const Vec2 left(-20, 5);
    _instruction->runAction(
        Repeat::create(Sequence::create({MoveBy::create(0.1f, left), MoveBy::create(0.1f, -left)}), 3));
}

void PLParentalGate::promptCanceled()
{
    log("Prompt Cancelled");
    trace("dialog", "PLParentalGate prompt cancelled");
}

void PLParentalGate::hideSender(Node* node)
{
    if (node) node->setVisible(false);
}

bool PLParentalGate::pictureContains(const Vec2& worldPoint) const
{
    if (!_instruction || !_instruction->getParent()) return false;
    // The bounding box is given in the space of the picture's parent, so the point is converted to
    // that space and not to the picture's own.
    const Vec2 local = _instruction->getParent()->convertToNodeSpace(worldPoint);
    return _instruction->getBoundingBox().containsPoint(local);
}

PLParentalGate::Finger* PLParentalGate::fingerFor(int touchId)
{
    // A lifted finger keeps its old touchId, so the id alone would not show that it is still down.
    for (auto& finger : _fingers)
        if (finger->down && finger->touchId == touchId) return finger.get();
    return nullptr;
}

bool PLParentalGate::onTouchBegan(Touch* touch)
{
    if (!_showing) return false;
    // The first finger decides where and when the gesture started; later ones only add to the
    // count.
    if (!_gesture.active) {
        _gesture = Gesture{};
        _gesture.active = true;
        _gesture.startedOutside = !pictureContains(touch->getLocation());
        _gesture.startedEarly = !_settled;
    }
    // Counted even when no slot is free. Such a finger never adds a swipe, so swipes stays below
    // fingers and the gesture ends with no direction.
    ++_gesture.fingers;
    for (auto& finger : _fingers) {
        if (finger->down) continue;
        finger->down = true;
        finger->touchId = touch->getId();
        finger->start = touch->getLocation();
        finger->direction = PLSwipe::kDirectionNone;
        finger->recogniser->resetValues();
        finger->recogniser->onTouchBegan(touch->getLocation(), true);
        break;
    }
    // Claimed (and swallowed) even past kMaxFingers: nothing below the
    // prompt gets a touch while it shows.
    return true;
}

void PLParentalGate::onTouchMoved(Touch* touch)
{
    if (Finger* finger = fingerFor(touch->getId())) finger->recogniser->onTouchMoved(touch->getLocation(), true);
}

void PLParentalGate::onTouchEnded(Touch* touch)
{
    Finger* finger = fingerFor(touch->getId());
    if (!finger) return;
    const Vec2 travel = touch->getLocation() - finger->start;
    // Uses the recogniser's own distance on each axis, so a drag that was no swipe is still
    // remembered as movement.
    if (std::fabs(travel.x) >= PLSwipeGesture::kMinimumDistance ||
        std::fabs(travel.y) >= PLSwipeGesture::kMinimumDistance)
        _gesture.moved = true;
    // The recogniser gets the end of the touch first, because fingerLifted() reads the direction
    // it reports.
    finger->recogniser->onTouchEnded(touch->getLocation(), true);
    fingerLifted(*finger, false);
}

void PLParentalGate::onTouchCancelled(Touch* touch)
{
    Finger* finger = fingerFor(touch->getId());
    if (!finger) return;
    finger->recogniser->onTouchCancelled(touch->getLocation(), true);
    finger->recogniser->resetValues();
    // Wipes whatever was reported, so a cancelled finger adds no swipe and a gesture that includes
    // it gets no direction.
    finger->direction = PLSwipe::kDirectionNone;
    fingerLifted(*finger, true);
}

void PLParentalGate::fingerLifted(Finger& finger, bool cancelled)
{
    finger.down = false;
    if (cancelled) _gesture.cancelled = true;
    if (finger.direction != PLSwipe::kDirectionNone) {
        // The directions are combined with OR, so two fingers that both go down still read as
        // down.
        _gesture.direction |= finger.direction;
        ++_gesture.swipes;
    }
    // The gesture is judged once, when the last tracked finger is up; until then the swipes only
    // add up.
    for (auto& other : _fingers)
        if (other->down) return;
    finishGesture();
}

void PLParentalGate::finishGesture()
{
    // Copied and cleared before the event goes out, since the delegate may open a new prompt from
    // it, which must not find the old gesture.
    const Gesture gesture = _gesture;
    _gesture = Gesture{};
    // A slow drag is neither a swipe nor a tap.
    const bool tapOutside = gesture.swipes == 0 && !gesture.cancelled && !gesture.moved && gesture.startedOutside &&
                            !gesture.startedEarly;
    // With two fingers down and one at rest, swipes is 1 and fingers is 2, so gotSwipe() refuses
    // the event and shakes the picture. A tap on the picture itself takes neither branch and the
    // prompt stays.
    if (gesture.swipes > 0) {
        // A finger that rested makes it a swipe in no direction.
        const int direction = gesture.swipes == gesture.fingers ? gesture.direction : PLSwipe::kDirectionNone;
        NotificationCenter::getInstance()->postNotification(PLEvents::kSwipeGesture,
                                                            PLSwipe::create(direction, gesture.fingers));
    } else if (tapOutside) {
        log("PLParentalGate: tap outside the prompt");
        cancelPrompt();
    }
}

void PLParentalGate::resetFingers()
{
    for (auto& finger : _fingers) {
        if (!finger) continue;
        // A finger still on the screen is forgotten here: fingerFor() no longer finds it, so its
        // later moves and its end do nothing.
        finger->down = false;
        finger->touchId = -1;
        finger->direction = PLSwipe::kDirectionNone;
        if (finger->recogniser) finger->recogniser->resetValues();
    }
    _gesture = Gesture{};
}

void PLParentalGate::onExit()
{
    // Without this the gate would return to the screen with _showing still set, and show() would
    // refuse to open a new prompt.
    if (_showing) {
        log("PLParentalGate: the prompt left the screen");
        cancelPrompt();
    }
    Layer::onExit();
}
