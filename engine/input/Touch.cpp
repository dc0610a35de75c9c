/*
 * Creates autoreleased touches and shifts their location history on each update.
 */
#include "engine/input/Touch.h"

namespace engine {

Touch* Touch::create(int id, const Vec2& location)
{
    auto* touch = new Touch();
    touch->_id = id;
    touch->_location = touch->_previous = touch->_start = location;
    touch->autorelease();
    return touch;
}

void Touch::setLocation(const Vec2& location)
{
    // Saved before the overwrite, or getDelta() would always be zero.
    _previous = _location;
    _location = location;
}

} // namespace engine
