#pragma once
// Named events posted with an optional object and delivered at once, on
// the calling (main) thread, to every observer of that name in the order
// they registered.
//
// An observer is registered at most once per name: a second registration
// of the same (observer, name) is ignored. Observers removed while an
// event is being delivered (their own registration included) are not
// called afterwards; observers added during delivery get the next post.
// The posted object is kept alive until every handler has run. A
// registration without an observer or a handler is refused (logged).
// Every post goes to the run trace as an "event" line.
//
// An engine object is registered under the address of its Ref part (the
// Ref overloads below are picked for any engine object, whatever its other
// bases), and a node leaves every registration it made when it is
// destroyed, so a scene freed without its clean-up never receives a later
// post.

#include <functional>
#include <memory>
#include <string>

namespace engine {

class Ref;

class NotificationCenter {
public:
    using Handler = std::function<void(Ref* object)>;

    static NotificationCenter* getInstance();
    static void destroyInstance();
    // Removes every registration of observer from the centre, if one exists;
    // never creates the centre. Cheap when observer has none.
    static void forgetObserver(const void* observer);

    void addObserver(const void* observer, const std::string& name, Handler handler);
    void removeObserver(const void* observer, const std::string& name);
    // Removes every registration of observer; returns how many there were.
    int removeAllObservers(const void* observer);
    void postNotification(const std::string& name, Ref* object = nullptr);
    bool hasObserver(const void* observer, const std::string& name) const;

    void addObserver(const Ref* observer, const std::string& name, Handler handler)
    {
        addObserver(static_cast<const void*>(observer), name, std::move(handler));
    }
    void removeObserver(const Ref* observer, const std::string& name)
    {
        removeObserver(static_cast<const void*>(observer), name);
    }
    int removeAllObservers(const Ref* observer) { return removeAllObservers(static_cast<const void*>(observer)); }
    bool hasObserver(const Ref* observer, const std::string& name) const
    {
        return hasObserver(static_cast<const void*>(observer), name);
    }
    std::size_t observerCount(const std::string& name) const;

    NotificationCenter();
    ~NotificationCenter();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace engine
