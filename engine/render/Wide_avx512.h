/*
 * Supplies the same lane operations as the AVX2 version at twice the width, from stepping
 * coordinates through fetching, filtering and blending to the final store. Byte and 16-bit
 * instructions work inside each 128-bit quarter: low16 yields pixels 0, 1, 4, 5, 8, 9, 12, 13 and
 * high16 the others, and packing them in that order restores the row. Comparisons return one bit a
 * lane instead of a full register, so partial loads, stores and tests all share the bit mask of
 * lanesBelow.
 */
#pragma once
// The wide type with AVX-512 (F and BW): sixteen pixels in one 512-bit
// register, the same results as Wide_scalar.h (channels multiplied in
// 16-bit lanes, as in Wide_avx2.h); span ends use mask registers. Built
// only into SpanKernels_avx512.cpp (compiled with -mavx512f -mavx512bw).

#include "engine/render/PixelMath.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace engine::isa_avx512 {

constexpr int W = 16;

// Sixteen signed 32-bit lanes, used for coordinates, texel offsets and fractions.
struct I32 {
    __m512i v;
};
// Sixteen packed pixels with alpha in the top byte of each lane.
struct Px {
    __m512i v;
};

// A left of 5 gives 0x1F. The full case is split off because shifting a 32-bit value by 32 or more
// is undefined; left must not be negative.
static inline __mmask16 lanesBelow(int left) { return left >= W ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1); }
static inline __m512i laneIndex() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

static inline I32 splat(std::int32_t x) { return {_mm512_set1_epi32(x)}; }
static inline I32 ramp(std::int32_t base, std::int32_t step)
{
    // The low 32 bits of the product are kept, so a large step wraps just as the scalar loop does.
    return {_mm512_add_epi32(_mm512_set1_epi32(base), _mm512_mullo_epi32(laneIndex(), _mm512_set1_epi32(step)))};
}
static inline I32 add(I32 a, I32 b) { return {_mm512_add_epi32(a.v, b.v)}; }
// The arithmetic shift rounds down, so -0.25 lies in texel -1, with fraction giving the remaining
// 192 / 256.
static inline I32 whole(I32 a) { return {_mm512_srai_epi32(a.v, 16)}; }
static inline I32 fraction(I32 a) { return {_mm512_and_si512(_mm512_srli_epi32(a.v, 8), _mm512_set1_epi32(0xFF))}; }
static inline I32 clampTo(I32 a, std::int32_t lo, std::int32_t hi)
{
    return {_mm512_max_epi32(_mm512_min_epi32(a.v, _mm512_set1_epi32(hi)), _mm512_set1_epi32(lo))};
}
static inline bool within(I32 a, std::int32_t lo, std::int32_t hi)
{
    // Both comparisons include their bounds, so no widening by one is needed. All sixteen lanes
    // must pass, including those beyond the end of a span.
    __mmask16 in = _mm512_cmpge_epi32_mask(a.v, _mm512_set1_epi32(lo)) & _mm512_cmple_epi32_mask(a.v, _mm512_set1_epi32(hi));
    return in == 0xFFFF;
}
// x + y * width in one multiply-add of 16-bit pairs (texel offsets:
// x, y and width all within 0..32767).
static inline I32 offsetOf(I32 x, I32 y, std::int32_t width)
{
    // The multiply-add pairs x with 1 and y with width: x 7, y 2, width 640 gives 7 + 1280 = 1287.
    // The 16-bit inputs are signed, hence the 32767 limit.
    return {_mm512_madd_epi16(_mm512_or_si512(x.v, _mm512_slli_epi32(y.v, 16)),
                              _mm512_set1_epi32(int(std::uint32_t(width) << 16 | 1u)))};
}

static inline int loadInt(const std::uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return v;
}

// Plain loads: they beat the gather instructions here.
static inline Px gather(const std::uint8_t* texels, I32 off, std::int32_t add)
{
    // The aligned store below requires 64-byte alignment.
    alignas(64) std::int32_t o[16];
    _mm512_store_si512(o, _mm512_add_epi32(off.v, _mm512_set1_epi32(add)));
    // Widening to ptrdiff_t before multiplying by 4 keeps the byte offset from overflowing 32
    // bits.
    auto at = [&](int k) { return loadInt(texels + std::ptrdiff_t(o[k]) * 4); };
    return {_mm512_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11),
                              at(12), at(13), at(14), at(15))};
}

// The texel at each offset and the one after it: sixteen 8-byte gathers,
// sorted into first and second texels with one shuffle each.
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
    // Each lane reads eight bytes, so the texel after each offset must be readable as well, even
    // in lanes that are later discarded.
    alignas(64) std::int32_t o[16];
    _mm512_store_si512(o, off.v);
    auto at = [&](int k) { return loadPair(texels + std::ptrdiff_t(o[k]) * 4); };
    // Lanes 0,1,4,5,8,9,12,13 and 2,3,6,7,10,11,14,15, so each 128-bit
    // quarter of the shuffles holds four neighbouring pixels.
    const __m512 a = _mm512_castsi512_ps(_mm512_setr_epi64(at(0), at(1), at(4), at(5), at(8), at(9), at(12), at(13)));
    const __m512 b = _mm512_castsi512_ps(_mm512_setr_epi64(at(2), at(3), at(6), at(7), at(10), at(11), at(14), at(15)));
    // Elements 0 and 2 of each quarter are first texels and 1 and 3 second ones, so this constant
    // and the next differ only in which of the two they take.
    first = {_mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)))};
    second = {_mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)))};
}

