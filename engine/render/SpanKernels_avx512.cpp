// The span loops sixteen pixels a step with AVX-512 (F and BW); this file
// alone is built with those flags and runs only where the processor has
// them (RenderIsa.cpp).

#include "engine/render/SpanKernels.h"

#if TOYTOWN_RENDER_SIMD && defined(__x86_64__)
// GCC 12's own AVX-512 headers start some intrinsics from a deliberately
// undefined register, which its flow analysis reports when inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "engine/render/Wide_avx512.h"

namespace engine::isa_avx512 {
#include "engine/render/SpanKernels.inl"
} // namespace engine::isa_avx512
#endif
