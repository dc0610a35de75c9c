// The robot's level on a 640x1136 frame with the software renderer, at its
// busiest moments: the diagnosis pop-up over the dimmed scene, the cog menu
// tray of sixteen, the arm tray in with the broken arm in hand, and the end
// celebration with its bursts in flight. Each draws the whole frozen frame
// (what a frame costs to draw); the last one also steps the scene, so its
// time is a whole frame (update and draw) while the bursts fly.

#include "app/Util.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/audio/AudioEngine.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/storage/FileUtils.h"
#include "levels/Level4.h"
#include "levels/mechanisms/ChoiceMenuTray.h"
#include "levels/mechanisms/PartSwapTray.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

enum class Moment { Diagnosis, CogMenu, ArmTray, Celebration };

struct Session {
    ManualClock clock;
    SoftwareRenderer renderer{640, 1136};
    Scene* scene = nullptr;
    Level4* level = nullptr;

    Session()
    {
        setLogToStderr(false);
        setLogSink([](const std::string&) {});
        setClock(&clock);
        seedRandom(4);
        char folder[] = "/tmp/level4-bench-XXXXXX";
        FileUtils* files = FileUtils::getInstance();
        files->setResourceRoot(TOYTOWN_ASSET_ROOT);
        files->setSearchPaths({""});
        files->setSearchResolutionsOrder({"ipad"});
        if (const char* made = mkdtemp(folder)) files->setWritablePath(made);
        AudioEngine::setInstance(nullptr);
        Util::kHighResAssets = true;
        Director* director = Director::getInstance();
        director->setFrameSize(Size(640, 1136));
        director->setDesignResolutionSize(320, 568, ResolutionPolicy::NoBorder);
        director->setContentScaleFactor(2);
        renderer.useDirectorMapping();
    }

    void step(float seconds)
    {
        for (float t = 0; t < seconds; t += kFrame) {
            clock.advanceSeconds(kFrame);
            Director::getInstance()->mainLoop(kFrame);
        }
    }

    bool open(Moment moment)
    {
        Director* director = Director::getInstance();
        scene = Level4::scene();
        if (!scene) return false;
        if (director->getRunningScene()) director->replaceScene(scene);
        else director->runWithScene(scene);
        step(0.1f);
        level = dynamic_cast<Level4*>(scene->getChildByTag(TreatmentScene::kLayerTag));
        if (!level) return false;
        step(1.7f);   // the diagnosis pop-up has grown
        if (moment == Moment::Diagnosis) return true;
        level->hideProblem();
        step(0.6f);
        switch (moment) {
        case Moment::CogMenu:
            level->cogTray()->open(nullptr);
            step(0.8f);
            break;
        case Moment::ArmTray:
            level->armSwap()->locatePart();
            level->armSwap()->unscrew(Vec2(200, 300));
            step(1.0f);
            break;
        case Moment::Celebration:
            level->doEndSequence();
            step(0.7f);   // three or four bursts in flight
            break;
        default: break;
        }
        return true;
    }
};

Session& session()
{
    static Session s;
    return s;
}

void drawMoment(benchmark::State& state, Moment moment)
{
    Session& s = session();
    if (!s.open(moment)) return state.SkipWithError("the level did not open");
    for (auto _ : state) s.renderer.drawTree(s.scene);
}

void BM_Level4DrawDiagnosis(benchmark::State& state) { drawMoment(state, Moment::Diagnosis); }
void BM_Level4DrawCogMenuTray(benchmark::State& state) { drawMoment(state, Moment::CogMenu); }
void BM_Level4DrawArmTray(benchmark::State& state) { drawMoment(state, Moment::ArmTray); }
void BM_Level4DrawCelebration(benchmark::State& state) { drawMoment(state, Moment::Celebration); }
BENCHMARK(BM_Level4DrawDiagnosis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level4DrawCogMenuTray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level4DrawArmTray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level4DrawCelebration)->Unit(benchmark::kMillisecond);

// Whole frames (update, then draw) through the celebration's first second,
// started again whenever that second has passed.
void BM_Level4CelebrationFrames(benchmark::State& state)
{
    Session& s = session();
    if (!s.open(Moment::Celebration)) return state.SkipWithError("the level did not open");
    int frames = 0;
    for (auto _ : state) {
        if (++frames > 60) {
            state.PauseTiming();
            s.open(Moment::Celebration);
            frames = 0;
            state.ResumeTiming();
        }
        s.clock.advanceSeconds(kFrame);
        Director::getInstance()->mainLoop(kFrame);
        s.renderer.drawTree(s.scene);
    }
}
BENCHMARK(BM_Level4CelebrationFrames)->Unit(benchmark::kMillisecond);

} // namespace
