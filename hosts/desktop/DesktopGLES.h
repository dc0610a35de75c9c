#pragma once
// The desktop window drawn by the GL ES 2 renderer (--renderer gles): an
// SDL window with a GL ES 2 context (8-bit stencil), the scene drawn at the
// window's own resolution every frame. Mouse positions convert to frame
// pixels here, as the software window's logical size does for it.

#include <SDL.h>

#include <memory>
#include <string>

namespace engine {
class GLES2Device;
class GLES2Renderer;
class Scene;
}

namespace host {

class DesktopGLES {
public:
    // Null (and a log line) when the display offers no GL ES 2 context.
    static std::unique_ptr<DesktopGLES> open(int frameW, int frameH);
    ~DesktopGLES();

    // Draws the scene into the window's framebuffer (the render hook).
    void draw(engine::Scene* scene);
    void present();
    // The running scene drawn again and read back from the window when it
    // shows the frame 1:1, else drawn offscreen at the frame's size.
    bool writeScreenshot(const std::string& path);
    // A window position in frame pixels.
    int toFrameX(int x) const;
    int toFrameY(int y) const;

private:
    DesktopGLES() = default;
    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    std::shared_ptr<engine::GLES2Device> _device;
    std::unique_ptr<engine::GLES2Renderer> _renderer;
    int _frameW = 0, _frameH = 0;
};

} // namespace host
