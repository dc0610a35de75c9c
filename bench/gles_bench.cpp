// The GL ES 2 renderer against the software renderer on the game's map
// (the real game, started as the headless host starts it, Play tapped) and
// on a busy level-like scene: frame time of both backends, and the draw
// calls of a GL frame with and without batching (counter "draw_calls").
//
// The GL backend runs on Mesa's CPU driver here (llvmpipe): its times say
// what the CPU rasterizer costs, not what a phone's GPU does. A GL frame is
// timed up to glFinish (the driver works asynchronously).

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/ClippingNode.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/GLES2Device.h"
#include "engine/render/GLES2Offscreen.h"
#include "engine/render/GLES2Renderer.h"
#include "engine/render/SoftwareRenderer.h"
#include "hosts/common/HostSession.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace engine;

namespace {

// One GL context for the whole run.
GLES2Offscreen* gl()
{
    static GLES2Offscreen* backend = [] {
        std::string why;
        auto b = GLES2Offscreen::create(&why);
        if (!b) std::fprintf(stderr, "gles_bench: no GL ES context (%s)\n", why.c_str());
        return b.release();
    }();
    return backend;
}

// The game as the headless host runs it, on the map after Play was tapped.
class GameOnTheMap {
public:
    // Kept to the end of the process (its services outlive the benchmarks).
    static GameOnTheMap& get()
    {
        static auto* game = new GameOnTheMap();
        return *game;
    }
    Scene* scene() { return Director::getInstance()->getRunningScene(); }
    bool ok() const { return _ok; }

private:
    GameOnTheMap()
    {
        gl();  // render textures made by the game draw through GL from the start
        std::filesystem::path dir = std::filesystem::temp_directory_path() / "toytown-gles-bench";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "script.txt") << "4.0 tap 160 227.2\n";
        host::HostOptions o;
        o.headless = true;
        o.dataDir = (dir / "data").string() + "/";
        o.inputFile = (dir / "script.txt").string();
        o.seconds = 1000;
        _session = std::make_unique<host::HostSession>(o);
        std::string error;
        host::SessionSetup setup;
        setup.simulatedClock = true;
        _ok = _session->start(setup, error);
        if (!_ok) std::fprintf(stderr, "gles_bench: the game did not start: %s\n", error.c_str());
        while (_ok && _session->time() < 5.3) _session->step(1.0 / 60.0);
        if (_ok) {
            Size f = Director::getInstance()->getFrameSize();
            std::fprintf(stderr, "gles_bench: %s with %d children on a %gx%g frame\n", scene()->getDescription(),
                         int(scene()->getChildren().size()), f.width, f.height);
        }
    }
    std::unique_ptr<host::HostSession> _session;
    bool _ok = false;
};

Texture2D* soft(int side, Color4B c)
{
    std::vector<std::uint8_t> px(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float dx = (x + 0.5f) / side - 0.5f, dy = (y + 0.5f) / side - 0.5f;
            float a = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy) * 2);
            std::uint8_t* p = &px[(std::size_t(y) * side + x) * 4];
            p[0] = std::uint8_t(c.r * a);
            p[1] = std::uint8_t(c.g * a);
            p[2] = std::uint8_t(c.b * a);
            p[3] = std::uint8_t(255 * a);
        }
    return Texture2D::createWithPremultipliedRGBA(side, side, std::move(px));
}

