#pragma once
// What both hosts share: setting up the engine's services from the
// command line, creating and launching the application, playing the input
// script and the gestures of the driver and the autoplay, the
// background/foreground calls, and the work at exit (tree dump, screenshot,
// stored settings written).
//
// Touches reach the game only while it is in the foreground, as on a
// device: in the background every touch and gesture is dropped (traced).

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

class AutoPlayer;
class Driver;

struct SessionSetup {
    bool simulatedClock = false;   // headless: time moves only when step() is called
};

class HostSession {
public:
    explicit HostSession(HostOptions options);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Engine services, the random seed, the input script, the driver's
    // socket (--driver), the autoplay (--autoplay) and the application's launch.
    bool start(const SessionSetup& setup, std::string& error);
    // One frame of dt simulated seconds: due script events, the gestures,
    // then the director; the autoplay looks at the result.
    void step(double dt);
    double time() const { return _time; }
    // True once quit() was called, --seconds have passed, the autoplay
    // ended, or (headless, without driver or autoplay) a little after the
    // last scripted event.
    bool finished() const;
    // Ends the run after the current frame with this exit status.
    void quit(int status = 0);
    int exitStatus() const { return _exitStatus; }
    // Dump, screenshot, settings flush, application and engine torn down.
    void finish();

    void enterBackground();
    void enterForeground();
    bool inBackground() const { return _inBackground; }
    void typeText(const std::string& text);
    // Fingers in design points (the desktop host converts from pixels).
    // False (and nothing happens) in the background.
    bool touchBegan(int id, engine::Vec2 p);
    bool touchMoved(int id, engine::Vec2 p);
    bool touchEnded(int id, engine::Vec2 p);
    bool touchCancelled(int id, engine::Vec2 p);

    // Fingers played over the coming frames: `fingers` side by side
    // (TwoFingerSwipe::kFingerGap apart) from `from` to `to` in `seconds`;
    // a tap is a gesture of 0 s at one point. Each finger goes down in the
    // next frame and lifts when it arrives. Finger ids start at
    // kFirstGestureFinger. False (traced) in the background.
    static constexpr int kFirstGestureFinger = 1000;
    bool playGesture(engine::Vec2 from, engine::Vec2 to, double seconds, int fingers = 1);
    // Lifts every finger still in play as cancelled.
    void cancelGestures();
    bool gesturesInPlay() const { return !_gestures.empty(); }

    const HostOptions& options() const { return _options; }
    // The driver when --driver was given (its socket is open after start()).
    Driver* driver() const { return _driver.get(); }
    // Writes a PNG of the running scene; set by the host that can draw.
    std::function<bool(const std::string& path)> screenshotWriter;

private:
    struct Gesture;
    void runDueEvents();
    void advanceGestures(double dt);

    HostOptions _options;
    std::unique_ptr<engine::ManualClock> _manualClock;
    std::unique_ptr<engine::Application> _application;
    std::unique_ptr<Driver> _driver;
    std::unique_ptr<AutoPlayer> _autoPlayer;
    std::vector<InputEvent> _events;
    std::size_t _nextEvent = 0;
    std::vector<Gesture> _gestures;
    int _nextFinger = kFirstGestureFinger;
    double _time = 0;
    double _nextScreenshot = 0;
    int _screenshotIndex = 0;
    bool _inBackground = false;
    bool _quit = false;
    int _exitStatus = 0;
    bool _finished = false;
};

// The application the hosts run.
std::unique_ptr<engine::Application> createHostApplication(const HostOptions& options);

// The headless host (hosts/common/FrameLoop.cpp): simulated time, frames
// as fast as they run, drawn only with --render.
int runHeadless(const HostOptions& options);

} // namespace host
