/*
 * Supplies the lane operations a span loop is built from: 16.16 coordinates are stepped, split and
 * clamped, texels fetched and filtered, then pixels tinted, blended and stored. Channel arithmetic
 * widens bytes to 16 bits, multiplies, divides and packs back. Unpacking and packing both work
 * inside each 128-bit half, so low16 yields pixels 0, 1, 4, 5 and high16 pixels 2, 3, 6, 7, and
 * packing the two in that order restores the row. Where an operation takes left, W or more means a
 * full register.
 */
#pragma once
// The wide type with AVX2: eight pixels in one 256-bit register, the same
// results as Wide_scalar.h. Channels are multiplied in 16-bit lanes, where
// every product and rounded division by 255 of PixelMath.h fits exactly.
// Built only into SpanKernels_avx2.cpp (compiled with -mavx2).

#include "engine/render/PixelMath.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace engine::isa_avx2 {

constexpr int W = 8;

struct I32 {
    __m256i v;
};
// Packed 8-bit channels with alpha in the top byte, which allOpaque and alphaSpread rely on.
struct Px {
    __m256i v;
};

// All ones in each lane whose index is below left: 3 selects lanes 0, 1 and 2, and 0 selects none.
static inline __m256i lanesBelow(int left) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }

static inline I32 splat(std::int32_t x) { return {_mm256_set1_epi32(x)}; }
static inline I32 ramp(std::int32_t base, std::int32_t step)
{
    return {_mm256_add_epi32(_mm256_set1_epi32(base),
                             _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step)))};
}
static inline I32 add(I32 a, I32 b) { return {_mm256_add_epi32(a.v, b.v)}; }
static inline I32 whole(I32 a) { return {_mm256_srai_epi32(a.v, 16)}; }
static inline I32 fraction(I32 a) { return {_mm256_and_si256(_mm256_srli_epi32(a.v, 8), _mm256_set1_epi32(0xFF))}; }
static inline I32 clampTo(I32 a, std::int32_t lo, std::int32_t hi)
{
    return {_mm256_max_epi32(_mm256_min_epi32(a.v, _mm256_set1_epi32(hi)), _mm256_set1_epi32(lo))};
}
static inline bool within(I32 a, std::int32_t lo, std::int32_t hi)
{
    // AVX2 compares 32-bit lanes only for greater-than or equal, so each inclusive bound is
    // widened by one; lo - 1 and hi + 1 must not overflow.
    __m256i in = _mm256_and_si256(_mm256_cmpgt_epi32(a.v, _mm256_set1_epi32(lo - 1)),
                                  _mm256_cmpgt_epi32(_mm256_set1_epi32(hi + 1), a.v));
    return _mm256_movemask_epi8(in) == -1;
}
// x + y * width in one multiply-add of 16-bit pairs (texel offsets:
// x, y and width all within 0..32767).
static inline I32 offsetOf(I32 x, I32 y, std::int32_t width)
{
    // Each lane holds x in its low half and y in its high half, multiplied by 1 and width: x 5, y
    // 3, width 100 gives 5 + 300 = 305. A negative x would spill its sign bits into y.
    return {_mm256_madd_epi16(_mm256_or_si256(x.v, _mm256_slli_epi32(y.v, 16)),
                              _mm256_set1_epi32(int(std::uint32_t(width) << 16 | 1u)))};
}

static inline int loadInt(const std::uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return v;
}

// Plain loads: hardware gathers are slow on many processors.
static inline Px gather(const std::uint8_t* texels, I32 off, std::int32_t add)
{
    // All eight lanes are read, so each offset must be valid even for lanes beyond the end of a
    // span.
    alignas(32) std::int32_t o[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), _mm256_add_epi32(off.v, _mm256_set1_epi32(add)));
    auto at = [&](int k) { return loadInt(texels + std::ptrdiff_t(o[k]) * 4); };
    return {_mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7))};
}

static inline Px loadPx(const void* p, int left)
{
    if (left >= W) return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
    // Masked-off lanes become zero and their memory is not accessed, so a short span may end at
    // the edge of a buffer.
    return {_mm256_maskload_epi32(static_cast<const int*>(p), lanesBelow(left))};
}
static inline void storePx(void* p, Px x, int left)
{
    if (left >= W)
        _mm256_storeu_si256(static_cast<__m256i*>(p), x.v);
    else
        _mm256_maskstore_epi32(static_cast<int*>(p), lanesBelow(left), x.v);
}
static inline Px splatPx(std::uint32_t c) { return {_mm256_set1_epi32(int(c))}; }
static inline Px bitAnd(Px a, Px b) { return {_mm256_and_si256(a.v, b.v)}; }
static inline Px bitOr(Px a, Px b) { return {_mm256_or_si256(a.v, b.v)}; }

