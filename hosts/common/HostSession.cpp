/*
 * Runs one session of the game on behalf of a host: it sets up the engine from the parsed options,
 * launches the application and then advances it frame by frame. Scripted events, driver requests
 * and autoplay can all end up as gestures, which are turned into finger touches spread over later
 * frames. One simulated time, advanced only by the frame step, decides which events are due, when
 * pictures are taken and when the run ends. Start must succeed before stepping, and teardown runs
 * once, either by an explicit call or from the destructor.
 */
#include "hosts/common/HostSession.h"

#include "hosts/common/AutoPlayer.h"
#include "hosts/common/Driver.h"

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/Services.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/TextureCache.h"
#include "engine/nodes/TreeDump.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Keyboard.h"
#include "app/PLEvents.h"
#include "engine/events/NotificationCenter.h"
#include "promotion/PLCollect.h"
#include "promotion/PLPushNotification.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace host {

using namespace engine;

// One finger played over several frames.
struct HostSession::Gesture {
    int id;
    Vec2 from, to;
    double duration;
    // Counts only from the frame after the finger went down, so the touch-down frame uses up none
    // of the duration.
    double elapsed = 0;
    bool began = false;
};

namespace {
// An explicit folder wins. Next comes an "assets" folder beside the executable, taken only if it
// holds an "ipad" folder, then the path fixed at build time or a path relative to the working
// directory.
std::string findAssetRoot(const HostOptions& options)
{
    if (!options.assetRoot.empty()) return options.assetRoot;
    std::error_code ec;
    // The error-code form does not throw, so where this link cannot be read the search just moves
    // on to the fallback.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = exe.parent_path() / "assets";
        if (std::filesystem::is_directory(beside / "ipad")) return beside.string() + "/";
    }
#ifdef TOYTOWN_ASSET_ROOT
    return TOYTOWN_ASSET_ROOT "/";
#else
    return "assets/";
#endif
}

// The kinds that put fingers on the screen, and so the ones whose trace line can say they were
// dropped in the background.
bool isTouch(InputEvent::Kind kind)
{
    return kind == InputEvent::Kind::Tap || kind == InputEvent::Kind::Drag || kind == InputEvent::Kind::TwoFingerSwipe;
}
}

// What the platform's push receiver does when a push names a promoted app
// while the game runs: the push's data into the stored settings, then the
// event the promotion system answers.
static void receivePush(const std::string& localAppId)
{
    // The old settings are cleared first so nothing from an earlier push is mixed in, and the new
    // ones are saved before the event is posted so that a handler reading the stored settings
    // finds this push.
    PLPushNotification* push = PLPushNotification::sharedInstance();
    push->resetPushSettings();
    push->setLocalAppId(localAppId);
    push->setPushType(PLPushNotification::kActiveType);
    push->saveToDefaults();
    engine::NotificationCenter::getInstance()->postNotification(PLEvents::kPushNotification);
}

HostSession::HostSession(HostOptions options) : _options(std::move(options)) {}

HostSession::~HostSession()
{
    // Covers a host that returns early, for instance after a failed start; an explicit finish()
    // beforehand makes this a no-op.
    if (!_finished) finish();
}

// On failure returns false with a message, and whatever was set up by then stays in place until
// finish() or the destructor undoes it. The script is read first, so a malformed one is reported
// before any global state is touched.
bool HostSession::start(const SessionSetup& setup, std::string& error)
{
    if (!_options.inputFile.empty() && !loadInputScript(_options.inputFile, _events, error)) return false;

    if (setup.simulatedClock) {
        // Begins at the real current time, so the game sees a plausible date; from then on only
        // step() moves it.
        _manualClock = std::make_unique<ManualClock>(RealClock().nowMicros());
        setClock(_manualClock.get());
    }
    setTraceEnabled(_options.trace);

    if (_options.driverPort >= 0) {
        _driver = std::make_unique<Driver>(*this);
        if (!_driver->open(_options.driverPort, error)) return false;
        std::printf("driver: listening on 127.0.0.1:%d\n", _driver->port());
        std::fflush(stdout);
    }

    // A run without --seed still names its seed, so it can be replayed.
    const std::uint32_t seed =
        _options.hasSeed ? _options.seed : static_cast<std::uint32_t>(RealClock().nowMicros() & 0xFFFFFFFFu);
    // Has to come before the launch, or random numbers drawn while the application starts could
    // not be replayed from the seed.
    seedRandom(seed);
    trace("app", "random seed " + std::to_string(seed));

    FileUtils* files = FileUtils::getInstance();
    files->setResourceRoot(findAssetRoot(_options));
    files->setSearchPaths({""});
    std::string dataDir = _options.dataDir.empty() ? defaultDataDir() : _options.dataDir;
    if (!files->createDirectories(dataDir)) {
        error = "cannot create the data folder " + dataDir;
        return false;
    }
    // Set only once the folder is known to exist, and before the application launches and may want
    // its stored data.
    files->setWritablePath(dataDir);

    Director* director = Director::getInstance();
    director->setFrameSize(_options.frame);
    director->setDesignResolutionSize(_options.frame.width, _options.frame.height, ResolutionPolicy::NoBorder);
    // Trace times follow the host, which keeps counting while the director
    // is stopped in the background (the director sets its own when made).
    setTraceTimeSource([this] { return _time; });
    if (RecordingAudioEngine* recording = RecordingAudioEngine::current())
        recording->setTimeSource([this] { return _time; });

    // Must precede the launch, so that requests made during startup already use the given address.
    if (!_options.promotionServer.empty()) PLCollect::setServerBaseURLOverride(_options.promotionServer);
    _application = createHostApplication(_options);
    if (!_application || !_application->applicationDidFinishLaunching()) {
        error = "the application did not launch";
        return false;
    }
    trace("app", "launched");
    if (_options.autoplay) _autoPlayer = std::make_unique<AutoPlayer>(*this);
    return true;
}

