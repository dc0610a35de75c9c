#pragma once
// A posable instance of skeleton data: its bones, its slots in drawing
// order, the skin attachments are looked up in, an origin and a colour.
//
// Attachment lookups try the current skin first, then the default skin.
// Unknown bone, slot or attachment names are logged and change nothing.

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/skeleton/Bone.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/Slot.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData& getData() const { return *_data; }
    const std::shared_ptr<const SkeletonData>& getSharedData() const { return _data; }

    std::vector<Bone>& getBones() { return _bones; }
    const std::vector<Bone>& getBones() const { return _bones; }
    std::vector<Slot>& getSlots() { return _slots; }
    const std::vector<Slot>& getSlots() const { return _slots; }
    Bone* getRootBone() { return _bones.empty() ? nullptr : &_bones.front(); }

    // Null when there is no such name (not logged: callers probe).
    Bone* findBone(const std::string& name);
    Slot* findSlot(const std::string& name);
    const Bone* findBone(const std::string& name) const;
    const Slot* findSlot(const std::string& name) const;

    // Skins ------------------------------------------------------------------
    bool setSkin(const std::string& name);
    const Skin* getSkin() const { return _skin; }
    // Null when neither the skin nor the default skin has it.
    const RegionAttachment* getAttachment(int slotIndex, const std::string& attachmentName) const;
    const RegionAttachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    // Shows the named attachment in the slot; "" empties it. False (logged)
    // for an unknown slot or attachment, leaving the slot as it was.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setSlotAttachment(int slotIndex, const std::string& attachmentName);

    // Pose ---------------------------------------------------------------------
    void setToSetupPose();
    void setBonesToSetupPose();
    // Setup colours and setup attachments.
    void setSlotsToSetupPose();
    // Works out every bone's world transform, parents first.
    void updateWorldTransform();

    // Where the skeleton's origin sits in its node's space (default 0, 0).
    float getX() const { return _x; }
    float getY() const { return _y; }
    void setPosition(float x, float y) { _x = x; _y = y; }
    const Color4F& getColor() const { return _color; }
    void setColor(const Color4F& color) { _color = color; }

    // The box around the world vertices of every current attachment, in
    // the skeleton's space (origin included); false when nothing is shown.
    bool getBounds(Rect& out) const;

private:
    std::shared_ptr<const SkeletonData> _data;
    std::vector<Bone> _bones;   // never resized: bones and slots point into it
    std::vector<Slot> _slots;
    const Skin* _skin = nullptr;
    float _x = 0, _y = 0;
    Color4F _color;
};

} // namespace engine
