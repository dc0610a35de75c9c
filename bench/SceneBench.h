#pragma once
// The engine set up for a benchmark of a whole scene as a tall phone runs
// it: 640x1136 pixels, 320x568 points, the generated high-resolution
// pictures, a manual clock, silent log, a fresh writable folder; frames of
// 1/60 s. The destructor drops the director and the shared sound player.
//
// drawLevelMoment(): a treatment level entered from the map on the test
// harness at the same frame (tests/support), its diagnosis dismissed,
// brought to a moment by a player; then its frozen frame is drawn by the
// software renderer again and again (an error when the moment is not
// reached).

#include "app/PLAudio.h"
#include "app/Util.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameServices.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/TreatmentPlayer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>

struct SceneBench {
    static constexpr float kFrame = 1.0f / 60.0f;
    engine::ManualClock clock;

    explicit SceneBench(const char* name)
    {
        engine::setLogToStderr(false);
        engine::setLogSink([](const std::string&) {});
        engine::setClock(&clock);
        engine::seedRandom(1);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setResourceRoot(std::string(TOYTOWN_ASSET_ROOT) + "/");
        files->setSearchPaths({""});
        files->setSearchResolutionsOrder({"ipad"});
        std::string folder = std::string("/tmp/") + name + "_XXXXXX";
        files->setWritablePath(std::string(mkdtemp(folder.data())) + "/");
        Util::kHighResAssets = true;
        engine::Director* director = engine::Director::getInstance();
        director->setFrameSize(engine::Size(640, 1136));
        director->setDesignResolutionSize(320, 568, engine::ResolutionPolicy::NoBorder);
        director->setContentScaleFactor(2);
    }
    ~SceneBench()
    {
        engine::Director::resetInstance();
        engine::AutoreleasePool::current().clear();
        PLAudio::destroyInstance();
        engine::setClock(nullptr);
        engine::setLogSink(nullptr);
    }
    SceneBench(const SceneBench&) = delete;
    SceneBench& operator=(const SceneBench&) = delete;

    void frame()
    {
        clock.advanceSeconds(kFrame);
        engine::Director::getInstance()->mainLoop(kFrame);
    }
    void step(double seconds)
    {
        for (double t = 0; t < seconds; t += kFrame) frame();
    }
};

inline void drawLevelMoment(benchmark::State& state, int stop,
                            const std::function<bool(testsupport::EngineHarness&)>& toTheMoment)
{
    testsupport::HarnessOptions options;
    options.frame = engine::Size(640, 1136);
    options.design = engine::Size(320, 568);
    testsupport::EngineHarness h(options);
    testsupport::resetGameServices();
    Util::kHighResAssets = true;
    if (!testsupport::enterStopFromTheMap(h, stop) || !testsupport::treatment::dismissDiagnosis(h) || !toTheMoment(h)) {
        state.SkipWithError("the level did not reach its moment");
        return;
    }
    engine::SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    engine::Scene* scene = h.runningScene();
    for (auto _ : state) {
        renderer.drawTree(scene);
        benchmark::DoNotOptimize(renderer.getPixels());
    }
    testsupport::resetGameServices();
}
