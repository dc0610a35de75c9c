/*
 * Steps the actions of all nodes, keeping one element per node with that node's actions in slots.
 * Outside an update, a removal edits the tables at once and then stops and releases the actions.
 * While update() walks the lists, a removal only empties slots or marks the element dead, and
 * queues the references in pendingRelease; the end of update() compacts the lists and then
 * releases the queue. References are given up last because a destructor may call back into the
 * manager.
 */
#include "engine/actions/ActionManager.h"

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/nodes/Node.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {
// Drops one reference per entry, so an object retained twice must be listed twice. That happens to
// a target that is dropped, revived by addAction() and emptied again within one update: two
// retains, two entries.
void releaseAll(std::vector<Ref*>& objects)
{
    // Releasing may run destructors that call back into the manager; the
    // manager is consistent by now and the list is ours alone.
    std::vector<Ref*> releasing;
    releasing.swap(objects);
    for (Ref* object : releasing) object->release();
}
}

struct ActionManager::Element {
    struct Slot {
        Action* action;          // retained; null once removed during an update
        std::uint64_t addedIn;   // update serial it was added in (0: before any)
    };
    Node* target = nullptr;      // retained while the element lives
    std::vector<Slot> slots;
    bool paused = false;
    bool dead = false;           // dropped during an update; erased after it
    bool hasHoles = false;
};

struct ActionManager::Impl {
    std::vector<Element*> elements;   // owned, in order of creation
    std::unordered_map<const Node*, Element*> byTarget;
    bool updating = false;
    bool dirty = false;
    std::uint64_t serial = 0;         // counts updates
    std::vector<Ref*> pendingRelease; // dropped during an update

    // A dead element counts as absent, although its map entry stays until the update ends.
    // addAction() reads byTarget directly because it has to see dead elements to revive them.
    Element* find(const Node* target) const
    {
        auto it = byTarget.find(target);
        return it == byTarget.end() || it->second->dead ? nullptr : it->second;
    }
};

bool ActionManager::isRunning(const Action* action) { return action->_inManager; }
void ActionManager::setRunning(Action* action, bool running) { action->_inManager = running; }

ActionManager::ActionManager() : _impl(std::make_unique<Impl>()) {}

ActionManager::~ActionManager()
{
    removeAllActions();
    for (Element* element : _impl->elements) delete element;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) {
        log("ActionManager::addAction: null %s ignored", action ? "target" : "action");
        return;
    }
    if (isRunning(action)) {
        log("ActionManager::addAction: this %s is already running; ignored", action->getDescription());
        return;
    }
    Impl& impl = *_impl;
    Element* element = nullptr;
    auto it = impl.byTarget.find(target);
    if (it != impl.byTarget.end()) {
        // A living element keeps its own paused state; the argument counts only for a new or
        // revived one.
        element = it->second;
        if (element->dead) {
            // Dropped earlier in this update; it lives again with its own retain.
            element->dead = false;
            element->paused = paused;
            target->retain();
        }
    } else {
        element = new Element();
        element->target = target;
        element->paused = paused;
        target->retain();
        impl.elements.push_back(element);
        impl.byTarget.emplace(target, element);
    }
    action->retain();
    setRunning(action, true);
    // Serial 0 never matches a pass, since update() increments the counter before using it, so an
    // action added between updates is stepped in the next one.
    element->slots.push_back({action, impl.updating ? impl.serial : 0});
    action->startWithTarget(target);
}

void ActionManager::detach(Element* element, std::size_t index)
{
    Impl& impl = *_impl;
    Action* action = element->slots[index].action;
    // Clearing the flag before stop() makes a removeAction() call from inside stop() return at
    // once instead of detaching the same action twice.
    setRunning(action, false);
    if (impl.updating) {
        // Erasing would shift the slots update() is indexing, so the place is only emptied. If the
        // second of three actions goes, the third keeps index 2 until the cleanup.
        element->slots[index].action = nullptr;
        element->hasHoles = true;
        impl.dirty = true;
        action->stop();
        impl.pendingRelease.push_back(action);
        return;
    }
    element->slots.erase(element->slots.begin() + static_cast<std::ptrdiff_t>(index));
    std::vector<Ref*> released{action};
    if (element->slots.empty()) {
        // dropElement() deletes the element here, so its target has to be saved first.
        released.push_back(element->target);
        dropElement(element);
    }
    action->stop();
    releaseAll(released);
}

// Takes the element out of the tables (or marks it during an update). The
// caller releases the target.
void ActionManager::dropElement(Element* element)
{
    Impl& impl = *_impl;
    if (impl.updating) {
        element->dead = true;
        impl.dirty = true;
        return;
    }
    impl.byTarget.erase(element->target);
    impl.elements.erase(std::find(impl.elements.begin(), impl.elements.end(), element));
    delete element;
}

