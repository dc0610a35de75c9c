#pragma once
// The wide type of the plain path: four pixels in an array, every
// operation a loop over PixelMath.h. The reference the other levels match,
// and what runs where no vector level is compiled in.

#include "engine/render/PixelMath.h"

#include <cstdint>
#include <cstring>

namespace engine::isa_scalar {

constexpr int W = 4;  // pixels a step

struct I32 {
    std::int32_t v[W];
};
struct Px {
    std::uint32_t v[W];
};

static inline I32 splat(std::int32_t x)
{
    I32 r;
    for (int k = 0; k < W; ++k) r.v[k] = x;
    return r;
}
// base + lane * step, wrapping as 32-bit integers do.
static inline I32 ramp(std::int32_t base, std::int32_t step)
{
    I32 r;
    for (int k = 0; k < W; ++k) r.v[k] = std::int32_t(std::uint32_t(base) + std::uint32_t(step) * std::uint32_t(k));
    return r;
}
static inline I32 add(I32 a, I32 b)
{
    for (int k = 0; k < W; ++k) a.v[k] = std::int32_t(std::uint32_t(a.v[k]) + std::uint32_t(b.v[k]));
    return a;
}
// The integer texel (arithmetic shift) and the 8-bit fraction of 16.16.
static inline I32 whole(I32 a)
{
    for (int k = 0; k < W; ++k) a.v[k] >>= 16;
    return a;
}
static inline I32 fraction(I32 a)
{
    for (int k = 0; k < W; ++k) a.v[k] = (std::uint32_t(a.v[k]) >> 8) & 0xFF;
    return a;
}
static inline I32 clampTo(I32 a, std::int32_t lo, std::int32_t hi)
{
    for (int k = 0; k < W; ++k) a.v[k] = a.v[k] < lo ? lo : (a.v[k] > hi ? hi : a.v[k]);
    return a;
}
// Every lane in [lo, hi].
static inline bool within(I32 a, std::int32_t lo, std::int32_t hi)
{
    bool ok = true;
    for (int k = 0; k < W; ++k) ok &= a.v[k] >= lo && a.v[k] <= hi;
    return ok;
}
// y * width + x for lanes within 0..32767 (texel offsets).
static inline I32 offsetOf(I32 x, I32 y, std::int32_t width)
{
    for (int k = 0; k < W; ++k) x.v[k] += y.v[k] * width;
    return x;
}

// Texels at base + offset (+ add), one a lane.
static inline Px gather(const std::uint8_t* texels, I32 off, std::int32_t add)
{
    Px r;
    for (int k = 0; k < W; ++k) r.v[k] = pixel::load(texels + std::ptrdiff_t(off.v[k] + add) * 4);
    return r;
}

// `left` pixels (W or more: all); the rest zero.
static inline Px loadPx(const void* p, int left)
{
    Px r{};
    const std::uint8_t* b = static_cast<const std::uint8_t*>(p);
    for (int k = 0; k < W && k < left; ++k) r.v[k] = pixel::load(b + k * 4);
    return r;
}
static inline void storePx(void* p, Px x, int left)
{
    std::uint8_t* b = static_cast<std::uint8_t*>(p);
    for (int k = 0; k < W && k < left; ++k) pixel::store(b + k * 4, x.v[k]);
}
static inline Px splatPx(std::uint32_t c)
{
    Px r;
    for (int k = 0; k < W; ++k) r.v[k] = c;
    return r;
}

static inline Px bitAnd(Px a, Px b)
{
    for (int k = 0; k < W; ++k) a.v[k] &= b.v[k];
    return a;
}
static inline Px bitOr(Px a, Px b)
{
    for (int k = 0; k < W; ++k) a.v[k] |= b.v[k];
    return a;
}

// Every pixel among the first `left` clear / opaque.
static inline bool allClear(Px x, int left)
{
    std::uint32_t any = 0;
    for (int k = 0; k < W && k < left; ++k) any |= x.v[k];
    return any == 0;
}
static inline bool allOpaque(Px x)
{
    std::uint32_t all = 0xFF;
    for (int k = 0; k < W; ++k) all &= pixel::alphaOf(x.v[k]);
    return all == 0xFF;
}

static inline Px bilerp(Px t00, Px t01, Px t10, Px t11, I32 fx, I32 fy)
{
    Px r;
    for (int k = 0; k < W; ++k)
        r.v[k] = pixel::bilerp(t00.v[k], t01.v[k], t10.v[k], t11.v[k], std::uint32_t(fx.v[k]), std::uint32_t(fy.v[k]));
    return r;
}

static inline Px lerp(Px a, Px b, I32 f)
{
    for (int k = 0; k < W; ++k) a.v[k] = pixel::lerp(a.v[k], b.v[k], std::uint32_t(f.v[k]));
    return a;
}

// The texel at each offset and the one after it.
static inline void gatherPairs(const std::uint8_t* texels, I32 off, Px& first, Px& second)
{
    first = gather(texels, off, 0);
    second = gather(texels, off, 1);
}

// base[idx] and base[idx + 1] for idx within [0, 2W - 2]: texels close
// together, as along an upright row.
static inline void nearPairs(const std::uint8_t* base, I32 idx, Px& first, Px& second)
{
    gatherPairs(base, idx, first, second);
}

struct Tint {
    pixel::Modulation m;
    explicit Tint(const pixel::Modulation& mod) : m(mod) {}
};
static inline Px modulate(Px x, const Tint& t)
{
    for (int k = 0; k < W; ++k) x.v[k] = pixel::modulate(x.v[k], t.m);
    return x;
}

static inline Px over(Px s, Px d)
{
    for (int k = 0; k < W; ++k) d.v[k] = pixel::over(s.v[k], d.v[k]);
    return d;
}
static inline Px alphaOver(Px s, Px d)
{
    for (int k = 0; k < W; ++k) d.v[k] = pixel::alphaOver(s.v[k], d.v[k]);
    return d;
}
static inline Px additive(Px s, Px d)
{
    for (int k = 0; k < W; ++k) d.v[k] = pixel::additive(s.v[k], d.v[k]);
    return d;
}
// term + d * factor / 255, saturating.
static inline Px scaleAdd(Px d, std::uint32_t factor, Px term)
{
    for (int k = 0; k < W; ++k) d.v[k] = pixel::addSat(term.v[k], pixel::scale(d.v[k], factor));
    return d;
}

// Bits of `writeMask` where the mask byte is set (all of them without a
// mask row), for `left` pixels.
static inline Px keepBits(const std::uint8_t* mask, int left, std::uint32_t writeMask)
{
    Px r{};
    for (int k = 0; k < W && k < left; ++k) r.v[k] = (!mask || mask[k]) ? writeMask : 0;
    return r;
}
static inline Px choose(Px keep, Px a, Px b)
{
    for (int k = 0; k < W; ++k) a.v[k] = (a.v[k] & keep.v[k]) | (b.v[k] & ~keep.v[k]);
    return a;
}

} // namespace engine::isa_scalar
