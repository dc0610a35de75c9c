#pragma once
// A node showing an animated skeleton: a skeleton file and its atlas read
// at a creation scale, posed by an animation state with tracks, updated
// once a frame while the node is in the running scene.
//
// The creation scale is applied to the data when it is read, so the node
// itself stays at scale 1 and sizes in the data are scaled sizes. The
// skeleton's space is the node's own space (the skeleton's origin at the
// node's (0, 0) unless moved), so a child of the node that follows a slot
// uses world vertices as they come. The node's bounding box is the box of
// its current attachments, mapped to the parent's space.
//
// Drawing: the slots in order, then every child in z-order above the
// skeleton. Unknown animation, bone, slot or attachment names are logged
// and ignored.
//
// Each frame: the tracks step by dt times the node's time scale (events
// are delivered to the listener during the step), the animations pose the
// skeleton, then the world transforms are worked out.

#include "engine/nodes/Node.h"
#include "engine/render/Renderer.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/Skeleton.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace engine {

class SkeletonAnimation : public Node {
public:
    // entry: the track entry the event is about (its track index and
    // animation name); event: set for user events only; loopCount: for
    // Complete, the number of times the animation has ended so far.
    using Listener = std::function<void(SkeletonAnimation* skeleton, const TrackEntry& entry, AnimationEventType type,
                                        const AnimationEvent* event, int loopCount)>;

    // Null (logged) when either file is missing or unreadable.
    static SkeletonAnimation* createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                             float scale = 1);
    static SkeletonAnimation* createWithData(std::shared_ptr<const SkeletonData> data);
    bool initWithData(std::shared_ptr<const SkeletonData> data);
    const char* getDescription() const override { return "SkeletonAnimation"; }

    // Tracks ---------------------------------------------------------------
    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    TrackEntry* getCurrent(int trackIndex = 0) const;
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    void setListener(Listener listener);
    // Multiplies the frame time (1 by default; 0 freezes the animations).
    void setTimeScale(float scale);
    float getTimeScale() const { return _timeScale; }
    AnimationState& getState() { return *_state; }
    bool hasAnimation(const std::string& name) const;

    // Bones, slots and attachments -------------------------------------------
    Skeleton& getSkeleton() { return *_skeleton; }
    const Skeleton& getSkeleton() const { return *_skeleton; }
    // Null for an unknown name, logged once per name (callers may ask
    // every frame).
    Bone* findBone(const std::string& name) const;
    Slot* findSlot(const std::string& name) const;
    // "" empties the slot. False (logged) for an unknown slot or attachment.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    // The named attachment of the slot (from the skin), or null.
    const RegionAttachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    // The slot's current attachment; null for an empty or unknown slot.
    const RegionAttachment* getAttachment(const std::string& slotName) const;
    // The world vertices (skeleton space) of the slot's current attachment;
    // false when the slot is unknown or empty.
    bool getSlotVertices(const std::string& slotName, RegionAttachment::Corners& out) const;
    bool setSkin(const std::string& skinName);
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    // Recomputes world transforms now (after moving bones by hand).
    void updateWorldTransform();

    // Drawing ------------------------------------------------------------------
    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    // Node
    void onEnter() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    Rect getBoundingBox() const override;

protected:
    SkeletonAnimation();
    ~SkeletonAnimation() override;

private:
    void reportUnknown(const char* kind, const std::string& name) const;

    std::unique_ptr<Skeleton> _skeleton;
    std::unique_ptr<AnimationState> _state;
    Listener _listener;
    float _timeScale = 1;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    mutable std::set<std::string> _reported;   // unknown names already logged
};

} // namespace engine