static inline bool allClear(Px x, int left)
{
    // Tests all 32 bits, not just alpha: a pixel with colour but zero alpha still counts, since
    // over would add that colour.
    __m256i v = left >= W ? x.v : _mm256_and_si256(x.v, lanesBelow(left));
    return _mm256_testz_si256(v, v);
}
static inline bool allOpaque(Px x)
{
    // There is no left here, so the zeroed lanes of a partial load make the answer false.
    __m256i a = _mm256_cmpeq_epi32(_mm256_srli_epi32(x.v, 24), _mm256_set1_epi32(0xFF));
    return _mm256_movemask_epi8(a) == -1;
}

// 16-bit lanes: x (at most 255 * 255) / 255, rounded.
static inline __m256i div255(__m256i x)
{
    // 200 * 100 = 20000 becomes 20128, plus 20128 >> 8 = 78 makes 20206, and >> 8 gives 78. The
    // largest sum, 65407, still fits; the shifts must be logical because values pass 32767.
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}
static inline __m256i low16(__m256i x) { return _mm256_unpacklo_epi8(x, _mm256_setzero_si256()); }
static inline __m256i high16(__m256i x) { return _mm256_unpackhi_epi8(x, _mm256_setzero_si256()); }
// Each pixel's alpha (16-bit lanes) on its four channels.
static inline __m256i alphaSpread(__m256i x16)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// Per-pixel 16-bit values (low four of each 128-bit half) to four channels.
static inline __m256i spreadLo(__m256i w)
{
    // Pairs repeat each value twice and the second unpack makes it four, so spreadLo lines up with
    // the pixels of low16 and spreadHi with those of high16.
    __m256i pairs = _mm256_unpacklo_epi16(w, w);
    return _mm256_unpacklo_epi32(pairs, pairs);
}
static inline __m256i spreadHi(__m256i w)
{
    __m256i pairs = _mm256_unpacklo_epi16(w, w);
    return _mm256_unpackhi_epi32(pairs, pairs);
}

static inline Px bilerp(Px t00, Px t01, Px t10, Px t11, I32 fx, I32 fy)
{
    const __m256i f = _mm256_packs_epi32(fx.v, fy.v);  // per half: fx x4, fy x4
    const __m256i fx2 = _mm256_unpacklo_epi64(f, f), fy2 = _mm256_unpackhi_epi64(f, f);
    // The product reaches 65025, which fits 16 bits only as unsigned, hence the logical shift.
    const __m256i w11 = _mm256_srli_epi16(_mm256_mullo_epi16(fx2, fy2), 8);
    const __m256i w01 = _mm256_sub_epi16(fx2, w11);
    const __m256i w10 = _mm256_sub_epi16(fy2, w11);
    // Deriving the other weights from w11 keeps their sum at exactly 256: fx 128 and fy 64 give
    // 32, 96, 32 and 96. A channel sum is then at most 255 * 256 = 65280 and cannot overflow.
    const __m256i w00 = _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(_mm256_set1_epi16(256), fx2), fy2), w11);
    auto half = [&](__m256i (*unpack)(__m256i), __m256i (*spread)(__m256i)) {
        __m256i sum = _mm256_mullo_epi16(unpack(t00.v), spread(w00));
        sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(unpack(t01.v), spread(w01)));
        sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(unpack(t10.v), spread(w10)));
        sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(unpack(t11.v), spread(w11)));
        // Truncates, unlike lerp, which adds 128 first.
        return _mm256_srli_epi16(sum, 8);
    };
    return {_mm256_packus_epi16(half(low16, spreadLo), half(high16, spreadHi))};
}

static inline Px lerp(Px a, Px b, I32 f)
{
    const __m256i g = _mm256_packs_epi32(f.v, f.v);
    const __m256i c256 = _mm256_set1_epi16(256), c128 = _mm256_set1_epi16(128);
    auto half = [&](__m256i x, __m256i y, __m256i w) {
        // Rounds to nearest: 10 and 21 at w 128 make 3968, plus 128 is 4096, giving 16. The
        // largest sum, 65408, still fits 16 bits.
        return _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, _mm256_sub_epi16(c256, w)), _mm256_mullo_epi16(y, w)),
                             c128),
            8);
    };
    return {_mm256_packus_epi16(half(low16(a.v), low16(b.v), spreadLo(g)), half(high16(a.v), high16(b.v), spreadHi(g)))};
}

static inline long long loadPair(const std::uint8_t* p)
{
    long long v;
    std::memcpy(&v, p, 8);
    return v;
}

// The texel at each offset and the one after it: one 8-byte load a lane,
// sorted into first and second texels with one shuffle each.
static inline void gatherPairs(const std::uint8_t* texels, I32 off, Px& first, Px& second)
{
    alignas(32) std::int32_t o[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), off.v);
    auto at = [&](int k) { return loadPair(texels + std::ptrdiff_t(o[k]) * 4); };
    // The shuffles work per 128-bit half and take two lanes from each source, so a carries pairs
    // 0, 1 and 4, 5 and b carries 2, 3 and 6, 7; the results then come out in pixel order.
    const __m256 a = _mm256_castsi256_ps(_mm256_setr_epi64x(at(0), at(1), at(4), at(5)));
    const __m256 b = _mm256_castsi256_ps(_mm256_setr_epi64x(at(2), at(3), at(6), at(7)));
    first = {_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)))};
    second = {_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)))};
}

