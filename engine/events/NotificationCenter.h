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

    void addObserver(const void* observer, const std::string& name, Handler handler);
    void removeObserver(const void* observer, const std::string& name);
    // Removes every registration of observer; returns how many there were.
    int removeAllObservers(const void* observer);
    void postNotification(const std::string& name, Ref* object = nullptr);
    bool hasObserver(const void* observer, const std::string& name) const;
    std::size_t observerCount(const std::string& name) const;

    NotificationCenter();
    ~NotificationCenter();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace engine
