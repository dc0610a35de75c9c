#pragma once
// What nodes draw through. The software renderer and the GL ES 2 renderer
// implement it; nodes do not know which one draws them.
//
// Geometry arrives in design points already mapped by the node's world
// transform; the renderer maps design points to frame pixels itself.

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"

#include <cstdint>

namespace engine {

class Texture2D;

// Blend factors the game names (the texture's colour is premultiplied by
// its alpha, so the default is One / OneMinusSrcAlpha).
enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstAlpha, OneMinusDstAlpha };

struct BlendFunc {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;
    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    static const BlendFunc ALPHA_PREMULTIPLIED;      // One, OneMinusSrcAlpha
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;  // SrcAlpha, OneMinusSrcAlpha
    static const BlendFunc ADDITIVE;                 // SrcAlpha, One
    static const BlendFunc DISABLE;                  // One, Zero
};

inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
inline constexpr BlendFunc BlendFunc::ADDITIVE{BlendFactor::SrcAlpha, BlendFactor::One};
inline constexpr BlendFunc BlendFunc::DISABLE{BlendFactor::One, BlendFactor::Zero};

// Which colour channels a draw may write.
struct ColorMask {
    bool r = true, g = true, b = true, a = true;
};

// A textured quad: four corners in world design points (bottom-left,
// bottom-right, top-left, top-right) with their texture coordinates in
// texels of the texture (origin top-left, as images are stored).
struct Quad {
    Vec2 bl, br, tl, tr;
    Vec2 uvBL, uvBR, uvTL, uvTR;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // `color` tints (multiplies) the texels; its alpha is the node's opacity.
    // The texels are premultiplied, so opacity scales all four channels and
    // the tint the colour ones. Sampling is an exact texel copy when the
    // quad maps texels 1:1 onto pixels (or the texture asks for aliased
    // sampling), bilinear otherwise, and never reads outside the texel
    // rectangle the quad's coordinates span (no bleeding from a sheet's
    // neighbouring frames).
    virtual void drawQuad(const Texture2D& texture, const Quad& quad, Color4B color, BlendFunc blend) = 0;
    // A filled convex polygon in world design points; `fill` is a straight
    // (not premultiplied) colour.
    virtual void drawPolygon(const Vec2* points, int count, Color4F fill, BlendFunc blend) = 0;

    virtual void setColorMask(ColorMask mask) = 0;
    virtual ColorMask getColorMask() const = 0;

    // Clip rectangles nest: each push intersects with the current clip.
    // The rectangle is in world design points, axis aligned. A pixel is
    // inside when its centre is, the same rule the rasterizer uses, so a
    // sprite that exactly fills the clip loses nothing.
    virtual void pushClipRect(const Rect& worldRect) = 0;
    virtual void popClipRect() = 0;

    // Alpha masks, the stencil of a clipping node. Between beginMask() and
    // endMask() draws shape the mask instead of changing colours: a pixel
    // joins the mask where a draw covers it, or, with alphaThreshold below
    // 1, where the drawn alpha (0..1) is greater than the threshold. Fully
    // transparent geometry still covers when the threshold is 1. After
    // endMask() draws land only where this mask (outside it when inverted)
    // and every enclosing mask allow, until popMask().
    virtual void beginMask(float alphaThreshold) = 0;
    virtual void endMask(bool inverted) = 0;
    virtual void popMask() = 0;

    // Fills the whole target with `color`, ignoring clips, masks and the
    // colour mask.
    virtual void clear(Color4F color) = 0;

    // Target pixels per design point (for tessellating curves finely enough).
    virtual float pixelsPerPoint() const = 0;

    // Sends every pending draw; a renderer into a texture leaves the result
    // in the texture's pixels. Drawing straight to memory has nothing to do.
    virtual void flush() {}
};

// Largest texture side the renderers accept; larger textures are refused
// with a log line and not drawn.
inline constexpr int MAX_TEXTURE_SIDE = 8192;

// Why a renderer drawing into `target` (or null) must not draw `texture`
// ("empty", "larger than the renderer accepts", ...), or null when it may.
const char* textureProblem(const Texture2D& texture, const Texture2D* target);

} // namespace engine
