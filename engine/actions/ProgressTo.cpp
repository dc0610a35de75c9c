/*
 * Reads the timer's percentage at start and moves it linearly to the end value with each update,
 * so running the same action again begins from wherever the timer then stands.
 */
#include "engine/actions/ProgressTo.h"

#include "engine/base/Log.h"
#include "engine/nodes/ProgressTimer.h"

namespace engine {

ProgressTo* ProgressTo::create(float duration, float toPercentage)
{
    auto* action = new ProgressTo();
    if (!action->init(duration, toPercentage)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool ProgressTo::init(float duration, float toPercentage)
{
    if (!initWithDuration(duration)) return false;
    _to = toPercentage;
    return true;
}

void ProgressTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _timer = dynamic_cast<ProgressTimer*>(target);
    if (_timer)
        _from = _timer->getPercentage();
    else
        log("ProgressTo: the target is not a progress timer");
}

void ProgressTo::update(float t)
{
    if (!_timer || !_target) return;
    _timer->setPercentage(t >= 1.0f ? _to : _from + (_to - _from) * t);
}

// The copy carries no start value; it reads its own from its target when it is started.
ProgressTo* ProgressTo::clone() const { return create(_duration, _to); }

} // namespace engine
