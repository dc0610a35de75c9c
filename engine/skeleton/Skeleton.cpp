/*
 * Builds bones and slots from shared SkeletonData, poses them and measures what they show. The
 * constructor creates the bones, then the slots bound to them, and ends with setup attachments and
 * a world transform pass. Calls by name turn the name into an index through the data and use it on
 * _bones or _slots, so both vectors must keep the order and length of the data's lists. After
 * bones are moved, updateWorldTransform has to run before their world transforms are current.
 */
#include "engine/skeleton/Skeleton.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <utility>

namespace engine {

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : _data(std::move(data))
{
    // Parent pointers are taken from this vector while it is still filling. Reserving the full
    // size first keeps it from reallocating, which would leave the earlier pointers dangling.
    _bones.reserve(_data->bones.size());
    for (const BoneData& boneData : _data->bones) {
        Bone* parent = nullptr;
        // The reader guarantees parents come first.
        if (boneData.parent >= 0 && boneData.parent < static_cast<int>(_bones.size()))
            parent = &_bones[static_cast<std::size_t>(boneData.parent)];
        _bones.emplace_back(boneData, parent);
    }
    _slots.reserve(_data->slots.size());
    for (const SlotData& slotData : _data->slots) {
        if (_bones.empty()) break;   // the reader refuses such files; stay safe anyway
        // Forces the index into range: with 3 bones, 7 becomes 2 and -4 becomes 0.
        std::size_t bone = static_cast<std::size_t>(std::clamp<int>(slotData.bone, 0, int(_bones.size()) - 1));
        _slots.emplace_back(slotData, _bones[bone]);
    }
    // No skin is chosen yet, so these setup attachments can come from the default skin only.
    setSlotsToSetupPose();
    updateWorldTransform();
}

Bone* Skeleton::findBone(const std::string& name)
{
    int i = _data->findBoneIndex(name);
    return i < 0 ? nullptr : &_bones[static_cast<std::size_t>(i)];
}

Slot* Skeleton::findSlot(const std::string& name)
{
    int i = _data->findSlotIndex(name);
    return i < 0 ? nullptr : &_slots[static_cast<std::size_t>(i)];
}

const Bone* Skeleton::findBone(const std::string& name) const { return const_cast<Skeleton*>(this)->findBone(name); }
const Slot* Skeleton::findSlot(const std::string& name) const { return const_cast<Skeleton*>(this)->findSlot(name); }

bool Skeleton::setSkin(const std::string& name)
{
    const Skin* skin = _data->findSkin(name);
    if (!skin) {
        log("Skeleton: unknown skin \"%s\"", name.c_str());
        return false;
    }
    // Only later lookups see the new skin. Slots keep the attachments they already hold until they
    // are set again, for instance by setSlotsToSetupPose.
    _skin = skin;
    return true;
}

const RegionAttachment* Skeleton::getAttachment(int slotIndex, const std::string& attachmentName) const
{
    if (_skin)
        if (const RegionAttachment* a = _skin->find(slotIndex, attachmentName)) return a;
    if (const Skin* fallback = _data->getDefaultSkin()) return fallback->find(slotIndex, attachmentName);
    return nullptr;
}

const RegionAttachment* Skeleton::getAttachment(const std::string& slotName, const std::string& attachmentName) const
{
    int slot = _data->findSlotIndex(slotName);
    return slot < 0 ? nullptr : getAttachment(slot, attachmentName);
}

bool Skeleton::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    int slot = _data->findSlotIndex(slotName);
    if (slot < 0) {
        log("Skeleton: unknown slot \"%s\"", slotName.c_str());
        return false;
    }
    if (!setSlotAttachment(slot, attachmentName)) {
        log("Skeleton: slot \"%s\" has no attachment \"%s\"", slotName.c_str(), attachmentName.c_str());
        return false;
    }
    return true;
}

bool Skeleton::setSlotAttachment(int slotIndex, const std::string& attachmentName)
{
    if (slotIndex < 0 || slotIndex >= static_cast<int>(_slots.size())) return false;
    Slot& slot = _slots[static_cast<std::size_t>(slotIndex)];
    if (attachmentName.empty()) {
        slot.setAttachment(nullptr);
        return true;
    }
    const RegionAttachment* attachment = getAttachment(slotIndex, attachmentName);
    if (!attachment) return false;
    slot.setAttachment(attachment);
    return true;
}

void Skeleton::setToSetupPose()
{
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose()
{
    for (Bone& bone : _bones) bone.setToSetupPose();
}

void Skeleton::setSlotsToSetupPose()
{
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        Slot& slot = _slots[i];
        slot.setColor(slot.getData().color);
        const std::string& name = slot.getData().attachmentName;
        // A setup name that no skin in use can supply gives null and empties the slot without a
        // log line, unlike setAttachment.
        slot.setAttachment(name.empty() ? nullptr : getAttachment(static_cast<int>(i), name));
    }
}

void Skeleton::updateWorldTransform()
{
    // One forward pass is enough, because a parent sits before its children in _bones.
    for (Bone& bone : _bones) bone.updateWorldTransform();
}

bool Skeleton::getBounds(Rect& out) const
{
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Slot& slot : _slots) {
        const RegionAttachment* attachment = slot.getAttachment();
        if (!attachment) continue;
        for (const Vec2& v : attachment->computeWorldVertices(_x, _y, slot.getBone())) {
            // The first corner seeds all four limits. Starting from 0 instead would stretch the
            // box to the origin: corners with x from 10 to 30 would get a left edge of 0.
            if (!any) {
                minX = maxX = v.x;
                minY = maxY = v.y;
                any = true;
            } else {
                minX = std::min(minX, v.x);
                maxX = std::max(maxX, v.x);
                minY = std::min(minY, v.y);
                maxY = std::max(maxY, v.y);
            }
        }
    }
    // The limits become an origin and a size: x from 10 to 30 gives x 10 and width 20. With
    // nothing shown, out is still overwritten, with a default Rect.
    out = any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect();
    return any;
}

} // namespace engine
