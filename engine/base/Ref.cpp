/*
 * Counts the references to each object and the live objects in the process; an object deletes
 * itself when its last reference is released.
 */
#include "engine/base/Ref.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::int64_t> gLiveRefs{0};
}

Ref::Ref() { ++gLiveRefs; }

Ref::~Ref() { --gLiveRefs; }

std::int64_t Ref::liveCount() { return gLiveRefs.load(); }

void Ref::retain() { ++_referenceCount; }

void Ref::release()
{
    if (_referenceCount == 0) {
        log("Ref::release on an object with no references left");
        return;
    }
    if (--_referenceCount == 0)
        delete this;
}

Ref* Ref::autorelease()
{
    // No retain here: the caller's own reference passes to the pool.
    AutoreleasePool::current().addObject(this);
    return this;
}

} // namespace engine
