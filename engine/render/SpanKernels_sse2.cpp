// The span loops four pixels a step with SSE2 (every x86-64 processor).

#include "engine/render/SpanKernels.h"

#if TOYTOWN_RENDER_SIMD && defined(__x86_64__)
#include "engine/render/Wide_sse2.h"

namespace engine::isa_sse2 {
#include "engine/render/SpanKernels.inl"
} // namespace engine::isa_sse2
#endif
