/*
 * Tracks the fingers that are down and routes each change to the registered delegates. The host's
 * calls look up or create the Touch, then pass a copy of the handler list to dispatch, which
 * serves targeted delegates first and standard ones after, unless a targeted one swallows.
 * Handlers are shared between the list and such copies, so the removed flag and the claims set
 * during a callback are seen by a delivery already running. Claims made at Began decide who gets
 * the later phases. Each constructed dispatcher becomes the active one, from which a dying
 * delegate removes itself.
 */
#include "engine/input/TouchDispatcher.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/input/Touch.h"

#include <algorithm>
#include <map>

namespace engine {

namespace {
enum class Phase { Began, Moved, Ended, Cancelled };

struct Handler {
    TouchDelegate* delegate;
    int priority;
    bool targeted;
    bool swallows;
    std::uint64_t order;
    bool removed = false;
    std::vector<int> claimed;   // finger ids this targeted delegate claimed
};
}

// Owns the handlers and a reference to each finger's Touch. Delegates are held as plain pointers,
// so they have to be out of the list before their memory goes.
struct TouchDispatcher::Impl {
    std::vector<std::shared_ptr<Handler>> handlers;   // sorted: targeted first, then by priority, then order
    std::map<int, RefPtr<Touch>> touches;
    std::uint64_t nextOrder = 0;

    void sort()
    {
        // The targeted flag outranks priority: a targeted delegate at 0 goes before a standard one
        // at -5. Order numbers are unique, so equal priorities keep their order of registration
        // even after setPriority sorts again.
        std::stable_sort(handlers.begin(), handlers.end(), [](const auto& a, const auto& b) {
            if (a->targeted != b->targeted) return a->targeted;
            if (a->priority != b->priority) return a->priority < b->priority;
            return a->order < b->order;
        });
    }

    void purge()
    {
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [](const auto& h) { return h->removed; }),
                       handlers.end());
    }
};

namespace {
TouchDispatcher* gActiveDispatcher = nullptr;
}

TouchDispatcher* activeTouchDispatcher() { return gActiveDispatcher; }

TouchDelegate::~TouchDelegate()
{
    // Compares addresses and calls nothing on the delegate, whose derived parts are already
    // destroyed here. Without it the list would keep a dangling pointer.
    if (gActiveDispatcher) gActiveDispatcher->removeDelegate(this);
}

TouchDispatcher::TouchDispatcher() : _impl(std::make_unique<Impl>()) { gActiveDispatcher = this; }

TouchDispatcher::~TouchDispatcher()
{
    // A newer dispatcher may have taken the place already; it must stay active when an older one
    // dies.
    if (gActiveDispatcher == this) gActiveDispatcher = nullptr;
}

void TouchDispatcher::addTargetedDelegate(TouchDelegate* delegate, int priority, bool swallowsTouches)
{
    // One entry per delegate across both kinds: a standard delegate has to be removed before it
    // can become a targeted one.
    if (!delegate || hasDelegate(delegate)) return;
    _impl->handlers.push_back(std::make_shared<Handler>(
        Handler{delegate, priority, true, swallowsTouches, _impl->nextOrder++, false, {}}));
    _impl->sort();
}

void TouchDispatcher::addStandardDelegate(TouchDelegate* delegate, int priority)
{
    if (!delegate || hasDelegate(delegate)) return;
    _impl->handlers.push_back(
        std::make_shared<Handler>(Handler{delegate, priority, false, false, _impl->nextOrder++, false, {}}));
    _impl->sort();
}

void TouchDispatcher::removeDelegate(TouchDelegate* delegate)
{
    // The flag comes before the purge because a running dispatch holds its own copy of the list
    // and would still call a handler that was merely erased.
    for (auto& h : _impl->handlers)
        if (h->delegate == delegate) h->removed = true;
    _impl->purge();
}

void TouchDispatcher::removeAllDelegates()
{
    for (auto& h : _impl->handlers) h->removed = true;
    _impl->handlers.clear();
}

void TouchDispatcher::setPriority(int priority, TouchDelegate* delegate)
{
    // Claims stay with the handler, so a finger already held is kept. A dispatch in progress goes
    // on in its old order.
    for (auto& h : _impl->handlers)
        if (h->delegate == delegate && !h->removed) h->priority = priority;
    _impl->sort();
}

bool TouchDispatcher::hasDelegate(const TouchDelegate* delegate) const
{
    for (auto& h : _impl->handlers)
        if (h->delegate == delegate && !h->removed) return true;
    return false;
}

