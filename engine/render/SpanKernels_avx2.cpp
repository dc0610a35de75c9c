// The span loops eight pixels a step with AVX2; this file alone is built
// with -mavx2 and runs only where the processor has it (RenderIsa.cpp).

#include "engine/render/SpanKernels.h"

#if TOYTOWN_RENDER_SIMD && defined(__x86_64__)
#include "engine/render/Wide_avx2.h"

namespace engine::isa_avx2 {
#include "engine/render/SpanKernels.inl"
} // namespace engine::isa_avx2
#endif
