/*
 * Chooses the table of span loops that drawing uses. The processor is probed once, the answer is
 * capped by a process-wide limit, and spanKernels() works out the level on each call, so a new
 * limit applies from the next lookup.
 */
#include "engine/render/RenderIsa.h"

#include "engine/render/SpanKernels.h"

#include <atomic>

namespace engine {

namespace {

RenderIsa detect()
{
#if TOYTOWN_RENDER_SIMD && defined(__x86_64__)
    // Both extensions are required; a processor with only the first drops to a lower level.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return RenderIsa::Avx512;
    if (__builtin_cpu_supports("avx2")) return RenderIsa::Avx2;
    return RenderIsa::Sse2;  // every x86-64 processor has it
#else
    return RenderIsa::Scalar;
#endif
}

std::atomic<RenderIsa> g_limit{RenderIsa::Avx512};

} // namespace

RenderIsa bestRenderIsa()
{
    static const RenderIsa best = detect();
    return best;
}

RenderIsa renderIsa()
{
    RenderIsa best = bestRenderIsa(), limit = g_limit.load(std::memory_order_relaxed);
    // Relies on RenderIsa listing its levels from lowest to highest: a limit of Avx2 on an Sse2
    // processor still gives Sse2.
    return limit < best ? limit : best;
}

void setRenderIsaLimit(RenderIsa limit) { g_limit.store(limit, std::memory_order_relaxed); }

const char* renderIsaName(RenderIsa isa)
{
    switch (isa) {
    case RenderIsa::Scalar: return "scalar";
    case RenderIsa::Sse2: return "sse2";
    case RenderIsa::Avx2: return "avx2";
    case RenderIsa::Avx512: return "avx512";
    }
    return "?";
}

const SpanKernels& spanKernels()
{
    switch (renderIsa()) {
#if TOYTOWN_RENDER_SIMD && defined(__x86_64__)
    case RenderIsa::Avx512: return isa_avx512::kernels;
    case RenderIsa::Avx2: return isa_avx2::kernels;
    case RenderIsa::Sse2: return isa_sse2::kernels;
#endif
    default: return isa_scalar::kernels;
    }
}

} // namespace engine
