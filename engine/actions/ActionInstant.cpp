/*
 * Carries out actions that take no time: the first step() marks the action done and calls
 * update(), where each class does its one job on the target. A composite can call update()
 * directly, so the work sits there and not in step(). The updates that touch the node test _target
 * first and do nothing once the action has been stopped.
 */
#include "engine/actions/ActionInstant.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"

namespace engine {

namespace {
// Hands the new object's first reference to the autorelease pool; whoever wants to keep the action
// must retain it.
template <typename T>
T* adopt(T* action)
{
    action->autorelease();
    return action;
}
}

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    // Lets the same action object run again after it has finished.
    _done = false;
}

void ActionInstant::step(float)
{
    // Set before update(), because a callback may restart this action; setting it afterwards would
    // mark the new run as done.
    _done = true;
    update(1.0f);
}

ActionInstant* ActionInstant::reverse() const
{
    log("%s: reverse() is not supported", getDescription());
    return nullptr;
}

// Callbacks -------------------------------------------------------------------

CallFunc* CallFunc::create(std::function<void()> function)
{
    auto* call = new CallFunc();
    call->_function = std::move(function);
    return adopt(call);
}

void CallFunc::update(float)
{
    if (!_function) return;
    // The callback may drop the last other reference to this action.
    RefPtr<CallFunc> keepAlive(this);
    _function();
}

// Copies the function object, so values it captured are copied, while captured pointers still lead
// to the same objects.
CallFunc* CallFunc::clone() const { return create(_function); }

CallFuncN* CallFuncN::create(std::function<void(Node*)> function)
{
    auto* call = new CallFuncN();
    call->_function = std::move(function);
    return adopt(call);
}

void CallFuncN::update(float)
{
    if (!_function) return;
    // As in CallFunc: the function object lives in this action and must outlast its own call.
    RefPtr<CallFuncN> keepAlive(this);
    _function(_target);
}

CallFuncN* CallFuncN::clone() const { return create(_function); }

// Visibility, place, flip, removal -------------------------------------------------

Show* Show::create() { return adopt(new Show()); }

void Show::update(float)
{
    if (_target) _target->setVisible(true);
}

ActionInstant* Show::reverse() const { return Hide::create(); }

Hide* Hide::create() { return adopt(new Hide()); }

void Hide::update(float)
{
    if (_target) _target->setVisible(false);
}

ActionInstant* Hide::reverse() const { return Show::create(); }

Place* Place::create(const Vec2& position)
{
    auto* place = new Place();
    place->_position = position;
    return adopt(place);
}

void Place::update(float)
{
    if (_target) _target->setPosition(_position);
}

FlipX* FlipX::create(bool flipped)
{
    auto* flip = new FlipX();
    flip->_flipped = flipped;
    return adopt(flip);
}

void FlipX::update(float)
{
    if (!_target) return;
    // Only sprites have the flip setter, so the target's type is tested at run time.
    if (auto* sprite = dynamic_cast<Sprite*>(_target))
        sprite->setFlipX(_flipped);
    else
        log("FlipX: %s is not a sprite; nothing flipped", _target->getDescription());
}

RemoveSelf* RemoveSelf::create(bool cleanup)
{
    auto* remove = new RemoveSelf();
    remove->_cleanup = cleanup;
    return adopt(remove);
}

void RemoveSelf::update(float)
{
    // Removal with clean-up stops the node's actions, this one included, so nothing may use
    // _target after this call.
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}

} // namespace engine
