/*
 * Makes a button's pressed look from a second sprite on the normal picture's frame. create() does
 * so at once; in a node-graph file the brightness may come before the picture, so it waits in
 * _pendingBrightness until onNodeLoaded makes the copy.
 */
#include "dialogs/PLMenuItemImage.h"

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"

#include <cstdint>

using namespace engine;

PLMenuItemImage::PLMenuItemImage() = default;
PLMenuItemImage::~PLMenuItemImage() = default;

PLMenuItemImage* PLMenuItemImage::create(const std::string& normalPicture, Callback callback, int brightness)
{
    Sprite* normal = Sprite::create(normalPicture);
    if (!normal) {
        log("PLMenuItemImage: no picture %s", normalPicture.c_str());
        return nullptr;
    }
    auto* item = new PLMenuItemImage();
    // The new item holds one reference: release() gives it up on failure, autorelease() hands it
    // on after success.
    if (!item->initWithImages(normal, nullptr, nullptr, std::move(callback))) {
        item->release();
        return nullptr;
    }
    item->autorelease();
    item->duplicateNormalImageForSelected(brightness);
    return item;
}

PLMenuItemImage* PLMenuItemImage::createEmpty()
{
    auto* item = new PLMenuItemImage();
    item->initWithCallback(nullptr);
    item->autorelease();
    return item;
}

Sprite* PLMenuItemImage::copyOf(Node* image)
{
    auto* sprite = dynamic_cast<Sprite*>(image);
    // A node that is not a sprite, or a sprite without a frame, gives no copy.
    if (!sprite || !sprite->getSpriteFrame()) return nullptr;
    Sprite* copy = Sprite::createWithSpriteFrame(sprite->getSpriteFrame());
    if (copy) {
        // Flips belong to the sprite and not to its frame, so they are carried over by hand.
        copy->setFlippedX(sprite->isFlipX());
        copy->setFlippedY(sprite->isFlipY());
    }
    return copy;
}

void PLMenuItemImage::duplicateNormalImageForSelected(int brightness)
{
    Sprite* copy = copyOf(getNormalImage());
    if (!copy) return;
    // The cast keeps the low eight bits: 300 becomes 44.
    const auto b = static_cast<std::uint8_t>(brightness);
    copy->setColor(Color3B(b, b, b));
    setSelectedImage(copy);
}

void PLMenuItemImage::setImages(Node* normal, Node* selected)
{
    setNormalImage(normal);
    if (selected && selected == normal) {
        Sprite* copy = copyOf(normal);
        // The new sprite shares only the frame, so the colour is set separately.
        if (copy) copy->setColor(normal->getColor());
        setSelectedImage(copy);
        return;
    }
    setSelectedImage(selected);
}

void PLMenuItemImage::onNodeLoaded(Node*, NodeLoader*)
{
    // A brightness read before the normal picture is used now.
    if (!getSelectedImage())
        duplicateNormalImageForSelected(_pendingBrightness >= 0 ? _pendingBrightness : kDefaultSelectedBrightness);
    _pendingBrightness = -1;
}

bool PLMenuItemImage::onAssignMember(Ref*, const std::string&, Node*) { return false; }

bool PLMenuItemImage::onAssignCustomProperty(Ref*, const std::string& name, const Value& value)
{
    if (name != kCustomPropertyKeyBrightness || value.getType() != Value::Type::Integer) return false;
    // With no picture to copy yet, the value is kept for later. The mask leaves 0 to 255 (300
    // becomes 44), so -1 stays free to mean that none is waiting.
    if (getNormalImage())
        duplicateNormalImageForSelected(value.asInt());
    else
        _pendingBrightness = value.asInt() & 0xff;
    return true;
}
