#pragma once
// The loops that fill one span (a run of pixels in one row), written once
// over a small wide type (SpanKernels.inl) and compiled once per
// instruction-set level (SpanKernels_<level>.cpp). RenderIsa.cpp picks the
// table for the processor; everything above works a span at a time and
// never sees an intrinsic.
//
// A textured span samples texel coordinates U, V (16.16 fixed point) that
// step by (dU, dV) per pixel. Bilinear sampling reads the four texels
// around (U, V) - half a texel already taken off by the caller - and
// nearest the texel under it; both clamp each texel to the inclusive
// rectangle [bx0, bx1] x [by0, by1], so a quad never reads past its frame.
// Every level computes the same integers (PixelMath.h), so a frame is the
// same bytes on any processor.

#include "engine/render/PixelMath.h"

#include <cstddef>
#include <cstdint>

namespace engine {

// Where a texture is read and how coordinates move along a row.
struct Sampling {
    const std::uint8_t* texels = nullptr;
    int width = 0;  // texels a row (rows are tightly packed)
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    std::int32_t dU = 0, dV = 0;  // per pixel along a row, 16.16
    bool bilinear = true;
    // Nearest with texels 1:1 along rows (dU one texel, dV none), the
    // span inside the rectangle: rows are read straight.
    bool contiguous = false;
    // Room for a row of texels and a window beyond (width + 64) for the
    // upright loops.
    std::uint32_t* scratch = nullptr;
    int scratchSize = 0;
};

// How a span's sampled (and tinted) pixels meet the destination: the three
// blend pairs with their own loops, or stored as they are into a row
// buffer for the general path.
enum class SpanBlend : std::uint8_t { Over, Alpha, Additive, Store };
inline constexpr int SPAN_BLENDS = 4;

// dst: the span's first pixel (unused with Store); out: the row buffer
// (Store only).
using TexturedSpanFn = void (*)(std::uint8_t* dst, std::uint32_t* out, int count, const Sampling& s, std::int32_t U,
                                std::int32_t V, const pixel::Modulation& m);
// src combined onto dst where mask (one byte a pixel, may be null) is set,
// writing only the bits of writeMask.
using CombineSpanFn = void (*)(std::uint8_t* dst, const std::uint32_t* src, int count, const std::uint8_t* mask,
                               std::uint32_t writeMask);

struct SpanKernels {
    // [bilinear][tinted][blend]
    TexturedSpanFn textured[2][2][SPAN_BLENDS];
    // Bilinear spans along a texel row (dV = 0: upright, maybe scaled or
    // mirrored): the span's two texel rows are blended once into scratch,
    // then its pixels blend between neighbouring columns, both steps
    // rounded (PixelMath.h lerp). [tinted][blend]
    TexturedSpanFn alongRow[2][SPAN_BLENDS];
    // [blend]: Over, Alpha, Additive, and Store meaning a plain copy.
    CombineSpanFn combine[SPAN_BLENDS];
    // count pixels set to c.
    void (*fill)(std::uint8_t* dst, std::size_t count, std::uint32_t c);
    // Each pixel becomes sourceTerm + pixel * dstFactor / 255, saturating.
    void (*solid)(std::uint8_t* dst, int count, std::uint32_t sourceTerm, std::uint32_t dstFactor);
};

// One table per level; only the levels this build compiles exist.
namespace isa_scalar {
extern const SpanKernels kernels;
}
namespace isa_sse2 {
extern const SpanKernels kernels;
}
namespace isa_avx2 {
extern const SpanKernels kernels;
}
namespace isa_avx512 {
extern const SpanKernels kernels;
}

// The table of the level in force (RenderIsa.h).
const SpanKernels& spanKernels();

} // namespace engine
