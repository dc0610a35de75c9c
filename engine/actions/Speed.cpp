/*
 * Forwards start, stop, step and the done check to the held inner action and scales only the time
 * step: at speed 2 a dt of 0.25 advances it by 0.5. It is done when the inner action is.
 */
#include "engine/actions/Speed.h"

#include "engine/base/Log.h"

namespace engine {

Speed* Speed::create(ActionInterval* action, float speed)
{
    if (!action) {
        log("Speed: null action");
        return nullptr;
    }
    auto* result = new Speed();
    result->_inner = action;
    result->_speed = speed;
    result->autorelease();
    return result;
}

void Speed::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    _inner->startWithTarget(target);
}

void Speed::stop()
{
    _inner->stop();
    Action::stop();
}

void Speed::step(float dt) { _inner->step(dt * _speed); }

bool Speed::isDone() const { return _inner->isDone(); }

Speed* Speed::clone() const
{
    // Cloning the inner action as well keeps the two wrappers from driving the same one.
    ActionInterval* inner = _inner->clone();
    return inner ? create(inner, _speed) : nullptr;
}

Speed* Speed::reverse() const
{
    ActionInterval* inner = _inner->reverse();
    if (!inner) {
        log("Speed: cannot reverse because its %s cannot be reversed", _inner->getDescription());
        return nullptr;
    }
    return create(inner, _speed);
}

} // namespace engine
