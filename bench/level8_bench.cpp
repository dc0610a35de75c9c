// The toy-store finale (stop 8) at 640x1136 with the generated assets: its
// busiest frame - the six toys in their happy animations under the ten
// bursts of the celebration, kept going round after round (about nine
// bursts in the air at once), plus a tap burst - updated and drawn by the
// software renderer; the draw alone; the update alone.

#include "bench/SceneBench.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "levels/Celebration.h"
#include "levels/Level8.h"
#include "scenes/MenuClass.h"

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

struct FinaleRun : SceneBench {
    Scene* scene = nullptr;
    Level8* finale = nullptr;
    int sinceLast = 0;
    int frames = 0;

    FinaleRun() : SceneBench("level8_bench")
    {
        scene = Level8::scene();
        finale = dynamic_cast<Level8*>(scene->getChildByTag(Level8::kLayerTag));
        Director::getInstance()->runWithScene(scene);
        step(0.8);
        finale->hideProblem();   // the happy animations and the first round of bursts
        step(1.0);
    }
    ~FinaleRun() { MenuClass::_isEndScene = false; }
    // A new round as soon as the last burst of one has fired, and a tap
    // burst every half second, as a child celebrating along would.
    void keepBusy()
    {
        if (finale->getCelebrationCount() >= Celebration::kBursts && ++sinceLast * kFrame > Celebration::kNextBurstDelay) {
            sinceLast = 0;
            finale->startCelebration();
        }
        if (++frames % 30 == 0) {
            TouchDispatcher* touches = Director::getInstance()->getTouchDispatcher();
            touches->touchBegan(0, Vec2(60, 200));
            touches->touchEnded(0, Vec2(60, 200));
        }
    }
};

void BM_Level8BurstsFrame(benchmark::State& state)
{
    FinaleRun run;
    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        run.keepBusy();
        run.frame();
        renderer.drawTree(run.scene);
        benchmark::DoNotOptimize(renderer.getPixels());
    }
}
BENCHMARK(BM_Level8BurstsFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level8BurstsDrawOnly(benchmark::State& state)
{
    FinaleRun run;
    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        renderer.drawTree(run.scene);
        benchmark::DoNotOptimize(renderer.getPixels());
    }
}
BENCHMARK(BM_Level8BurstsDrawOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level8BurstsUpdateOnly(benchmark::State& state)
{
    FinaleRun run;
    for (auto _ : state) {
        run.keepBusy();
        run.frame();
    }
}
BENCHMARK(BM_Level8BurstsUpdateOnly)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
