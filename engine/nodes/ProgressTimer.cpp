/*
 * Draws the part of a sprite's picture that stands for the current percentage. The setters bring
 * their input into range as it is stored, so getShownFraction() can work out the shown rectangle
 * without further checks. draw() then cuts the sprite's quad, corners and texture coordinates
 * alike, down to that rectangle. The sprite is held but never added as a child, so its picture
 * appears only through this draw().
 */
#include "engine/nodes/ProgressTimer.h"

#include "engine/base/Log.h"
#include "engine/nodes/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// NaN and both infinities become 0, so positive infinity does not end up as 1; clamp alone would
// let NaN through.
float unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

Vec2 lerp(const Vec2& a, const Vec2& b, float t) { return a + (b - a) * t; }

// A point of the quad at fractions (u, v) from its lower-left corner; the
// quad is a parallelogram, so this is exact for positions and texels alike.
Vec2 at(const Vec2& bl, const Vec2& br, const Vec2& tl, const Vec2& tr, float u, float v)
{
    return lerp(lerp(bl, br, u), lerp(tl, tr, u), v);
}
}

ProgressTimer::ProgressTimer() = default;
ProgressTimer::~ProgressTimer() = default;

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    auto* timer = new ProgressTimer();
    if (!timer->initWithSprite(sprite)) {
        delete timer;
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

bool ProgressTimer::initWithSprite(Sprite* sprite)
{
    if (!sprite) {
        log("ProgressTimer: null sprite");
        return false;
    }
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite)
{
    // A null sprite is accepted here, unlike in initWithSprite(): the size becomes zero and draw()
    // shows nothing.
    _sprite = sprite;
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float percentage)
{
    _percentage = std::isfinite(percentage) ? std::clamp(percentage, 0.0f, 100.0f) : 0.0f;
}

void ProgressTimer::setMidpoint(const Vec2& midpoint) { _midpoint = Vec2(unit(midpoint.x), unit(midpoint.y)); }

void ProgressTimer::setBarChangeRate(const Vec2& rate) { _barChangeRate = Vec2(unit(rate.x), unit(rate.y)); }

Rect ProgressTimer::getShownFraction() const
{
    // For example, 25 percent with rate (1, 0) and midpoint (1, 0) gives w = 0.25, h = 1, x =
    // 0.75, y = 0: the rightmost quarter at full height.
    float p = _percentage / 100.0f;
    float w = 1 - _barChangeRate.x * (1 - p);
    float h = 1 - _barChangeRate.y * (1 - p);
    float x = _midpoint.x * (1 - w);
    float y = _midpoint.y * (1 - h);
    return Rect(x, y, w, h);
}

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& toWorld)
{
    if (!_sprite || !_sprite->getSpriteFrame() || !_sprite->getTexture()) return;
    Rect shown = getShownFraction();
    // Reached at 0 percent when an axis has rate 1; with both rates at 0 the whole picture stays.
    if (shown.size.width <= 0 || shown.size.height <= 0) return;

    // The sprite's own quad in our space (our content size is the sprite's),
    // cut down to the shown fractions.
    Quad whole = _sprite->quadInWorld(toWorld);
    // Positions and texture coordinates are cut at the same fractions, so the picture is cropped,
    // not squeezed.
    float u0 = shown.getMinX(), u1 = shown.getMaxX(), v0 = shown.getMinY(), v1 = shown.getMaxY();
    Quad part;
    part.bl = at(whole.bl, whole.br, whole.tl, whole.tr, u0, v0);
    part.br = at(whole.bl, whole.br, whole.tl, whole.tr, u1, v0);
    part.tl = at(whole.bl, whole.br, whole.tl, whole.tr, u0, v1);
    part.tr = at(whole.bl, whole.br, whole.tl, whole.tr, u1, v1);
    part.uvBL = at(whole.uvBL, whole.uvBR, whole.uvTL, whole.uvTR, u0, v0);
    part.uvBR = at(whole.uvBL, whole.uvBR, whole.uvTL, whole.uvTR, u1, v0);
    part.uvTL = at(whole.uvBL, whole.uvBR, whole.uvTL, whole.uvTR, u0, v1);
    part.uvTR = at(whole.uvBL, whole.uvBR, whole.uvTL, whole.uvTR, u1, v1);

    const Color3B& mine = _displayedColor;
    const Color3B& theirs = _sprite->getDisplayedColor();
    // The products are divided by 255 so that 255 leaves the other factor unchanged; 128 with 128
    // gives 64.
    Color4B color(static_cast<std::uint8_t>(mine.r * theirs.r / 255), static_cast<std::uint8_t>(mine.g * theirs.g / 255),
                  static_cast<std::uint8_t>(mine.b * theirs.b / 255),
                  static_cast<std::uint8_t>(_displayedOpacity * _sprite->getDisplayedOpacity() / 255));
    renderer.drawQuad(*_sprite->getTexture(), part, color, _sprite->getBlendFunc());
}

} // namespace engine
