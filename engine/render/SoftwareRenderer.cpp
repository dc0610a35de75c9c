// How a draw runs: the shape is cut into rows (pixel centres inside), each
// row into a span; a span of a textured quad maps its pixel centres back to
// texel coordinates in 16.16 fixed point and steps along the row. The
// common cases (source over, straight alpha over or additive, all channels,
// no mask) blend in place. With AVX2 one loop per quad, chosen from the
// sampling, the tint and the blend pair, runs whole spans eight pixels at a
// time, clamped ends included; without it source over cuts the span into
// clamped ends done one by one and a run done four at a time with SSE2, and
// the other two pairs take the row buffer below. Rows copied 1:1
// under source over read their texels straight. All of these use the same
// arithmetic, so the pixels are the same on any processor. Every other case
// fetches the span's source pixels into a row buffer and combines them under
// the blend pair, mask and colour-write mask.

#include "engine/render/SoftwareRenderer.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace engine {

namespace {

// Pixels are handled as 0xAABBGGRR words (the bytes R, G, B, A in memory on
// a little-endian machine). Two channels at a time ride in the 0x00FF00FF
// lanes of a 32-bit word, so one multiply scales two of them.
constexpr std::uint32_t LANES = 0x00FF00FF;

inline std::uint32_t load(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Each lane (at most 255 * 255 + 255) divided by 255, rounded.
inline std::uint32_t div255Lanes(std::uint32_t t)
{
    t += 0x00800080;
    return ((t + ((t >> 8) & LANES)) >> 8) & LANES;
}

// Two lanes times a (0..255) / 255.
inline std::uint32_t mulLanes(std::uint32_t lanes, std::uint32_t a) { return div255Lanes(lanes * a); }

// All four channels times a / 255.
inline std::uint32_t mulPixel(std::uint32_t p, std::uint32_t a)
{
    return mulLanes(p & LANES, a) | (mulLanes((p >> 8) & LANES, a) << 8);
}

// Lane-wise a + b, saturating at 255.
inline std::uint32_t addLanesSat(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t t = a + b;
    std::uint32_t overflow = (t >> 8) & 0x00010001;
    return (t | (overflow * 0xFF)) & LANES;
}

inline std::uint32_t addPixelSat(std::uint32_t a, std::uint32_t b)
{
    return addLanesSat(a & LANES, b & LANES) | (addLanesSat((a >> 8) & LANES, (b >> 8) & LANES) << 8);
}

// Premultiplied source over destination. Valid premultiplied input cannot
// overflow a channel, so no saturation is needed.
inline std::uint32_t over(std::uint32_t s, std::uint32_t d) { return s + mulPixel(d, 255 - (s >> 24)); }

// Per-channel multiply by a premultiplied modulation colour.
struct Modulation {
    std::uint32_t r = 255, g = 255, b = 255, a = 255;
    bool identity() const { return (r & g & b & a) == 255; }
};

inline std::uint32_t modulate(std::uint32_t p, const Modulation& m)
{
    std::uint32_t rb = ((p & 0xFF) * m.r) | ((((p >> 16) & 0xFF) * m.b) << 16);
    std::uint32_t ag = (((p >> 8) & 0xFF) * m.g) | (((p >> 24) * m.a) << 16);
    return div255Lanes(rb) | (div255Lanes(ag) << 8);
}

// Bilinear blend of four texels; fx, fy in 0..255. The four weights sum to
// exactly 256, so an aligned sample returns the texel unchanged and no lane
// can overflow.
inline std::uint32_t bilerp(std::uint32_t p00, std::uint32_t p01, std::uint32_t p10, std::uint32_t p11,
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

inline std::uint32_t factorValue(BlendFactor f, std::uint32_t sa, std::uint32_t da)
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

// s * srcFactor + d * dstFactor on every channel, saturating.
inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t d, BlendFunc bf)
{
    std::uint32_t sa = s >> 24, da = d >> 24;
    std::uint32_t fs = factorValue(bf.src, sa, da);
    std::uint32_t fd = factorValue(bf.dst, sa, da);
    std::uint32_t rb = addLanesSat(mulLanes(s & LANES, fs), mulLanes(d & LANES, fd));
    std::uint32_t ag = addLanesSat(mulLanes((s >> 8) & LANES, fs), mulLanes((d >> 8) & LANES, fd));
    return rb | (ag << 8);
}

inline std::uint8_t toByte(float v)
{
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

inline std::uint32_t packColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24);
}

std::uint32_t writeMaskFor(ColorMask m)
{
    return (m.r ? 0x000000FFu : 0) | (m.g ? 0x0000FF00u : 0) | (m.b ? 0x00FF0000u : 0) | (m.a ? 0xFF000000u : 0);
}

using PixelRect = SoftwareRenderer::PixelRect;

PixelRect intersect(const PixelRect& a, const PixelRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// First pixel whose centre is at or right of / below `edge`, kept within
// [lo, hi] before the conversion to int (coordinates may be far off-canvas).
inline int firstCentreAtOrAfter(double edge, int lo, int hi)
{
    double v = std::ceil(edge - 0.5);
    if (!(v > lo)) return lo;  // NaN lands here too
    if (v > hi) return hi;
    return static_cast<int>(v);
}

struct PixelPoint {
    double x, y;
};

// Calls fn(y, x0, x1) for each row of a convex polygon of at most 8
// corners (pixel coordinates), covering the pixels whose centres lie
// inside, within `clip`.
template <typename Fn>
void forEachConvexSpan(const PixelPoint* v, int n, const PixelRect& clip, Fn&& fn)
{
    struct Edge {
        double y0, y1, x0, slope;  // y0 < y1; x at y0
    };
    Edge edges[8];
    int count = 0;
    double minY = v[0].y, maxY = v[0].y;
    for (int i = 0; i < n && i < 8; ++i) {
        const PixelPoint& a = v[i];
        const PixelPoint& b = v[(i + 1) % n];
        minY = std::min(minY, a.y);
        maxY = std::max(maxY, a.y);
        if (a.y == b.y) continue;
        const PixelPoint& lo = a.y < b.y ? a : b;
        const PixelPoint& hi = a.y < b.y ? b : a;
        edges[count++] = {lo.y, hi.y, lo.x, (hi.x - lo.x) / (hi.y - lo.y)};
    }
    int y0 = firstCentreAtOrAfter(minY, clip.y0, clip.y1);
    int y1 = firstCentreAtOrAfter(maxY, clip.y0, clip.y1);
    for (int y = y0; y < y1; ++y) {
        double yc = y + 0.5;
        double xl = 0, xr = 0;
        bool found = false;
        for (int i = 0; i < count; ++i) {
            const Edge& e = edges[i];
            if (yc < e.y0 || yc >= e.y1) continue;
            double x = e.x0 + (yc - e.y0) * e.slope;
            if (!found) {
                xl = xr = x;
                found = true;
            } else {
                xl = std::min(xl, x);
                xr = std::max(xr, x);
            }
        }
        if (!found) continue;
        int x0 = firstCentreAtOrAfter(xl, clip.x0, clip.x1);
        int x1 = firstCentreAtOrAfter(xr, clip.x0, clip.x1);
        if (x0 < x1) fn(y, x0, x1);
    }
}

// The same for any polygon under the non-zero winding rule.
template <typename Fn>
void forEachPolygonSpan(const PixelPoint* v, int n, const PixelRect& clip, Fn&& fn)
{
    double minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < n; ++i) {
        minY = std::min(minY, v[i].y);
        maxY = std::max(maxY, v[i].y);
    }
    int y0 = firstCentreAtOrAfter(minY, clip.y0, clip.y1);
    int y1 = firstCentreAtOrAfter(maxY, clip.y0, clip.y1);
    struct Crossing {
        double x;
        int winding;
    };
    std::vector<Crossing> crossings;
    crossings.reserve(16);
    for (int y = y0; y < y1; ++y) {
        double yc = y + 0.5;
        crossings.clear();
        for (int i = 0; i < n; ++i) {
            const PixelPoint& a = v[i];
            const PixelPoint& b = v[(i + 1) % n];
            if (a.y <= yc && yc < b.y)
                crossings.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), 1});
            else if (b.y <= yc && yc < a.y)
                crossings.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int winding = 0;
        for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
            winding += crossings[k].winding;
            if (winding == 0) continue;
            int x0 = firstCentreAtOrAfter(crossings[k].x, clip.x0, clip.x1);
            int x1 = firstCentreAtOrAfter(crossings[k + 1].x, clip.x0, clip.x1);
            if (x0 < x1) fn(y, x0, x1);
        }
    }
}

