/*
 * Keeps a stack of pools per thread: constructing a pool makes it current, destroying it drains
 * and removes it. When the stack is empty, current creates a bottom pool.
 */
#include "engine/base/AutoreleasePool.h"

#include "engine/base/Ref.h"

#include <algorithm>

namespace engine {

namespace {
// Pools form a stack per thread; the bottom one lives as long as the thread.
thread_local std::vector<AutoreleasePool*> tPoolStack;

struct BottomPool {
    AutoreleasePool* pool = nullptr;
    BottomPool() : pool(nullptr) {}
    ~BottomPool() { delete pool; }
};
thread_local BottomPool tBottomPool;
}

AutoreleasePool::AutoreleasePool() { tPoolStack.push_back(this); }

AutoreleasePool::~AutoreleasePool()
{
    // Drained while still on the stack, so objects added to the current pool by destructors can
    // still land here.
    clear();
    auto it = std::find(tPoolStack.begin(), tPoolStack.end(), this);
    if (it != tPoolStack.end()) tPoolStack.erase(it);
}

void AutoreleasePool::addObject(Ref* object) { _objects.push_back(object); }

void AutoreleasePool::clear()
{
    while (!_objects.empty()) {
        // Releasing an object may add others to _objects, so each round walks a separate list and
        // the outer loop picks up the newcomers.
        std::vector<Ref*> releasing;
        releasing.swap(_objects);
        for (Ref* object : releasing) object->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const
{
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

AutoreleasePool& AutoreleasePool::current()
{
    if (tPoolStack.empty()) tBottomPool.pool = new AutoreleasePool();
    return *tPoolStack.back();
}

} // namespace engine
