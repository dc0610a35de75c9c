/*
 * Loads a skeleton with its atlas, advances its animations each frame and draws one textured quad
 * per visible slot. The node owns a Skeleton, which holds the pose, and an AnimationState, which
 * holds the tracks; both are made in initWithData from the same shared data, and nearly every
 * other method dereferences them, so a node is usable only after that call succeeds. The state
 * writes into the skeleton during update, and visit later reads the result through draw. Events
 * travel from the state through a lambda to _listener, which may release the node, so methods that
 * drive the state hold a reference to it first.
 */
#include "engine/skeleton/SkeletonAnimation.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonJson.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {
// Clamping comes before the cast, so a product above 1 stays at 255 instead of wrapping. Values
// are rounded, not cut: 0.5 gives 127.5 and then 128.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}

SkeletonAnimation::SkeletonAnimation() = default;
SkeletonAnimation::~SkeletonAnimation() = default;

SkeletonAnimation* SkeletonAnimation::createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                     float scale)
{
    // The atlas lives only until this function returns. The reader borrows it through a raw
    // pointer and is declared after it, so the reader is destroyed first.
    std::unique_ptr<Atlas> atlas = Atlas::createFromFile(atlasFile);
    if (!atlas) {
        log("SkeletonAnimation: atlas \"%s\" could not be read", atlasFile.c_str());
        return nullptr;
    }
    SkeletonJson reader(atlas.get());
    reader.setScale(scale);
    std::shared_ptr<SkeletonData> data = reader.readSkeletonDataFile(skeletonDataFile);
    if (!data) {
        log("SkeletonAnimation: skeleton \"%s\" could not be read", skeletonDataFile.c_str());
        return nullptr;
    }
    return createWithData(std::move(data));
}

SkeletonAnimation* SkeletonAnimation::createWithData(std::shared_ptr<const SkeletonData> data)
{
    // A failed init is deleted directly, since the node has not been handed to the autorelease
    // pool yet. On success the pool takes over the creation reference, so a caller that wants to
    // keep the node must retain it or add it to a parent.
    auto* node = new SkeletonAnimation();
    if (!node->initWithData(std::move(data))) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool SkeletonAnimation::initWithData(std::shared_ptr<const SkeletonData> data)
{
    // Refused before anything is built, so the methods below can rely on a skeleton with at least
    // one bone.
    if (!data || data->bones.empty()) {
        log("SkeletonAnimation: no skeleton data");
        return false;
    }
    if (!Node::init()) return false;
    _skeleton = std::make_unique<Skeleton>(data);
    _state = std::make_unique<AnimationState>(data);
    // The lambda captures a bare this, which is sound because the node owns the state and hence
    // the callback. It reads _listener at each event, so setListener works at any time without
    // touching the state.
    _state->setListener([this](const TrackEntry& entry, AnimationEventType type, const AnimationEvent* event, int loops) {
        if (_listener) {
            // Called through a copy, because the listener may call setListener. Replacing
            // _listener while it runs would destroy the function object being executed.
            Listener listener = _listener;
            listener(this, entry, type, event, loops);
        }
    });
    return true;
}

// Tracks -------------------------------------------------------------------------

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop)
{
    RefPtr<SkeletonAnimation> keep(this);   // a listener may drop the last reference
    return _state->setAnimation(trackIndex, name, loop);
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay)
{
    RefPtr<SkeletonAnimation> keep(this);
    return _state->addAnimation(trackIndex, name, loop, delay);
}

TrackEntry* SkeletonAnimation::getCurrent(int trackIndex) const { return _state->getCurrent(trackIndex); }

void SkeletonAnimation::clearTracks()
{
    RefPtr<SkeletonAnimation> keep(this);
    _state->clearTracks();
}

void SkeletonAnimation::clearTrack(int trackIndex)
{
    RefPtr<SkeletonAnimation> keep(this);
    _state->clearTrack(trackIndex);
}

void SkeletonAnimation::setListener(Listener listener) { _listener = std::move(listener); }

void SkeletonAnimation::setTimeScale(float scale)
{
    // Negative, infinite and NaN scales leave the previous value in force. NaN needs the isfinite
    // test, as comparing it with 0 is false.
    if (!std::isfinite(scale) || scale < 0) {
        log("SkeletonAnimation: time scale %f refused", double(scale));
        return;
    }
    _timeScale = scale;
}

bool SkeletonAnimation::hasAnimation(const std::string& name) const
{
    return _skeleton->getData().findAnimation(name) != nullptr;
}

// Bones, slots and attachments -----------------------------------------------------

void SkeletonAnimation::reportUnknown(const char* kind, const std::string& name) const
{
    // The kind is part of the key, so a bone and a slot with the same unknown name are each logged
    // once. After 64 entries the set stops growing and further unknown names go unlogged, which
    // bounds memory when names are generated.
    if (_reported.size() < 64 && _reported.insert(std::string(kind) + name).second)
        log("SkeletonAnimation: unknown %s \"%s\"", kind, name.c_str());
}

