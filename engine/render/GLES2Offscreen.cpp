/*
 * Sets up GL ES drawing with no window: start() makes a context, builds a device in it, makes that
 * device current and has texture renderers made by the GL ES renderer. The order matters: stop()
 * lets the device go before the context it was built in, and loseContext() runs the two in turn.
 */
#include "engine/render/GLES2Offscreen.h"

#include "engine/render/EGLOffscreenContext.h"
#include "engine/render/GLES2Device.h"
#include "engine/render/GLES2Renderer.h"
#include "engine/render/TextureRenderers.h"

namespace engine {

std::unique_ptr<GLES2Offscreen> GLES2Offscreen::create(std::string* why)
{
    std::unique_ptr<GLES2Offscreen> backend(new GLES2Offscreen());
    if (!backend->start(why)) return nullptr;
    return backend;
}

bool GLES2Offscreen::start(std::string* why)
{
    _context = EGLOffscreenContext::create(why);
    if (!_context) return false;
    _device = GLES2Device::create();
    if (!_device) {
        if (why) *why = "the GL ES program does not build on " + _context->rendererName();
        _context.reset();
        return false;
    }
    GLES2Device::setCurrent(_device);
    setTextureRendererMaker(GLES2Renderer::makeTextureRenderer);
    return true;
}

void GLES2Offscreen::stop()
{
    // Another device may have been made current since start(); that one is left in place.
    if (GLES2Device::current() == _device.get()) GLES2Device::setCurrent(nullptr);
    _device.reset();
    _context.reset();
}

GLES2Offscreen::~GLES2Offscreen()
{
    setTextureRendererMaker(nullptr);
    stop();
}

bool GLES2Offscreen::loseContext()
{
    if (_device) _device->abandon();
    stop();
    return start(nullptr);
}

const std::string& GLES2Offscreen::rendererName() const { return _context->rendererName(); }

} // namespace engine