// Where a texture is read: its pixels, the texel rectangle a quad may
// sample (inclusive bounds, clamp to edge) and the affine map from pixel
// centres to texel coordinates in 16.16 fixed point.
struct Sampling {
    const std::uint8_t* texels = nullptr;
    int stride = 0;  // bytes a row
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    double u0 = 0, v0 = 0;       // texel coordinates at pixel (0, 0)
    double dudx = 0, dudy = 0;   // per pixel step
    double dvdx = 0, dvdy = 0;
    std::int32_t dU = 0, dV = 0;  // per pixel along a row, 16.16
    bool bilinear = true;
    // Texels land 1:1 along rows (dU one texel, dV none): rows read in order.
    bool contiguous = false;
};

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Start of a span in fixed point: texel coordinates at the centre of (x, y),
// less half a texel for bilinear sampling (texel centres sit at i + 0.5).
inline void spanStart(const Sampling& s, int x, int y, std::int32_t& U, std::int32_t& V)
{
    double cx = x + 0.5, cy = y + 0.5;
    double u = s.u0 + s.dudx * cx + s.dudy * cy;
    double v = s.v0 + s.dvdx * cx + s.dvdy * cy;
    if (s.bilinear) {
        u -= 0.5;
        v -= 0.5;
    }
    // The sampled range is clamped anyway; keep the fixed-point values far
    // from overflowing.
    constexpr double LIMIT = 16384.0;
    u = std::clamp(u, -LIMIT, LIMIT);
    v = std::clamp(v, -LIMIT, LIMIT);
    U = static_cast<std::int32_t>(std::floor(u * 65536.0));
    V = static_cast<std::int32_t>(std::floor(v * 65536.0));
}

template <bool Bilinear>
inline std::uint32_t sampleAt(const Sampling& s, std::int32_t U, std::int32_t V)
{
    if constexpr (Bilinear) {
        int ix = U >> 16, iy = V >> 16;
        std::uint32_t fx = (std::uint32_t(U) >> 8) & 0xFF, fy = (std::uint32_t(V) >> 8) & 0xFF;
        int x0 = clampInt(ix, s.bx0, s.bx1), x1 = clampInt(ix + 1, s.bx0, s.bx1);
        int y0 = clampInt(iy, s.by0, s.by1), y1 = clampInt(iy + 1, s.by0, s.by1);
        const std::uint8_t* r0 = s.texels + std::ptrdiff_t(y0) * s.stride;
        const std::uint8_t* r1 = s.texels + std::ptrdiff_t(y1) * s.stride;
        std::uint32_t p00 = load(r0 + x0 * 4), p01 = load(r0 + x1 * 4);
        std::uint32_t p10 = load(r1 + x0 * 4), p11 = load(r1 + x1 * 4);
        if ((p00 | p01 | p10 | p11) == 0) return 0;
        return bilerp(p00, p01, p10, p11, fx, fy);
    } else {
        int x = clampInt(U >> 16, s.bx0, s.bx1), y = clampInt(V >> 16, s.by0, s.by1);
        return load(s.texels + std::ptrdiff_t(y) * s.stride + x * 4);
    }
}

// Where along a span i*step + base stays in [lo, hi): the pixels [first,
// last) of [0, n) that sample without clamping (coordinates change
// linearly along a span, so they form one run).
void unclampedRun(std::int64_t base, std::int64_t step, std::int64_t lo, std::int64_t hi, int n, int& first,
                  int& last)
{
    auto inside = [&](std::int64_t i) {
        std::int64_t f = base + i * step;
        return f >= lo && f < hi;
    };
    std::int64_t a, b;
    if (step == 0) {
        a = 0;
        b = inside(0) ? n : 0;
    } else {
        // The run's ends found in floating point, then settled exactly.
        double inv = 1.0 / double(step);
        double e0 = double(lo - base) * inv, e1 = double(hi - base) * inv;
        if (step < 0) std::swap(e0, e1);
        a = std::int64_t(std::clamp(std::ceil(e0), -1.0, double(n) + 1));
        b = std::int64_t(std::clamp(std::ceil(e1), -1.0, double(n) + 1));
        a = std::clamp<std::int64_t>(a, 0, n);
        b = std::clamp<std::int64_t>(b, 0, n);
        // The estimates are within a step of the truth.
        for (int k = 0; k < 3 && a > 0 && inside(a - 1); ++k) --a;
        for (int k = 0; k < 3 && a < n && !inside(a); ++k) ++a;
        if (a >= n || !inside(a)) {
            first = last = 0;
            return;
        }
        for (int k = 0; k < 3 && b < n && inside(b); ++k) ++b;
        for (int k = 0; k < 3 && b > a && !inside(b - 1); ++k) --b;
    }
    a = std::clamp<std::int64_t>(a, 0, n);
    b = std::clamp<std::int64_t>(b, a, n);
    first = int(a);
    last = int(b);
}

// One pixel of the hot path, with clamped sampling.
template <bool Bilinear, bool Modulate>
inline void overPixel(std::uint8_t* dst, const Sampling& s, std::int32_t U, std::int32_t V, const Modulation& m)
{
    std::uint32_t p = sampleAt<Bilinear>(s, U, V);
    if (p == 0) return;
    if constexpr (Modulate) p = modulate(p, m);
    if ((p >> 24) == 255)
        store(dst, p);
    else
        store(dst, over(p, load(dst)));
}

