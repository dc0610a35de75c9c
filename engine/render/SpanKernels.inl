// The span loops, written once. Included by each SpanKernels_<level>.cpp
// inside that level's namespace, after its Wide_<level>.h, which defines
// W (pixels a step), I32 (W 32-bit lanes), Px (W pixels) and the
// operations used here. Nothing here may depend on W for its result: the
// shortcuts (clear or opaque steps, unclamped fetches) give exactly what
// the general arithmetic would.

// The sampled step's pixels meet the destination (or the row buffer).
template <SpanBlend Blend>
static inline void finish(std::uint8_t* dst, std::uint32_t* out, Px src, int left)
{
    if constexpr (Blend == SpanBlend::Store) {
        storePx(out, src, left);
    } else {
        // An opaque source replaces the destination under both over pairs.
        if (Blend != SpanBlend::Additive && left >= W && allOpaque(src)) {
            storePx(dst, src, W);
            return;
        }
        Px d = loadPx(dst, left);
        if constexpr (Blend == SpanBlend::Over)
            d = over(src, d);
        else if constexpr (Blend == SpanBlend::Alpha)
            d = alphaOver(src, d);
        else
            d = additive(src, d);
        storePx(dst, d, left);
    }
}

// A clear source leaves the destination as it is under every pair here;
// the row buffer still gets its zeros.
template <SpanBlend Blend>
static inline void skipClear(std::uint32_t* out, int left)
{
    if constexpr (Blend == SpanBlend::Store) storePx(out, splatPx(0), left);
}

template <bool Bilinear, bool Tinted, SpanBlend Blend>
void texturedSpan(std::uint8_t* dst, std::uint32_t* out, int count, const Sampling& s, std::int32_t U, std::int32_t V,
                  const pixel::Modulation& m)
{
    const Tint tint(m);
    if constexpr (!Bilinear) {
        if (s.contiguous) {
            // 1:1 along the row: the texels are read straight.
            const std::uint8_t* row = s.texels + (std::ptrdiff_t(V >> 16) * s.width + (U >> 16)) * 4;
            int i = 0;
            if constexpr (!Tinted && Blend != SpanBlend::Additive) {
                // Opaque runs (pictures, backgrounds) copy two steps at a
                // time.
                for (; i + 2 * W <= count; i += 2 * W) {
                    const std::uint8_t* p = row + std::size_t(i) * 4;
                    const Px a = loadPx(p, W), b = loadPx(p + W * 4, W);
                    if (!allOpaque(bitAnd(a, b))) break;
                    std::uint8_t* q = Blend == SpanBlend::Store ? reinterpret_cast<std::uint8_t*>(out + i)
                                                                : dst + std::size_t(i) * 4;
                    storePx(q, a, W);
                    storePx(q + W * 4, b, W);
                }
            }
            for (; i < count; i += W) {
                const int left = count - i;
                Px src = loadPx(row + std::size_t(i) * 4, left);
                if (allClear(src, left)) {
                    skipClear<Blend>(out + i, left);
                    continue;
                }
                if constexpr (Tinted) src = modulate(src, tint);
                finish<Blend>(dst + std::size_t(i) * 4, out + i, src, left);
            }
            return;
        }
    }
    I32 u = ramp(U, s.dU), v = ramp(V, s.dV);
    const I32 du = splat(std::int32_t(std::uint32_t(s.dU) * W)), dv = splat(std::int32_t(std::uint32_t(s.dV) * W));
    const I32 one = splat(1);
    for (int i = 0; i < count; i += W, u = add(u, du), v = add(v, dv)) {
        const int left = count - i;
        const I32 ix = whole(u), iy = whole(v);
        Px src;
        if constexpr (Bilinear) {
            Px t00, t01, t10, t11;
            if (within(ix, s.bx0, s.bx1 - 1) && within(iy, s.by0, s.by1 - 1)) {
                // The usual case: all four texels of every lane inside, at
                // fixed distances from one address.
                const I32 o = offsetOf(ix, iy, s.width);
                gatherPairs(s.texels, o, t00, t01);
                gatherPairs(s.texels, add(o, splat(s.width)), t10, t11);
            } else {
                const I32 x0 = clampTo(ix, s.bx0, s.bx1), x1 = clampTo(add(ix, one), s.bx0, s.bx1);
                const I32 y0 = clampTo(iy, s.by0, s.by1), y1 = clampTo(add(iy, one), s.by0, s.by1);
                t00 = gather(s.texels, offsetOf(x0, y0, s.width), 0);
                t01 = gather(s.texels, offsetOf(x1, y0, s.width), 0);
                t10 = gather(s.texels, offsetOf(x0, y1, s.width), 0);
                t11 = gather(s.texels, offsetOf(x1, y1, s.width), 0);
            }
            if (allClear(bitOr(bitOr(t00, t01), bitOr(t10, t11)), left)) {
                skipClear<Blend>(out + i, left);
                continue;
            }
            src = bilerp(t00, t01, t10, t11, fraction(u), fraction(v));
        } else {
            src = gather(s.texels, offsetOf(clampTo(ix, s.bx0, s.bx1), clampTo(iy, s.by0, s.by1), s.width), 0);
            if (allClear(src, left)) {
                skipClear<Blend>(out + i, left);
                continue;
            }
        }
        if constexpr (Tinted) src = modulate(src, tint);
        finish<Blend>(dst + std::size_t(i) * 4, out + i, src, left);
    }
}

static inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

template <bool Tinted, SpanBlend Blend>
void alongRowSpan(std::uint8_t* dst, std::uint32_t* out, int count, const Sampling& s, std::int32_t U, std::int32_t V,
                  const pixel::Modulation& m)
{
    // The texel columns the span reaches.
    const std::int64_t uEnd = std::int64_t(U) + std::int64_t(count - 1) * s.dU;
    const int lo = int((U < uEnd ? U : uEnd) >> 16), hi = int((U < uEnd ? uEnd : U) >> 16) + 1;
    const int c0 = clampInt(lo, s.bx0, s.bx1), c1 = clampInt(hi, s.bx0, s.bx1);
    const int columns = c1 - c0 + 1;
    if (columns + 2 * W > s.scratchSize) {  // not reached: scratch holds a texel row and a window
        texturedSpan<true, Tinted, Blend>(dst, out, count, s, U, V, m);
        return;
    }
    const int iy = V >> 16;
    const I32 fy = splat((V >> 8) & 0xFF);
    const std::uint8_t* row0 = s.texels + (std::ptrdiff_t(clampInt(iy, s.by0, s.by1)) * s.width + c0) * 4;
    const std::uint8_t* row1 = s.texels + (std::ptrdiff_t(clampInt(iy + 1, s.by0, s.by1)) * s.width + c0) * 4;
    std::uint8_t* col = reinterpret_cast<std::uint8_t*>(s.scratch);
    for (int c = 0; c < columns; c += W) {
        const int left = columns - c;
        storePx(col + std::size_t(c) * 4, lerp(loadPx(row0 + std::size_t(c) * 4, left), loadPx(row1 + std::size_t(c) * 4, left), fy),
                left);
    }
    const Tint tint(m);
    I32 u = ramp(U, s.dU);
    const I32 du = splat(std::int32_t(std::uint32_t(s.dU) * W)), one = splat(1);
    // A step's columns lie within 2W - 1 of its lowest (the caller keeps
    // |dU| within two texels a pixel): fetched from that window.
    std::int64_t lowest = s.dU >= 0 ? U : std::int64_t(U) + std::int64_t(W - 1) * s.dU;
    const std::int64_t lowestStep = std::int64_t(s.dU) * W;
    for (int i = 0; i < count; i += W, u = add(u, du), lowest += lowestStep) {
        const int left = count - i;
        const I32 ix = whole(u);
        const int base = clampInt(int(lowest >> 16), c0, c1);
        const I32 from = splat(-base);
        Px t0, t1;
        // Clamped to the columns blended (the same as the texel rectangle
        // for every live lane).
        if (within(ix, c0, c1 - 1)) {
            nearPairs(col + std::size_t(base - c0) * 4, add(ix, from), t0, t1);
        } else {
            const I32 x0 = add(clampTo(ix, c0, c1), from), x1 = add(clampTo(add(ix, one), c0, c1), from);
            t0 = gather(col + std::size_t(base - c0) * 4, x0, 0);
            t1 = gather(col + std::size_t(base - c0) * 4, x1, 0);
        }
        if (allClear(bitOr(t0, t1), left)) {
            skipClear<Blend>(out + i, left);
            continue;
        }
        Px src = lerp(t0, t1, fraction(u));
        if constexpr (Tinted) src = modulate(src, tint);
        finish<Blend>(dst + std::size_t(i) * 4, out + i, src, left);
    }
}

