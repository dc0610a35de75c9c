/*
 * Builds a sprite from a picture file or a loaded sprite frame, then ties it to a named slot of a
 * skeleton animation. Nothing here runs per frame: the sprite follows the slot only when
 * updatePosition() is called, and each call reads the slot and its bone afresh.
 */
#include "widgets/PLSpineSprite.h"

#include "engine/base/Log.h"
#include "engine/skeleton/Bone.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/Slot.h"
#include "engine/storage/FileUtils.h"

using namespace engine;

PLSpineSprite::PLSpineSprite() = default;
PLSpineSprite::~PLSpineSprite() = default;

PLSpineSprite* PLSpineSprite::create(const std::string& frameName, SkeletonAnimation* skeleton,
                                     const std::string& slotName)
{
    return createWithInit<PLSpineSprite>(frameName, skeleton, slotName);
}

bool PLSpineSprite::init(const std::string& frameName, SkeletonAnimation* skeleton, const std::string& slotName)
{
    // A file first, else a frame of the loaded sheets, like any sprite
    // (and named by it, as the tree shows it).
    if (!Sprite::init()) return false;
    const bool shown = FileUtils::getInstance()->isFileExist(frameName) ? setTexture(frameName) : setSpriteFrame(frameName);
    if (!shown) {
        log("%s: no picture or sprite frame \"%s\"", getDescription(), frameName.c_str());
        return false;
    }
    _pictureName = frameName;
    _skeleton = skeleton;
    _slotName = slotName;
    return true;
}

void PLSpineSprite::updatePosition()
{
    Slot* slot = _skeleton ? _skeleton->findSlot(_slotName) : nullptr;
    const RegionAttachment* attachment = slot ? slot->getAttachment() : nullptr;
    if (!attachment) {
        // The flag is never cleared, so a slot that recovers and empties again is not logged a
        // second time.
        if (!_reported) {
            log("PLSpineSprite: slot \"%s\" %s; the sprite stays where it is", _slotName.c_str(),
                slot ? "shows no region" : "is missing");
            _reported = true;
        }
        return;
    }
    const Skeleton& skeleton = _skeleton->getSkeleton();
    // The skeleton's origin goes in here, so the corners already include it and only _offset is
    // added below.
    const RegionAttachment::Corners corners =
        attachment->computeWorldVertices(skeleton.getX(), skeleton.getY(), slot->getBone());
    setPosition((corners[0] + corners[2]) * 0.5f + _offset);
    // With a local rotation of 0, an attachment at 30 and a bone at 15, the result is -45, a
    // counter-clockwise turn for a node.
    setRotation(_localRotation - (attachment->getRotation() + slot->getBone().getWorldRotation()));
}