#if defined(__SSE2__)
// Four pixels at a time: texel addresses and weights computed in vector
// lanes, four texel fetches per pixel, the filter, tint and blend in 16-bit
// lanes. Only pixels whose samples need no clamping come here.
// With ToBuffer the filtered (and tinted) source pixels go to `out`
// instead of being blended onto `dst`.
template <bool Bilinear, bool Modulate, bool ToBuffer>
void overRunSSE2(std::uint8_t* dst, std::uint32_t* out, int count, const Sampling& s, std::int32_t U, std::int32_t V,
                 const Modulation& m)
{
    const std::int32_t dU = s.dU, dV = s.dV;
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255), c256 = _mm_set1_epi16(256), c128 = _mm_set1_epi16(128);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const int widthInTexels = s.stride / 4;
    const __m128i rowStep = _mm_set1_epi32(int(std::uint32_t(widthInTexels) << 16 | 1u));
    const __m128i mod = _mm_setr_epi16(short(m.r), short(m.g), short(m.b), short(m.a), short(m.r), short(m.g),
                                       short(m.b), short(m.a));
    __m128i u = _mm_setr_epi32(U, U + dU, U + 2 * dU, U + 3 * dU);
    __m128i v = _mm_setr_epi32(V, V + dV, V + 2 * dV, V + 3 * dV);
    const __m128i du4 = _mm_set1_epi32(4 * dU), dv4 = _mm_set1_epi32(4 * dV);
    const std::uint8_t* texels = s.texels;
    const std::ptrdiff_t down = s.stride;

    auto div255 = [&](__m128i x) {  // 16-bit lanes, x <= 255 * 255
        x = _mm_add_epi16(x, c128);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    // Per-pixel 16-bit values [p0 p1 p2 p3 ...] to each pixel's four channels.
    auto spreadLo = [](__m128i w) {
        __m128i pairs = _mm_unpacklo_epi16(w, w);
        return _mm_unpacklo_epi32(pairs, pairs);
    };
    auto spreadHi = [](__m128i w) {
        __m128i pairs = _mm_unpacklo_epi16(w, w);
        return _mm_unpackhi_epi32(pairs, pairs);
    };

    int i = 0;
    if (!Bilinear && s.contiguous) {
        // Texels 1:1 along the row: read them straight, four at a time.
        const std::uint8_t* row = texels + std::ptrdiff_t(V >> 16) * s.stride + std::ptrdiff_t(U >> 16) * 4;
        for (; i + 4 <= count; i += 4, row += 16) {
            __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
            if constexpr (Modulate) {
                __m128i lo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(src, zero), mod));
                __m128i hi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(src, zero), mod));
                src = _mm_packus_epi16(lo, hi);
            }
            if constexpr (ToBuffer) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), src);
                continue;
            }
            __m128i alpha = _mm_srli_epi32(src, 24);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, lowByte)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + std::size_t(i) * 4), src);
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xFFFF) continue;
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + std::size_t(i) * 4));
            __m128i srcLo = _mm_unpacklo_epi8(src, zero), srcHi = _mm_unpackhi_epi8(src, zero);
            __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(srcLo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
            __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(srcHi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
            __m128i dLo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, aLo)));
            __m128i dHi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, aHi)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + std::size_t(i) * 4),
                             _mm_packus_epi16(_mm_add_epi16(srcLo, dLo), _mm_add_epi16(srcHi, dHi)));
        }
        u = _mm_add_epi32(u, _mm_set1_epi32(i * dU));
        v = _mm_add_epi32(v, _mm_set1_epi32(i * dV));
    }
    for (; i + 4 <= count; i += 4) {
        __m128i ix = _mm_srai_epi32(u, 16), iy = _mm_srai_epi32(v, 16);
        // ix + iy * width in one multiply-add of 16-bit pairs.
        __m128i offsets = _mm_madd_epi16(_mm_or_si128(ix, _mm_slli_epi32(iy, 16)), rowStep);
        alignas(16) std::int32_t off[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(off), offsets);

        __m128i src;
        if constexpr (Bilinear) {
            const std::uint8_t* p0 = texels + std::ptrdiff_t(off[0]) * 4;
            const std::uint8_t* p1 = texels + std::ptrdiff_t(off[1]) * 4;
            const std::uint8_t* p2 = texels + std::ptrdiff_t(off[2]) * 4;
            const std::uint8_t* p3 = texels + std::ptrdiff_t(off[3]) * 4;
            __m128i t00 = _mm_setr_epi32(int(load(p0)), int(load(p1)), int(load(p2)), int(load(p3)));
            __m128i t01 = _mm_setr_epi32(int(load(p0 + 4)), int(load(p1 + 4)), int(load(p2 + 4)), int(load(p3 + 4)));
            __m128i t10 = _mm_setr_epi32(int(load(p0 + down)), int(load(p1 + down)), int(load(p2 + down)),
                                         int(load(p3 + down)));
            __m128i t11 = _mm_setr_epi32(int(load(p0 + down + 4)), int(load(p1 + down + 4)), int(load(p2 + down + 4)),
                                         int(load(p3 + down + 4)));
            __m128i any = _mm_or_si128(_mm_or_si128(t00, t01), _mm_or_si128(t10, t11));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF) {
                u = _mm_add_epi32(u, du4);
                v = _mm_add_epi32(v, dv4);
                if constexpr (ToBuffer) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), zero);
                continue;  // four transparent pixels
            }
            __m128i fx = _mm_and_si128(_mm_srli_epi32(u, 8), lowByte);
            __m128i fy = _mm_and_si128(_mm_srli_epi32(v, 8), lowByte);
            __m128i f = _mm_packs_epi32(fx, fy);  // fx0..3 fy0..3
            __m128i fx2 = _mm_unpacklo_epi64(f, f), fy2 = _mm_unpackhi_epi64(f, f);
            __m128i w11 = _mm_srli_epi16(_mm_mullo_epi16(fx2, fy2), 8);
            __m128i w01 = _mm_sub_epi16(fx2, w11);
            __m128i w10 = _mm_sub_epi16(fy2, w11);
            __m128i w00 = _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(c256, fx2), fy2), w11);

            auto filter = [&](__m128i a, __m128i b, __m128i c, __m128i d, __m128i wa, __m128i wb, __m128i wc,
                              __m128i wd) {
                __m128i sum = _mm_mullo_epi16(a, wa);
                sum = _mm_add_epi16(sum, _mm_mullo_epi16(b, wb));
                sum = _mm_add_epi16(sum, _mm_mullo_epi16(c, wc));
                sum = _mm_add_epi16(sum, _mm_mullo_epi16(d, wd));
                return _mm_srli_epi16(sum, 8);
            };
            __m128i lo = filter(_mm_unpacklo_epi8(t00, zero), _mm_unpacklo_epi8(t01, zero), _mm_unpacklo_epi8(t10, zero),
                                _mm_unpacklo_epi8(t11, zero), spreadLo(w00), spreadLo(w01), spreadLo(w10),
                                spreadLo(w11));
            __m128i hi = filter(_mm_unpackhi_epi8(t00, zero), _mm_unpackhi_epi8(t01, zero), _mm_unpackhi_epi8(t10, zero),
                                _mm_unpackhi_epi8(t11, zero), spreadHi(w00), spreadHi(w01), spreadHi(w10),
                                spreadHi(w11));
            if constexpr (Modulate) {
                lo = div255(_mm_mullo_epi16(lo, mod));
                hi = div255(_mm_mullo_epi16(hi, mod));
            }
            src = _mm_packus_epi16(lo, hi);
        } else {
            src = _mm_setr_epi32(int(load(texels + std::ptrdiff_t(off[0]) * 4)),
                                 int(load(texels + std::ptrdiff_t(off[1]) * 4)),
                                 int(load(texels + std::ptrdiff_t(off[2]) * 4)),
                                 int(load(texels + std::ptrdiff_t(off[3]) * 4)));
            if constexpr (Modulate) {
                __m128i lo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(src, zero), mod));
                __m128i hi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(src, zero), mod));
                src = _mm_packus_epi16(lo, hi);
            }
        }
        u = _mm_add_epi32(u, du4);
        v = _mm_add_epi32(v, dv4);
        if constexpr (ToBuffer) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), src);
            continue;
        }

        // Source over destination; all-opaque and all-clear quads skip work.
        __m128i alpha = _mm_srli_epi32(src, 24);
        int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, lowByte));
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + std::size_t(i) * 4), src);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xFFFF) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + std::size_t(i) * 4));
        __m128i srcLo = _mm_unpacklo_epi8(src, zero), srcHi = _mm_unpackhi_epi8(src, zero);
        __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(srcLo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(srcHi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i dLo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, aLo)));
        __m128i dHi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, aHi)));
        __m128i blended = _mm_packus_epi16(_mm_add_epi16(srcLo, dLo), _mm_add_epi16(srcHi, dHi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + std::size_t(i) * 4), blended);
    }
    // The last few pixels one by one (still within the unclamped run).
    std::int32_t uu = U + i * dU, vv = V + i * dV;
    for (; i < count; ++i, uu += dU, vv += dV) {
        if constexpr (ToBuffer) {
            std::uint32_t p = sampleAt<Bilinear>(s, uu, vv);
            out[i] = Modulate ? modulate(p, m) : p;
        } else {
            overPixel<Bilinear, Modulate>(dst + std::size_t(i) * 4, s, uu, vv, m);
        }
    }
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOYTOWN_RENDER_AVX2 1
// The bilinear run eight pixels at a time on processors with AVX2 (chosen
// at run time; the SSE2 loop serves the rest). Same arithmetic, so the
// pixels are the same either way.
#define AVX2_FN __attribute__((target("avx2"))) inline

inline int loadInt(const int* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return v;
}

AVX2_FN __m256i avx2Div255(__m256i x)
{
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

AVX2_FN __m256i avx2SpreadLo(__m256i w)
{
    __m256i pairs = _mm256_unpacklo_epi16(w, w);
    return _mm256_unpacklo_epi32(pairs, pairs);
}

AVX2_FN __m256i avx2SpreadHi(__m256i w)
{
    __m256i pairs = _mm256_unpacklo_epi16(w, w);
    return _mm256_unpackhi_epi32(pairs, pairs);
}

AVX2_FN __m256i avx2Filter(__m256i a, __m256i b, __m256i c, __m256i d, __m256i wa, __m256i wb, __m256i wc, __m256i wd)
{
    __m256i sum = _mm256_mullo_epi16(a, wa);
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(b, wb));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(c, wc));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(d, wd));
    return _mm256_srli_epi16(sum, 8);
}

template <bool Modulate, bool ToBuffer>
__attribute__((target("avx2"))) int bilinearRunAVX2(std::uint8_t* dst, std::uint32_t* out, int count,
                                                    const Sampling& s, std::int32_t U, std::int32_t V,
                                                    const Modulation& m)
{
    const std::int32_t dU = s.dU, dV = s.dV;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255), c256 = _mm256_set1_epi16(256);
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i rowStep = _mm256_set1_epi32(int(std::uint32_t(s.stride / 4) << 16 | 1u));
    const __m256i mod = _mm256_setr_epi16(short(m.r), short(m.g), short(m.b), short(m.a), short(m.r), short(m.g),
                                          short(m.b), short(m.a), short(m.r), short(m.g), short(m.b), short(m.a),
                                          short(m.r), short(m.g), short(m.b), short(m.a));
    __m256i u = _mm256_setr_epi32(U, U + dU, U + 2 * dU, U + 3 * dU, U + 4 * dU, U + 5 * dU, U + 6 * dU, U + 7 * dU);
    __m256i v = _mm256_setr_epi32(V, V + dV, V + 2 * dV, V + 3 * dV, V + 4 * dV, V + 5 * dV, V + 6 * dV, V + 7 * dV);
    const __m256i du8 = _mm256_set1_epi32(8 * dU), dv8 = _mm256_set1_epi32(8 * dV);
    const int* row0 = reinterpret_cast<const int*>(s.texels);
    const int* row0next = reinterpret_cast<const int*>(s.texels + 4);
    const int* row1 = reinterpret_cast<const int*>(s.texels + s.stride);
    const int* row1next = reinterpret_cast<const int*>(s.texels + s.stride + 4);

    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i ix = _mm256_srai_epi32(u, 16), iy = _mm256_srai_epi32(v, 16);
        __m256i offsets = _mm256_madd_epi16(_mm256_or_si256(ix, _mm256_slli_epi32(iy, 16)), rowStep);
        // Plain loads: hardware gathers are slow on many processors.
        alignas(32) std::int32_t off[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(off), offsets);
#define TOYTOWN_FETCH8(base)                                                                                   \
    _mm256_setr_epi32(loadInt(base + off[0]), loadInt(base + off[1]), loadInt(base + off[2]), loadInt(base + off[3]), \
                      loadInt(base + off[4]), loadInt(base + off[5]), loadInt(base + off[6]), loadInt(base + off[7]))
        __m256i t00 = TOYTOWN_FETCH8(row0), t01 = TOYTOWN_FETCH8(row0next);
        __m256i t10 = TOYTOWN_FETCH8(row1), t11 = TOYTOWN_FETCH8(row1next);
