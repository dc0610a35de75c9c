/*
 * Supplies the defaults that concrete actions build on: start and stop set the target and bump the
 * generation, update does nothing, and reverse logs and gives null.
 */
#include "engine/actions/Action.h"

#include "engine/base/Log.h"

#include <cmath>

namespace engine {

Action* Action::reverse() const
{
    log("%s: reverse() is not supported", getDescription());
    return nullptr;
}

void Action::startWithTarget(Node* target)
{
    _target = target;
    _originalTarget = target;
    ++_generation;
}

void Action::stop()
{
    _target = nullptr;
    ++_generation;
}

void Action::update(float) {}

void FiniteTimeAction::setDuration(float duration)
{
    // Written as a negated >= so that NaN, which fails every ordered comparison, is refused along
    // with negative lengths.
    if (!(duration >= 0) || std::isinf(duration)) {
        log("%s: invalid duration %g; using 0", getDescription(), static_cast<double>(duration));
        duration = 0;
    }
    _duration = duration;
}

FiniteTimeAction* FiniteTimeAction::reverse() const
{
    log("%s: reverse() is not supported", getDescription());
    return nullptr;
}

} // namespace engine
