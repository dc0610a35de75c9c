#pragma once
// Hands touches to registered delegates.
//
// Targeted delegates come first, in ascending priority (more negative
// first; equal priorities in order of registration). A targeted delegate
// that returns true from onTouchBegan claims that finger: it gets the
// finger's moves, end and cancel. A claiming delegate that swallows keeps
// the finger from every later delegate. Standard delegates then get the
// fingers nobody swallowed, all at once, also by priority.
//
// Delegates may be added or removed (themselves included) inside a
// callback: a removed delegate is not called again; an added one takes
// part from the next touch event.

#include "engine/base/Geometry.h"

#include <memory>
#include <vector>

namespace engine {

class Touch;

class TouchDelegate {
public:
    virtual ~TouchDelegate();
    // Targeted
    virtual bool onTouchBegan(Touch*) { return false; }
    virtual void onTouchMoved(Touch*) {}
    virtual void onTouchEnded(Touch*) {}
    virtual void onTouchCancelled(Touch*) {}
    // Standard
    virtual void onTouchesBegan(const std::vector<Touch*>&) {}
    virtual void onTouchesMoved(const std::vector<Touch*>&) {}
    virtual void onTouchesEnded(const std::vector<Touch*>&) {}
    virtual void onTouchesCancelled(const std::vector<Touch*>&) {}
};

class TouchDispatcher {
public:
    // Priority that menus use unless told otherwise.
    static constexpr int MENU_HANDLER_PRIORITY = -128;

    TouchDispatcher();
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    // A delegate is registered at most once; adding it again changes nothing.
    void addTargetedDelegate(TouchDelegate* delegate, int priority, bool swallowsTouches);
    void addStandardDelegate(TouchDelegate* delegate, int priority);
    void removeDelegate(TouchDelegate* delegate);
    void removeAllDelegates();
    void setPriority(int priority, TouchDelegate* delegate);
    bool hasDelegate(const TouchDelegate* delegate) const;
    std::size_t delegateCount() const;

    // When off, touches are dropped (used while a transition runs).
    void setDispatchEvents(bool dispatch) { _dispatchEvents = dispatch; }
    bool isDispatchEvents() const { return _dispatchEvents; }

    // Input from the host, in design points; one call per finger change.
    void touchBegan(int id, const Vec2& location);
    void touchMoved(int id, const Vec2& location);
    void touchEnded(int id, const Vec2& location);
    void touchCancelled(int id, const Vec2& location);
    // Cancels every finger that is down (going to the background).
    void cancelAllTouches();
    std::size_t activeTouchCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    bool _dispatchEvents = true;
};

// The dispatcher every delegate's destructor unregisters from.
TouchDispatcher* activeTouchDispatcher();

} // namespace engine