#undef TOYTOWN_FETCH8
        __m256i fx = _mm256_and_si256(_mm256_srli_epi32(u, 8), lowByte);
        __m256i fy = _mm256_and_si256(_mm256_srli_epi32(v, 8), lowByte);
        u = _mm256_add_epi32(u, du8);
        v = _mm256_add_epi32(v, dv8);
        __m256i any = _mm256_or_si256(_mm256_or_si256(t00, t01), _mm256_or_si256(t10, t11));
        if (_mm256_testz_si256(any, any)) {
            if constexpr (ToBuffer) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), zero);
            continue;
        }
        __m256i f = _mm256_packs_epi32(fx, fy);  // per half: fx x4, fy x4
        __m256i fx2 = _mm256_unpacklo_epi64(f, f), fy2 = _mm256_unpackhi_epi64(f, f);
        __m256i w11 = _mm256_srli_epi16(_mm256_mullo_epi16(fx2, fy2), 8);
        __m256i w01 = _mm256_sub_epi16(fx2, w11);
        __m256i w10 = _mm256_sub_epi16(fy2, w11);
        __m256i w00 = _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(c256, fx2), fy2), w11);
        __m256i lo = avx2Filter(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t01, zero),
                                _mm256_unpacklo_epi8(t10, zero), _mm256_unpacklo_epi8(t11, zero), avx2SpreadLo(w00),
                                avx2SpreadLo(w01), avx2SpreadLo(w10), avx2SpreadLo(w11));
        __m256i hi = avx2Filter(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t01, zero),
                                _mm256_unpackhi_epi8(t10, zero), _mm256_unpackhi_epi8(t11, zero), avx2SpreadHi(w00),
                                avx2SpreadHi(w01), avx2SpreadHi(w10), avx2SpreadHi(w11));
        if constexpr (Modulate) {
            lo = avx2Div255(_mm256_mullo_epi16(lo, mod));
            hi = avx2Div255(_mm256_mullo_epi16(hi, mod));
        }
        __m256i src = _mm256_packus_epi16(lo, hi);
        if constexpr (ToBuffer) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), src);
            continue;
        }
        __m256i* p = reinterpret_cast<__m256i*>(dst + std::size_t(i) * 4);
        __m256i alpha = _mm256_srli_epi32(src, 24);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, lowByte)) == -1) {
            _mm256_storeu_si256(p, src);
            continue;
        }
        __m256i d = _mm256_loadu_si256(p);
        __m256i srcLo = _mm256_unpacklo_epi8(src, zero), srcHi = _mm256_unpackhi_epi8(src, zero);
        __m256i aLo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(srcLo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m256i aHi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(srcHi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m256i dLo = avx2Div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c255, aLo)));
        __m256i dHi = avx2Div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c255, aHi)));
        _mm256_storeu_si256(p, _mm256_packus_epi16(_mm256_add_epi16(srcLo, dLo), _mm256_add_epi16(srcHi, dHi)));
    }
    return i;  // pixels done; the rest go to the SSE2 loop
}

bool haveAVX2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Whole spans eight pixels at a time, clamped sampling included: each lane
// clamps its own texel addresses as sampleAt does, so a span needs no
// scalar head, tail or run search, which is most of the cost of the short
// spans of particles and skeleton parts. The last few pixels run through
// the same arithmetic under a lane mask. Source over, straight alpha over
// and additive each get their own loop, chosen once per quad.
enum class SpanBlend { Over, Alpha, Additive };

AVX2_FN __m256i clampTo(__m256i x, __m256i lo, __m256i hi) { return _mm256_max_epi32(_mm256_min_epi32(x, hi), lo); }

// Each pixel's alpha (16-bit lanes) copied to its four channels.
AVX2_FN __m256i alphaSpread(__m256i x16)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

template <bool Bilinear, bool Modulate, SpanBlend Blend>
__attribute__((target("avx2"))) void spanAVX2(std::uint8_t* dst, int count, const Sampling& s, std::int32_t U,
                                              std::int32_t V, const Modulation& m)
{
    const std::int32_t dU = s.dU, dV = s.dV;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255), c256 = _mm256_set1_epi16(256);
    const __m256i lowByte = _mm256_set1_epi32(0xFF), one = _mm256_set1_epi32(1);
    const __m256i width = _mm256_set1_epi32(s.stride / 4);
    const __m256i bx0 = _mm256_set1_epi32(s.bx0), bx1 = _mm256_set1_epi32(s.bx1);
    const __m256i by0 = _mm256_set1_epi32(s.by0), by1 = _mm256_set1_epi32(s.by1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mod = _mm256_setr_epi16(short(m.r), short(m.g), short(m.b), short(m.a), short(m.r), short(m.g),
                                          short(m.b), short(m.a), short(m.r), short(m.g), short(m.b), short(m.a),
                                          short(m.r), short(m.g), short(m.b), short(m.a));
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(U), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dU)));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(V), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dV)));
    const __m256i du8 = _mm256_set1_epi32(int(std::uint32_t(dU) * 8u)), dv8 = _mm256_set1_epi32(int(std::uint32_t(dV) * 8u));
    const int* texels = reinterpret_cast<const int*>(s.texels);
    const int down = s.stride / 4;  // texels a row
    const __m256i bx0m1 = _mm256_set1_epi32(s.bx0 - 1), by0m1 = _mm256_set1_epi32(s.by0 - 1);

    for (int i = 0; i < count; i += 8) {
        const int left = count - i;
        const bool full = left >= 8;
        const __m256i live = full ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes);
        __m256i* p = reinterpret_cast<__m256i*>(dst + std::size_t(i) * 4);
        __m256i ix = _mm256_srai_epi32(u, 16), iy = _mm256_srai_epi32(v, 16);
        __m256i src;
        if constexpr (Bilinear) {
#define TOYTOWN_FETCH8B(o, add)                                                                                   \
    _mm256_setr_epi32(loadInt(texels + o[0] + add), loadInt(texels + o[1] + add), loadInt(texels + o[2] + add),        \
                      loadInt(texels + o[3] + add), loadInt(texels + o[4] + add), loadInt(texels + o[5] + add),        \
                      loadInt(texels + o[6] + add), loadInt(texels + o[7] + add))
#define TOYTOWN_FETCH8(o) TOYTOWN_FETCH8B(o, 0)
            __m256i t00, t01, t10, t11;
            // All four texels of every lane inside the rectangle (the usual
            // case): one address a lane, the neighbours at fixed distances.
            __m256i inside = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpgt_epi32(ix, bx0m1), _mm256_cmpgt_epi32(bx1, ix)),
                _mm256_and_si256(_mm256_cmpgt_epi32(iy, by0m1), _mm256_cmpgt_epi32(by1, iy)));
            if (_mm256_movemask_epi8(inside) == -1) {
                alignas(32) std::int32_t o[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(o), _mm256_add_epi32(_mm256_mullo_epi32(iy, width), ix));
                t00 = TOYTOWN_FETCH8B(o, 0);
                t01 = TOYTOWN_FETCH8B(o, 1);
                t10 = TOYTOWN_FETCH8B(o, down);
                t11 = TOYTOWN_FETCH8B(o, down + 1);
            } else {
                __m256i x0 = clampTo(ix, bx0, bx1), x1 = clampTo(_mm256_add_epi32(ix, one), bx0, bx1);
                __m256i r0 = _mm256_mullo_epi32(clampTo(iy, by0, by1), width);
                __m256i r1 = _mm256_mullo_epi32(clampTo(_mm256_add_epi32(iy, one), by0, by1), width);
                alignas(32) std::int32_t o00[8], o01[8], o10[8], o11[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(o00), _mm256_add_epi32(r0, x0));
                _mm256_store_si256(reinterpret_cast<__m256i*>(o01), _mm256_add_epi32(r0, x1));
                _mm256_store_si256(reinterpret_cast<__m256i*>(o10), _mm256_add_epi32(r1, x0));
                _mm256_store_si256(reinterpret_cast<__m256i*>(o11), _mm256_add_epi32(r1, x1));
                t00 = TOYTOWN_FETCH8(o00);
                t01 = TOYTOWN_FETCH8(o01);
                t10 = TOYTOWN_FETCH8(o10);
                t11 = TOYTOWN_FETCH8(o11);
            }
            __m256i fx = _mm256_and_si256(_mm256_srli_epi32(u, 8), lowByte);
            __m256i fy = _mm256_and_si256(_mm256_srli_epi32(v, 8), lowByte);
            u = _mm256_add_epi32(u, du8);
            v = _mm256_add_epi32(v, dv8);
            __m256i any = _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(t00, t01), _mm256_or_si256(t10, t11)), live);
            if (_mm256_testz_si256(any, any)) continue;  // clear source: every blend here keeps dst
            __m256i f = _mm256_packs_epi32(fx, fy);
            __m256i fx2 = _mm256_unpacklo_epi64(f, f), fy2 = _mm256_unpackhi_epi64(f, f);
            __m256i w11 = _mm256_srli_epi16(_mm256_mullo_epi16(fx2, fy2), 8);
            __m256i w01 = _mm256_sub_epi16(fx2, w11);
            __m256i w10 = _mm256_sub_epi16(fy2, w11);
            __m256i w00 = _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(c256, fx2), fy2), w11);
            __m256i lo = avx2Filter(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t01, zero),
                                    _mm256_unpacklo_epi8(t10, zero), _mm256_unpacklo_epi8(t11, zero), avx2SpreadLo(w00),
                                    avx2SpreadLo(w01), avx2SpreadLo(w10), avx2SpreadLo(w11));
            __m256i hi = avx2Filter(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t01, zero),
                                    _mm256_unpackhi_epi8(t10, zero), _mm256_unpackhi_epi8(t11, zero), avx2SpreadHi(w00),
                                    avx2SpreadHi(w01), avx2SpreadHi(w10), avx2SpreadHi(w11));
            if constexpr (Modulate) {
                lo = avx2Div255(_mm256_mullo_epi16(lo, mod));
                hi = avx2Div255(_mm256_mullo_epi16(hi, mod));
            }
            src = _mm256_packus_epi16(lo, hi);
        } else {
            __m256i x = clampTo(ix, bx0, bx1);
            __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(clampTo(iy, by0, by1), width), x);
            alignas(32) std::int32_t o[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(o), off);
            src = TOYTOWN_FETCH8(o);
            u = _mm256_add_epi32(u, du8);
            v = _mm256_add_epi32(v, dv8);
            __m256i any = _mm256_and_si256(src, live);
            if (_mm256_testz_si256(any, any)) continue;
            if constexpr (Modulate) {
                __m256i lo = avx2Div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(src, zero), mod));
                __m256i hi = avx2Div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(src, zero), mod));
                src = _mm256_packus_epi16(lo, hi);
            }
        }
