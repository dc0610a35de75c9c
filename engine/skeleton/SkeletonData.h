#pragma once
// What a skeleton file describes, shared by every skeleton made from it:
// bones (parents before children), slots in drawing order, skins holding
// the region attachments, user event definitions and animations.
//
// Positions, lengths and attachment sizes are already multiplied by the
// scale the file was read with. Names are exact strings.

#include "engine/base/Color.h"
#include "engine/skeleton/AnimationClip.h"
#include "engine/skeleton/RegionAttachment.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

struct BoneData {
    std::string name;
    int parent = -1;   // index of the parent bone, -1 for a root
    float length = 0;
    float x = 0, y = 0;
    float rotation = 0;  // degrees, counter-clockwise
    float scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;                // index of the slot's bone
    Color4F color;               // setup colour
    std::string attachmentName;  // setup attachment ("" for none)
};

// The attachments of one skin: per slot index, by attachment name.
struct Skin {
    std::string name;
    std::vector<std::map<std::string, RegionAttachment>> attachments;

    const RegionAttachment* find(int slotIndex, const std::string& attachmentName) const;
};

class SkeletonData {
public:
    float width = 0, height = 0;   // the file's "skeleton" size (scaled)
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<Skin> skins;
    int defaultSkin = -1;          // index into skins, -1 when the file has none
    std::vector<AnimationEventData> events;
    std::vector<AnimationClip> animations;

    // -1 / null when there is no such name.
    int findBoneIndex(const std::string& name) const;
    int findSlotIndex(const std::string& name) const;
    const Skin* findSkin(const std::string& name) const;
    const AnimationClip* findAnimation(const std::string& name) const;
    const AnimationEventData* findEvent(const std::string& name) const;
    const Skin* getDefaultSkin() const;

    // Rebuilds the name indexes; the reader calls it once the lists are filled.
    void indexNames();

private:
    std::map<std::string, int> _boneIndex, _slotIndex, _skinIndex, _animationIndex, _eventIndex;
};

} // namespace engine
