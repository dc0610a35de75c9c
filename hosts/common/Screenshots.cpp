/*
 * Turns a scene into a PNG by two routes. FrameRenderer draws with the software renderer into a
 * canvas it keeps between calls, so write saves whatever the last draw left there. writeScreenshot
 * joins the two steps for a single shot, while writeScreenshotGLES builds an offscreen GL ES
 * renderer for one picture and saves straight from it.
 */
#include "hosts/common/Screenshots.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#if TOYTOWN_HAVE_GLES
#include "engine/render/GLES2Renderer.h"
#endif

#include <filesystem>

namespace host {

using namespace engine;

SoftwareRenderer* FrameRenderer::draw(Scene* scene)
{
    Director* director = Director::getInstance();
    Size frame = director->getFrameSize();
    // Rounded to the nearest whole pixel: 1079.6 becomes 1080.
    int w = int(frame.width + 0.5f), h = int(frame.height + 0.5f);
    if (!_canvas || _canvas->getWidth() != w || _canvas->getHeight() != h) {
        _canvas = std::make_unique<SoftwareRenderer>(w, h);
        // The rejected canvas stays in _canvas, so write has to test isValid as well as null.
        if (!_canvas->isValid()) return nullptr;
        _canvas->setThreads(_threads);
    }
    _canvas->useDirectorMapping();
    _canvas->drawTree(scene);
    return _canvas.get();
}

bool FrameRenderer::write(const std::string& path) const
{
    if (!_canvas || !_canvas->isValid()) {
        log("host: no frame drawn for the screenshot %s", path.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // With an error code this call does not throw; a folder that could not be made shows up as
    // saveToPNG failing below.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!_canvas->saveToPNG(path, true)) {
        log("host: could not write the screenshot %s", path.c_str());
        return false;
    }
    return true;
}

bool writeScreenshot(const std::string& path)
{
    FrameRenderer frame;
    if (!frame.draw(Director::getInstance()->getRunningScene())) return false;
    return frame.write(path);
}

} // namespace host

namespace host {

bool writeScreenshotGLES(const std::string& path)
{
#if TOYTOWN_HAVE_GLES
    Director* director = Director::getInstance();
    Size frame = director->getFrameSize();
    // Offscreen, so the picture has the frame's size whatever the window measures.
    GLES2Renderer renderer(int(frame.width + 0.5f), int(frame.height + 0.5f), GLES2Renderer::Target::Offscreen);
    renderer.useDirectorMapping();
    renderer.drawTree(director->getRunningScene());
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!renderer.saveToPNG(path, true)) {
        log("host: could not write the screenshot %s", path.c_str());
        return false;
    }
    return true;
#else
    log("host: built without GL ES; the screenshot %s is not written", path.c_str());
    return false;
#endif
}

} // namespace host