std::size_t TouchDispatcher::delegateCount() const { return _impl->handlers.size(); }

std::size_t TouchDispatcher::activeTouchCount() const { return _impl->touches.size(); }

namespace {
// Takes the list by value, so callbacks can add, remove and re-sort handlers without upsetting
// these loops.
void dispatch(std::vector<std::shared_ptr<Handler>> snapshot, Touch* touch, Phase phase)
{
    bool swallowed = false;
    int id = touch->getId();
    for (auto& h : snapshot) {
        if (h->removed || !h->targeted) continue;
        if (phase == Phase::Began) {
            if (h->delegate->onTouchBegan(touch)) {
                // A delegate that removed itself in the callback gets no claim, yet its true
                // result still swallows this event.
                if (!h->removed) h->claimed.push_back(id);
                if (h->swallows) { swallowed = true; break; }
            }
            continue;
        }
        auto claim = std::find(h->claimed.begin(), h->claimed.end(), id);
        if (claim == h->claimed.end()) continue;
        // Dropped before the callback, which may change the claims and invalidate the iterator.
        // The id is then free for the next finger that uses it.
        if (phase != Phase::Moved) h->claimed.erase(claim);
        switch (phase) {
        case Phase::Moved: h->delegate->onTouchMoved(touch); break;
        case Phase::Ended: h->delegate->onTouchEnded(touch); break;
        case Phase::Cancelled: h->delegate->onTouchCancelled(touch); break;
        default: break;
        }
        // Stops at the same delegate as Began did, so standard delegates that never saw the finger
        // begin don't see it move or end.
        if (h->swallows) { swallowed = true; break; }
    }
    if (swallowed) return;
    std::vector<Touch*> set{touch};
    for (auto& h : snapshot) {
        if (h->removed || h->targeted) continue;
        switch (phase) {
        case Phase::Began: h->delegate->onTouchesBegan(set); break;
        case Phase::Moved: h->delegate->onTouchesMoved(set); break;
        case Phase::Ended: h->delegate->onTouchesEnded(set); break;
        case Phase::Cancelled: h->delegate->onTouchesCancelled(set); break;
        }
    }
}
}

void TouchDispatcher::touchBegan(int id, const Vec2& location)
{
    // A finger that lands while dispatch is off is not recorded, so its later moves and end find
    // no entry and are ignored.
    if (!_dispatchEvents) return;
    if (_impl->touches.count(id)) {
        log("TouchDispatcher: finger %d began twice; ending the first", id);
        touchCancelled(id, location);
    }
    RefPtr<Touch> touch = Touch::create(id, location);
    _impl->touches[id] = touch;
    dispatch(_impl->handlers, touch.get(), Phase::Began);
}

void TouchDispatcher::touchMoved(int id, const Vec2& location)
{
    auto it = _impl->touches.find(id);
    if (it == _impl->touches.end()) return;
    RefPtr<Touch> touch = it->second;
    // The position is kept up to date even while dispatch is off, so the next delivered move has
    // the right previous location.
    touch->setLocation(location);
    if (!_dispatchEvents) return;
    dispatch(_impl->handlers, touch.get(), Phase::Moved);
}

void TouchDispatcher::touchEnded(int id, const Vec2& location)
{
    auto it = _impl->touches.find(id);
    if (it == _impl->touches.end()) return;
    RefPtr<Touch> touch = it->second;
    // Leaves the map before delivery, so handlers no longer count this finger as down; the local
    // reference keeps the Touch alive. The dispatch switch is not checked here or in
    // touchCancelled, so a claiming delegate still learns that its finger is gone.
    _impl->touches.erase(it);
    touch->setLocation(location);
    dispatch(_impl->handlers, touch.get(), Phase::Ended);
}

void TouchDispatcher::touchCancelled(int id, const Vec2& location)
{
    auto it = _impl->touches.find(id);
    if (it == _impl->touches.end()) return;
    RefPtr<Touch> touch = it->second;
    _impl->touches.erase(it);
    touch->setLocation(location);
    dispatch(_impl->handlers, touch.get(), Phase::Cancelled);
}

void TouchDispatcher::cancelAllTouches()
{
    // Copied first, because touchCancelled erases from the map and its handlers may change it too.
    // A finger that is gone by its turn is ignored.
    std::vector<std::pair<int, Vec2>> down;
    for (auto& [id, touch] : _impl->touches) down.emplace_back(id, touch->getLocation());
    for (auto& [id, location] : down) touchCancelled(id, location);
}

} // namespace engine
