#pragma once
// The engine set up for a benchmark of a whole scene as a tall phone runs
// it: 640x1136 pixels, 320x568 points, the generated high-resolution
// pictures, a manual clock, silent log, a fresh writable folder; frames of
// 1/60 s. The destructor drops the director and the shared sound player.

#include "app/PLAudio.h"
#include "app/Util.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/storage/FileUtils.h"

#include <cstdlib>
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
