#include "hosts/common/HostSession.h"

#if TOYTOWN_HAVE_GLES
#include "engine/render/GLES2Offscreen.h"
#endif

#include "hosts/common/Screenshots.h"

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/net/HttpClient.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/TextureCache.h"
#include "engine/nodes/TreeDump.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace host {

using namespace engine;

// A finger the script moves over several frames.
struct HostSession::Gesture {
    int id;
    Vec2 from, to;
    double duration;
    double elapsed = 0;
    bool began = false;
};

namespace {
std::string findAssetRoot(const HostOptions& options)
{
    if (!options.assetRoot.empty()) return options.assetRoot;
    std::error_code ec;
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

const char* describe(const InputEvent& e)
{
    switch (e.kind) {
    case InputEvent::Kind::Tap: return "tap";
    case InputEvent::Kind::Drag: return "drag";
    case InputEvent::Kind::TwoFingerSwipe: return "pinch";
    case InputEvent::Kind::Background: return "background";
    case InputEvent::Kind::Foreground: return "foreground";
    case InputEvent::Kind::Type: return "type";
    }
    return "?";
}
}

HostSession::HostSession(HostOptions options) : _options(std::move(options)) {}

HostSession::~HostSession()
{
    if (!_finished) finish();
}

bool HostSession::start(bool useManualClock, std::string& error)
{
    if (!_options.inputFile.empty() && !loadInputScript(_options.inputFile, _events, error)) return false;

    if (useManualClock) {
        _manualClock = std::make_unique<ManualClock>(RealClock().nowMicros());
        setClock(_manualClock.get());
    }
    setTraceEnabled(_options.trace);

    FileUtils* files = FileUtils::getInstance();
    files->setResourceRoot(findAssetRoot(_options));
    files->setSearchPaths({""});
    std::string dataDir = _options.dataDir.empty() ? defaultDataDir() : _options.dataDir;
    if (!files->createDirectories(dataDir)) {
        error = "cannot create the data folder " + dataDir;
        return false;
    }
    files->setWritablePath(dataDir);

    Director* director = Director::getInstance();
    director->setFrameSize(_options.frame);
    director->setDesignResolutionSize(_options.frame.width, _options.frame.height, ResolutionPolicy::NoBorder);
    // Trace times follow the host, which keeps counting while the director
    // is stopped in the background.
    setTraceTimeSource([this] { return _time; });
    if (RecordingAudioEngine* recording = RecordingAudioEngine::current())
        recording->setTimeSource([this] { return _time; });

    _application = createHostApplication(_options);
    if (!_application || !_application->applicationDidFinishLaunching()) {
        error = "the application did not launch";
        return false;
    }
    trace("app", "launched");
    return true;
}

bool HostSession::finished() const
{
    if (_options.seconds > 0) return _time + 1e-9 >= _options.seconds;
    if (!_options.headless) return false;
    double end = 10.0;
    if (!_events.empty()) end = _events.back().time + _events.back().duration + 2.0;
    return _time + 1e-9 >= end;
}

void HostSession::runDueEvents()
{
    while (_nextEvent < _events.size() && _events[_nextEvent].time <= _time + 1e-9) {
        const InputEvent& e = _events[_nextEvent++];
        char text[160];
        bool touches = e.kind == InputEvent::Kind::Tap || e.kind == InputEvent::Kind::Drag ||
                       e.kind == InputEvent::Kind::TwoFingerSwipe;
        if (touches)
            std::snprintf(text, sizeof text, "%s (%.1f,%.1f)", describe(e), e.from.x, e.from.y);
        else
            std::snprintf(text, sizeof text, "%s", describe(e));
        trace("input", text);
        switch (e.kind) {
        case InputEvent::Kind::Tap:
            _gestures.push_back(std::make_unique<Gesture>(Gesture{0, e.from, e.from, 0}));
            break;
        case InputEvent::Kind::Drag:
            _gestures.push_back(std::make_unique<Gesture>(Gesture{0, e.from, e.to, e.duration}));
            break;
        case InputEvent::Kind::TwoFingerSwipe:
            _gestures.push_back(std::make_unique<Gesture>(
                Gesture{0, e.from - Vec2(20, 0), e.to - Vec2(20, 0), e.duration}));
            _gestures.push_back(std::make_unique<Gesture>(
                Gesture{1, e.from + Vec2(20, 0), e.to + Vec2(20, 0), e.duration}));
            break;
        case InputEvent::Kind::Background: enterBackground(); break;
        case InputEvent::Kind::Foreground: enterForeground(); break;
        case InputEvent::Kind::Type: typeText(e.text); break;
        }
    }
}

void HostSession::advanceGestures(double dt)
{
    for (auto it = _gestures.begin(); it != _gestures.end();) {
        Gesture& g = **it;
        if (!g.began) {
            touchBegan(g.id, g.from);
            g.began = true;
            ++it;
            continue;
        }
        g.elapsed += dt;
        double t = g.duration > 0 ? std::min(1.0, g.elapsed / g.duration) : 1.0;
        Vec2 p = g.from + (g.to - g.from) * static_cast<float>(t);
        if (g.duration > 0) touchMoved(g.id, p);
        if (t >= 1.0 - 1e-9) {
            touchEnded(g.id, p);
            it = _gestures.erase(it);
        } else {
            ++it;
        }
    }
}

void HostSession::step(double dt)
{
    runDueEvents();
    advanceGestures(dt);
    if (_manualClock) _manualClock->advanceSeconds(dt);
    Director::getInstance()->mainLoop(static_cast<float>(dt));
    _time += dt;
    if (!_options.screenshotsDir.empty() && _time + 1e-9 >= _nextScreenshot) {
        _nextScreenshot += _options.every;
        char name[64];
        std::snprintf(name, sizeof name, "frame-%04d.png", _screenshotIndex++);
        std::filesystem::create_directories(_options.screenshotsDir);
        std::string path = (std::filesystem::path(_options.screenshotsDir) / name).string();
        if (!screenshotWriter || !screenshotWriter(path)) log("host: screenshot %s not written", path.c_str());
    }
}

void HostSession::enterBackground()
{
    if (_inBackground || !_application) return;
    _inBackground = true;
    Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
    _gestures.clear();
    _application->applicationDidEnterBackground();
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
    log("host: typed text \"%s\" has no text field to go to", text.c_str());
}

void HostSession::touchBegan(int id, Vec2 p) { Director::getInstance()->getTouchDispatcher()->touchBegan(id, p); }
void HostSession::touchMoved(int id, Vec2 p) { Director::getInstance()->getTouchDispatcher()->touchMoved(id, p); }
void HostSession::touchEnded(int id, Vec2 p) { Director::getInstance()->getTouchDispatcher()->touchEnded(id, p); }

void HostSession::finish()
{
    if (_finished) return;
    _finished = true;
    Director* director = Director::getInstance();
    if (_options.dumpTree) std::printf("%s", dumpTree(director->getRunningScene()).c_str());
    if (!_options.screenshot.empty() && (!screenshotWriter || !screenshotWriter(_options.screenshot)))
        log("host: screenshot %s not written", _options.screenshot.c_str());
    UserDefault::getInstance()->flush();
    _application.reset();
    HttpClient::destroyInstance();
    Director::resetInstance();
    SpriteFrameCache::destroyInstance();
    TextureCache::destroyInstance();
    AutoreleasePool::current().clear();
    setTraceTimeSource(nullptr);
    if (_manualClock) setClock(nullptr);
}

int runHeadless(const HostOptions& options)
{
    HostOptions o = options;
    o.headless = true;
#if TOYTOWN_HAVE_GLES
    std::unique_ptr<engine::GLES2Offscreen> gl;
    if (o.renderer == "gles") {
        std::string why;
        gl = engine::GLES2Offscreen::create(&why);
        if (!gl) {
            std::fprintf(stderr, "toytown: --renderer gles: %s; drawing in software\n", why.c_str());
            o.renderer = "software";
        }
    }
#else
    if (o.renderer == "gles") {
        std::fprintf(stderr, "toytown: --renderer gles: built without GL ES; drawing in software\n");
        o.renderer = "software";
    }
#endif
    HostSession session(o);
    session.screenshotWriter = o.renderer == "gles" ? writeScreenshotGLES : writeScreenshot;
    std::string error;
    if (!session.start(true, error)) {
        std::fprintf(stderr, "toytown: %s\n", error.c_str());
        return 1;
    }
    const double dt = 1.0 / 60.0;
    while (!session.finished()) session.step(dt);
    session.finish();
    return 0;
}

} // namespace host