bool HostSession::finished() const
{
    if (_quit) return true;
    // The slack matters because frame times are summed: ten steps of 0.1 add up to slightly less
    // than 1.0, and without it a one-second run would take an extra frame.
    if (_options.seconds > 0) return _time + kScriptTimeSlack >= _options.seconds;
    if (!_options.headless || _driver || _autoPlayer) return false;
    // Without a script the run lasts 10 s. Otherwise the event that starts last sets the end: a
    // drag at 5 s lasting 1 s gives 5 + 1 + 2 = 8 s.
    double end = 10.0;
    if (!_events.empty()) end = _events.back().time + _events.back().duration + 2.0;
    return _time + kScriptTimeSlack >= end;
}

void HostSession::quit(int status)
{
    // The first call decides the status; later ones cannot overwrite it.
    if (!_quit) _exitStatus = status;
    _quit = true;
}

void HostSession::runDueEvents()
{
    // Relies on the events being sorted by time. Several can fall due in one frame, and they are
    // then played in script order.
    while (_nextEvent < _events.size() && _events[_nextEvent].time <= _time + kScriptTimeSlack) {
        const InputEvent& e = _events[_nextEvent++];
        char text[160];
        if (isTouch(e.kind))
            std::snprintf(text, sizeof text, "%s (%.1f,%.1f)%s", verbOf(e.kind), e.from.x, e.from.y,
                          _inBackground ? " dropped: the game is in the background" : "");
        else
            std::snprintf(text, sizeof text, "%s", verbOf(e.kind));
        // Carries only the verb and, for touches, the starting point; the text of a type or push
        // event is left out.
        trace("input", text);
        switch (e.kind) {
        case InputEvent::Kind::Tap: playGesture(e.from, e.from, 0); break;
        case InputEvent::Kind::Drag: playGesture(e.from, e.to, e.duration); break;
        case InputEvent::Kind::TwoFingerSwipe: playGesture(e.from, e.to, e.duration, TwoFingerSwipe::kFingers); break;
        case InputEvent::Kind::Background: enterBackground(); break;
        case InputEvent::Kind::Foreground: enterForeground(); break;
        case InputEvent::Kind::Type: typeText(e.text); break;
        case InputEvent::Kind::Push: receivePush(e.text); break;
        }
    }
}

bool HostSession::playGesture(Vec2 from, Vec2 to, double seconds, int fingers)
{
    if (_inBackground) {
        trace("input", "gesture dropped: the game is in the background");
        return false;
    }
    for (int i = 0; i < fingers; ++i) {
        // Spreads the fingers evenly around the given point: two fingers 40 apart get offsets of
        // -20 and +20, a single finger gets 0.
        const Vec2 offset((static_cast<float>(i) - static_cast<float>(fingers - 1) / 2) * TwoFingerSwipe::kFingerGap, 0);
        // Only queued here; advanceGestures() puts the finger down. Ids run from 1000 to 1000999
        // and then start over.
        _gestures.push_back(Gesture{_nextFinger, from + offset, to + offset, seconds});
        // Ids stay clear of the ones a driver client picks for itself.
        _nextFinger = _nextFinger >= kFirstGestureFinger + 999999 ? kFirstGestureFinger : _nextFinger + 1;
    }
    return true;
}

void HostSession::cancelGestures()
{
    for (const Gesture& g : _gestures) {
        // A finger that never went down is unknown to the game, so there is nothing to cancel.
        if (!g.began) continue;
        const double t = g.duration > 0 ? std::min(1.0, g.elapsed / g.duration) : 0.0;
        touchCancelled(g.id, g.from + (g.to - g.from) * static_cast<float>(t));
    }
    _gestures.clear();
}

