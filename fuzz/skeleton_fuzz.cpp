// Skeleton file reader: any bytes must be read or refused without a fault,
// and whatever is read must pose, animate on two tracks, change
// attachments and report bounds without a fault.
#include "engine/base/Geometry.h"
#include "engine/base/Log.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"

#include <cstdint>
#include <memory>
#include <string>

using namespace engine;

namespace {

// Regions some corpus files name; the pages have no pictures here.
const char* kAtlas = "fuzz.png\nsize: 64,64\n"
                     "Body parts/Torso\n  xy: 0, 0\n  size: 16, 16\n"
                     "Body parts/Head\n  rotate: true\n  xy: 16, 0\n  size: 16, 8\n"
                     "Body parts/Eyes closed\n  xy: 0, 16\n  size: 8, 8\n  orig: 16, 16\n  offset: 4, 4\n";

const Atlas& atlas()
{
    static std::unique_ptr<Atlas> shared = [] {
        setLogToStderr(false);
        setLogSink([](const std::string&) {});
        return Atlas::createFromText(kAtlas, "", false);
    }();
    return *shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SkeletonJson reader(&atlas());
    reader.setScale(0.5f);
    std::shared_ptr<SkeletonData> skeletonData = reader.readSkeletonData(std::string(reinterpret_cast<const char*>(data), size));
    if (!skeletonData) return 0;

    Skeleton skeleton(skeletonData);
    AnimationState state(skeletonData);
    int events = 0;
    state.setListener([&](const TrackEntry& entry, AnimationEventType type, const AnimationEvent* event, int) {
        ++events;
        // A listener that changes tracks mid-delivery, as the game's do.
        if (type == AnimationEventType::End && events < 64) state.addAnimation(entry.getTrackIndex(), entry.getAnimationName(), false, 0);
        if (type == AnimationEventType::Event && event && event->intValue == 7) state.clearTrack(1);
    });

    int played = 0;
    for (const AnimationClip& clip : skeletonData->animations) {
        if (played >= 6) break;
        state.setAnimation(played % 2, clip.name, played % 3 == 0);
        state.addAnimation(played % 2, clip.name, false, 0.1f * float(played) - 0.2f);
        ++played;
    }
    const float steps[] = {0, 1.0f / 60, 0.25f, 1.0f / 60, 2.5f, 1.0f / 60};
    for (float dt : steps) {
        state.update(dt);
        state.apply(skeleton);
        skeleton.updateWorldTransform();
        Rect bounds;
        skeleton.getBounds(bounds);
    }

    // Every attachment of the default skin, then empty slots, then the setup pose.
    if (const Skin* skin = skeletonData->getDefaultSkin()) {
        for (std::size_t slot = 0; slot < skin->attachments.size() && slot < 64; ++slot)
            for (const auto& named : skin->attachments[slot]) skeleton.setSlotAttachment(int(slot), named.first);
    }
    for (const Slot& slot : skeleton.getSlots()) {
        if (const RegionAttachment* a = slot.getAttachment()) a->computeWorldVertices(skeleton.getX(), skeleton.getY(), slot.getBone());
    }
    if (!skeleton.getSlots().empty()) skeleton.setAttachment(skeleton.getSlots().front().getName(), "");
    skeleton.setToSetupPose();
    skeleton.updateWorldTransform();
    state.clearTracks();
    return 0;
}
