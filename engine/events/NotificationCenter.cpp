/*
 * Keeps registrations in one list per name and calls them synchronously from postNotification.
 * Each registration is shared between its list and the snapshot of a post in progress, so it
 * outlives its removal until that post is done; the active flag is what tells the post to skip it.
 * A second map counts registrations per observer and has to change with the lists, since
 * forgetObserver trusts it to decide whether there is anything to remove. The single instance is
 * made on first use and again after destroyInstance.
 */
#include "engine/events/NotificationCenter.h"

#include "engine/base/Log.h"
#include "engine/base/Ref.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

struct Registration {
    const void* observer;
    NotificationCenter::Handler handler;
    // Cleared on removal, so a delivery already under way skips it.
    bool active = true;
};

using RegistrationList = std::vector<std::shared_ptr<Registration>>;

std::unique_ptr<NotificationCenter> gInstance;

} // namespace

struct NotificationCenter::Impl {
    std::unordered_map<std::string, RegistrationList> byName;
    // Registrations per observer, so forgetting one with none costs a lookup.
    std::unordered_map<const void*, int> countByObserver;

    // Lowers the observer's count and drops the entry at zero, so a key in the map means at least
    // one registration. An observer of two names has count 2; removeObserver on one leaves 1, and
    // removeAllObservers then passes 1 and erases the entry.
    void forgotten(const void* observer, int registrations)
    {
        auto found = countByObserver.find(observer);
        if (found == countByObserver.end()) return;
        found->second -= registrations;
        if (found->second <= 0) countByObserver.erase(found);
    }
};

NotificationCenter* NotificationCenter::getInstance()
{
    if (!gInstance) gInstance = std::make_unique<NotificationCenter>();
    return gInstance.get();
}

// reset() empties the pointer before it deletes the centre, so a forgetObserver call set off by a
// handler's destruction finds no instance and returns.
void NotificationCenter::destroyInstance() { gInstance.reset(); }

void NotificationCenter::forgetObserver(const void* observer)
{
    if (!gInstance || !gInstance->_impl->countByObserver.count(observer)) return;
    gInstance->removeAllObservers(observer);
}

NotificationCenter::NotificationCenter() : _impl(std::make_unique<Impl>()) {}

NotificationCenter::~NotificationCenter()
{
    // A handler may destroy the centre while a post is delivering; the
    // delivery then finds every registration inactive and stops calling.
    for (auto& [name, list] : _impl->byName)
        for (auto& registration : list) registration->active = false;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler)
{
    if (!observer || !handler) {
        log("NotificationCenter: ignoring registration for '%s' without %s", name.c_str(),
            observer ? "a handler" : "an observer");
        return;
    }
    // Keeps the first handler and drops the new one. To replace a handler, remove the observer
    // first.
    if (hasObserver(observer, name)) return;
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->handler = std::move(handler);
    _impl->byName[name].push_back(std::move(registration));
    ++_impl->countByObserver[observer];
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name)
{
    auto found = _impl->byName.find(name);
    if (found == _impl->byName.end()) return;
    RegistrationList& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->observer == observer) {
            (*it)->active = false;
            // The iterator is invalid after this erase; the loop can stop because addObserver
            // allows one registration per observer and name.
            list.erase(it);
            _impl->forgotten(observer, 1);
            break;
        }
    }
    if (list.empty()) _impl->byName.erase(found);
}

int NotificationCenter::removeAllObservers(const void* observer)
{
    int removed = 0;
    for (auto it = _impl->byName.begin(); it != _impl->byName.end();) {
        RegistrationList& list = it->second;
        for (auto& registration : list)
            if (registration->observer == observer) {
                registration->active = false;
                ++removed;
            }
        // Inactive entries in a list are just those flagged above: both removal methods take out
        // what they flag before they return. Erasing after the inner loop keeps that loop's
        // iterators valid.
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& r) { return !r->active; }),
                   list.end());
        it = list.empty() ? _impl->byName.erase(it) : std::next(it);
    }
    _impl->forgotten(observer, removed);
    return removed;
}

void NotificationCenter::postNotification(const std::string& name, Ref* object)
{
    trace("event", name);
    auto found = _impl->byName.find(name);
    if (found == _impl->byName.end()) return;
    // Deliver to the registrations present now; the list itself may change
    // under us as handlers add and remove observers.
    RegistrationList snapshot = found->second;
    // A handler may drop the last other reference to the object, which later handlers still
    // receive.
    if (object) object->retain();
    // The flag is read right before each call, so a removal by an earlier handler counts at once.
    // The loop uses locals alone, which lets it go on after a handler has destroyed the centre.
    for (const auto& registration : snapshot)
        if (registration->active) registration->handler(object);
    if (object) object->release();
}

bool NotificationCenter::hasObserver(const void* observer, const std::string& name) const
{
    auto found = _impl->byName.find(name);
    if (found == _impl->byName.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [observer](const auto& r) { return r->observer == observer; });
}

std::size_t NotificationCenter::observerCount(const std::string& name) const
{
    auto found = _impl->byName.find(name);
    return found == _impl->byName.end() ? 0 : found->second.size();
}

} // namespace engine
