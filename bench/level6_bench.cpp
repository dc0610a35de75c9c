// The fire engine's level (stop 6) at 640x1136 with the generated assets:
// its busiest frame - the hose's water spraying, the sponge's foam on the
// mud and the celebration's bursts kept going - updated and drawn by the
// software renderer, then the drawing alone. The level is reached by
// touches through the test players, as the tests play it.

#include "engine/base/Log.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/SoftwareRenderer.h"
#include "levels/Level6.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/FireEnginePlayer.h"
#include "tests/support/GameServices.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"
#include "app/Util.h"

#include <benchmark/benchmark.h>

using namespace engine;
using namespace testsupport;

namespace {

struct SprayRun {
    EngineHarness h;
    Level6* level = nullptr;
    engine::Node* mud = nullptr;
    int frames = 0;

    SprayRun()
    {
        resetGameServices();
        Util::kHighResAssets = true;
        Scene* scene = Level6::scene();
        level = dynamic_cast<Level6*>(scene->getChildByTag(TreatmentScene::kLayerTag));
        h.runScene(scene);
        treatment::dismissDiagnosis(h);
        h.advance(0.5);
        // The sponge on the mud, foaming, while the water sprays.
        mud = treatment::injuries(fireengine::kMudTag).front();
        treatment::carryTool(h, fireengine::kSponge, worldCentre(mud), 0.4);
        level->startCelebration();
        h.advance(1.0);
    }
    ~SprayRun() { resetGameServices(); }

    void frame()
    {
        // Wiping on, never long enough on one spot to finish the mud.
        h.touchMove(0, worldCentre(mud) + Vec2(++frames % 2 ? 30.0f : -30.0f, 0));
        if (level->getCelebrationCount() >= TreatmentScene::kCelebrationBursts && frames % 14 == 0)
            level->startCelebration();
        h.frame();
    }
};

void BM_Level6HoseSprayFrame(benchmark::State& state)
{
    SprayRun run;
    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        run.frame();
        renderer.drawTree(run.h.runningScene());
        benchmark::DoNotOptimize(renderer.getPixels());
    }
    state.counters["water_shown"] = run.level->getWaterSpray() && run.level->getWaterSpray()->isVisible() ? 1 : 0;
}
BENCHMARK(BM_Level6HoseSprayFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level6HoseSprayDrawOnly(benchmark::State& state)
{
    SprayRun run;
    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        renderer.drawTree(run.h.runningScene());
        benchmark::DoNotOptimize(renderer.getPixels());
    }
}
BENCHMARK(BM_Level6HoseSprayDrawOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
