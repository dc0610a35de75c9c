/*
 * Runs an interval action at a changed pace: the wrapper takes over the inner action's duration,
 * starts and stops it along with itself, and hands it ease(t) in place of t. The inner action's
 * own step() is not called from here; update() is what moves it. Each create() goes through
 * wrap(), which gives an autoreleased object or null. clone() and reverse() go through create()
 * again, so a null from the inner action ends as a logged null.
 */
#include "engine/actions/ActionEase.h"

#include "engine/base/Log.h"

namespace engine {

namespace {
// Finishes an object that create() has just made; the `new` stays in create() because the leaf
// constructors are private. The extra arguments (none, a rate or a period) must match the
// initWithAction of the leaf's family.
template <typename E, typename... Args>
E* wrap(E* action, ActionInterval* inner, Args... args)
{
    if (!action->initWithAction(inner, args...)) {
        // A failed init has not stored the inner action. The delete compiles because a leaf's
        // implicit destructor is public, while the one of ActionEase is protected.
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}
}

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action) {
        log("%s: null action to ease", getDescription());
        return false;
    }
    // Without an end there is no fraction of the whole to put through a curve.
    if (action->isForever()) {
        log("%s: cannot ease the never-ending %s", getDescription(), action->getDescription());
        return false;
    }
    // The length is read once, here; a later setDuration() on the inner action does not reach the
    // wrapper.
    initWithDuration(action->getDuration());
    _inner = action;
    return true;
}

void ActionEase::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The inner action needs its target before the first update() is passed on to it.
    _inner->startWithTarget(target);
}

void ActionEase::stop()
{
    // The base class does not know _inner, so without this call the inner action would keep its
    // target after the wrapper has stopped.
    _inner->stop();
    ActionInterval::stop();
}

// The result is not clamped here: a curve that leaves 0..1 takes the inner action past its start
// or end for that moment.
void ActionEase::update(float t) { _inner->update(ease(t)); }

bool EaseRateAction::initWithAction(ActionInterval* action, float rate)
{
    if (!ActionEase::initWithAction(action)) return false;
    // A rate of 0, below 0 or NaN does not fail the init: it is logged, stored and handed to the
    // curve as it is.
    if (!(rate > 0)) log("%s: rate %g is not above 0; the ease is linear", getDescription(), static_cast<double>(rate));
    _rate = rate;
    return true;
}

bool EaseElastic::initWithAction(ActionInterval* action, float period)
{
    if (!ActionEase::initWithAction(action)) return false;
    _period = period;
    return true;
}

EaseSineIn* EaseSineIn::create(ActionInterval* action) { return wrap(new EaseSineIn(), action); }
// The inner action is cloned too, since an action runs on one target at a time and two wrappers
// around the same one would disturb each other.
EaseSineIn* EaseSineIn::clone() const { return create(_inner->clone()); }
// Played backwards, a curve f becomes 1 - f(1 - t), which turns a slow start into a slow end;
// hence the partner class around the reversed inner action. For t squared at t = 0.25 that is 1 -
// 0.75 * 0.75 = 0.4375.
ActionEase* EaseSineIn::reverse() const { return EaseSineOut::create(_inner->reverse()); }

EaseSineOut* EaseSineOut::create(ActionInterval* action) { return wrap(new EaseSineOut(), action); }
EaseSineOut* EaseSineOut::clone() const { return create(_inner->clone()); }
ActionEase* EaseSineOut::reverse() const { return EaseSineIn::create(_inner->reverse()); }

EaseSineInOut* EaseSineInOut::create(ActionInterval* action) { return wrap(new EaseSineInOut(), action); }
EaseSineInOut* EaseSineInOut::clone() const { return create(_inner->clone()); }
// An in-out curve that is symmetric about its middle is its own mirror image, so the class stays
// the same.
ActionEase* EaseSineInOut::reverse() const { return EaseSineInOut::create(_inner->reverse()); }

EaseExponentialIn* EaseExponentialIn::create(ActionInterval* action) { return wrap(new EaseExponentialIn(), action); }
EaseExponentialIn* EaseExponentialIn::clone() const { return create(_inner->clone()); }
ActionEase* EaseExponentialIn::reverse() const { return EaseExponentialOut::create(_inner->reverse()); }

EaseExponentialOut* EaseExponentialOut::create(ActionInterval* action) { return wrap(new EaseExponentialOut(), action); }
EaseExponentialOut* EaseExponentialOut::clone() const { return create(_inner->clone()); }
ActionEase* EaseExponentialOut::reverse() const { return EaseExponentialIn::create(_inner->reverse()); }