#undef TOYTOWN_FETCH8
#undef TOYTOWN_FETCH8B
        __m256i srcLo = _mm256_unpacklo_epi8(src, zero), srcHi = _mm256_unpackhi_epi8(src, zero);
        if constexpr (Blend != SpanBlend::Additive) {
            // An opaque source replaces the destination under both pairs.
            __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(src, 24), lowByte);
            if (full && _mm256_movemask_epi8(opaque) == -1) {
                _mm256_storeu_si256(p, src);
                continue;
            }
        }
        __m256i d = full ? _mm256_loadu_si256(p) : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), live);
        __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
        __m256i out;
        if constexpr (Blend == SpanBlend::Over) {
            __m256i aLo = alphaSpread(srcLo), aHi = alphaSpread(srcHi);
            dLo = avx2Div255(_mm256_mullo_epi16(dLo, _mm256_sub_epi16(c255, aLo)));
            dHi = avx2Div255(_mm256_mullo_epi16(dHi, _mm256_sub_epi16(c255, aHi)));
            out = _mm256_packus_epi16(_mm256_add_epi16(srcLo, dLo), _mm256_add_epi16(srcHi, dHi));
        } else if constexpr (Blend == SpanBlend::Alpha) {
            __m256i aLo = alphaSpread(srcLo), aHi = alphaSpread(srcHi);
            __m256i sLo = avx2Div255(_mm256_mullo_epi16(srcLo, aLo)), sHi = avx2Div255(_mm256_mullo_epi16(srcHi, aHi));
            dLo = avx2Div255(_mm256_mullo_epi16(dLo, _mm256_sub_epi16(c255, aLo)));
            dHi = avx2Div255(_mm256_mullo_epi16(dHi, _mm256_sub_epi16(c255, aHi)));
            out = _mm256_adds_epu8(_mm256_packus_epi16(sLo, sHi), _mm256_packus_epi16(dLo, dHi));
        } else {
            __m256i aLo = alphaSpread(srcLo), aHi = alphaSpread(srcHi);
            __m256i sLo = avx2Div255(_mm256_mullo_epi16(srcLo, aLo)), sHi = avx2Div255(_mm256_mullo_epi16(srcHi, aHi));
            out = _mm256_adds_epu8(_mm256_packus_epi16(sLo, sHi), d);
        }
        if (full)
            _mm256_storeu_si256(p, out);
        else
            _mm256_maskstore_epi32(reinterpret_cast<int*>(p), live, out);
    }
}
#endif

// Runs a span: a clamped head, a run that never needs clamping (the vector
// loop) and a clamped tail. With ToBuffer the source pixels (tinted) go to
// `out`; otherwise they are blended over `dst` (premultiplied source over).
template <bool Bilinear, bool Modulate, bool ToBuffer>
void runSpan(std::uint8_t* dst, std::uint32_t* out, int count, const Sampling& s, int x, int y, const Modulation& m)
{
    std::int32_t U, V;
    const std::int32_t dU = s.dU, dV = s.dV;
    spanStart(s, x, y, U, V);
    auto one = [&](int i, std::int32_t u, std::int32_t v) {
        if constexpr (ToBuffer) {
            std::uint32_t p = sampleAt<Bilinear>(s, u, v);
            out[i] = Modulate ? modulate(p, m) : p;
        } else {
            overPixel<Bilinear, Modulate>(dst + std::size_t(i) * 4, s, u, v, m);
        }
    };
#if defined(__SSE2__)
    int ux0, ux1, vy0, vy1;
    const std::int64_t extra = Bilinear ? 0 : 1;  // a nearest sample may use the last texel itself
    unclampedRun(U, dU, std::int64_t(s.bx0) << 16, std::int64_t(s.bx1 + extra) << 16, count, ux0, ux1);
    unclampedRun(V, dV, std::int64_t(s.by0) << 16, std::int64_t(s.by1 + extra) << 16, count, vy0, vy1);
    int first = std::max(ux0, vy0), last = std::min(ux1, vy1);
    if (last - first >= 4) {
        int i = 0;
        for (; i < first; ++i, U += dU, V += dV) one(i, U, V);
        int done = 0;
#if defined(TOYTOWN_RENDER_AVX2)
        if (Bilinear && haveAVX2())
            done = bilinearRunAVX2<Modulate, ToBuffer>(dst ? dst + std::size_t(first) * 4 : nullptr,
                                                       out ? out + first : nullptr, last - first, s, U, V, m);
#endif
        overRunSSE2<Bilinear, Modulate, ToBuffer>(dst ? dst + std::size_t(first + done) * 4 : nullptr,
                                                  out ? out + first + done : nullptr, last - first - done, s,
                                                  U + done * dU, V + done * dV, m);
        std::int32_t n = last - first;
        U += n * dU;
        V += n * dV;
        for (i = last; i < count; ++i, U += dU, V += dV) one(i, U, V);
        return;
    }
#endif
    for (int i = 0; i < count; ++i, U += dU, V += dV) one(i, U, V);
}

template <bool Bilinear, bool Modulate>
void spanOver(std::uint8_t* dst, int count, const Sampling& s, int x, int y, const Modulation& m)
{
    runSpan<Bilinear, Modulate, false>(dst, nullptr, count, s, x, y, m);
}

// Source pixels (tinted) of a span, for the general blend path.
template <bool Bilinear>
void fetchSpan(std::uint32_t* out, int count, const Sampling& s, int x, int y, const Modulation& m, bool modulating)
{
    if (modulating)
        runSpan<Bilinear, true, true>(nullptr, out, count, s, x, y, m);
    else
        runSpan<Bilinear, false, true>(nullptr, out, count, s, x, y, m);
}

// Everything else: any blend pair, optional mask row, colour-write mask.
// The common pairs get their own loops; sources may be invalid
// premultiplied colours (a polygon's colour is used as given), so every
// sum saturates.
enum class BlendKind { Over, Alpha, Additive, Copy, Other };

BlendKind kindOf(BlendFunc bf)
{
    if (bf == BlendFunc::ALPHA_PREMULTIPLIED) return BlendKind::Over;
    if (bf == BlendFunc::ALPHA_NON_PREMULTIPLIED) return BlendKind::Alpha;
    if (bf == BlendFunc::ADDITIVE) return BlendKind::Additive;
    if (bf == BlendFunc::DISABLE) return BlendKind::Copy;
    return BlendKind::Other;
}

#if defined(TOYTOWN_RENDER_AVX2)
using SpanKernel = void (*)(std::uint8_t*, int, const Sampling&, std::int32_t, std::int32_t, const Modulation&);

template <bool Bilinear, bool Modulate>
SpanKernel kernelFor(BlendKind kind)
{
    switch (kind) {
    case BlendKind::Over: return &spanAVX2<Bilinear, Modulate, SpanBlend::Over>;
    case BlendKind::Alpha: return &spanAVX2<Bilinear, Modulate, SpanBlend::Alpha>;
    case BlendKind::Additive: return &spanAVX2<Bilinear, Modulate, SpanBlend::Additive>;
    default: return nullptr;
    }
}

// The whole-span AVX2 loop for this sampling and blend pair, or null where
// the processor lacks AVX2 or another path serves better (1:1 rows under
// source over read their texels straight).
SpanKernel pickKernel(const Sampling& s, bool modulating, BlendFunc blend)
{
    if (!haveAVX2()) return nullptr;
    BlendKind kind = kindOf(blend);
    if (!s.bilinear && s.contiguous && kind == BlendKind::Over) return nullptr;
    if (s.bilinear) return modulating ? kernelFor<true, true>(kind) : kernelFor<true, false>(kind);
    return modulating ? kernelFor<false, true>(kind) : kernelFor<false, false>(kind);
}
#endif

