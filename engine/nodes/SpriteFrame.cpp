/*
 * Builds autoreleased frames in texture pixels and converts them to points on request. Each
 * conversion divides by the texture's present scale, so a later setScale on the texture changes
 * the point sizes too.
 */
#include "engine/nodes/SpriteFrame.h"

#include "engine/base/Log.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize)
{
    if (!texture) {
        log("SpriteFrame: no texture");
        return nullptr;
    }
    auto* frame = new SpriteFrame();
    frame->_texture = texture;
    frame->_rect = rect;
    frame->_rotated = rotated;
    frame->_offset = offset;
    // An original size with a side of zero or less counts as not given, and the frame is taken as
    // untrimmed.
    frame->_originalSize = originalSize.width > 0 && originalSize.height > 0 ? originalSize : rect.size;
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture)
{
    if (!texture) return nullptr;
    return create(texture, Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
}

namespace {
// Falling back to 1 keeps the divisions below valid for a missing texture or a scale of zero.
float scaleOf(const Texture2D* texture) { return texture && texture->getScale() > 0 ? texture->getScale() : 1.0f; }
}

Rect SpriteFrame::getRect() const
{
    float s = scaleOf(_texture.get());
    return Rect(_rect.origin / s, _rect.size / s);
}

Vec2 SpriteFrame::getOffset() const { return _offset / scaleOf(_texture.get()); }

Size SpriteFrame::getOriginalSize() const { return _originalSize / scaleOf(_texture.get()); }

} // namespace engine
