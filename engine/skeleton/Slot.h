#pragma once
// One slot of a skeleton instance: the place in the drawing order where a
// bone shows its current attachment, tinted by the slot's colour.

#include "engine/base/Color.h"
#include "engine/skeleton/SkeletonData.h"

namespace engine {

class Bone;
class RegionAttachment;

class Slot {
public:
    Slot(const SlotData& data, Bone& bone);

    const SlotData& getData() const { return *_data; }
    const std::string& getName() const { return _data->name; }
    Bone& getBone() const { return *_bone; }

    // RGBA, may exceed 1 while animating; clamped when drawn.
    const Color4F& getColor() const { return _color; }
    void setColor(const Color4F& color) { _color = color; }

    // The attachment shown now, or null (an empty slot).
    const RegionAttachment* getAttachment() const { return _attachment; }
    void setAttachment(const RegionAttachment* attachment) { _attachment = attachment; }

private:
    const SlotData* _data;
    Bone* _bone;
    Color4F _color;
    const RegionAttachment* _attachment = nullptr;
};

} // namespace engine