Bone* SkeletonAnimation::findBone(const std::string& name) const
{
    Bone* bone = _skeleton->findBone(name);
    if (!bone) reportUnknown("bone", name);
    return bone;
}

Slot* SkeletonAnimation::findSlot(const std::string& name) const
{
    Slot* slot = _skeleton->findSlot(name);
    if (!slot) reportUnknown("slot", name);
    return slot;
}

bool SkeletonAnimation::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    return _skeleton->setAttachment(slotName, attachmentName);
}

const RegionAttachment* SkeletonAnimation::getAttachment(const std::string& slotName,
                                                         const std::string& attachmentName) const
{
    return _skeleton->getAttachment(slotName, attachmentName);
}

const RegionAttachment* SkeletonAnimation::getAttachment(const std::string& slotName) const
{
    const Slot* slot = findSlot(slotName);
    return slot ? slot->getAttachment() : nullptr;
}

bool SkeletonAnimation::getSlotVertices(const std::string& slotName, RegionAttachment::Corners& out) const
{
    const Slot* slot = findSlot(slotName);
    if (!slot || !slot->getAttachment()) return false;
    // The corners include the skeleton's origin but not the node's own transform. They are a
    // snapshot and do not follow later pose changes.
    out = slot->getAttachment()->computeWorldVertices(_skeleton->getX(), _skeleton->getY(), slot->getBone());
    return true;
}

bool SkeletonAnimation::setSkin(const std::string& skinName) { return _skeleton->setSkin(skinName); }
void SkeletonAnimation::setToSetupPose() { _skeleton->setToSetupPose(); }
void SkeletonAnimation::setBonesToSetupPose() { _skeleton->setBonesToSetupPose(); }
void SkeletonAnimation::setSlotsToSetupPose() { _skeleton->setSlotsToSetupPose(); }
void SkeletonAnimation::updateWorldTransform() { _skeleton->updateWorldTransform(); }

// Node --------------------------------------------------------------------------------

void SkeletonAnimation::onEnter()
{
    Node::onEnter();
    // Scheduled here rather than at creation: a clean-up on leaving the tree
    // drops the update, and a node added again must animate again.
    scheduleUpdate();
}

void SkeletonAnimation::update(float dt)
{
    // Held for the whole frame: a listener called from the state's update may release the node,
    // and the two steps after it still use its members.
    RefPtr<SkeletonAnimation> keep(this);
    // Only the tracks see the scaled time: a dt of 0.1 at time scale 2 advances them by 0.2.
    _state->update(dt * _timeScale);
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

void SkeletonAnimation::visit(Renderer& renderer, const AffineTransform& parentToWorld)
{
    // Hiding the node hides its children too, since they are visited only from here.
    if (!isVisible()) return;
    AffineTransform toWorld = nodeToParentTransform().concat(parentToWorld);
    draw(renderer, toWorld);
    sortAllChildren();
    for (Node* child : getChildren()) child->visit(renderer, toWorld);
}

void SkeletonAnimation::draw(Renderer& renderer, const AffineTransform& toWorld)
{
    const Color4F& tint = _skeleton->getColor();
    float nodeR = _displayedColor.r / 255.0f, nodeG = _displayedColor.g / 255.0f, nodeB = _displayedColor.b / 255.0f;
    float nodeA = _displayedOpacity / 255.0f;
    const float originX = _skeleton->getX(), originY = _skeleton->getY();
    for (const Slot& slot : _skeleton->getSlots()) {
        const RegionAttachment* attachment = slot.getAttachment();
        if (!attachment || !attachment->getTexture()) continue;
        const Color4F& c = slot.getColor();
        // Each channel is the product of node, skeleton and slot colour. A node opacity of 128, a
        // skeleton alpha of 1 and a slot alpha of 0.5 give 64.
        Color4B color(toByte(nodeR * tint.r * c.r), toByte(nodeG * tint.g * c.g), toByte(nodeB * tint.b * c.b),
                      toByte(nodeA * tint.a * c.a));
        // Tested on the rounded byte, so an alpha product of 0.001 is skipped as well, before any
        // corner is computed.
        if (color.a == 0) continue;
        RegionAttachment::Corners v = attachment->computeWorldVertices(originX, originY, slot.getBone());
        const RegionAttachment::Corners& uv = attachment->getUVs();
        Quad quad;
        // Corners and texture coordinates share one order: bottom left, top left, top right,
        // bottom right. Changing one list without the other would twist the image.
        quad.bl = toWorld.apply(v[0]);
        quad.tl = toWorld.apply(v[1]);
        quad.tr = toWorld.apply(v[2]);
        quad.br = toWorld.apply(v[3]);
        quad.uvBL = uv[0];
        quad.uvTL = uv[1];
        quad.uvTR = uv[2];
        quad.uvBR = uv[3];
        renderer.drawQuad(*attachment->getTexture(), quad, color, _blendFunc);
    }
}

Rect SkeletonAnimation::getBoundingBox() const
{
    // With nothing shown this stays a default Rect, which is then mapped like any other box.
    Rect local;
    _skeleton->getBounds(local);
    return nodeToParentTransform().applyToRect(local);
}

} // namespace engine
