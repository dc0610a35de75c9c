/*
 * Draws a sprite frame as a grid of up to nine quads whose outer rows and columns keep their size
 * while the middle ones stretch. The factories all end in initWithSpriteFrame(), which stores the
 * insets and takes the frame's size as the content size. draw() computes everything afresh each
 * time: it places four slice lines per axis on the picture in pixels, matches them with four lines
 * on the node in points, and joins the two grids cell by cell. Changes to insets, size or frame
 * therefore show at the next draw without any rebuilding.
 */
#include "engine/nodes/Scale9Sprite.h"

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/Texture2D.h"

#include <algorithm>

namespace engine {

Scale9Sprite::Scale9Sprite() = default;
Scale9Sprite::~Scale9Sprite() = default;

Scale9Sprite* Scale9Sprite::create(const std::string& name, const Rect& capInsets)
{
    // Sprites already know how to find a picture by name.
    Sprite* sprite = Sprite::create(name);
    if (!sprite) return nullptr;
    // The sprite serves only for the name lookup; the new node keeps its frame.
    return createWithSpriteFrame(sprite->getSpriteFrame(), capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    auto* node = new Scale9Sprite();
    if (!node->initWithSpriteFrame(frame, capInsets)) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& frameName, const Rect& capInsets)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) return nullptr;
    return createWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    if (!Node::init()) return false;
    if (!frame || !frame->getTexture()) {
        log("Scale9Sprite: no sprite frame");
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _capInsets = capInsets;
    setSpriteFrame(frame);
    return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame)
{
    // Null leaves the current frame and size in place.
    if (!frame) return;
    _frame = frame;
    // This overwrites any preferred size set earlier, so set the size after changing the frame.
    setContentSize(getOriginalSize());
}

Size Scale9Sprite::getOriginalSize() const { return _frame ? _frame->getRect().size : Size(); }

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& toWorld)
{
    if (!_frame || !_frame->getTexture() || _displayedOpacity == 0) return;
    const Texture2D& texture = *_frame->getTexture();
    const float scale = texture.getScale() > 0 ? texture.getScale() : 1;
    const Rect& region = _frame->getRectInPixels();
    const bool rotated = _frame->isRotated();
    const float w = region.size.width, h = region.size.height;  // picture pixels, before any turn
    if (w <= 0 || h <= 0) return;

    // Slice lines across the picture, in its pixels from the top-left.
    Rect insets = _capInsets;
    // Insets are in points, hence the division by scale: a 90 x 60 pixel picture at scale 2 gets
    // (15, 10, 15, 10), which puts the lines at 30 and 60 pixels across, 20 and 40 down.
    if (insets.size.width <= 0 && insets.size.height <= 0 && insets.origin == Vec2())
        insets = Rect(w / scale / 3, h / scale / 3, w / scale / 3, h / scale / 3);
    // Each clamp is limited by what the previous one left, so the lines never run backwards. With
    // w = 100 and scale 1, a left inset of 80 and a centre of 50 give a centre of 20 and no right
    // cap.
    float left = std::clamp(insets.origin.x * scale, 0.0f, w);
    float centreW = std::clamp(insets.size.width * scale, 0.0f, w - left);
    float top = std::clamp(insets.origin.y * scale, 0.0f, h);
    float centreH = std::clamp(insets.size.height * scale, 0.0f, h - top);
    const float srcX[4] = {0, left, left + centreW, w};
    const float srcY[4] = {0, top, top + centreH, h};

    // The same lines across the node, in points from the top-left corner.
    auto destLines = [](const float* src, float total, float scaleOf, float* out) {
        // The caps go from pixels to points, so they keep the picture's natural size on the node.
        float capA = src[1] / scaleOf, capB = (src[3] - src[2]) / scaleOf;
        float caps = capA + capB;
        // Caps of 20 and 30 in a total of 25 shrink to 10 and 15; both inner lines then meet at 10
        // and the centre vanishes.
        if (caps > total && caps > 0) {
            capA *= total / caps;
            capB *= total / caps;
        }
        out[0] = 0;
        out[1] = capA;
        out[2] = total - capB;
        out[3] = total;
    };
    float dstX[4], dstY[4];
    destLines(srcX, _contentSize.width, scale, dstX);
    destLines(srcY, _contentSize.height, scale, dstY);

    // Picture pixel (px, py) to texel, for plain and turned frames.
    auto texel = [&](float px, float py) {
        // A turned frame takes h texels across and w down in the sheet. With w = 40 and h = 20,
        // the picture's top-left corner is at (20, 0) from the region's origin and its
        // bottom-right corner at (0, 40).
        if (rotated) return Vec2(region.origin.x + h - py, region.origin.y + px);
        return Vec2(region.origin.x + px, region.origin.y + py);
    };
    const float height = _contentSize.height;
    Color4B color(_displayedColor, _displayedOpacity);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            float sx0 = srcX[col], sx1 = srcX[col + 1], sy0 = srcY[row], sy1 = srcY[row + 1];
            float dx0 = dstX[col], dx1 = dstX[col + 1], dy0 = dstY[row], dy1 = dstY[row + 1];
            // Cells with no extent in the picture or on the node are skipped, such as a missing
            // cap or a squeezed-out centre.
            if (sx1 <= sx0 || sy1 <= sy0 || dx1 <= dx0 || dy1 <= dy0) continue;
            Quad q;
            // Node space has y up; the slice rows run from the top.
            q.tl = toWorld.apply(Vec2(dx0, height - dy0));
            q.tr = toWorld.apply(Vec2(dx1, height - dy0));
            q.bl = toWorld.apply(Vec2(dx0, height - dy1));
            q.br = toWorld.apply(Vec2(dx1, height - dy1));
            // Each corner is converted on its own because in a turned frame moving along the
            // picture's x changes the texel's y.
            q.uvTL = texel(sx0, sy0);
            q.uvTR = texel(sx1, sy0);
            q.uvBL = texel(sx0, sy1);
            q.uvBR = texel(sx1, sy1);
            renderer.drawQuad(texture, q, color, _blendFunc);
        }
    }
}

} // namespace engine
