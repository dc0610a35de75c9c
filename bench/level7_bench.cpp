// The lens creature's level (stop 7) at 640x1136 with the generated assets:
// its busiest frame - the sponge's foam swung over the patient, the eye
// chart hanging, and the celebration's bursts kept going - updated and
// drawn by the software renderer, then the drawing alone. The level is
// reached by touches through the test players, as the tests play it.
// Compare with BM_Level6HoseSprayFrame in the same run.

#include "bench/SceneBench.h"
#include "levels/Level7.h"
#include "tests/support/LensCreaturePlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <benchmark/benchmark.h>

using namespace engine;
using namespace testsupport;

namespace {

// The sponge foaming on the body mud while the bursts go; washing on,
// swinging far enough that the mud never finishes.
void benchWash(benchmark::State& state, bool update)
{
    Node* mud = nullptr;
    benchBusyLevel(
        state, update, Level7::scene,
        [&](EngineHarness& h) {
            mud = treatment::injuries(lens::kBodyMudTag).front();
            treatment::carryTool(h, lens::kSponge, worldPosition(mud), 0.4);
        },
        [&](EngineHarness& h, int frame) {
            h.touchMove(0, worldPosition(mud) + Vec2(frame % 2 ? 200.0f : -200.0f, 0));
        },
        [&](benchmark::State& s, TreatmentScene*) {
            if (update) s.counters["mud_left"] = mud->isVisible() ? 1 : 0;
        });
}

void BM_Level7MudWashFrame(benchmark::State& state) { benchWash(state, true); }
BENCHMARK(BM_Level7MudWashFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level7MudWashDrawOnly(benchmark::State& state) { benchWash(state, false); }
BENCHMARK(BM_Level7MudWashDrawOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
