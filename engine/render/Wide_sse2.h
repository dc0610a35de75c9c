/*
 * Arithmetic on four 32-bit lanes at a time, for sampling, tinting and blending runs of pixels.
 * Coordinates in 16.16 fixed point are split by whole and fraction, turned into texel offsets by
 * offsetOf, then fetched and mixed by the gather and lerp functions. Blends widen pixels to 16-bit
 * channels, multiply, divide by 255 and pack back; keepBits and choose decide which bits replace
 * the old pixel. Functions taking left expect the number of pixels remaining in a run: from W up
 * they use the whole register, below W only the first left lanes count.
 */
#pragma once
// The wide type with SSE2: four pixels in one 128-bit register, the same
// results as Wide_scalar.h (channels multiplied in 16-bit lanes, as in
// Wide_avx2.h). SSE2 lacks 32-bit min/max/multiply and masked moves, so
// those are built from compares, 16-bit multiply-adds and lane loops.

#include "engine/render/PixelMath.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace engine::isa_sse2 {

constexpr int W = 4;

struct I32 {
    __m128i v;
};
struct Px {
    __m128i v;
};

static inline __m128i lanesBelow(int left) { return _mm_cmpgt_epi32(_mm_set1_epi32(left), _mm_setr_epi32(0, 1, 2, 3)); }

static inline I32 splat(std::int32_t x) { return {_mm_set1_epi32(x)}; }
static inline I32 ramp(std::int32_t base, std::int32_t step)
{
    auto at = [&](std::uint32_t k) { return int(std::uint32_t(base) + std::uint32_t(step) * k); };
    return {_mm_setr_epi32(at(0), at(1), at(2), at(3))};
}
static inline I32 add(I32 a, I32 b) { return {_mm_add_epi32(a.v, b.v)}; }
// The arithmetic shift rounds down: 0x18000 (1.5) gives 1 and -0x8000 (-0.5) gives -1.
static inline I32 whole(I32 a) { return {_mm_srai_epi32(a.v, 16)}; }
// Keeps the top 8 of the 16 fraction bits, counted up from whole: 0x18000 gives 128, and so does
// -0x8000, being -1 plus 128/256.
static inline I32 fraction(I32 a) { return {_mm_and_si128(_mm_srli_epi32(a.v, 8), _mm_set1_epi32(0xFF))}; }
static inline __m128i pick(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
static inline I32 clampTo(I32 a, std::int32_t lo, std::int32_t hi)
{
    const __m128i l = _mm_set1_epi32(lo), h = _mm_set1_epi32(hi);
    __m128i x = pick(_mm_cmpgt_epi32(a.v, h), h, a.v);
    return {pick(_mm_cmplt_epi32(x, l), l, x)};
}
// True only if all four lanes lie in lo..hi, both ends included. The strict compares use lo - 1
// and hi + 1, so lo must be above INT32_MIN and hi below INT32_MAX.
static inline bool within(I32 a, std::int32_t lo, std::int32_t hi)
{
    __m128i in = _mm_and_si128(_mm_cmpgt_epi32(a.v, _mm_set1_epi32(lo - 1)), _mm_cmpgt_epi32(_mm_set1_epi32(hi + 1), a.v));
    return _mm_movemask_epi8(in) == 0xFFFF;
}
// x + y * width in one multiply-add of 16-bit pairs (texel offsets:
// x, y and width all within 0..32767).
static inline I32 offsetOf(I32 x, I32 y, std::int32_t width)
{
    // x sits in the low half of each lane and y in the high half, against the factors 1 and width:
    // x 3, y 2, width 100 gives 3 * 1 + 2 * 100 = 203. A negative x would spill its sign bits into
    // y.
    return {_mm_madd_epi16(_mm_or_si128(x.v, _mm_slli_epi32(y.v, 16)), _mm_set1_epi32(int(std::uint32_t(width) << 16 | 1u)))};
}

static inline int loadInt(const std::uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return v;
}

static inline Px gather(const std::uint8_t* texels, I32 off, std::int32_t add)
{
    alignas(16) std::int32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), _mm_add_epi32(off.v, _mm_set1_epi32(add)));
    auto at = [&](int k) { return loadInt(texels + std::ptrdiff_t(o[k]) * 4); };
    return {_mm_setr_epi32(at(0), at(1), at(2), at(3))};
}