EaseExponentialInOut* EaseExponentialInOut::create(ActionInterval* action) { return wrap(new EaseExponentialInOut(), action); }
EaseExponentialInOut* EaseExponentialInOut::clone() const { return create(_inner->clone()); }
ActionEase* EaseExponentialInOut::reverse() const { return EaseExponentialInOut::create(_inner->reverse()); }

EaseBackIn* EaseBackIn::create(ActionInterval* action) { return wrap(new EaseBackIn(), action); }
EaseBackIn* EaseBackIn::clone() const { return create(_inner->clone()); }
ActionEase* EaseBackIn::reverse() const { return EaseBackOut::create(_inner->reverse()); }

EaseBackOut* EaseBackOut::create(ActionInterval* action) { return wrap(new EaseBackOut(), action); }
EaseBackOut* EaseBackOut::clone() const { return create(_inner->clone()); }
ActionEase* EaseBackOut::reverse() const { return EaseBackIn::create(_inner->reverse()); }

EaseBackInOut* EaseBackInOut::create(ActionInterval* action) { return wrap(new EaseBackInOut(), action); }
EaseBackInOut* EaseBackInOut::clone() const { return create(_inner->clone()); }
ActionEase* EaseBackInOut::reverse() const { return EaseBackInOut::create(_inner->reverse()); }

EaseBounceIn* EaseBounceIn::create(ActionInterval* action) { return wrap(new EaseBounceIn(), action); }
EaseBounceIn* EaseBounceIn::clone() const { return create(_inner->clone()); }
ActionEase* EaseBounceIn::reverse() const { return EaseBounceOut::create(_inner->reverse()); }

EaseBounceOut* EaseBounceOut::create(ActionInterval* action) { return wrap(new EaseBounceOut(), action); }
EaseBounceOut* EaseBounceOut::clone() const { return create(_inner->clone()); }
ActionEase* EaseBounceOut::reverse() const { return EaseBounceIn::create(_inner->reverse()); }

EaseBounceInOut* EaseBounceInOut::create(ActionInterval* action) { return wrap(new EaseBounceInOut(), action); }
EaseBounceInOut* EaseBounceInOut::clone() const { return create(_inner->clone()); }
ActionEase* EaseBounceInOut::reverse() const { return EaseBounceInOut::create(_inner->reverse()); }

EaseElasticIn* EaseElasticIn::create(ActionInterval* action, float period) { return wrap(new EaseElasticIn(), action, period); }
EaseElasticIn* EaseElasticIn::clone() const { return create(_inner->clone(), _period); }
// The period must be passed on by hand; left out, create() would silently fall back to the
// default.
ActionEase* EaseElasticIn::reverse() const { return EaseElasticOut::create(_inner->reverse(), _period); }

EaseElasticOut* EaseElasticOut::create(ActionInterval* action, float period) { return wrap(new EaseElasticOut(), action, period); }
EaseElasticOut* EaseElasticOut::clone() const { return create(_inner->clone(), _period); }
ActionEase* EaseElasticOut::reverse() const { return EaseElasticIn::create(_inner->reverse(), _period); }

EaseElasticInOut* EaseElasticInOut::create(ActionInterval* action, float period) { return wrap(new EaseElasticInOut(), action, period); }
EaseElasticInOut* EaseElasticInOut::clone() const { return create(_inner->clone(), _period); }
ActionEase* EaseElasticInOut::reverse() const { return EaseElasticInOut::create(_inner->reverse(), _period); }

EaseIn* EaseIn::create(ActionInterval* action, float rate) { return wrap(new EaseIn(), action, rate); }
// Takes the rate as it is now, so a change made through setRate() carries over to the copy.
EaseIn* EaseIn::clone() const { return create(_inner->clone(), _rate); }
ActionEase* EaseIn::reverse() const { return EaseOut::create(_inner->reverse(), _rate); }

EaseOut* EaseOut::create(ActionInterval* action, float rate) { return wrap(new EaseOut(), action, rate); }
EaseOut* EaseOut::clone() const { return create(_inner->clone(), _rate); }
ActionEase* EaseOut::reverse() const { return EaseIn::create(_inner->reverse(), _rate); }

EaseInOut* EaseInOut::create(ActionInterval* action, float rate) { return wrap(new EaseInOut(), action, rate); }
EaseInOut* EaseInOut::clone() const { return create(_inner->clone(), _rate); }
ActionEase* EaseInOut::reverse() const { return EaseInOut::create(_inner->reverse(), _rate); }

} // namespace engine
