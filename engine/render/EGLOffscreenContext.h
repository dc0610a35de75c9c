#pragma once
// A GL ES 2 context without a window, through EGL: Mesa's surfaceless
// platform where it exists (no display server needed), the default display
// otherwise, with a small pbuffer (or none, where surfaceless contexts are
// allowed) as its surface. Renderers draw into framebuffer objects of their
// own, so the surface is never drawn to.
//
// Destroying the context loses everything in it, which is how the tests
// and the headless host play a lost context. The EGL display stays open
// for the process (closing it unloads the driver, whose allocations would
// then read as leaks).

#include <memory>
#include <string>

namespace engine {

class EGLOffscreenContext {
public:
    // Made and current; null with `why` filled when EGL or GL ES 2 is missing.
    static std::unique_ptr<EGLOffscreenContext> create(std::string* why = nullptr);
    ~EGLOffscreenContext();
    EGLOffscreenContext(const EGLOffscreenContext&) = delete;
    EGLOffscreenContext& operator=(const EGLOffscreenContext&) = delete;

    bool makeCurrent();
    // GL_RENDERER of the context ("llvmpipe (...)" on Mesa's CPU driver).
    const std::string& rendererName() const { return _renderer; }

private:
    EGLOffscreenContext() = default;
    void* _display = nullptr;
    void* _context = nullptr;
    void* _surface = nullptr;
    std::string _renderer;
};

} // namespace engine