static inline Px loadPx(const void* p, int left)
{
    if (left >= W) return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
    // Copies just the remaining pixels, so nothing past the end is read; the other lanes stay
    // zero. left must not be negative.
    alignas(16) std::uint32_t v[4] = {0, 0, 0, 0};
    std::memcpy(v, p, std::size_t(left) * 4);
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(v))};
}
static inline void storePx(void* p, Px x, int left)
{
    if (left >= W) {
        _mm_storeu_si128(static_cast<__m128i*>(p), x.v);
        return;
    }
    alignas(16) std::uint32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), x.v);
    std::memcpy(p, v, std::size_t(left) * 4);
}
static inline Px splatPx(std::uint32_t c) { return {_mm_set1_epi32(int(c))}; }
static inline Px bitAnd(Px a, Px b) { return {_mm_and_si128(a.v, b.v)}; }
static inline Px bitOr(Px a, Px b) { return {_mm_or_si128(a.v, b.v)}; }

static inline bool allClear(Px x, int left)
{
    __m128i v = left >= W ? x.v : _mm_and_si128(x.v, lanesBelow(left));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF;
}
// Looks at all four lanes, so a short run padded with zeros by loadPx never counts as opaque.
static inline bool allOpaque(Px x)
{
    __m128i a = _mm_cmpeq_epi32(_mm_srli_epi32(x.v, 24), _mm_set1_epi32(0xFF));
    return _mm_movemask_epi8(a) == 0xFFFF;
}

// Divides by 255 with rounding, for products up to 255 * 255: 255 * 128 = 32640 becomes 32768,
// plus 128 is 32896, and shifted right by 8 gives 128. The largest sum, 65407, still fits the
// 16-bit lane.
static inline __m128i div255(__m128i x)
{
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
static inline __m128i low16(__m128i x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
static inline __m128i high16(__m128i x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
static inline __m128i alphaSpread(__m128i x16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// Repeats weights 0 and 1 over four channels each, to match the pixels low16 widens; spreadHi does
// the same with weights 2 and 3 for high16.
static inline __m128i spreadLo(__m128i w)
{
    __m128i pairs = _mm_unpacklo_epi16(w, w);
    return _mm_unpacklo_epi32(pairs, pairs);
}
static inline __m128i spreadHi(__m128i w)
{
    __m128i pairs = _mm_unpacklo_epi16(w, w);
    return _mm_unpackhi_epi32(pairs, pairs);
}

static inline Px bilerp(Px t00, Px t01, Px t10, Px t11, I32 fx, I32 fy)
{
    const __m128i f = _mm_packs_epi32(fx.v, fy.v);  // fx x4, fy x4
    const __m128i fx2 = _mm_unpacklo_epi64(f, f), fy2 = _mm_unpackhi_epi64(f, f);
    const __m128i w11 = _mm_srli_epi16(_mm_mullo_epi16(fx2, fy2), 8);
    // The four weights add up to 256, so the weighted sum is at most 255 * 256 = 65280 and stays
    // within 16 bits. With fx 128 and fy 64 they are w11 32, w01 96, w10 32 and w00 96.
    const __m128i w01 = _mm_sub_epi16(fx2, w11);
    const __m128i w10 = _mm_sub_epi16(fy2, w11);
    const __m128i w00 = _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(_mm_set1_epi16(256), fx2), fy2), w11);
    auto half = [&](__m128i (*unpack)(__m128i), __m128i (*spread)(__m128i)) {
        __m128i sum = _mm_mullo_epi16(unpack(t00.v), spread(w00));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(unpack(t01.v), spread(w01)));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(unpack(t10.v), spread(w10)));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(unpack(t11.v), spread(w11)));
        return _mm_srli_epi16(sum, 8);
    };
    return {_mm_packus_epi16(half(low16, spreadLo), half(high16, spreadHi))};
}

static inline Px lerp(Px a, Px b, I32 f)
{
    const __m128i g = _mm_packs_epi32(f.v, f.v);
    const __m128i c256 = _mm_set1_epi16(256), c128 = _mm_set1_epi16(128);
    auto half = [&](__m128i x, __m128i y, __m128i w) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, _mm_sub_epi16(c256, w)), _mm_mullo_epi16(y, w)), c128), 8);
    };
    return {_mm_packus_epi16(half(low16(a.v), low16(b.v), spreadLo(g)), half(high16(a.v), high16(b.v), spreadHi(g)))};
}