template <SpanBlend Blend>
void combineSpan(std::uint8_t* dst, const std::uint32_t* src, int count, const std::uint8_t* mask,
                 std::uint32_t writeMask)
{
    for (int i = 0; i < count; i += W) {
        const int left = count - i;
        const Px keep = keepBits(mask ? mask + i : nullptr, left, writeMask);
        if (allClear(keep, left)) continue;
        const Px s = loadPx(src + i, left);
        if (Blend != SpanBlend::Store && allClear(s, left)) continue;
        std::uint8_t* p = dst + std::size_t(i) * 4;
        const Px d = loadPx(p, left);
        Px r = s;  // Store: a plain copy
        if constexpr (Blend == SpanBlend::Over)
            r = over(s, d);
        else if constexpr (Blend == SpanBlend::Alpha)
            r = alphaOver(s, d);
        else if constexpr (Blend == SpanBlend::Additive)
            r = additive(s, d);
        storePx(p, choose(keep, r, d), left);
    }
}

static void fillSpan(std::uint8_t* dst, std::size_t count, std::uint32_t c)
{
    const Px v = splatPx(c);
    std::size_t i = 0;
    for (; i + 4 * W <= count; i += 4 * W) {
        storePx(dst + i * 4, v, W);
        storePx(dst + (i + W) * 4, v, W);
        storePx(dst + (i + 2 * W) * 4, v, W);
        storePx(dst + (i + 3 * W) * 4, v, W);
    }
    for (; i < count; i += W) storePx(dst + i * 4, v, int(count - i));
}

static void solidSpan(std::uint8_t* dst, int count, std::uint32_t sourceTerm, std::uint32_t dstFactor)
{
    const Px term = splatPx(sourceTerm);
    for (int i = 0; i < count; i += W) {
        const int left = count - i;
        std::uint8_t* p = dst + std::size_t(i) * 4;
        storePx(p, scaleAdd(loadPx(p, left), dstFactor, term), left);
    }
}

#define TOYTOWN_SPAN_BLENDS(B, T)                                                                              \
    {                                                                                                          \
        &texturedSpan<B, T, SpanBlend::Over>, &texturedSpan<B, T, SpanBlend::Alpha>,                           \
            &texturedSpan<B, T, SpanBlend::Additive>, &texturedSpan<B, T, SpanBlend::Store>                    \
    }

const SpanKernels kernels = {
    {{TOYTOWN_SPAN_BLENDS(false, false), TOYTOWN_SPAN_BLENDS(false, true)},
     {TOYTOWN_SPAN_BLENDS(true, false), TOYTOWN_SPAN_BLENDS(true, true)}},
    {{&alongRowSpan<false, SpanBlend::Over>, &alongRowSpan<false, SpanBlend::Alpha>,
      &alongRowSpan<false, SpanBlend::Additive>, &alongRowSpan<false, SpanBlend::Store>},
     {&alongRowSpan<true, SpanBlend::Over>, &alongRowSpan<true, SpanBlend::Alpha>,
      &alongRowSpan<true, SpanBlend::Additive>, &alongRowSpan<true, SpanBlend::Store>}},
    {&combineSpan<SpanBlend::Over>, &combineSpan<SpanBlend::Alpha>, &combineSpan<SpanBlend::Additive>,
     &combineSpan<SpanBlend::Store>},
    &fillSpan,
    &solidSpan,
};

#undef TOYTOWN_SPAN_BLENDS
