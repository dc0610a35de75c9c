#pragma once
// One finger on the screen, in design points (origin lower-left).

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Touch : public Ref {
public:
    static Touch* create(int id, const Vec2& location);
    int getId() const { return _id; }
    const Vec2& getLocation() const { return _location; }
    const Vec2& getPreviousLocation() const { return _previous; }
    const Vec2& getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }
    void setLocation(const Vec2& location);

private:
    int _id = 0;
    Vec2 _location, _previous, _start;
};

} // namespace engine
