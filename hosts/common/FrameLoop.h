#pragma once
// The one frame loop both hosts run: fixed 1/60 s frames of the session,
// the driver served between them, every frame drawn when the host shows
// it (the window) or was asked to (--render), screenshots drawn on demand.
// What differs between hosts is only what a FramePlatform does: the
// platform's events, showing a frame, and pacing. A simulated clock (the
// headless host) adds lock-step with the driver and holds time while a
// request is answered, but never for a request older than three seconds
// (a stalled server does not stop the frames).
//
// With drawing on, the loop times each frame's drawing and, at the end,
// prints one "render:" line per scene to stderr: frames, median and
// 90th percentile and slowest drawing time.

#include "hosts/common/HostSession.h"

#include <functional>
#include <string>

namespace engine {
class Scene;
class SoftwareRenderer;
}

namespace host {

class FramePlatform {
public:
    virtual ~FramePlatform() = default;
    // The platform's events since the last frame; false when the player quit.
    virtual bool pollEvents(HostSession& session) { return true; }
    // Shows the frame just drawn: the software frame, or null when another
    // drawer (GL ES) drew it.
    virtual void present(const engine::SoftwareRenderer* frame) {}
    // Waits until the next frame is due.
    virtual void pace() {}
};

struct FrameLoopSetup {
    bool simulatedClock = false;   // time moves only by frames; the driver steps in lock-step
    bool drawEveryFrame = false;   // the window, or --render
    // Another drawer than the software frame (--renderer gles): what draws
    // each frame (null: the software frame) and what writes a screenshot.
    std::function<void(engine::Scene*)> draw;
    std::function<bool(const std::string& path)> screenshot;
};

// Starts a session with `options`, runs its frames until it finishes and
// tears it down; the exit status (1 when it could not start).
int runFrameLoop(const HostOptions& options, const FrameLoopSetup& setup, FramePlatform& platform);

// Threads for drawing: --render-threads, else the machine's cores, at most 4.
int renderThreadsFor(const HostOptions& options);

} // namespace host
