#pragma once
// The pixel arithmetic every drawing path shares, one pixel at a time: the
// definition the vector kernels reproduce bit for bit (Wide_*.h).
//
// Pixels are premultiplied RGBA8 handled as 0xAABBGGRR words (the bytes R,
// G, B, A in memory on a little-endian machine). Two channels at a time
// ride in the 0x00FF00FF lanes of a 32-bit word, so one multiply scales two
// of them. Every product is divided by 255 with rounding; every sum
// saturates at 255 (a polygon's colour is used as given and may be an
// invalid premultiplied colour).
//
// The functions have internal linkage: this header is compiled into the
// kernels of every instruction-set level, each with its own compiler
// flags, and no copy may stand in for another.

#include "engine/render/Renderer.h"

#include <cstdint>
#include <cstring>

namespace engine::pixel {

constexpr std::uint32_t LANES = 0x00FF00FF;

static inline std::uint32_t load(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

static inline void store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// x (at most 255 * 255 + 255) divided by 255, rounded; per lane.
static inline std::uint32_t div255Lanes(std::uint32_t t)
{
    t += 0x00800080;
    return ((t + ((t >> 8) & LANES)) >> 8) & LANES;
}

// All four channels times f / 255 (f in 0..255).
static inline std::uint32_t scale(std::uint32_t p, std::uint32_t f)
{
    return div255Lanes((p & LANES) * f) | (div255Lanes(((p >> 8) & LANES) * f) << 8);
}

static inline std::uint32_t alphaOf(std::uint32_t p) { return p >> 24; }

// Channel-wise a + b, saturating at 255.
static inline std::uint32_t addSat(std::uint32_t a, std::uint32_t b)
{
    auto lanes = [](std::uint32_t x, std::uint32_t y) {
        std::uint32_t t = x + y;
        std::uint32_t overflow = (t >> 8) & 0x00010001;
        return (t | (overflow * 0xFF)) & LANES;
    };
    return lanes(a & LANES, b & LANES) | (lanes((a >> 8) & LANES, (b >> 8) & LANES) << 8);
}

// The three blend pairs with their own loops; sa == 255 gives s under the
// first two and a clear source keeps d under all three.
static inline std::uint32_t over(std::uint32_t s, std::uint32_t d) { return addSat(s, scale(d, 255 - alphaOf(s))); }
static inline std::uint32_t alphaOver(std::uint32_t s, std::uint32_t d)
{
    return addSat(scale(s, alphaOf(s)), scale(d, 255 - alphaOf(s)));
}
static inline std::uint32_t additive(std::uint32_t s, std::uint32_t d) { return addSat(scale(s, alphaOf(s)), d); }

// Per-channel multiply by a premultiplied tint (its alpha is the opacity).
struct Modulation {
    std::uint32_t r = 255, g = 255, b = 255, a = 255;
    bool identity() const { return (r & g & b & a) == 255; }
};

static inline std::uint32_t modulate(std::uint32_t p, const Modulation& m)
{
    std::uint32_t rb = ((p & 0xFF) * m.r) | ((((p >> 16) & 0xFF) * m.b) << 16);
    std::uint32_t ag = (((p >> 8) & 0xFF) * m.g) | (((p >> 24) * m.a) << 16);
    return div255Lanes(rb) | (div255Lanes(ag) << 8);
}

// Bilinear blend of four texels; fx, fy in 0..255. The four weights sum to
// exactly 256, so an aligned sample returns the texel unchanged and no
// 16-bit lane can overflow (255 * 256 at most).
static inline std::uint32_t bilerp(std::uint32_t p00, std::uint32_t p01, std::uint32_t p10, std::uint32_t p11,
                                   std::uint32_t fx, std::uint32_t fy)
{
    std::uint32_t w11 = (fx * fy) >> 8;
    std::uint32_t w01 = fx - w11;
    std::uint32_t w10 = fy - w11;
    std::uint32_t w00 = 256 - fx - fy + w11;
    std::uint32_t rb = (p00 & LANES) * w00 + (p01 & LANES) * w01 + (p10 & LANES) * w10 + (p11 & LANES) * w11;
    std::uint32_t ag = ((p00 >> 8) & LANES) * w00 + ((p01 >> 8) & LANES) * w01 + ((p10 >> 8) & LANES) * w10 +
                       ((p11 >> 8) & LANES) * w11;
    return ((rb >> 8) & LANES) | (ag & ~LANES);
}

// a + (b - a) * f / 256 per channel, rounded; f in 0..255. The two passes
// of upright scaled sampling (rows, then columns) use it.
static inline std::uint32_t lerp(std::uint32_t a, std::uint32_t b, std::uint32_t f)
{
    std::uint32_t g = 256 - f;
    std::uint32_t rb = (a & LANES) * g + (b & LANES) * f + 0x00800080;
    std::uint32_t ag = ((a >> 8) & LANES) * g + ((b >> 8) & LANES) * f + 0x00800080;
    return ((rb >> 8) & LANES) | (ag & ~LANES);
}

static inline std::uint32_t factorValue(BlendFactor f, std::uint32_t sa, std::uint32_t da)
{
    switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 255;
    case BlendFactor::SrcAlpha: return sa;
    case BlendFactor::OneMinusSrcAlpha: return 255 - sa;
    case BlendFactor::DstAlpha: return da;
    case BlendFactor::OneMinusDstAlpha: return 255 - da;
    }
    return 0;
}

// s * srcFactor + d * dstFactor on every channel, for any pair.
static inline std::uint32_t blendAny(std::uint32_t s, std::uint32_t d, BlendFunc bf)
{
    std::uint32_t sa = alphaOf(s), da = alphaOf(d);
    return addSat(scale(s, factorValue(bf.src, sa, da)), scale(d, factorValue(bf.dst, sa, da)));
}

static inline std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24);
}

} // namespace engine::pixel
