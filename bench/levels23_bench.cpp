// The rag doll's and the dinosaur's busiest frames at 640x1136, drawn by
// the software renderer on one core: each level is played by touches to
// its moment (tests/support players), then that frame is drawn again and
// again. The moments: the doll's end celebration (ten bursts over the
// clean box and the checklist's sparkle), the doll's frizz under the
// dryer (warm-air particles), the dinosaur's breath spray (mist and
// smoke over every injury).

#include "bench/SceneBench.h"
#include "tests/support/DinoPlayer.h"
#include "tests/support/DollyPlayer.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;

namespace {

void BM_Level2_EndCelebration(benchmark::State& state)
{
    drawLevelMoment(state, 2, [](EngineHarness& h) {
        h.advance(1.0);
        bool ok = dolly::cutTheBox(h);
        for (auto treat : {dolly::treatThorns, dolly::treatWetPatches, dolly::treatTears, dolly::treatHair}) {
            dolly::letHerSettle(h);
            ok = treat(h) && ok;
        }
        dolly::letHerSettle(h);
        ok = dolly::closeTheNewBox(h) && ok;
        h.advance(1.0 + 1.2);   // the end has begun: bursts fly
        return ok;
    });
}
BENCHMARK(BM_Level2_EndCelebration)->Unit(benchmark::kMillisecond);

void BM_Level2_Dryer(benchmark::State& state)
{
    drawLevelMoment(state, 2, [](EngineHarness& h) {
        h.advance(1.0);
        if (!dolly::cutTheBox(h)) return false;
        dolly::letHerSettle(h);
        Node* frizz = injuries(dolly::kFrizzTag).front();
        carryToolOnto(h, dolly::kDryer, frizz, 0.4, 1.5);
        return isShown(byName("dryer air"));
    });
}
BENCHMARK(BM_Level2_Dryer)->Unit(benchmark::kMillisecond);

void BM_Level3_BreathSpray(benchmark::State& state)
{
    drawLevelMoment(state, 3, [](EngineHarness& h) {
        dino::letItSettle(h);
        if (!dino::parkTheSpray(h)) return false;
        dino::pressTheSpray(h, 1.5, false);
        return isShown(byName("spray mist"));
    });
}
BENCHMARK(BM_Level3_BreathSpray)->Unit(benchmark::kMillisecond);

} // namespace
