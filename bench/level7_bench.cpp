// The lens creature's level (stop 7) at 640x1136 with the generated assets:
// its busiest frame - the sponge's foam swung over the patient, the eye
// chart hanging, and the celebration's bursts kept going - updated and
// drawn by the software
// renderer, then the drawing alone. The level is reached by touches
// through the test players, as the tests play it. Compare with
// BM_Level6HoseSprayFrame in the same run.

#include "app/Util.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "levels/Level7.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameServices.h"
#include "tests/support/LensCreaturePlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <benchmark/benchmark.h>

using namespace engine;
using namespace testsupport;

namespace {

struct WashRun {
    EngineHarness h;
    Level7* level = nullptr;
    Node* mud = nullptr;
    int frames = 0;

    WashRun()
    {
        resetGameServices();
        Util::kHighResAssets = true;
        Scene* scene = Level7::scene();
        level = dynamic_cast<Level7*>(scene->getChildByTag(TreatmentScene::kLayerTag));
        h.runScene(scene);
        treatment::dismissDiagnosis(h);
        h.advance(0.5);
        // The sponge foaming on the body mud while the bursts go.
        mud = treatment::injuries(lens::kBodyMudTag).front();
        treatment::carryTool(h, lens::kSponge, worldPosition(mud), 0.4);
        level->startCelebration();
        h.advance(1.0);
    }
    ~WashRun() { resetGameServices(); }

    void frame()
    {
        // Washing on, swinging far enough that the mud never finishes.
        h.touchMove(0, worldPosition(mud) + Vec2(++frames % 2 ? 200.0f : -200.0f, 0));
        if (level->getCelebrationCount() >= TreatmentScene::kCelebrationBursts && frames % 14 == 0)
            level->startCelebration();
        h.frame();
    }
};

void BM_Level7MudWashFrame(benchmark::State& state)
{
    WashRun run;
    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        run.frame();
        renderer.drawTree(run.h.runningScene());
        benchmark::DoNotOptimize(renderer.getPixels());
    }
    state.counters["mud_left"] = run.mud->isVisible() ? 1 : 0;
}
BENCHMARK(BM_Level7MudWashFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level7MudWashDrawOnly(benchmark::State& state)
{
    WashRun run;
    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        renderer.drawTree(run.h.runningScene());
        benchmark::DoNotOptimize(renderer.getPixels());
    }
}
BENCHMARK(BM_Level7MudWashDrawOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