// A level-like screen: a backdrop, props from four pictures drawn in
// picture order where a level groups them (tray) and interleaved where it
// does not (the patient's parts), three particle systems, labels, a
// clipping node, shapes.
Scene* busyLevel()
{
    Director* director = Director::getInstance();
    Size visible = director->getVisibleSize();
    Vec2 origin = director->getVisibleOrigin();
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(250, 235, 210, 255)));
    Texture2D* pictures[4] = {soft(96, Color4B(230, 80, 60, 255)), soft(64, Color4B(60, 160, 230, 255)),
                              soft(80, Color4B(90, 200, 90, 255)), soft(48, Color4B(250, 220, 60, 255))};
    seedRandom(3);
    for (int i = 0; i < 40; ++i) {  // tray: grouped by picture
        Sprite* s = Sprite::createWithTexture(pictures[i / 10]);
        s->setPosition(origin + Vec2(20 + (i % 10) * 30.f, 40 + (i / 10) * 14.f));
        scene->addChild(s, 1);
    }
    for (int i = 0; i < 60; ++i) {  // the patient: parts of all pictures, turned
        Sprite* s = Sprite::createWithTexture(pictures[i % 4]);
        s->setPosition(origin + Vec2(visible.width * random01(), visible.height * (0.3f + 0.6f * random01())));
        s->setRotation(360 * random01());
        s->setScale(0.5f + random01());
        scene->addChild(s, 2);
    }
    const ParticlePreset presets[] = {ParticlePreset::Sun, ParticlePreset::Explosion, ParticlePreset::Smoke};
    for (int i = 0; i < 3; ++i) {
        ParticleSystem* p = ParticleSystem::createWithPreset(presets[i]);
        p->setTexture(pictures[3]);
        p->setPosition(origin + Vec2(visible.width * (0.25f + 0.25f * i), visible.height * 0.5f));
        scene->addChild(p, 3);
        for (int f = 0; f < 90; ++f) p->update(1 / 60.f);
    }
    for (int i = 0; i < 5; ++i)
        if (Label* l = Label::create("Sponge " + std::to_string(i), "Arial-BoldMT", 18)) {
            l->setPosition(origin + Vec2(visible.width / 2, visible.height * (0.15f + 0.15f * i)));
            scene->addChild(l, 4);
        }
    DrawNode* outline = DrawNode::create();
    outline->drawDot(Vec2(0, 0), 60, Color4F(1, 1, 1, 1));
    ClippingNode* clip = ClippingNode::create(outline);
    clip->setPosition(origin + Vec2(visible.width / 2, visible.height * 0.75f));
    for (int i = 0; i < 5; ++i) {
        Sprite* s = Sprite::createWithTexture(pictures[0]);
        s->setPosition(Vec2(-60 + 30.f * i, 0));
        clip->addChild(s);
    }
    scene->addChild(clip, 5);
    return scene;
}

class BusyLevel {
public:
    static BusyLevel& get()
    {
        static auto* level = new BusyLevel();
        return *level;
    }
    Scene* scene() { return _scene.get(); }

private:
    BusyLevel()
    {
        GameOnTheMap::get();  // the director as the game set it up
        _scene = busyLevel();
        AutoreleasePool::current().clear();
    }
    RefPtr<Scene> _scene;
};

Size frameSize() { return Director::getInstance()->getFrameSize(); }

void software(benchmark::State& state, Scene* scene)
{
    Size f = frameSize();
    SoftwareRenderer r(int(f.width), int(f.height));
    r.useDirectorMapping();
    for (auto _ : state) {
        r.drawTree(scene);
        benchmark::DoNotOptimize(r.getPixels());
    }
}

void gles(benchmark::State& state, Scene* scene)
{
    if (!gl()) {
        state.SkipWithError("no GL ES context");
        return;
    }
    Size f = frameSize();
    GLES2Renderer r(int(f.width), int(f.height), GLES2Renderer::Target::Offscreen);
    r.setBatching(state.range(0) != 0);
    r.useDirectorMapping();
    r.drawTree(scene);  // textures uploaded before timing
    glFinish();
    std::uint64_t calls = r.drawCalls(), frames = 0;
    for (auto _ : state) {
        r.drawTree(scene);
        glFinish();
        ++frames;
    }
    state.counters["draw_calls"] = double(r.drawCalls() - calls) / double(frames ? frames : 1);
}

void BM_Map_Software(benchmark::State& state)
{
    if (!GameOnTheMap::get().ok()) return state.SkipWithError("the game did not start");
    software(state, GameOnTheMap::get().scene());
}
void BM_Map_GLES(benchmark::State& state)
{
    if (!GameOnTheMap::get().ok()) return state.SkipWithError("the game did not start");
    gles(state, GameOnTheMap::get().scene());
}
void BM_BusyLevel_Software(benchmark::State& state) { software(state, BusyLevel::get().scene()); }
void BM_BusyLevel_GLES(benchmark::State& state) { gles(state, BusyLevel::get().scene()); }

BENCHMARK(BM_Map_Software)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map_GLES)->ArgName("batching")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyLevel_Software)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyLevel_GLES)->ArgName("batching")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
