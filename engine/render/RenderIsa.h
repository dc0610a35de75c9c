#pragma once
// The instruction-set level the software renderer's span loops run at,
// chosen in one place: the best the processor offers among the levels this
// build compiles (TOYTOWN_RENDER_SIMD=OFF compiles only the plain one, the
// path processors without these extensions, such as phones, run). Every
// level gives the same pixels.

namespace engine {

enum class RenderIsa { Scalar, Sse2, Avx2, Avx512 };

// The level drawing uses now.
RenderIsa renderIsa();
// The best level this build and processor can run.
RenderIsa bestRenderIsa();
// For tests and benchmarks: use the best level available, but no higher
// than `limit`. Not for use while another thread draws.
void setRenderIsaLimit(RenderIsa limit);

const char* renderIsaName(RenderIsa isa);

} // namespace engine
