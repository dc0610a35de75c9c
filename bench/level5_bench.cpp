// The candy teddy's busiest frame at 640x1136, drawn by the software
// renderer on one core: the level played by touches to its end
// (tests/support/CandyTeddyPlayer), where the ten-burst celebration flies
// while the last perfume puffs still linger; and, for comparison, the
// perfume with three puffs rising over every remaining candy.

#include "bench/SceneBench.h"
#include "tests/support/CandyTeddyPlayer.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;

namespace {

void BM_Level5_EndCelebration(benchmark::State& state)
{
    drawLevelMoment(state, 5, [](EngineHarness& h) {
        h.advance(0.3);
        bool ok = true;
        for (auto treat : {candy::treatLollipop, candy::treatBeans, candy::treatStomach, candy::treatGum}) {
            candy::letItSettle(h);
            ok = treat(h) && ok;
        }
        candy::letItSettle(h);
        if (!ok || !candy::parkThePerfume(h)) return false;
        for (int i = 0; i < 3; ++i) candy::squeezeTheBulb(h);
        h.advance(1.5 + 0.3 + 1.0);   // the bottle returns, the end begins, bursts fly
        return tasksDone() == 5 && byName("perfume smoke") != nullptr;
    });
}
BENCHMARK(BM_Level5_EndCelebration)->Unit(benchmark::kMillisecond);

void BM_Level5_PerfumePuffs(benchmark::State& state)
{
    drawLevelMoment(state, 5, [](EngineHarness& h) {
        h.advance(0.3);
        candy::letItSettle(h);
        if (!candy::parkThePerfume(h)) return false;
        candy::squeezeTheBulb(h);
        candy::squeezeTheBulb(h);
        return allByPicture("Tools/kw_candy_perfume_bottle_squeeze.png").size() == 1 &&
               byName("perfume smoke") != nullptr;
    });
}
BENCHMARK(BM_Level5_PerfumePuffs)->Unit(benchmark::kMillisecond);

} // namespace
