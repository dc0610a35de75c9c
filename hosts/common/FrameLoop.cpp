#include "hosts/common/FrameLoop.h"

#include "hosts/common/Driver.h"
#include "hosts/common/NodeQuery.h"
#include "hosts/common/Screenshots.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/net/HttpClient.h"
#include "engine/nodes/Scene.h"
#include "engine/scheduler/Scheduler.h"

#if TOYTOWN_HAVE_GLES
#include "engine/render/GLES2Offscreen.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace host {

using namespace engine;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kMaxAutoThreads = 4;

// Simulated time runs far ahead of the network. So that a scripted run
// sees a healthy (even a slowish) server's answers at the simulated time it
// asked, and replays alike, a frame holds time while a request sent less
// than kNetworkPatience ago is unanswered. An older one is never waited for:
// a server that stalls or trickles costs one such wait, then frames run on
// while its answer is still coming, as on a phone. False when it stopped
// waiting without an answer.
constexpr double kNetworkPatience = 3.0;

bool waitForNetwork()
{
    HttpClient* http = HttpClient::getInstance();
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    while (http->getPendingCountYoungerThan(kNetworkPatience) > 0) {
        if (scheduler->pendingMainThreadFunctions() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return scheduler->pendingMainThreadFunctions() > 0;
}

// Drawing times of each scene, in the order the scenes first drew.
class DrawTimes {
public:
    void add(const std::string& scene, double ms)
    {
        auto it = std::find_if(_scenes.begin(), _scenes.end(), [&](const auto& s) { return s.first == scene; });
        if (it == _scenes.end()) it = _scenes.insert(_scenes.end(), {scene, {}});
        it->second.push_back(ms);
    }
    void print(const SoftwareRenderer* canvas) const
    {
        if (!canvas) return;
        for (auto [scene, times] : _scenes) {
            std::sort(times.begin(), times.end());
            std::fprintf(stderr, "render: %s: %zu frames of %dx%d, %d drawing threads: median %.3f ms, "
                         "90th percentile %.3f ms, slowest %.3f ms\n",
                         scene.empty() ? "(no scene)" : scene.c_str(), times.size(), canvas->getWidth(),
                         canvas->getHeight(), canvas->getThreads(), times[times.size() / 2], times[times.size() * 9 / 10],
                         times.back());
        }
    }

private:
    std::vector<std::pair<std::string, std::vector<double>>> _scenes;
};

} // namespace

int renderThreadsFor(const HostOptions& options)
{
    if (options.renderThreads > 0) return options.renderThreads;
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxAutoThreads);
}

int runFrameLoop(const HostOptions& options, const FrameLoopSetup& setup, FramePlatform& platform)
{
    HostSession session(options);
    FrameRenderer frames(renderThreadsFor(options));
    // A shot shows the scene as it is now (touches since the last frame included).
    session.screenshotWriter = [&frames](const std::string& path) {
        return frames.draw(Director::getInstance()->getRunningScene()) && frames.write(path);
    };
    if (setup.screenshot) session.screenshotWriter = setup.screenshot;
    SessionSetup sessionSetup;
    sessionSetup.simulatedClock = setup.simulatedClock;
    std::string error;
    if (!session.start(sessionSetup, error)) {
        std::fprintf(stderr, "toytown: %s\n", error.c_str());
        return 1;
    }
    DrawTimes times;
    bool drawn = false;
    if (setup.drawEveryFrame) {
        Director::getInstance()->setRenderHook([&](Scene* scene) {
            const auto start = std::chrono::steady_clock::now();
            if (setup.draw)
                setup.draw(scene);
            else if (!frames.draw(scene))
                return;
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            times.add(sceneLabel(scene), took.count());
            drawn = true;
        });
    }
    while (!session.finished()) {
        if (!platform.pollEvents(session)) break;
        if (Driver* driver = session.driver()) {
            // Lock-step: with a simulated clock, frames run only while the
            // client steps; in real time its requests are served between frames.
            if (setup.simulatedClock && !driver->wantsFrame()) {
                driver->serve(Driver::Wait::ForRequest);
                continue;
            }
            if (!setup.simulatedClock) driver->serve(Driver::Wait::No);
        }
        if (setup.simulatedClock) waitForNetwork();
        session.step(kFrameSeconds);
        if (drawn) platform.present(setup.draw ? nullptr : frames.canvas());
        platform.pace();
    }
    // Answers still on their way are delivered before a simulated run ends.
    if (setup.simulatedClock)
        while (HttpClient::getInstance()->getPendingCount() > 0 && waitForNetwork()) session.step(0);
    Director::getInstance()->setRenderHook(nullptr);
    session.finish();
    if (setup.drawEveryFrame && options.render) times.print(frames.canvas());
    return session.exitStatus();
}

int runHeadless(const HostOptions& options)
{
    HostOptions o = options;
    o.headless = true;
    FramePlatform nothingToShow;
    FrameLoopSetup setup;
    setup.simulatedClock = true;
    setup.drawEveryFrame = o.render;
#if TOYTOWN_HAVE_GLES
    // Headless GL ES draws offscreen for its screenshots; --render times
    // the software frame either way.
    std::unique_ptr<GLES2Offscreen> gl;
    if (o.renderer == "gles") {
        std::string why;
        gl = GLES2Offscreen::create(&why);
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
    if (o.renderer == "gles") setup.screenshot = writeScreenshotGLES;
    return runFrameLoop(o, setup, nothingToShow);
}

} // namespace host
