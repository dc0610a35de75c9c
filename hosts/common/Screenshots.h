#pragma once
// Pictures of the running scene for --screenshot and --screenshots: the
// scene drawn by the software renderer (or, with --renderer gles, by the
// GL ES renderer on the current device) at the director's frame size, with
// the director's design mapping, and written as an opaque PNG (what the
// screen shows).

#include "engine/render/SoftwareRenderer.h"

#include <memory>
#include <string>

namespace engine {
class Scene;
}

namespace host {

// Keeps one frame canvas: for a host that draws every frame (the window)
// and for shots taken one after another. The hosts' frames are made here
// and nowhere else.
class FrameRenderer {
public:
    // Draws in `threads` horizontal bands at once (the same bytes for any count).
    explicit FrameRenderer(int threads = 1) : _threads(threads) {}
    // Draws `scene` (nothing but the background when null) at the current
    // frame size; the canvas follows a changed frame size.
    engine::SoftwareRenderer* draw(engine::Scene* scene);
    // Writes the last frame drawn as PNG, creating the folder it goes in.
    bool write(const std::string& path) const;
    // The canvas, null until the first draw.
    const engine::SoftwareRenderer* canvas() const { return _canvas.get(); }

private:
    int _threads;
    std::unique_ptr<engine::SoftwareRenderer> _canvas;
};

// Draws the running scene now and writes it to `path`; false (and a log
// line) when the file cannot be written. A host without a window hooks
// this up as its session's screenshot writer.
bool writeScreenshot(const std::string& path);
// The same through the GL ES renderer on the current device.
bool writeScreenshotGLES(const std::string& path);

} // namespace host
