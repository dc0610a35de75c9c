/*
 * Builds a bone's local matrix from its pose and combines it with the parent's world matrix; world
 * rotation and scale are read back from that result, so they lag behind the setters until the next
 * update.
 */
#include "engine/skeleton/Bone.h"

#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegreesToRadians = kPi / 180.0f;
}

Bone::Bone(const BoneData& data, Bone* parent) : _data(&data), _parent(parent) { setToSetupPose(); }

void Bone::setToSetupPose()
{
    _x = _data->x;
    _y = _data->y;
    _rotation = _data->rotation;
    _scaleX = _data->scaleX;
    _scaleY = _data->scaleY;
}

void Bone::updateWorldTransform()
{
    float radians = _rotation * kDegreesToRadians;
    float c = std::cos(radians), s = std::sin(radians);
    // Whole turns such as 360 or -720 get exact values, because the sine of a rounded multiple of
    // pi is not quite zero.
    if (std::fmod(_rotation, 360.0f) == 0) {
        c = 1;
        s = 0;
    }
    AffineTransform local;
    local.a = c * _scaleX;
    local.b = s * _scaleX;
    local.c = -s * _scaleY;
    local.d = c * _scaleY;
    local.tx = _x;
    local.ty = _y;
    _world = _parent ? local.concat(_parent->_world) : local;
}

float Bone::getWorldRotation() const { return std::atan2(_world.b, _world.a) / kDegreesToRadians; }

float Bone::getWorldScaleX() const { return std::hypot(_world.a, _world.b); }

float Bone::getWorldScaleY() const
{
    float length = std::hypot(_world.c, _world.d);
    // A negative determinant means mirroring, which is reported on y even when scaleX was the
    // negative one.
    return _world.a * _world.d - _world.b * _world.c < 0 ? -length : length;
}

} // namespace engine
