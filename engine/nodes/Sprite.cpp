/*
 * Turns a texture, a frame or a name into a node that draws one textured quad. The picture
 * factories and setters lead to setSpriteFrame, which stores the frame and resizes the content to
 * it. Those given a name then call rememberPictureName; that has to come second, because it ties
 * the name to the frame held at that moment. Drawing reads the frame, content size, flips and
 * blend each time, so a change shows at the next draw.
 */
#include "engine/nodes/Sprite.h"

#include "engine/base/Log.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/Texture2D.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"

#include <utility>

namespace engine {

namespace {
// File first, then a frame of the loaded sheets; null and one log line
// when neither has the name.
SpriteFrame* frameForName(const std::string& name)
{
    if (name.empty()) {
        log("Sprite: empty picture name");
        return nullptr;
    }
    // Testing for the file first keeps a sheet frame's name from reaching addImage, which would
    // log it as a missing picture.
    if (FileUtils::getInstance()->isFileExist(name)) {
        if (Texture2D* texture = TextureCache::getInstance()->addImage(name))
            return SpriteFrame::createWithTexture(texture);
        return nullptr;   // the cache logged why
    }
    // The silent lookup is used here so that a miss gives just the line below.
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->findSpriteFrame(name)) return frame;
    log("Sprite: no picture or sprite frame \"%s\"", name.c_str());
    return nullptr;
}
}

Sprite::Sprite() = default;
Sprite::~Sprite() = default;

Sprite* Sprite::create() { return createWithInit<Sprite>(); }

Sprite* Sprite::create(const std::string& name)
{
    SpriteFrame* frame = frameForName(name);
    Sprite* sprite = frame ? createWithSpriteFrame(frame) : nullptr;
    if (sprite) sprite->rememberPictureName(name);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    if (!texture) {
        log("Sprite: null texture");
        return nullptr;
    }
    return createWithSpriteFrame(SpriteFrame::createWithTexture(texture));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect)
{
    if (!texture) {
        log("Sprite: null texture");
        return nullptr;
    }
    // The rectangle comes in points but frames store pixels: at scale 2, (10, 0, 20, 30) becomes
    // (20, 0, 40, 60).
    float s = texture->getScale();
    return createWithSpriteFrame(SpriteFrame::create(texture, Rect(rect.origin * s, rect.size * s)));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame) {
        log("Sprite: null sprite frame");
        return nullptr;
    }
    auto* sprite = new Sprite();
    // Until autorelease this function owns the sprite, so a failed init deletes it directly.
    if (!sprite->initWithSpriteFrame(frame)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    Sprite* sprite = frame ? createWithSpriteFrame(frame) : nullptr;
    if (sprite) sprite->rememberPictureName(frameName);
    return sprite;
}

bool Sprite::init()
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    init();
    setSpriteFrame(frame);
    return frame != nullptr;
}

void Sprite::setTexture(Texture2D* texture)
{
    if (!texture) {
        // With no frame left, draw returns early and getPictureName gives the empty string.
        _frame.reset();
        return;
    }
    setSpriteFrame(SpriteFrame::createWithTexture(texture));
}

bool Sprite::setTexture(const std::string& name)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(name);
    // A failed lookup leaves the present picture and its name as they were.
    if (!texture) return false;
    setTexture(texture);
    rememberPictureName(name);
    return true;
}

Texture2D* Sprite::getTexture() const { return _frame ? _frame->getTexture() : nullptr; }

void Sprite::setSpriteFrame(SpriteFrame* frame)
{
    _frame = frame;
    // The untrimmed size is used, so a 40x40 picture trimmed to 30x20 still measures 40x40 and its
    // anchor does not shift.
    setContentSize(frame ? frame->getOriginalSize() : Size());
}

bool Sprite::setSpriteFrame(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) return false;
    setSpriteFrame(frame);
    rememberPictureName(frameName);
    return true;
}