template <BlendKind Kind>
inline std::uint32_t blendAs(std::uint32_t s, std::uint32_t d, BlendFunc bf)
{
    if constexpr (Kind == BlendKind::Over) {
        std::uint32_t sa = s >> 24;
        return sa == 255 ? s : addPixelSat(s, mulPixel(d, 255 - sa));
    } else if constexpr (Kind == BlendKind::Alpha) {
        std::uint32_t sa = s >> 24;
        return addPixelSat(mulPixel(s, sa), mulPixel(d, 255 - sa));
    } else if constexpr (Kind == BlendKind::Additive) {
        return addPixelSat(mulPixel(s, s >> 24), d);
    } else if constexpr (Kind == BlendKind::Copy) {
        return s;
    } else {
        return blendPixel(s, d, bf);
    }
}

template <BlendKind Kind>
void combineAs(std::uint8_t* dst, const std::uint32_t* src, int count, const std::uint8_t* mask, BlendFunc bf,
               std::uint32_t writeMask)
{
    const bool partialWrite = writeMask != 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i, dst += 4) {
        if (mask && !mask[i]) continue;
        std::uint32_t s = src[i];
        // A clear source changes nothing under these pairs.
        if ((Kind == BlendKind::Over || Kind == BlendKind::Additive) && s == 0) continue;
        std::uint32_t d = load(dst);
        std::uint32_t r = blendAs<Kind>(s, d, bf);
        if (partialWrite) r = (r & writeMask) | (d & ~writeMask);
        store(dst, r);
    }
}

#if defined(__SSE2__)
// Source over with saturation, four pixels at a time, under an optional
// mask row and colour-write mask: the same pixels as combineAs<Over>.
// Returns the pixels done; the caller finishes the rest.
int combineOverSSE2(std::uint8_t* dst, const std::uint32_t* src, int count, const std::uint8_t* mask,
                    std::uint32_t writeMask)
{
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
    const __m128i write = _mm_set1_epi32(int(writeMask));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i keep = write;  // bits of the result that land
        if (mask) {
            std::uint32_t m4;
            std::memcpy(&m4, mask + i, 4);
            if (m4 == 0) continue;
            __m128i bytes = _mm_cvtsi32_si128(int(m4));
            __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
            keep = _mm_and_si128(keep, _mm_cmpgt_epi32(lanes, zero));
        }
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i* p = reinterpret_cast<__m128i*>(dst + std::size_t(i) * 4);
        __m128i d = _mm_loadu_si128(p);
        __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
        __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        auto scale = [&](__m128i x, __m128i f) {
            x = _mm_add_epi16(_mm_mullo_epi16(x, f), c128);
            return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
        };
        __m128i dLo = scale(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, aLo));
        __m128i dHi = scale(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, aHi));
        __m128i r = _mm_adds_epu8(s, _mm_packus_epi16(dLo, dHi));
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(r, keep), _mm_andnot_si128(keep, d)));
    }
    return i;
}
#endif

void combineSpan(std::uint8_t* dst, const std::uint32_t* src, int count, const std::uint8_t* mask, BlendFunc bf,
                 std::uint32_t writeMask)
{
    switch (kindOf(bf)) {
    case BlendKind::Over: {
        int done = 0;
#if defined(__SSE2__)
        done = combineOverSSE2(dst, src, count, mask, writeMask);
#endif
        combineAs<BlendKind::Over>(dst + std::size_t(done) * 4, src + done, count - done, mask ? mask + done : nullptr,
                                   bf, writeMask);
        break;
    }
    case BlendKind::Alpha: combineAs<BlendKind::Alpha>(dst, src, count, mask, bf, writeMask); break;
    case BlendKind::Additive: combineAs<BlendKind::Additive>(dst, src, count, mask, bf, writeMask); break;
    case BlendKind::Copy: combineAs<BlendKind::Copy>(dst, src, count, mask, bf, writeMask); break;
    case BlendKind::Other: combineAs<BlendKind::Other>(dst, src, count, mask, bf, writeMask); break;
    }
}

// A constant source under a pair whose factors do not read the
// destination's alpha: result = s * fs + d * fd with both terms fixed but
// the destination, which SSE2 handles four pixels at a time.
bool solidFactors(std::uint32_t s, BlendFunc bf, std::uint32_t& sourceTerm, std::uint32_t& dstFactor)
{
    auto readsDst = [](BlendFactor f) { return f == BlendFactor::DstAlpha || f == BlendFactor::OneMinusDstAlpha; };
    if (readsDst(bf.src) || readsDst(bf.dst)) return false;
    std::uint32_t sa = s >> 24;
    sourceTerm = mulPixel(s, factorValue(bf.src, sa, 0));
    dstFactor = factorValue(bf.dst, sa, 0);
    return true;
}

void solidSpan(std::uint8_t* dst, int count, std::uint32_t sourceTerm, std::uint32_t dstFactor)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
    const __m128i fd = _mm_set1_epi16(short(dstFactor));
    const __m128i term = _mm_set1_epi32(int(sourceTerm));
    for (; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + std::size_t(i) * 4);
        __m128i d = _mm_loadu_si128(p);
        auto scale = [&](__m128i x) {
            x = _mm_add_epi16(_mm_mullo_epi16(x, fd), c128);
            return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
        };
        __m128i scaled = _mm_packus_epi16(scale(_mm_unpacklo_epi8(d, zero)), scale(_mm_unpackhi_epi8(d, zero)));
        _mm_storeu_si128(p, _mm_adds_epu8(scaled, term));
    }
#endif
    for (; i < count; ++i) {
        std::uint8_t* p = dst + std::size_t(i) * 4;
        store(p, addPixelSat(sourceTerm, mulPixel(load(p), dstFactor)));
    }
}

// `count` pixels set to `c`.
void fillSpan(std::uint8_t* dst, std::size_t count, std::uint32_t c)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(int(c));
    for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), v);
#endif
    for (; i < count; ++i) store(dst + i * 4, c);
}

bool nearUnit(double v) { return std::fabs(std::fabs(v) - 1.0) < 1e-3; }
bool nearZero(double v) { return std::fabs(v) < 1e-3; }

} // namespace

// Construction -------------------------------------------------------------------

SoftwareRenderer::SoftwareRenderer(int width, int height) { resize(width, height); }

SoftwareRenderer::SoftwareRenderer(Texture2D* target)
{
    if (!target) {
        log("SoftwareRenderer: no target texture");
        return;
    }
    int w = target->getPixelsWide(), h = target->getPixelsHigh();
    if (w <= 0 || h <= 0 || w > MAX_TEXTURE_SIDE || h > MAX_TEXTURE_SIDE ||
        target->getPixels().size() != std::size_t(w) * std::size_t(h) * 4) {
        log("SoftwareRenderer: target texture of %dx%d refused", w, h);
        return;
    }
    _target = target;
    _width = w;
    _height = h;
    float scale = target->getScale() > 0 ? target->getScale() : 1.0f;
    _scaleX = _scaleY = scale;
}

SoftwareRenderer::~SoftwareRenderer() = default;

bool SoftwareRenderer::resize(int width, int height)
{
    if (_target) {
        log("SoftwareRenderer::resize: a texture target keeps its size");
        return false;
    }
    _clips.clear();
    _masks.clear();
    _spareMasks.clear();
    _definingDepth = 0;
    if (width <= 0 || height <= 0 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) {
        log("SoftwareRenderer: canvas of %dx%d refused (largest side allowed: %d)", width, height, MAX_TEXTURE_SIDE);
        _width = _height = 0;
        _canvas.clear();
        return false;
    }
    _width = width;
    _height = height;
    _canvas.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    return true;
}

void SoftwareRenderer::setDesignMapping(float scaleX, float scaleY, const Vec2& visibleOrigin)
{
    if (!(scaleX > 0) || !(scaleY > 0)) {
        log("SoftwareRenderer::setDesignMapping: scale %gx%g ignored", scaleX, scaleY);
        return;
    }
    _scaleX = scaleX;
    _scaleY = scaleY;
    _origin = visibleOrigin;
}

void SoftwareRenderer::useDirectorMapping()
{
    Director* director = Director::getInstance();
    setDesignMapping(director->getScaleX(), director->getScaleY(), director->getVisibleOrigin());
}

Vec2 SoftwareRenderer::pointToPixel(const Vec2& p) const
{
    return Vec2((p.x - _origin.x) * _scaleX, float(_height) - (p.y - _origin.y) * _scaleY);
}

float SoftwareRenderer::pixelsPerPoint() const { return (_scaleX + _scaleY) * 0.5f; }

std::uint8_t* SoftwareRenderer::pixels()
{
    if (_target) return _target->getMutableData();
    return _canvas.data();
}

const std::uint8_t* SoftwareRenderer::getPixels() const
{
    if (_target) return _target->getData();
    return _canvas.data();
}

void SoftwareRenderer::touched()
{
    if (_target) _target->markChanged();
}

std::uint32_t SoftwareRenderer::pixelAt(int x, int y) const
{
    Color4B c = colorAt(x, y);
    return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) | c.a;
}

