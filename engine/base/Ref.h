#pragma once
// Intrusive reference counting shared by every engine object.
// create(...) hands out an object owned by the current autorelease pool;
// whoever keeps it calls retain() (or holds it in a RefPtr).

#include <cstdint>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    void release();
    // Hands one reference to the current autorelease pool; returns this.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

    // Number of Ref objects alive in the process; lets tests check that a
    // replaced scene and everything it held was destroyed.
    static std::int64_t liveCount();

protected:
    Ref();
    virtual ~Ref();

private:
    unsigned int _referenceCount = 1;
};

// Builds a T through `new`, runs its init(args...) and autoreleases it;
// returns null (and releases the object) when init fails.
template <typename T, typename... Args>
T* createWithInit(Args&&... args)
{
    T* object = new T();
    if (!object->init(static_cast<Args&&>(args)...)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

} // namespace engine