static inline Px loadPx(const void* p, int left)
{
    if (left >= W) return {_mm512_loadu_si512(p)};
    // Lanes outside the mask are zeroed and do not fault, so nothing past the last pixel needs to
    // be mapped.
    return {_mm512_maskz_loadu_epi32(lanesBelow(left), p)};
}
static inline void storePx(void* p, Px x, int left)
{
    if (left >= W)
        _mm512_storeu_si512(p, x.v);
    else
        _mm512_mask_storeu_epi32(p, lanesBelow(left), x.v);
}
static inline Px splatPx(std::uint32_t c) { return {_mm512_set1_epi32(int(c))}; }
static inline Px bitAnd(Px a, Px b) { return {_mm512_and_si512(a.v, b.v)}; }
static inline Px bitOr(Px a, Px b) { return {_mm512_or_si512(a.v, b.v)}; }

// The test sets a bit for each nonzero lane; the mask then ignores lanes past left, whatever they
// hold.
static inline bool allClear(Px x, int left) { return (_mm512_test_epi32_mask(x.v, x.v) & lanesBelow(left)) == 0; }
// Checks all sixteen lanes, so a partially loaded register, with zeros at its end, is not reported
// as opaque.
static inline bool allOpaque(Px x)
{
    return _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(x.v, 24), _mm512_set1_epi32(0xFF)) == 0xFFFF;
}

// Rounded x / 255 for x up to 255 * 255: 65025 + 128 = 65153, plus its high byte 254 is 65407, and
// >> 8 gives 255.
static inline __m512i div255(__m512i x)
{
    x = _mm512_add_epi16(x, _mm512_set1_epi16(128));
    return _mm512_srli_epi16(_mm512_add_epi16(x, _mm512_srli_epi16(x, 8)), 8);
}
static inline __m512i low16(__m512i x) { return _mm512_unpacklo_epi8(x, _mm512_setzero_si512()); }
static inline __m512i high16(__m512i x) { return _mm512_unpackhi_epi8(x, _mm512_setzero_si512()); }
// Word 3 of each four-word pixel is its alpha; the two shuffles copy it over the lower and upper
// pixel of every quarter.
static inline __m512i alphaSpread(__m512i x16)
{
    return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(x16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// Turns the first two of a quarter's four values into four copies each, matching low16; spreadHi
// does so for the last two, matching high16.
static inline __m512i spreadLo(__m512i w)
{
    __m512i pairs = _mm512_unpacklo_epi16(w, w);
    return _mm512_unpacklo_epi32(pairs, pairs);
}
static inline __m512i spreadHi(__m512i w)
{
    __m512i pairs = _mm512_unpacklo_epi16(w, w);
    return _mm512_unpackhi_epi32(pairs, pairs);
}

static inline Px bilerp(Px t00, Px t01, Px t10, Px t11, I32 fx, I32 fy)
{
    const __m512i f = _mm512_packs_epi32(fx.v, fy.v);  // per quarter: fx x4, fy x4
    const __m512i fx2 = _mm512_unpacklo_epi64(f, f), fy2 = _mm512_unpackhi_epi64(f, f);
    // For fx 64 and fy 192 this is 48, leaving w01 16, w10 144 and w00 48. The four add up to 256,
    // so equal texels pass through unchanged.
    const __m512i w11 = _mm512_srli_epi16(_mm512_mullo_epi16(fx2, fy2), 8);
    const __m512i w01 = _mm512_sub_epi16(fx2, w11);
    const __m512i w10 = _mm512_sub_epi16(fy2, w11);
    const __m512i w00 = _mm512_add_epi16(_mm512_sub_epi16(_mm512_sub_epi16(_mm512_set1_epi16(256), fx2), fy2), w11);
    auto half = [&](__m512i (*unpack)(__m512i), __m512i (*spread)(__m512i)) {
        __m512i sum = _mm512_mullo_epi16(unpack(t00.v), spread(w00));
        sum = _mm512_add_epi16(sum, _mm512_mullo_epi16(unpack(t01.v), spread(w01)));
        sum = _mm512_add_epi16(sum, _mm512_mullo_epi16(unpack(t10.v), spread(w10)));
        sum = _mm512_add_epi16(sum, _mm512_mullo_epi16(unpack(t11.v), spread(w11)));
        return _mm512_srli_epi16(sum, 8);
    };
    return {_mm512_packus_epi16(half(low16, spreadLo), half(high16, spreadHi))};
}

static inline Px lerp(Px a, Px b, I32 f)
{
    // The spreads read only the low four values of a quarter, so the second copy of f is just
    // filler.
    const __m512i g = _mm512_packs_epi32(f.v, f.v);
    const __m512i c256 = _mm512_set1_epi16(256), c128 = _mm512_set1_epi16(128);
    auto half = [&](__m512i x, __m512i y, __m512i w) {
        // The added 128 rounds the division by 256 to nearest. Both weights sum to 256, so the
        // total stays within 65408.
        return _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(x, _mm512_sub_epi16(c256, w)), _mm512_mullo_epi16(y, w)),
                             c128),
            8);
    };
    return {_mm512_packus_epi16(half(low16(a.v), low16(b.v), spreadLo(g)), half(high16(a.v), high16(b.v), spreadHi(g)))};
}