void Sprite::setTextureRect(const Rect& rect)
{
    Texture2D* texture = getTexture();
    if (!texture) return;
    // Read before the frame changes: afterwards the new frame would not match the named one and
    // the name would come back empty.
    const std::string name = getPictureName();
    float s = texture->getScale();
    setSpriteFrame(SpriteFrame::create(texture, Rect(rect.origin * s, rect.size * s)));
    // Part of the same picture is still that picture.
    if (!name.empty()) rememberPictureName(name);
}

Rect Sprite::getTextureRect() const { return _frame ? _frame->getRect() : Rect(); }

void Sprite::rememberPictureName(const std::string& name)
{
    _pictureName = name;
    // Holding a reference keeps the named frame's address from being reused by another frame,
    // which getPictureName's pointer comparison relies on.
    _namedFrame = _frame.get();
}

const std::string& Sprite::getPictureName() const
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return _frame && _frame.get() == _namedFrame.get() ? _pictureName : none;
}

// Needs a frame: it is dereferenced unchecked, and draw tests for it first. Corners come out in
// world points, picture coordinates in texture pixels.
Quad Sprite::quadInWorld(const AffineTransform& toWorld) const
{
    Quad q;
    const SpriteFrame& f = *_frame;
    // The trimmed picture sits inside the original size, moved by the offset.
    Size shown = f.getRect().size;
    Size original = f.getOriginalSize();
    Vec2 offset = f.getOffset();
    // A 30x20 picture in a 40x40 original with offset (2, -4) starts at x = 5 + 2 = 7 and y = 10 -
    // 4 = 6.
    float x0 = (original.width - shown.width) / 2 + offset.x;
    float y0 = (original.height - shown.height) / 2 + offset.y;
    // Scale from the frame's points to this node's content, in case the
    // content size was changed by hand.
    float sx = original.width > 0 ? _contentSize.width / original.width : 1;
    float sy = original.height > 0 ? _contentSize.height / original.height : 1;
    // If the content width was set to 80 over an original 40, sx is 2 and a left edge at 7 moves
    // to 14.
    float left = x0 * sx, bottom = y0 * sy, right = (x0 + shown.width) * sx, top = (y0 + shown.height) * sy;
    q.bl = toWorld.apply({left, bottom});
    q.br = toWorld.apply({right, bottom});
    q.tl = toWorld.apply({left, top});
    q.tr = toWorld.apply({right, top});

    const Rect& r = f.getRectInPixels();
    Vec2 uvTL, uvTR, uvBL, uvBR;
    if (f.isRotated()) {
        // Stored turned 90 degrees clockwise: the region is h wide, w tall.
        float w = r.size.width, h = r.size.height;
        // For origin (100, 50), w 30 and h 20, the region is 20 wide and 30 tall. The picture's
        // top-left lies at the region's top-right (120, 50), its top-right at (120, 80), its
        // bottom-left at (100, 50).
        uvTL = {r.origin.x + h, r.origin.y};
        uvTR = {r.origin.x + h, r.origin.y + w};
        uvBR = {r.origin.x, r.origin.y + w};
        uvBL = {r.origin.x, r.origin.y};
    } else {
        // Texture rows run downwards, so the top corners take the smaller y.
        uvTL = {r.getMinX(), r.getMinY()};
        uvTR = {r.getMaxX(), r.getMinY()};
        uvBL = {r.getMinX(), r.getMaxY()};
        uvBR = {r.getMaxX(), r.getMaxY()};
    }
    if (_flipX) {
        std::swap(uvTL, uvTR);
        std::swap(uvBL, uvBR);
    }
    if (_flipY) {
        std::swap(uvTL, uvBL);
        std::swap(uvTR, uvBR);
    }
    q.uvTL = uvTL;
    q.uvTR = uvTR;
    q.uvBL = uvBL;
    q.uvBR = uvBR;
    return q;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& toWorld)
{
    // Full transparency is skipped here before any quad is worked out.
    if (!_frame || !_frame->getTexture() || _displayedOpacity == 0) return;
    Color4B color(_displayedColor, _displayedOpacity);
    renderer.drawQuad(*_frame->getTexture(), quadInWorld(toWorld), color, _blendFunc);
}

} // namespace engine
