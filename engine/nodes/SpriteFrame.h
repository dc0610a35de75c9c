#pragma once
// A rectangle of a texture that a sprite shows: the picture of one sheet
// frame or of a whole file. Pixel values are in the texture; point values
// divide by the texture's content scale.

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Texture2D.h"

namespace engine {

class SpriteFrame : public Ref {
public:
    // rect: the frame in the texture, pixels, top-left origin (for a rotated
    // frame, the size before it was turned). offset: centre of the trimmed
    // picture relative to the centre of the original, pixels, y up.
    static SpriteFrame* create(Texture2D* texture, const Rect& rectInPixels, bool rotated = false,
                               const Vec2& offsetInPixels = Vec2(), const Size& originalSizeInPixels = Size());
    // The whole texture.
    static SpriteFrame* createWithTexture(Texture2D* texture);

    Texture2D* getTexture() const { return _texture.get(); }
    const Rect& getRectInPixels() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffsetInPixels() const { return _offset; }
    const Size& getOriginalSizeInPixels() const { return _originalSize; }

    Rect getRect() const;          // points
    Vec2 getOffset() const;        // points
    Size getOriginalSize() const;  // points

private:
    RefPtr<Texture2D> _texture;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
};

} // namespace engine