Color4B SoftwareRenderer::colorAt(int x, int y) const
{
    if (!isValid() || x < 0 || y < 0 || x >= _width || y >= _height) return Color4B(0, 0, 0, 0);
    std::uint32_t p = load(getPixels() + (std::size_t(y) * _width + x) * 4);
    return Color4B(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
}

std::vector<std::uint8_t> SoftwareRenderer::toStraightRGBA(bool opaque) const
{
    std::vector<std::uint8_t> out(std::size_t(_width) * _height * 4);
    const std::uint8_t* in = getPixels();
    for (std::size_t i = 0; i < out.size(); i += 4) {
        std::uint8_t a = in[i + 3];
        if (opaque) {
            // What a display shows: the premultiplied colour over black.
            out[i] = in[i];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i + 2];
            out[i + 3] = 255;
        } else if (a == 0) {
            out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
        } else {
            for (int c = 0; c < 3; ++c) out[i + c] = std::uint8_t(std::min(255, (in[i + c] * 255 + a / 2) / a));
            out[i + 3] = a;
        }
    }
    return out;
}

bool SoftwareRenderer::saveToPNG(const std::string& path, bool opaque) const
{
    if (!isValid()) {
        log("SoftwareRenderer::saveToPNG: nothing to save to %s", path.c_str());
        return false;
    }
    std::vector<std::uint8_t> rgba = toStraightRGBA(opaque);
    Image image;
    if (!image.initWithRGBA(_width, _height, std::move(rgba))) return false;
    return image.saveToPNG(path);
}

// Whole-target operations ------------------------------------------------------------

void SoftwareRenderer::clear(Color4F color)
{
    if (!isValid()) return;
    std::uint32_t c = packColor(toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a));
    std::uint8_t* p = pixels();
    std::size_t n = std::size_t(_width) * _height;
    if (c == 0) {
        std::memset(p, 0, n * 4);
    } else {
        fillSpan(p, n, c);
    }
    touched();
}

void SoftwareRenderer::drawTree(Node* root, Color4F background)
{
    _clips.clear();
    while (!_masks.empty()) popMask();
    _definingDepth = 0;
    _colorMask = ColorMask();
    clear(background);
    if (root && isValid()) root->visit(*this, AffineTransform::identity());
}

// Clipping -----------------------------------------------------------------------

SoftwareRenderer::PixelRect SoftwareRenderer::currentClip() const
{
    PixelRect r{0, 0, _width, _height};
    if (!_clips.empty()) r = intersect(r, _clips.back());
    if (!_masks.empty()) r = intersect(r, _masks.back().bounds);
    return r;
}

void SoftwareRenderer::pushClipRect(const Rect& worldRect)
{
    Vec2 a = pointToPixel(worldRect.origin);
    Vec2 b = pointToPixel(Vec2(worldRect.getMaxX(), worldRect.getMaxY()));
    PixelRect r;
    r.x0 = firstCentreAtOrAfter(std::min(a.x, b.x), -1, _width + 1);
    r.x1 = firstCentreAtOrAfter(std::max(a.x, b.x), -1, _width + 1);
    r.y0 = firstCentreAtOrAfter(std::min(a.y, b.y), -1, _height + 1);
    r.y1 = firstCentreAtOrAfter(std::max(a.y, b.y), -1, _height + 1);
    if (worldRect.size.width < 0 || worldRect.size.height < 0) r = PixelRect{};
    PixelRect outer = _clips.empty() ? PixelRect{0, 0, _width, _height} : _clips.back();
    _clips.push_back(intersect(outer, r));
}

void SoftwareRenderer::popClipRect()
{
    if (_clips.empty()) {
        log("SoftwareRenderer::popClipRect: no clip to pop");
        return;
    }
    _clips.pop_back();
}

// Masks --------------------------------------------------------------------------------

SoftwareRenderer::MaskLayer* SoftwareRenderer::activeMask() { return _masks.empty() ? nullptr : &_masks.back(); }

SoftwareRenderer::MaskLayer SoftwareRenderer::takeMaskBuffer()
{
    // A used buffer is zero outside its bounds, so only those rows need
    // clearing; a full-frame clear per clipping node would cost more than
    // most stencils.
    const std::size_t size = std::size_t(_width) * _height;
    MaskLayer layer;
    if (!_spareMasks.empty()) {
        layer = std::move(_spareMasks.back());
        _spareMasks.pop_back();
    }
    if (layer.bits.size() != size) {
        layer.bits.assign(size, 0);
    } else if (!layer.bounds.empty()) {
        const PixelRect& b = layer.bounds;
        for (int y = b.y0; y < b.y1; ++y)
            std::memset(layer.bits.data() + std::size_t(y) * _width + b.x0, 0, std::size_t(b.x1 - b.x0));
    }
    layer.bounds = PixelRect{};
    return layer;
}

void SoftwareRenderer::beginMask(float alphaThreshold)
{
    if (!isValid()) return;
    if (_definingDepth++ > 0) {
        // A clipping node inside a stencil: its own stencil only adds to the
        // mask being recorded.
        return;
    }
    _threshold = std::isnan(alphaThreshold) ? 1.0f : alphaThreshold;
    _defining = takeMaskBuffer();
    _defining.bounds = PixelRect{_width, _height, 0, 0};
}

void SoftwareRenderer::endMask(bool inverted)
{
    if (_definingDepth == 0) {
        if (isValid()) log("SoftwareRenderer::endMask: no mask begun");
        return;
    }
    if (--_definingDepth > 0) return;

    MaskLayer result = takeMaskBuffer();

    const MaskLayer* outer = activeMask();
    PixelRect region = outer ? outer->bounds : PixelRect{0, 0, _width, _height};
    if (!inverted) region = intersect(region, _defining.bounds);
    if (!region.empty()) {
        for (int y = region.y0; y < region.y1; ++y) {
            std::size_t row = std::size_t(y) * _width;
            const std::uint8_t* def = _defining.bits.data() + row;
            const std::uint8_t* out = outer ? outer->bits.data() + row : nullptr;
            std::uint8_t* dst = result.bits.data() + row;
            for (int x = region.x0; x < region.x1; ++x) {
                std::uint8_t v = std::uint8_t(def[x] ^ (inverted ? 1 : 0));
                if (out) v &= out[x];
                dst[x] = v;
            }
        }
        result.bounds = region;
    } else {
        result.bounds = PixelRect{};
    }
    _spareMasks.push_back(std::move(_defining));
    _defining = MaskLayer{};
    _masks.push_back(std::move(result));
}

void SoftwareRenderer::popMask()
{
    if (_masks.empty()) {
        if (isValid()) log("SoftwareRenderer::popMask: no mask to pop");
        return;
    }
    _spareMasks.push_back(std::move(_masks.back()));
    _masks.pop_back();
    if (_spareMasks.size() > 4) _spareMasks.erase(_spareMasks.begin());
}

// Drawing ----------------------------------------------------------------------------

bool SoftwareRenderer::checkTexture(const Texture2D& texture)
{
    int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
    const char* problem = nullptr;
    if (w <= 0 || h <= 0)
        problem = "empty";
    else if (w > MAX_TEXTURE_SIDE || h > MAX_TEXTURE_SIDE)
        problem = "larger than the renderer accepts";
    else if (texture.getPixels().size() != std::size_t(w) * std::size_t(h) * 4)
        problem = "damaged (pixel data does not match its size)";
    else if (_target && &texture == _target.get())
        problem = "the texture being drawn into";
    if (!problem) return true;
    if (_lastRefused != &texture) {
        log("SoftwareRenderer: texture of %dx%d not drawn: %s", w, h, problem);
        _lastRefused = &texture;
    }
    return false;
}