void ActionManager::removeAllActions()
{
    Impl& impl = *_impl;
    if (impl.updating) {
        for (Element* element : impl.elements)
            if (!element->dead) removeAllActionsFromTarget(element->target);
        return;
    }
    std::vector<Element*> elements;
    // With the lists taken away first, callbacks from stop() meet an empty manager, and actions
    // they add go into new elements outside this loop.
    elements.swap(impl.elements);
    impl.byTarget.clear();
    std::vector<Ref*> released;
    for (Element* element : elements) {
        for (auto& slot : element->slots) {
            if (!slot.action) continue;
            setRunning(slot.action, false);
            slot.action->stop();
            released.push_back(slot.action);
        }
        released.push_back(element->target);
        delete element;
    }
    releaseAll(released);
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    Impl& impl = *_impl;
    Element* element = impl.find(target);
    if (!element) return;
    std::vector<Ref*> released;
    std::vector<Action*> stopped;
    // Every action is marked as not running before the first stop(), so a callback can't find or
    // remove a sibling halfway through.
    for (auto& slot : element->slots) {
        if (!slot.action) continue;
        setRunning(slot.action, false);
        stopped.push_back(slot.action);
        slot.action = nullptr;
    }
    element->hasHoles = true;
    if (impl.updating) {
        impl.dirty = true;
        element->dead = true;
        for (Action* action : stopped) impl.pendingRelease.push_back(action);
        impl.pendingRelease.push_back(target);
        for (Action* action : stopped) action->stop();
        return;
    }
    // The element is gone after this. The rest works on the collected pointers, kept alive by
    // references the manager hasn't released yet.
    dropElement(element);
    for (Action* action : stopped) {
        action->stop();
        released.push_back(action);
    }
    released.push_back(target);
    releaseAll(released);
}

void ActionManager::removeAction(Action* action)
{
    if (!action || !isRunning(action)) return;
    Element* element = _impl->find(action->getOriginalTarget());
    if (!element) return;
    for (std::size_t i = 0; i < element->slots.size(); ++i) {
        if (element->slots[i].action == action) {
            detach(element, i);
            return;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    Element* element = _impl->find(target);
    if (!element) return;
    for (std::size_t i = 0; i < element->slots.size(); ++i) {
        Action* action = element->slots[i].action;
        if (action && action->getTag() == tag) {
            // Outside an update this may delete the element, so it must not be touched afterwards.
            // Only the first match in run order goes; later actions with the same tag stay.
            detach(element, i);
            return;
        }
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    const Element* element = _impl->find(target);
    if (!element) return nullptr;
    for (const auto& slot : element->slots)
        if (slot.action && slot.action->getTag() == tag) return slot.action;
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    const Element* element = _impl->find(target);
    if (!element) return 0;
    std::size_t count = 0;
    for (const auto& slot : element->slots)
        if (slot.action) ++count;
    return count;
}

void ActionManager::pauseTarget(Node* target)
{
    // Without a living element this does nothing and isn't remembered: a later addAction() goes by
    // its own paused argument.
    if (Element* element = _impl->find(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Element* element = _impl->find(target)) element->paused = false;
}

void ActionManager::update(float dt)
{
    Impl& impl = *_impl;
    if (impl.updating) {
        log("ActionManager::update: called from inside an update; ignored");
        return;
    }
    impl.updating = true;
    const std::uint64_t serial = ++impl.serial;

    // Elements and actions added during this pass sit past the counts taken
    // here or carry this serial; removed ones are null until the pass ends.
    const std::size_t elementCount = impl.elements.size();
    for (std::size_t e = 0; e < elementCount; ++e) {
        Element* element = impl.elements[e];
        if (element->dead || element->paused) continue;
        // An action may append to its own node, so the bound is fixed first. The serial test below
        // covers slots appended by an earlier node's action.
        const std::size_t slotCount = element->slots.size();
        for (std::size_t i = 0; i < slotCount; ++i) {
            Action* action = element->slots[i].action;
            if (!action || element->slots[i].addedIn == serial) continue;
            action->step(dt);
            // The slot is read again by index because step() may have grown the vector or emptied
            // the slot. A removed action's pointer is still valid, as its release is only queued.
            if (element->slots[i].action == action && action->isDone()) detach(element, i);
            // A callback stopped or paused this node: the rest waits.
            if (element->dead || element->paused) break;
        }
    }

    // Cleared before the references are released, so a destructor that calls back removes things
    // at once instead of queueing them for a cleanup that is already over.
    impl.updating = false;
    if (impl.dirty) {
        impl.dirty = false;
        for (Element* element : impl.elements) {
            if (!element->hasHoles) continue;
            element->hasHoles = false;
            auto& slots = element->slots;
            slots.erase(std::remove_if(slots.begin(), slots.end(), [](const Element::Slot& s) { return !s.action; }),
                        slots.end());
            // An element emptied one action at a time through detach() isn't dead yet, and its
            // target isn't queued. One dropped whole has had both done already.
            if (slots.empty() && !element->dead) {
                element->dead = true;
                impl.pendingRelease.push_back(element->target);
            }
        }
        auto& elements = impl.elements;
        // The predicate deletes as it goes, which works because remove_if applies it exactly once
        // per element. The target is still alive here, its release waiting in pendingRelease.
        elements.erase(std::remove_if(elements.begin(), elements.end(),
                                      [&impl](Element* element) {
                                          if (!element->dead) return false;
                                          impl.byTarget.erase(element->target);
                                          delete element;
                                          return true;
                                      }),
                       elements.end());
    }
    releaseAll(impl.pendingRelease);
}

} // namespace engine
