#pragma once
// What both hosts share: setting up the engine's services from the
// command line, creating and launching the application, playing the input
// script, the background/foreground calls, and the work at exit (tree dump,
// screenshot, stored settings written).

#include "engine/base/Clock.h"
#include "hosts/common/HostOptions.h"
#include "hosts/common/InputScript.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Application;
}

namespace host {

class HostSession {
public:
    explicit HostSession(HostOptions options);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Engine services, the input script and the application's launch.
    // useManualClock: simulated time (headless) instead of the wall clock.
    bool start(bool useManualClock, std::string& error);
    // One frame of dt simulated seconds: due script events, then the director.
    void step(double dt);
    double time() const { return _time; }
    // True once --seconds have passed, or (without --seconds, headless) a
    // little after the last scripted event.
    bool finished() const;
    // Dump, screenshot, settings flush, application and engine torn down.
    void finish();

    void enterBackground();
    void enterForeground();
    bool inBackground() const { return _inBackground; }
    void typeText(const std::string& text);
    // Fingers in design points (the desktop host converts from pixels).
    void touchBegan(int id, engine::Vec2 p);
    void touchMoved(int id, engine::Vec2 p);
    void touchEnded(int id, engine::Vec2 p);

    const HostOptions& options() const { return _options; }
    // Writes a PNG of the running scene; set by the host that can draw.
    std::function<bool(const std::string& path)> screenshotWriter;

private:
    struct Gesture;
    void runDueEvents();
    void advanceGestures(double dt);

    HostOptions _options;
    std::unique_ptr<engine::ManualClock> _manualClock;
    std::unique_ptr<engine::Application> _application;
    std::vector<InputEvent> _events;
    std::size_t _nextEvent = 0;
    std::vector<std::unique_ptr<Gesture>> _gestures;
    double _time = 0;
    double _nextScreenshot = 0;
    int _screenshotIndex = 0;
    bool _inBackground = false;
    bool _finished = false;
};

// The application the hosts run.
std::unique_ptr<engine::Application> createHostApplication(const HostOptions& options);

int runHeadless(const HostOptions& options);
#ifdef TOYTOWN_HAVE_SDL
int runDesktop(const HostOptions& options);
#endif

} // namespace host