void SoftwareRenderer::drawQuad(const Texture2D& texture, const Quad& quad, Color4B color, BlendFunc blend)
{
    if (!isValid() || !checkTexture(texture)) return;
    const bool defining = _definingDepth > 0;
    if (!defining && color.a == 0 && blend == BlendFunc::ALPHA_PREMULTIPLIED) return;

    const Vec2 corners[4] = {quad.bl, quad.br, quad.tr, quad.tl};
    const Vec2 uvs[4] = {quad.uvBL, quad.uvBR, quad.uvTR, quad.uvTL};
    PixelPoint px[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = pointToPixel(corners[i]);
        px[i] = {p.x, p.y};
        if (!std::isfinite(px[i].x) || !std::isfinite(px[i].y)) return;
    }

    const int tw = texture.getPixelsWide(), th = texture.getPixelsHigh();
    Sampling base;
    base.texels = texture.getData();
    base.stride = tw * 4;
    {
        double minU = uvs[0].x, maxU = uvs[0].x, minV = uvs[0].y, maxV = uvs[0].y;
        for (int i = 1; i < 4; ++i) {
            minU = std::min<double>(minU, uvs[i].x);
            maxU = std::max<double>(maxU, uvs[i].x);
            minV = std::min<double>(minV, uvs[i].y);
            maxV = std::max<double>(maxV, uvs[i].y);
        }
        auto lo = [](double v, int n) { return clampInt(int(std::floor(std::clamp(v + 1e-3, -1.0, double(n)))), 0, n - 1); };
        auto hi = [](double v, int n) { return clampInt(int(std::ceil(std::clamp(v - 1e-3, -1.0, double(n)))) - 1, 0, n - 1); };
        base.bx0 = lo(minU, tw);
        base.bx1 = std::max(base.bx0, hi(maxU, tw));
        base.by0 = lo(minV, th);
        base.by1 = std::max(base.by0, hi(maxV, th));
    }

    Modulation mod;
    mod.a = color.a;
    mod.r = (std::uint32_t(color.r) * color.a + 127) / 255;
    mod.g = (std::uint32_t(color.g) * color.a + 127) / 255;
    mod.b = (std::uint32_t(color.b) * color.a + 127) / 255;
    const bool modulating = !mod.identity();

    const PixelRect clip = currentClip();
    if (clip.empty()) return;
    const std::uint32_t writeMask = writeMaskFor(_colorMask);
    if (!defining && writeMask == 0) return;
    MaskLayer* mask = defining ? nullptr : activeMask();
    const bool plain = !defining && !mask && writeMask == 0xFFFFFFFFu;
    const bool fast = plain && blend == BlendFunc::ALPHA_PREMULTIPLIED;
    std::uint8_t* canvas = pixels();
    const std::size_t rowBytes = std::size_t(_width) * 4;
    if (_span.size() < std::size_t(_width)) _span.resize(_width);

    // One affine piece: the whole quad when it is a parallelogram (every
    // quad under an affine transform is), else two triangles.
    auto drawPiece = [&](const PixelPoint* p, const Vec2* t, int n) {
        double e1x = p[1].x - p[0].x, e1y = p[1].y - p[0].y;
        double e2x = p[n - 1].x - p[0].x, e2y = p[n - 1].y - p[0].y;
        double det = e1x * e2y - e2x * e1y;
        if (std::fabs(det) < 1e-9) return;
        double f1x = double(t[1].x) - t[0].x, f1y = double(t[1].y) - t[0].y;
        double f2x = double(t[n - 1].x) - t[0].x, f2y = double(t[n - 1].y) - t[0].y;
        Sampling s = base;
        s.dudx = (f1x * e2y - f2x * e1y) / det;
        s.dudy = (f2x * e1x - f1x * e2x) / det;
        s.dvdx = (f1y * e2y - f2y * e1y) / det;
        s.dvdy = (f2y * e1x - f1y * e2x) / det;
        s.u0 = t[0].x - s.dudx * p[0].x - s.dudy * p[0].y;
        s.v0 = t[0].y - s.dvdx * p[0].x - s.dvdy * p[0].y;
        // Texels land 1:1 on pixels (moved, flipped or turned by quarter
        // turns only): copy them exactly instead of blurring.
        bool oneToOne = (nearUnit(s.dudx) && nearZero(s.dudy) && nearZero(s.dvdx) && nearUnit(s.dvdy)) ||
                        (nearZero(s.dudx) && nearUnit(s.dudy) && nearUnit(s.dvdx) && nearZero(s.dvdy));
        s.bilinear = texture.isSmooth() && !oneToOne;
        s.dU = std::int32_t(std::lround(std::clamp(s.dudx, -16384.0, 16384.0) * 65536.0));
        s.dV = std::int32_t(std::lround(std::clamp(s.dvdx, -16384.0, 16384.0) * 65536.0));
        s.contiguous = !s.bilinear && s.dU == 65536 && s.dV == 0;

#if defined(TOYTOWN_RENDER_AVX2)
        const SpanKernel kernel = plain ? pickKernel(s, modulating, blend) : nullptr;
#endif
        auto span = [&](int y, int x0, int x1) {
            std::uint8_t* dst = canvas + std::size_t(y) * rowBytes + std::size_t(x0) * 4;
            int count = x1 - x0;
#if defined(TOYTOWN_RENDER_AVX2)
            if (kernel) {
                std::int32_t U, V;
                spanStart(s, x0, y, U, V);
                kernel(dst, count, s, U, V, mod);
                return;
            }
#endif
            if (fast) {
                if (s.bilinear) {
                    if (modulating)
                        spanOver<true, true>(dst, count, s, x0, y, mod);
                    else
                        spanOver<true, false>(dst, count, s, x0, y, mod);
                } else {
                    if (modulating)
                        spanOver<false, true>(dst, count, s, x0, y, mod);
                    else
                        spanOver<false, false>(dst, count, s, x0, y, mod);
                }
                return;
            }
            std::uint32_t* src = _span.data();
            if (s.bilinear)
                fetchSpan<true>(src, count, s, x0, y, mod, modulating);
            else
                fetchSpan<false>(src, count, s, x0, y, mod, modulating);
            if (defining) {
                std::uint8_t* bits = _defining.bits.data() + std::size_t(y) * _width + x0;
                bool all = _threshold >= 1.0f;
                float limit = _threshold * 255.0f;
                bool any = false;
                for (int i = 0; i < count; ++i) {
                    if (all || float(src[i] >> 24) > limit) {
                        bits[i] = 1;
                        any = true;
                    }
                }
                if (any) {
                    PixelRect& b = _defining.bounds;
                    b.x0 = std::min(b.x0, x0);
                    b.x1 = std::max(b.x1, x1);
                    b.y0 = std::min(b.y0, y);
                    b.y1 = std::max(b.y1, y + 1);
                }
                return;
            }
            const std::uint8_t* maskRow = mask ? mask->bits.data() + std::size_t(y) * _width + x0 : nullptr;
            combineSpan(dst, src, count, maskRow, blend, writeMask);
        };
        forEachConvexSpan(p, n, clip, span);
    };

    // Corners in drawing order: bl, br, tr, tl.
    double gapX = px[2].x - (px[1].x + px[3].x - px[0].x);
    double gapY = px[2].y - (px[1].y + px[3].y - px[0].y);
    double gapU = double(uvs[2].x) - (double(uvs[1].x) + uvs[3].x - uvs[0].x);
    double gapV = double(uvs[2].y) - (double(uvs[1].y) + uvs[3].y - uvs[0].y);
    if (std::fabs(gapX) < 0.01 && std::fabs(gapY) < 0.01 && std::fabs(gapU) < 0.01 && std::fabs(gapV) < 0.01) {
        drawPiece(px, uvs, 4);
    } else {
        const PixelPoint a[3] = {px[0], px[1], px[2]};
        const Vec2 ta[3] = {uvs[0], uvs[1], uvs[2]};
        const PixelPoint b[3] = {px[0], px[2], px[3]};
        const Vec2 tb[3] = {uvs[0], uvs[2], uvs[3]};
        drawPiece(a, ta, 3);
        drawPiece(b, tb, 3);
    }
    if (!defining) touched();
}

void SoftwareRenderer::drawPolygon(const Vec2* points, int count, Color4F fill, BlendFunc blend)
{
    if (!isValid() || !points || count < 3) return;
    const bool defining = _definingDepth > 0;
    std::vector<PixelPoint> px(count);
    for (int i = 0; i < count; ++i) {
        Vec2 p = pointToPixel(points[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        px[i] = {p.x, p.y};
    }
    const PixelRect clip = currentClip();
    if (clip.empty()) return;

    if (defining) {
        if (_threshold < 1.0f && !(std::clamp(fill.a, 0.0f, 1.0f) > _threshold)) return;
        forEachPolygonSpan(px.data(), count, clip, [&](int y, int x0, int x1) {
            std::memset(_defining.bits.data() + std::size_t(y) * _width + x0, 1, std::size_t(x1 - x0));
            PixelRect& b = _defining.bounds;
            b.x0 = std::min(b.x0, x0);
            b.x1 = std::max(b.x1, x1);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y + 1);
        });
        return;
    }

    const std::uint32_t writeMask = writeMaskFor(_colorMask);
    if (writeMask == 0) return;
    const std::uint32_t source = packColor(toByte(fill.r), toByte(fill.g), toByte(fill.b), toByte(fill.a));
    MaskLayer* mask = activeMask();
    std::uint8_t* canvas = pixels();
    const std::size_t rowBytes = std::size_t(_width) * 4;
    const bool plain = !mask && writeMask == 0xFFFFFFFFu;
    const bool opaqueCopy = plain && (blend == BlendFunc::DISABLE ||
                                      ((source >> 24) == 255 && (blend == BlendFunc::ALPHA_PREMULTIPLIED ||
                                                                 blend == BlendFunc::ALPHA_NON_PREMULTIPLIED)));
    std::uint32_t sourceTerm = 0, dstFactor = 0;
    const bool solid = plain && !opaqueCopy && solidFactors(source, blend, sourceTerm, dstFactor);
    if (_span.size() < std::size_t(_width)) _span.resize(_width);
    std::fill(_span.begin(), _span.end(), source);

    forEachPolygonSpan(px.data(), count, clip, [&](int y, int x0, int x1) {
        std::uint8_t* dst = canvas + std::size_t(y) * rowBytes + std::size_t(x0) * 4;
        if (opaqueCopy) {
            fillSpan(dst, std::size_t(x1 - x0), source);
            return;
        }
        if (solid) {
            solidSpan(dst, x1 - x0, sourceTerm, dstFactor);
            return;
        }
        const std::uint8_t* maskRow = mask ? mask->bits.data() + std::size_t(y) * _width + x0 : nullptr;
        combineSpan(dst, _span.data(), x1 - x0, maskRow, blend, writeMask);
    });
    touched();
}

} // namespace engine
