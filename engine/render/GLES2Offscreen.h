#pragma once
// The GL ES 2 backend without a window, ready to draw: an offscreen EGL
// context, its device made current, and render textures drawing through
// framebuffer objects. The headless host and the tests use it; the phone
// and the desktop window make their context elsewhere and only need the
// device.

#include <memory>
#include <string>

namespace engine {

class EGLOffscreenContext;
class GLES2Device;

class GLES2Offscreen {
public:
    // Null with `why` filled when no context or program can be had.
    static std::unique_ptr<GLES2Offscreen> create(std::string* why = nullptr);
    // Render textures go back to software, the device and context go.
    ~GLES2Offscreen();
    GLES2Offscreen(const GLES2Offscreen&) = delete;
    GLES2Offscreen& operator=(const GLES2Offscreen&) = delete;

    // Destroys the context and everything in it, then makes a new one, as
    // a phone does to a paused app. False when the new one cannot be made.
    bool loseContext();
    GLES2Device& device() { return *_device; }
    const std::string& rendererName() const;

private:
    GLES2Offscreen() = default;
    bool start(std::string* why);
    void stop();
    std::unique_ptr<EGLOffscreenContext> _context;
    std::shared_ptr<GLES2Device> _device;
};

} // namespace engine
