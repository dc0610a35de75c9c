// Cost of stepping actions: a scene of N nodes, each running an endless
// eased sequence like the ambient animations of the map, stepped one
// frame (1/60 s) at a time through the director.
//
// The "per_node" counter is the frame time divided by the node count.
// BM_DirectorFrameEmptyScene is the frame without any action, and
// BM_ActionFrameDelayOnly the manager's own walk with the cheapest action,
// so the ratios show what the eased sequences themselves cost.

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

engine::ActionInterval* easedLoop(int i)
{
    // Different lengths per node so the rounds do not all turn in the same frame.
    float d = 0.5f + static_cast<float>(i % 7) * 0.1f;
    return RepeatForever::create(Sequence::create({
        EaseSineInOut::create(MoveBy::create(d, Vec2(0, -7))),
        ScaleTo::create(d, 1.1f),
        DelayTime::create(0.05f),
        EaseSineInOut::create(MoveBy::create(d, Vec2(0, 7))),
        ScaleTo::create(d, 1.0f),
    }));
}

engine::ActionInterval* delayOnly(int) { return RepeatForever::create(DelayTime::create(1.0f)); }

void runFrames(benchmark::State& state, const std::function<ActionInterval*(int)>& make)
{
    const int nodes = static_cast<int>(state.range(0));
    Director::resetInstance();
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    for (int i = 0; i < nodes; ++i) {
        Node* node = Node::create();
        node->setPosition(static_cast<float>(i % 40) * 8, static_cast<float>(i / 40) * 8);
        scene->addChild(node);
        if (make) node->runAction(make(i));
    }
    director->mainLoop(kFrame);   // drains the pool: the tree and the manager own everything now

    for (auto _ : state) director->mainLoop(kFrame);

    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    Director::resetInstance();
    AutoreleasePool::current().clear();
}

void BM_ActionFrameEasedSequence(benchmark::State& state) { runFrames(state, easedLoop); }
void BM_ActionFrameDelayOnly(benchmark::State& state) { runFrames(state, delayOnly); }
void BM_DirectorFrameEmptyScene(benchmark::State& state) { runFrames(state, nullptr); }

} // namespace

BENCHMARK(BM_ActionFrameEasedSequence)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActionFrameDelayOnly)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectorFrameEmptyScene)->Arg(1000)->Unit(benchmark::kMicrosecond);
