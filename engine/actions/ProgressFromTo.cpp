/*
 * Each update places the timer's percentage on the straight line between the two ends, through the
 * pointer that startWithTarget cast once; clone and reverse build fresh, unstarted actions from
 * the stored duration and ends.
 */
#include "engine/actions/ProgressFromTo.h"

#include "engine/base/Log.h"
#include "engine/nodes/ProgressTimer.h"

namespace engine {

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage)
{
    auto* action = new ProgressFromTo();
    if (!action->init(duration, fromPercentage, toPercentage)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool ProgressFromTo::init(float duration, float fromPercentage, float toPercentage)
{
    if (!initWithDuration(duration)) return false;
    _from = fromPercentage;
    _to = toPercentage;
    return true;
}

void ProgressFromTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _timer = dynamic_cast<ProgressTimer*>(target);
    if (!_timer) log("ProgressFromTo: the target is not a progress timer");
}

void ProgressFromTo::update(float t)
{
    if (!_timer || !_target) return;
    // From 20 to 80, t = 0.25 gives 35. At t = 1 the end value is taken directly, so rounding
    // cannot leave the timer just beside it.
    _timer->setPercentage(t >= 1.0f ? _to : _from + (_to - _from) * t);
}

ProgressFromTo* ProgressFromTo::clone() const { return create(_duration, _from, _to); }

ProgressFromTo* ProgressFromTo::reverse() const { return create(_duration, _to, _from); }

} // namespace engine