void HostSession::advanceGestures(double dt)
{
    // The iterator moves on only when the gesture stays, because erase() already returns the next
    // one.
    for (auto it = _gestures.begin(); it != _gestures.end();) {
        Gesture& g = *it;
        // Going down takes a frame of its own, so even a tap of 0 s is held from one frame to the
        // next. A 0.3 s drag at 0.1 s a frame goes down in the first, moves in the next three and
        // lifts in the last of them.
        if (!g.began) {
            touchBegan(g.id, g.from);
            g.began = true;
            ++it;
            continue;
        }
        g.elapsed += dt;
        double t = g.duration > 0 ? std::min(1.0, g.elapsed / g.duration) : 1.0;
        Vec2 p = g.from + (g.to - g.from) * static_cast<float>(t);
        // A tap stays at one point, so it sends no move.
        if (g.duration > 0) touchMoved(g.id, p);
        if (t >= 1.0 - kScriptTimeSlack) {
            touchEnded(g.id, p);
            it = _gestures.erase(it);
        } else {
            ++it;
        }
    }
}

// The order matters: a scripted tap goes down in the very frame it falls due, and the director
// sees touches and clock already up to date. The session time moves last, so traces made during
// the frame carry its starting time.
void HostSession::step(double dt)
{
    runDueEvents();
    advanceGestures(dt);
    if (_manualClock) _manualClock->advanceSeconds(dt);
    Director::getInstance()->mainLoop(static_cast<float>(dt));
    _time += dt;
    // The first picture is due at 0 and so follows the first frame. The next due time is counted
    // from the previous one, not from the current time, so the interval does not drift with the
    // frame length.
    if (!_options.screenshotsDir.empty() && _time + kScriptTimeSlack >= _nextScreenshot) {
        _nextScreenshot += _options.every;
        char name[64];
        std::snprintf(name, sizeof name, "frame-%04d.png", _screenshotIndex++);
        std::filesystem::create_directories(_options.screenshotsDir);
        std::string path = (std::filesystem::path(_options.screenshotsDir) / name).string();
        if (!screenshotWriter || !screenshotWriter(path)) log("host: screenshot %s not written", path.c_str());
    }
    // Told last, so both look at a completed frame with its time already counted.
    if (_driver) _driver->frameDone();
    if (_autoPlayer) _autoPlayer->frameDone();
}

void HostSession::enterBackground()
{
    if (_inBackground || !_application) return;
    _inBackground = true;
    // The dispatcher cancels the touches in progress itself, so the gestures can simply be
    // forgotten; cancelGestures() would not get through here, since touchCancelled() refuses once
    // the background flag is set.
    Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
    _gestures.clear();
    _application->applicationDidEnterBackground();
    // Comes after the application's own handler, so that settings it stores there are written too.
    UserDefault::getInstance()->flush();
}

void HostSession::enterForeground()
{
    if (!_inBackground || !_application) return;
    _inBackground = false;
    _application->applicationWillEnterForeground();
}

void HostSession::typeText(const std::string& text)
{
    // What is typed may be an address: it is never written to the log.
    if (!engine::Keyboard::typeText(text)) log("host: typed text has no text field to go to");
}

bool HostSession::touchBegan(int id, Vec2 p)
{
    if (_inBackground) return false;
    Director::getInstance()->getTouchDispatcher()->touchBegan(id, p);
    return true;
}

bool HostSession::touchMoved(int id, Vec2 p)
{
    if (_inBackground) return false;
    Director::getInstance()->getTouchDispatcher()->touchMoved(id, p);
    return true;
}

bool HostSession::touchEnded(int id, Vec2 p)
{
    if (_inBackground) return false;
    Director::getInstance()->getTouchDispatcher()->touchEnded(id, p);
    return true;
}

bool HostSession::touchCancelled(int id, Vec2 p)
{
    if (_inBackground) return false;
    Director::getInstance()->getTouchDispatcher()->touchCancelled(id, p);
    return true;
}

void HostSession::finish()
{
    if (_finished) return;
    // Set before the work begins, so that a second call, such as the destructor's, does nothing.
    _finished = true;
    // The driver's socket closes and its trace sink goes before the engine does.
    _autoPlayer.reset();
    _driver.reset();
    Director* director = Director::getInstance();
    // The tree dump and the last screenshot need the running scene, so both come before the
    // application and the engine services go.
    if (_options.dumpTree) std::printf("%s", dumpTree(director->getRunningScene()).c_str());
    if (!_options.screenshot.empty() && (!screenshotWriter || !screenshotWriter(_options.screenshot)))
        log("host: screenshot %s not written", _options.screenshot.c_str());
    UserDefault::getInstance()->flush();
    _application.reset();
    shutdownServices();
    // The time source captures this session and the clock is owned by it, so both global hooks are
    // cleared before the object goes away.
    setTraceTimeSource(nullptr);
    if (_manualClock) setClock(nullptr);
}

} // namespace host