// base[idx] and base[idx + 1] for idx within [0, 14]: the sixteen texels
// from base in two registers, each lane picked by permutes.
static inline void nearPairs(const std::uint8_t* base, I32 idx, Px& first, Px& second)
{
    // Both loads happen whatever idx holds, so 64 bytes from base must be readable.
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 32));
    const __m256i seven = _mm256_set1_epi32(7);
    auto pick = [&](__m256i i) {
        // The permute uses only the low three index bits: 9 picks lane 1 of both registers, and
        // the comparison with seven then takes the one from w1.
        return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(w0, i), _mm256_permutevar8x32_epi32(w1, i),
                                  _mm256_cmpgt_epi32(i, seven));
    };
    first = {pick(idx.v)};
    second = {pick(_mm256_add_epi32(idx.v, _mm256_set1_epi32(1)))};
}

// The four factors repeat in r, g, b, a order to line up with widened pixels; each must be at most
// 255 for div255 to hold.
struct Tint {
    __m256i m;
    explicit Tint(const pixel::Modulation& t)
        : m(_mm256_setr_epi16(short(t.r), short(t.g), short(t.b), short(t.a), short(t.r), short(t.g), short(t.b),
                              short(t.a), short(t.r), short(t.g), short(t.b), short(t.a), short(t.r), short(t.g),
                              short(t.b), short(t.a)))
    {
    }
};
static inline Px modulate(Px x, const Tint& t)
{
    return {_mm256_packus_epi16(div255(_mm256_mullo_epi16(low16(x.v), t.m)),
                                div255(_mm256_mullo_epi16(high16(x.v), t.m)))};
}

// x * alpha(a) / 255 and x * (255 - alpha(a)) / 255 per channel.
static inline __m256i timesAlpha(__m256i x, __m256i a)
{
    // Alpha is scaled by itself too: 128 becomes 64.
    return _mm256_packus_epi16(div255(_mm256_mullo_epi16(low16(x), alphaSpread(low16(a)))),
                               div255(_mm256_mullo_epi16(high16(x), alphaSpread(high16(a)))));
}
static inline __m256i timesInverseAlpha(__m256i x, __m256i a)
{
    const __m256i c255 = _mm256_set1_epi16(255);
    return _mm256_packus_epi16(div255(_mm256_mullo_epi16(low16(x), _mm256_sub_epi16(c255, alphaSpread(low16(a))))),
                               div255(_mm256_mullo_epi16(high16(x), _mm256_sub_epi16(c255, alphaSpread(high16(a))))));
}

// The source is added unscaled, so its colour must already be multiplied by its alpha; alphaOver
// does that multiplication itself.
static inline Px over(Px s, Px d) { return {_mm256_adds_epu8(s.v, timesInverseAlpha(d.v, s.v))}; }
static inline Px alphaOver(Px s, Px d)
{
    return {_mm256_adds_epu8(timesAlpha(s.v, s.v), timesInverseAlpha(d.v, s.v))};
}
static inline Px additive(Px s, Px d) { return {_mm256_adds_epu8(timesAlpha(s.v, s.v), d.v)}; }
static inline Px scaleAdd(Px d, std::uint32_t factor, Px term)
{
    const __m256i f = _mm256_set1_epi16(short(factor));
    // The factor must be within 0..255, and the term is added after scaling.
    return {_mm256_adds_epu8(term.v, _mm256_packus_epi16(div255(_mm256_mullo_epi16(low16(d.v), f)),
                                                         div255(_mm256_mullo_epi16(high16(d.v), f))))};
}

static inline Px keepBits(const std::uint8_t* mask, int left, std::uint32_t writeMask)
{
    const __m256i bits = _mm256_set1_epi32(int(writeMask));
    if (!mask) return {left >= W ? bits : _mm256_and_si256(bits, lanesBelow(left))};
    std::uint64_t eight = 0;
    // Copies only the bytes that belong to the span, so the mask row is not read past its end, and
    // the zeroed rest leaves later lanes unwritten.
    std::memcpy(&eight, mask, std::size_t(left >= W ? W : left));
    __m256i set = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(std::int64_t(eight))),
                                     _mm256_setzero_si256());
    return {_mm256_and_si256(bits, set)};
}
static inline Px choose(Px keep, Px a, Px b)
{
    // Selects bit by bit, so a partial write mask can take some channels from a and the others
    // from b.
    return {_mm256_or_si256(_mm256_and_si256(keep.v, a.v), _mm256_andnot_si256(keep.v, b.v))};
}

} // namespace engine::isa_avx2
