// The fire engine's level (stop 6) at 640x1136 with the generated assets:
// its busiest frame - the hose's water spraying, the sponge's foam on the
// mud and the celebration's bursts kept going - updated and drawn by the
// software renderer, then the drawing alone. The level is reached by
// touches through the test players, as the tests play it.

#include "bench/SceneBench.h"
#include "engine/nodes/Sprite.h"
#include "levels/Level6.h"
#include "tests/support/FireEnginePlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <benchmark/benchmark.h>

using namespace engine;
using namespace testsupport;

namespace {

// The sponge on the mud, foaming, while the water sprays; wiping on, never
// long enough on one spot to finish the mud.
void benchSpray(benchmark::State& state, bool update)
{
    Node* mud = nullptr;
    benchBusyLevel(
        state, update, Level6::scene,
        [&](EngineHarness& h) {
            mud = treatment::injuries(fireengine::kMudTag).front();
            treatment::carryTool(h, fireengine::kSponge, worldCentre(mud), 0.4);
        },
        [&](EngineHarness& h, int frame) { h.touchMove(0, worldCentre(mud) + Vec2(frame % 2 ? 30.0f : -30.0f, 0)); },
        [update](benchmark::State& s, TreatmentScene* level) {
            auto* fire = dynamic_cast<Level6*>(level);
            if (update) s.counters["water_shown"] = fire->getWaterSpray() && fire->getWaterSpray()->isVisible() ? 1 : 0;
        });
}

void BM_Level6HoseSprayFrame(benchmark::State& state) { benchSpray(state, true); }
BENCHMARK(BM_Level6HoseSprayFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level6HoseSprayDrawOnly(benchmark::State& state) { benchSpray(state, false); }
BENCHMARK(BM_Level6HoseSprayDrawOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
