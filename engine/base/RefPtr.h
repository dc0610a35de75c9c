/*
 * Owns one counted reference while it is set: copying takes another, moving hands it over and
 * leaves the source null. Each release comes after _ptr has its new value, so a destructor that
 * reaches back to this pointer does not find the dying object.
 */
#pragma once
// A retaining pointer to a Ref: retains on assignment, releases on reset.

#include "engine/base/Ref.h"

#include <utility>

namespace engine {

template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : _ptr(object) { if (_ptr) _ptr->retain(); }
    RefPtr(const RefPtr& other) : RefPtr(other._ptr) {}
    RefPtr(RefPtr&& other) noexcept : _ptr(std::exchange(other._ptr, nullptr)) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(T* object)
    {
        // Retain comes before release for self-assignment: with a count of 1, releasing first
        // would delete the object being stored.
        if (object) object->retain();
        T* old = std::exchange(_ptr, object);
        if (old) old->release();
        return *this;
    }
    RefPtr& operator=(const RefPtr& other) { return *this = other._ptr; }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(_ptr, std::exchange(other._ptr, nullptr));
            if (old) old->release();
        }
        return *this;
    }

    void reset()
    {
        T* old = std::exchange(_ptr, nullptr);
        if (old) old->release();
    }

    T* get() const { return _ptr; }
    T* operator->() const { return _ptr; }
    T& operator*() const { return *_ptr; }
    explicit operator bool() const { return _ptr != nullptr; }
    operator T*() const { return _ptr; }

private:
    T* _ptr = nullptr;
};

} // namespace engine
