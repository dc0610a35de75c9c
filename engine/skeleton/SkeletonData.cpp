/*
 * Resolves names to list entries for skeleton data that has been filled in by a reader. The five
 * maps hold positions, not pointers, and are built by indexNames, so they must be rebuilt after a
 * list is reordered or resized; until then lookups miss or name the wrong entry. Pointers returned
 * from here point into the public lists and last only as long as those lists are left alone.
 */
#include "engine/skeleton/SkeletonData.h"

namespace engine {

namespace {
// Turns a missing name into -1, which the callers below test before indexing.
template <typename Map>
int lookup(const Map& map, const std::string& name)
{
    auto it = map.find(name);
    return it == map.end() ? -1 : it->second;
}
}

const RegionAttachment* Skin::find(int slotIndex, const std::string& attachmentName) const
{
    // A skin whose list is shorter than the slot count simply has nothing for the later slots.
    if (slotIndex < 0 || slotIndex >= static_cast<int>(attachments.size())) return nullptr;
    const auto& bySlot = attachments[static_cast<std::size_t>(slotIndex)];
    auto it = bySlot.find(attachmentName);
    return it == bySlot.end() ? nullptr : &it->second;
}

int SkeletonData::findBoneIndex(const std::string& name) const { return lookup(_boneIndex, name); }
int SkeletonData::findSlotIndex(const std::string& name) const { return lookup(_slotIndex, name); }

const Skin* SkeletonData::findSkin(const std::string& name) const
{
    int i = lookup(_skinIndex, name);
    return i < 0 ? nullptr : &skins[static_cast<std::size_t>(i)];
}

const AnimationClip* SkeletonData::findAnimation(const std::string& name) const
{
    int i = lookup(_animationIndex, name);
    return i < 0 ? nullptr : &animations[static_cast<std::size_t>(i)];
}

const AnimationEventData* SkeletonData::findEvent(const std::string& name) const
{
    int i = lookup(_eventIndex, name);
    return i < 0 ? nullptr : &events[static_cast<std::size_t>(i)];
}

const Skin* SkeletonData::getDefaultSkin() const
{
    return defaultSkin < 0 || defaultSkin >= static_cast<int>(skins.size()) ? nullptr
                                                                            : &skins[static_cast<std::size_t>(defaultSkin)];
}

void SkeletonData::indexNames()
{
    auto build = [](auto& index, const auto& list) {
        index.clear();
        // emplace leaves an existing key alone, so the first of several equal names wins: "a",
        // "b", "a" maps "a" to 0.
        for (std::size_t i = 0; i < list.size(); ++i) index.emplace(list[i].name, static_cast<int>(i));
    };
    build(_boneIndex, bones);
    build(_slotIndex, slots);
    build(_skinIndex, skins);
    build(_animationIndex, animations);
    build(_eventIndex, events);
}

} // namespace engine
