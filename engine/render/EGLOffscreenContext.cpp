/*
 * Opens one EGL display for the process and makes windowless GL ES 2 contexts on it. create() goes
 * from display to configuration, context, optional pbuffer and makeCurrent(), and stops at the
 * first step that fails, with the reason logged and handed to the caller. Each object owns its
 * context and surface but only borrows the display.
 */
#include "engine/render/EGLOffscreenContext.h"

#include "engine/base/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>
#include <mutex>

namespace engine {

namespace {

// Either `display` is open and initialised, or it is EGL_NO_DISPLAY and `problem` says why.
struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string problem;
};

// Opened once for the process and never terminated.
const Display& processDisplay()
{
    // The initialiser runs once, so a failure is remembered as well: later calls get the same
    // `problem` and do not try again.
    static Display* d = [] {
        auto* out = new Display();
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        // A function pointer alone does not prove support, since eglGetProcAddress may return one
        // for an extension the driver lacks; the extension string decides. That string is null
        // where EGL has no client extensions.
        if (getPlatformDisplay && clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless"))
            out->display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        // A surfaceless display that does not initialise is dropped, which leads to the default
        // display below.
        if (out->display != EGL_NO_DISPLAY && !eglInitialize(out->display, &major, &minor))
            out->display = EGL_NO_DISPLAY;
        if (out->display == EGL_NO_DISPLAY) {
            out->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (out->display != EGL_NO_DISPLAY && !eglInitialize(out->display, &major, &minor)) {
                out->problem = "eglInitialize failed (error 0x" + std::to_string(eglGetError()) + ")";
                out->display = EGL_NO_DISPLAY;
            }
        }
        if (out->display == EGL_NO_DISPLAY && out->problem.empty()) out->problem = "no EGL display";
        return out;
    }();
    return *d;
}

// Held for the whole of create(), so contexts are made one at a time.
std::mutex gCreateMutex;

} // namespace

std::unique_ptr<EGLOffscreenContext> EGLOffscreenContext::create(std::string* why)
{
    std::lock_guard<std::mutex> lock(gCreateMutex);
    // Returns nullptr, which becomes the empty unique_ptr of create(); `why` may be null, the log
    // line is written either way.
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        log("EGLOffscreenContext: %s", text.c_str());
        return nullptr;
    };
    const Display& d = processDisplay();
    if (d.display == EGL_NO_DISPLAY) return fail(d.problem);
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("GL ES is not available through EGL");

    const EGLint withPbuffer[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_NONE};
    const EGLint anySurface[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                 EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    bool pbuffer = eglChooseConfig(d.display, withPbuffer, &config, 1, &found) && found > 0;
    // `pbuffer` stays false when only this second choice succeeds, so no surface is made and the
    // context must be usable without one.
    if (!pbuffer && !(eglChooseConfig(d.display, anySurface, &config, 1, &found) && found > 0))
        return fail("no RGBA8 GL ES 2 configuration");

    // Owned from here on, so a later failure releases whatever was already created through the
    // destructor.
    std::unique_ptr<EGLOffscreenContext> context(new EGLOffscreenContext());
    context->_display = d.display;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context->_context = eglCreateContext(d.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context->_context == EGL_NO_CONTEXT) return fail("no GL ES 2 context");
    if (pbuffer) {
        const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        context->_surface = eglCreatePbufferSurface(d.display, config, size);
    }
    if (!context->makeCurrent()) return fail("the context cannot be made current");
    // glGetString needs a current context, so this has to follow makeCurrent().
    const GLubyte* name = glGetString(GL_RENDERER);
    context->_renderer = name ? reinterpret_cast<const char*>(name) : "unknown";
    return context;
}

bool EGLOffscreenContext::makeCurrent()
{
    // Without a pbuffer, or if creating it failed, the context is bound with no surface; EGL
    // refuses that where surfaceless contexts are not supported, and the result is false.
    EGLSurface surface = _surface ? EGLSurface(_surface) : EGL_NO_SURFACE;
    return eglMakeCurrent(EGLDisplay(_display), surface, surface, EGLContext(_context)) == EGL_TRUE;
}

EGLOffscreenContext::~EGLOffscreenContext()
{
    EGLDisplay display = EGLDisplay(_display);
    if (display == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context while it is current, so it is unbound first. Only the
    // calling thread's binding is checked; another context current here is left alone.
    if (eglGetCurrentContext() == EGLContext(_context))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_surface) eglDestroySurface(display, EGLSurface(_surface));
    if (_context) eglDestroyContext(display, EGLContext(_context));
}

} // namespace engine
