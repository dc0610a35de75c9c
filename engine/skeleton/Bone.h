#pragma once
// One bone of a skeleton instance: its local pose (position in the parent
// bone's space, rotation in degrees counter-clockwise, scale) and the world
// transform worked out from it.
//
// "World" means the skeleton's own space with the skeleton's origin left
// out: a root bone's world position is its local position. Region
// attachments add the skeleton's origin when they compute world vertices.
// The world transform is the parent's world transform after this bone's
// local one (translate, rotate, scale), so a chain of bones composes
// exactly; it changes only when the skeleton's updateWorldTransform() runs.

#include "engine/base/Geometry.h"
#include "engine/skeleton/SkeletonData.h"

namespace engine {

class Bone {
public:
    Bone(const BoneData& data, Bone* parent);

    const BoneData& getData() const { return *_data; }
    const std::string& getName() const { return _data->name; }
    Bone* getParent() const { return _parent; }

    // Local pose -------------------------------------------------------------
    float getX() const { return _x; }
    float getY() const { return _y; }
    void setX(float x) { _x = x; }
    void setY(float y) { _y = y; }
    Vec2 getPosition() const { return Vec2(_x, _y); }
    void setPosition(const Vec2& p) { _x = p.x; _y = p.y; }
    float getRotation() const { return _rotation; }
    void setRotation(float degrees) { _rotation = degrees; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    void setScaleX(float s) { _scaleX = s; }
    void setScaleY(float s) { _scaleY = s; }
    void setToSetupPose();

    // World ------------------------------------------------------------------
    // The parent's world transform must be current.
    void updateWorldTransform();
    const AffineTransform& getWorldTransform() const { return _world; }
    float getWorldX() const { return _world.tx; }
    float getWorldY() const { return _world.ty; }
    // Direction of the bone's x axis, degrees counter-clockwise.
    float getWorldRotation() const;
    // Lengths of the bone's axes (the y one negative when mirrored).
    float getWorldScaleX() const;
    float getWorldScaleY() const;
    Vec2 localToWorld(const Vec2& local) const { return _world.apply(local); }
    Vec2 worldToLocal(const Vec2& world) const { return _world.inverted().apply(world); }

private:
    const BoneData* _data;
    Bone* _parent;
    float _x = 0, _y = 0, _rotation = 0, _scaleX = 1, _scaleY = 1;
    AffineTransform _world;
};

} // namespace engine
