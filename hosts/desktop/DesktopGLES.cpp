/*
 * Shows scenes in an SDL window through a GL ES 2 context. open builds window, context and device
 * in that order, then makes the device current and registers the texture renderer maker; the
 * destructor takes these down again. A frame is a draw followed by a present, and the renderer is
 * rebuilt when the drawable changes size. In a build without GL ES, stubs stand in and open
 * returns null.
 */
#include "hosts/desktop/DesktopGLES.h"

#include "engine/render/GLES2Device.h"
#include "engine/render/GLES2Renderer.h"

#if TOYTOWN_HAVE_GLES
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/render/TextureRenderers.h"
#include "hosts/common/Screenshots.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace host {

using namespace engine;

std::unique_ptr<DesktopGLES> DesktopGLES::open(int frameW, int frameH)
{
    // The hint and attributes must come before the window and context are created, which is when
    // SDL reads them.
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The tighter side decides: a 1080x1920 frame on 1920x1040 usable pixels gives min(1, 1.69,
    // 0.51), a window of about 555x988.
    float scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        scale = std::min({1.0f, 0.95f * usable.w / frameW, 0.95f * usable.h / frameH});
    int w = std::max(1, int(frameW * scale)), h = std::max(1, int(frameH * scale));
    // Owned from here on, so an early return runs the destructor, which frees just what was made
    // so far.
    std::unique_ptr<DesktopGLES> out(new DesktopGLES());
    out->_frameW = frameW;
    out->_frameH = frameH;
    out->_window = SDL_CreateWindow("Toytown Clinic", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!out->_window) {
        log("desktop: no GL ES window (%s)", SDL_GetError());
        return nullptr;
    }
    out->_context = SDL_GL_CreateContext(out->_window);
    if (!out->_context) {
        log("desktop: no GL ES 2 context (%s)", SDL_GetError());
        return nullptr;
    }
    SDL_GL_SetSwapInterval(1);
    out->_device = GLES2Device::create();
    if (!out->_device) return nullptr;
    GLES2Device::setCurrent(out->_device);
    setTextureRendererMaker(GLES2Renderer::makeTextureRenderer);
    log("desktop: window %dx%d showing a %dx%d frame through GL ES (%s)", w, h, frameW, frameH,
        reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return out;
}

DesktopGLES::~DesktopGLES()
{
    // GL objects go while their context still exists, and the context goes before its window.
    _renderer.reset();
    if (_device) {
        setTextureRendererMaker(nullptr);
        if (GLES2Device::current() == _device.get()) GLES2Device::setCurrent(nullptr);
        _device.reset();
    }
    if (_context) SDL_GL_DeleteContext(_context);
    if (_window) SDL_DestroyWindow(_window);
}

void DesktopGLES::draw(Scene* scene)
{
    int w = 0, h = 0;
    // The drawable is in real pixels and can be larger than the window size on a high-density
    // display.
    SDL_GL_GetDrawableSize(_window, &w, &h);
    if (w <= 0 || h <= 0) return;
    if (!_renderer || _renderer->getWidth() != w || _renderer->getHeight() != h)
        _renderer = std::make_unique<GLES2Renderer>(w, h, GLES2Renderer::Target::Window);
    // Each axis has its own ratio: a director scale of 1.5 with a 1080 wide frame on a 540 wide
    // drawable gives 0.75 pixels per point.
    Director* director = Director::getInstance();
    // The frame stretched over the drawable: design points straight to its pixels.
    _renderer->setDesignMapping(director->getScaleX() * w / _frameW, director->getScaleY() * h / _frameH,
                                director->getVisibleOrigin());
    _renderer->drawTree(scene);
}

void DesktopGLES::present() { SDL_GL_SwapWindow(_window); }

bool DesktopGLES::writeScreenshot(const std::string& path)
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    if (w != _frameW || h != _frameH) return writeScreenshotGLES(path);
    // Drawn again because the back buffer's contents are undefined after a swap.
    draw(Director::getInstance()->getRunningScene());
    if (!_renderer || !_renderer->saveToPNG(path, true)) {
        log("host: could not write the screenshot %s", path.c_str());
        return false;
    }
    return true;
}

int DesktopGLES::toFrameX(int x) const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    // Mouse positions use window units, not drawable pixels. Multiplying first keeps the integer
    // division from losing the position: 270 in a 540 wide window is 270 * 1080 / 540 = 540.
    return w > 0 ? x * _frameW / w : x;
}

int DesktopGLES::toFrameY(int y) const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    return h > 0 ? y * _frameH / h : y;
}

} // namespace host

#else

namespace host {
std::unique_ptr<DesktopGLES> DesktopGLES::open(int, int)
{
    SDL_Log("desktop: built without GL ES");
    return nullptr;
}
// Defined here because unique_ptr needs the complete GLES2Renderer type to delete it, hence the
// engine headers above the #if.
DesktopGLES::~DesktopGLES() = default;
void DesktopGLES::draw(engine::Scene*) {}
void DesktopGLES::present() {}
bool DesktopGLES::writeScreenshot(const std::string&) { return false; }
int DesktopGLES::toFrameX(int x) const { return x; }
int DesktopGLES::toFrameY(int y) const { return y; }
} // namespace host

#endif