// base[idx] and base[idx + 1] for idx within [0, 30]: the thirty-two
// texels from base in two registers, each lane picked by one permute.
static inline void nearPairs(const std::uint8_t* base, I32 idx, Px& first, Px& second)
{
    // Loads 128 bytes from base regardless of idx, so all thirty-two texels must be readable.
    const __m512i w0 = _mm512_loadu_si512(base), w1 = _mm512_loadu_si512(base + 64);
    // Bit 4 of an index chooses the register and the low four bits the lane: 17 picks lane 1 of
    // w1.
    first = {_mm512_permutex2var_epi32(w0, idx.v, w1)};
    second = {_mm512_permutex2var_epi32(w0, _mm512_add_epi32(idx.v, _mm512_set1_epi32(1)), w1)};
}

struct Tint {
    __m512i m;
    explicit Tint(const pixel::Modulation& t)
        : m(_mm512_set1_epi64(std::int64_t(std::uint64_t(t.r) | std::uint64_t(t.g) << 16 | std::uint64_t(t.b) << 32 |
                                           std::uint64_t(t.a) << 48)))
    {
    }
};
static inline Px modulate(Px x, const Tint& t)
{
    return {_mm512_packus_epi16(div255(_mm512_mullo_epi16(low16(x.v), t.m)),
                                div255(_mm512_mullo_epi16(high16(x.v), t.m)))};
}

static inline __m512i timesAlpha(__m512i x, __m512i a)
{
    return _mm512_packus_epi16(div255(_mm512_mullo_epi16(low16(x), alphaSpread(low16(a)))),
                               div255(_mm512_mullo_epi16(high16(x), alphaSpread(high16(a)))));
}
static inline __m512i timesInverseAlpha(__m512i x, __m512i a)
{
    // 255 - alpha never goes below zero, so the products stay within the range of div255.
    const __m512i c255 = _mm512_set1_epi16(255);
    return _mm512_packus_epi16(div255(_mm512_mullo_epi16(low16(x), _mm512_sub_epi16(c255, alphaSpread(low16(a))))),
                               div255(_mm512_mullo_epi16(high16(x), _mm512_sub_epi16(c255, alphaSpread(high16(a))))));
}

static inline Px over(Px s, Px d) { return {_mm512_adds_epu8(s.v, timesInverseAlpha(d.v, s.v))}; }
static inline Px alphaOver(Px s, Px d)
{
    // The result's alpha comes from the same formula as its colours, so source alpha enters as its
    // square over 255.
    return {_mm512_adds_epu8(timesAlpha(s.v, s.v), timesInverseAlpha(d.v, s.v))};
}
// The destination is kept whole, and channels that pass 255 stop there instead of wrapping.
static inline Px additive(Px s, Px d) { return {_mm512_adds_epu8(timesAlpha(s.v, s.v), d.v)}; }
static inline Px scaleAdd(Px d, std::uint32_t factor, Px term)
{
    const __m512i f = _mm512_set1_epi16(short(factor));
    return {_mm512_adds_epu8(term.v, _mm512_packus_epi16(div255(_mm512_mullo_epi16(low16(d.v), f)),
                                                         div255(_mm512_mullo_epi16(high16(d.v), f))))};
}

static inline Px keepBits(const std::uint8_t* mask, int left, std::uint32_t writeMask)
{
    const __m512i bits = _mm512_set1_epi32(int(writeMask));
    if (!mask) return {_mm512_maskz_mov_epi32(lanesBelow(left), bits)};
    // Zeroed so that lanes past left read as unset; only the bytes within the span are copied from
    // the mask row.
    alignas(16) std::uint8_t sixteen[16] = {};
    std::memcpy(sixteen, mask, std::size_t(left >= W ? W : left));
    __m512i lanes = _mm512_cvtepu8_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(sixteen)));
    // Any nonzero mask byte counts as set and yields the full writeMask, not a proportional share.
    return {_mm512_maskz_mov_epi32(_mm512_test_epi32_mask(lanes, lanes), bits)};
}
static inline Px choose(Px keep, Px a, Px b)
{
    return {_mm512_or_si512(_mm512_and_si512(keep.v, a.v), _mm512_andnot_si512(keep.v, b.v))};
}

} // namespace engine::isa_avx512