static inline long long loadPair(const std::uint8_t* p)
{
    long long v;
    std::memcpy(&v, p, 8);
    return v;
}

// The texel at each offset and the one after it: one 8-byte load a lane.
static inline void gatherPairs(const std::uint8_t* texels, I32 off, Px& first, Px& second)
{
    alignas(16) std::int32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), off.v);
    auto at = [&](int k) { return loadPair(texels + std::ptrdiff_t(o[k]) * 4); };
    // a holds the pairs of lanes 0 and 1, b those of lanes 2 and 3; their even elements become
    // first, the odd ones second. The texel after each offset must be readable even if its weight
    // is zero.
    const __m128 a = _mm_castsi128_ps(_mm_set_epi64x(at(1), at(0))), b = _mm_castsi128_ps(_mm_set_epi64x(at(3), at(2)));
    first = {_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)))};
    second = {_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)))};
}

static inline void nearPairs(const std::uint8_t* base, I32 idx, Px& first, Px& second)
{
    gatherPairs(base, idx, first, second);
}

// Red, green, blue and alpha factors from the lowest byte of a pixel up, twice, for the two pixels
// in a widened half. div255 needs them within 0 to 255; 255 leaves a channel unchanged.
struct Tint {
    __m128i m;
    explicit Tint(const pixel::Modulation& t)
        : m(_mm_setr_epi16(short(t.r), short(t.g), short(t.b), short(t.a), short(t.r), short(t.g), short(t.b),
                           short(t.a)))
    {
    }
};
static inline Px modulate(Px x, const Tint& t)
{
    return {_mm_packus_epi16(div255(_mm_mullo_epi16(low16(x.v), t.m)), div255(_mm_mullo_epi16(high16(x.v), t.m)))};
}

// Scales all four channels of x by the alpha of a, the alpha channel too: timesAlpha(s, s) turns
// an alpha of 128 into 64.
static inline __m128i timesAlpha(__m128i x, __m128i a)
{
    return _mm_packus_epi16(div255(_mm_mullo_epi16(low16(x), alphaSpread(low16(a)))),
                            div255(_mm_mullo_epi16(high16(x), alphaSpread(high16(a)))));
}
static inline __m128i timesInverseAlpha(__m128i x, __m128i a)
{
    const __m128i c255 = _mm_set1_epi16(255);
    return _mm_packus_epi16(div255(_mm_mullo_epi16(low16(x), _mm_sub_epi16(c255, alphaSpread(low16(a))))),
                            div255(_mm_mullo_epi16(high16(x), _mm_sub_epi16(c255, alphaSpread(high16(a))))));
}

// Expects colour already multiplied by alpha, since s is added unscaled; alphaOver does that
// multiplication itself.
static inline Px over(Px s, Px d) { return {_mm_adds_epu8(s.v, timesInverseAlpha(d.v, s.v))}; }
static inline Px alphaOver(Px s, Px d) { return {_mm_adds_epu8(timesAlpha(s.v, s.v), timesInverseAlpha(d.v, s.v))}; }
static inline Px additive(Px s, Px d) { return {_mm_adds_epu8(timesAlpha(s.v, s.v), d.v)}; }
static inline Px scaleAdd(Px d, std::uint32_t factor, Px term)
{
    const __m128i f = _mm_set1_epi16(short(factor));
    return {_mm_adds_epu8(term.v, _mm_packus_epi16(div255(_mm_mullo_epi16(low16(d.v), f)),
                                                   div255(_mm_mullo_epi16(high16(d.v), f))))};
}

static inline Px keepBits(const std::uint8_t* mask, int left, std::uint32_t writeMask)
{
    const __m128i bits = _mm_set1_epi32(int(writeMask));
    if (!mask) return {left >= W ? bits : _mm_and_si128(bits, lanesBelow(left))};
    // Only the bytes of remaining pixels are copied, and the zeros left in four turn off the other
    // lanes. Any non-zero mask byte lets writeMask through: bytes 0, 7, 255, 0 keep lanes 1 and 2.
    std::uint32_t four = 0;
    std::memcpy(&four, mask, std::size_t(left >= W ? W : left));
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero);
    return {_mm_and_si128(bits, _mm_cmpgt_epi32(lanes, zero))};
}
static inline Px choose(Px keep, Px a, Px b) { return {pick(keep.v, a.v, b.v)}; }

} // namespace engine::isa_sse2
