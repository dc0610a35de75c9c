// The teddy's level (stop 1) at 640x1136 with the generated assets: its
// busiest frame - the sponge's foam, the x-ray view rendered into its
// render texture with the joystick held, and the end celebration's bursts
// - updated and drawn by the software renderer, and the level's per-frame
// update alone (no drawing) while the foam and the bursts run, and while
// the x-ray view is open (whose update renders the view).

#include "bench/SceneBench.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/SoftwareRenderer.h"
#include "levels/Level1.h"
#include "widgets/PLTray.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace engine;

namespace {

constexpr float kFrame = SceneBench::kFrame;

Node* childNamed(Node* parent, const std::string& name)
{
    for (Node* child : parent->getChildren())
        if (child->getName() == name) return child;
    return nullptr;
}

struct LevelRun : SceneBench {
    Scene* scene = nullptr;
    Level1* level = nullptr;

    LevelRun() : SceneBench("level1_bench")
    {
        scene = Level1::scene();
        level = dynamic_cast<Level1*>(scene->getChildByTag(TreatmentScene::kLayerTag));
        Director::getInstance()->runWithScene(scene);
        step(1.8);
        level->hideProblem();
        step(1.0);
    }
    Vec2 centreOf(Node* node) const
    {
        const Size s = node->getContentSize();
        return node->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
    }
    TouchDispatcher* touches() const { return Director::getInstance()->getTouchDispatcher(); }

    // The foam under the sponge and the celebration's bursts, kept going.
    void busyWithFoamAndBursts()
    {
        if (ParticleSystem* foam = static_cast<ParticleSystem*>(childNamed(level, "sponge bubbles"))) {
            foam->setVisible(true);
            foam->setPosition(Vec2(200, 260));
            foam->resetSystem();
        }
        level->startCelebration();
    }
    // A new round of ten bursts as soon as one has fired its last, so
    // about nine are always in the air (each lives 2 s).
    void keepBursting()
    {
        if (level->getCelebrationCount() >= TreatmentScene::kCelebrationBursts && ++_sinceLast * kFrame > 0.23f) {
            _sinceLast = 0;
            level->startCelebration();
        }
    }
    int _sinceLast = 0;
    // The x-ray view open, the knob held and pushed down-right.
    void openXrayAndSteer()
    {
        const Vec2 button = centreOf(level->getTray()->getButton(4));
        touches()->touchBegan(0, button);
        touches()->touchEnded(0, button);
        step(0.8);
        Node* base = childNamed(level, "joystick");
        Node* knob = base->getChildByTag(Level1::kJoystickKnobTag);
        touches()->touchBegan(1, centreOf(knob));
        touches()->touchMoved(1, centreOf(base) + Vec2(4, -20));
        step(0.2);
    }
};

void BM_Level1BusiestFrame(benchmark::State& state)
{
    LevelRun run;
    run.openXrayAndSteer();
    run.busyWithFoamAndBursts();
    run.step(1.0);
    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        run.keepBursting();
        run.frame();
        renderer.drawTree(run.scene);
        benchmark::DoNotOptimize(renderer.getPixels());
    }
}
BENCHMARK(BM_Level1BusiestFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level1DrawOnly(benchmark::State& state)
{
    LevelRun run;
    run.openXrayAndSteer();
    run.busyWithFoamAndBursts();
    run.step(1.0);
    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        renderer.drawTree(run.scene);
        benchmark::DoNotOptimize(renderer.getPixels());
    }
}
BENCHMARK(BM_Level1DrawOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level1UpdateFoamAndBursts(benchmark::State& state)
{
    LevelRun run;
    run.busyWithFoamAndBursts();
    run.step(1.0);
    for (auto _ : state) {
        run.keepBursting();
        run.frame();
    }
}
BENCHMARK(BM_Level1UpdateFoamAndBursts)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Level1UpdateXrayOpen(benchmark::State& state)
{
    LevelRun run;
    run.openXrayAndSteer();
    for (auto _ : state) run.frame();
}
BENCHMARK(BM_Level1UpdateXrayOpen)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
