#pragma once
// The pool that owns freshly created objects until the end of the frame.
// The director drains it once per frame; tests drain it in their steps.

#include <vector>

namespace engine {

class Ref;

class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();   // drains and pops itself
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every object the pool holds (objects added while draining
    // are released too).
    void clear();
    bool contains(const Ref* object) const;
    std::size_t size() const { return _objects.size(); }

    // Innermost pool of this thread; a process-wide pool exists from start.
    static AutoreleasePool& current();

private:
    std::vector<Ref*> _objects;
};

} // namespace engine
