// Frame costs of a 40-bone skeleton playing on two tracks and of a
// 500-particle system, at the 640 x 1136 frame the game runs in (design
// 320 x 568, two pixels a point). Update, draw and both together are
// measured apart; compare them within one run.

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/skeleton/SkeletonAnimation.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace engine;

namespace {

// Fixed time step handed to each update, so animation time advances by a sixtieth of a second per
// iteration however long the iteration takes.
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kBones = 40;

// Both node builders call this before creating anything, so whichever benchmark runs first finds
// the director configured, and a second call sets the same values again. Logging is silenced to
// keep its output out of the timings. 640 pixels over 320 points gives the two pixels a point that
// QuadRecorder also reports.
void setUpDirector()
{
    setLogToStderr(false);
    setLogSink([](const std::string&) {});
    Director* director = Director::getInstance();
    director->setFrameSize(Size(640, 1136));
    director->setDesignResolutionSize(320, 568, ResolutionPolicy::NoBorder);
    director->setContentScaleFactor(2);
}

// Four limbs of ten bones around a root; every bone shows a 24 x 12 point
// picture. "idle" turns every bone, "wave" moves and scales every other.
std::string fortyBoneSkeleton()
{
    // The root counts as one of the 40 bones and gets no slot, so the loop adds 39 bones with a
    // picture each: limbs 0 to 2 have ten, limb 3 has nine.
    std::string bones = R"({ "name": "b0", "x": 160, "y": 284 })";
    std::string slots, skins, idle, wave;
    for (int i = 1; i < kBones; ++i) {
        // Bone 11 gives limb 1, inLimb 0: it hangs from b0, turned by 90 degrees. Bone 12 gives
        // inLimb 1: it hangs from b11, 20 points along it and turned by 8.
        int limb = (i - 1) / 10, inLimb = (i - 1) % 10;
        std::string parent = inLimb == 0 ? "b0" : "b" + std::to_string(i - 1);
        std::string name = "b" + std::to_string(i);
        bones += ",\n{ \"name\": \"" + name + "\", \"parent\": \"" + parent + "\", \"length\": 20, \"x\": " +
                 (inLimb == 0 ? "0" : "20") + ", \"rotation\": " + std::to_string(inLimb == 0 ? limb * 90 : 8) + " }";
        // bones already holds the root and can always start with a comma, while these three lists
        // are empty until i = 1 has been written.
        if (i > 1) {
            slots += ",";
            skins += ",";
            idle += ",";
        }
        // The attachment name "part" must match both the skin entry below and the region name in
        // the atlas that fortyBoneNode() writes.
        slots += "{ \"name\": \"" + name + "\", \"bone\": \"" + name + "\", \"attachment\": \"part\" }";
        skins += "\"" + name + "\": { \"part\": { \"x\": 10, \"width\": 24, \"height\": 12 } }";
        // The angle goes from 0 to 12 and back to 0 over two seconds, so the loop joins without a
        // jump. The first key also carries a curve, which makes the update work out eased values
        // as well.
        idle += "\"" + name + "\": { \"rotate\": [ { \"time\": 0, \"angle\": 0, \"curve\": [0.25, 0, 0.75, 1] }, "
                "{ \"time\": 1, \"angle\": 12 }, { \"time\": 2, \"angle\": 0 } ] }";
        // Even bones only, 2 to 38, which makes 19. The comma test looks at wave itself because i
        // > 1 already holds at the first entry and would put a comma in front of it.
        if (i % 2 == 0) {
            if (!wave.empty()) wave += ",";
            wave += "\"" + name + "\": { \"translate\": [ { \"time\": 0, \"x\": 0, \"y\": 0 }, { \"time\": 0.5, \"x\": 2, "
                    "\"y\": 1 }, { \"time\": 1, \"x\": 0, \"y\": 0 } ], \"scale\": [ { \"time\": 0, \"x\": 1, \"y\": 1 }, "
                    "{ \"time\": 1, \"x\": 1.1, \"y\": 1.1 } ] }";
        }
    }
    return "{ \"bones\": [" + bones + "], \"slots\": [" + slots + "], \"skins\": { \"default\": {" + skins +
           "} }, \"animations\": { \"idle\": { \"bones\": {" + idle + "} }, \"wave\": { \"bones\": {" + wave + "} } } }";
}

// Writes the skeleton, its atlas and page into a scratch folder and builds
// the node (once per process).
SkeletonAnimation* fortyBoneNode()
{
    // Kept for the whole run (never released: the process ends first).
    static SkeletonAnimation* node = nullptr;
    // The node is shared by the skeleton benchmarks and keeps its animation time, so each one
    // carries on from the pose the previous one left.
    if (node) return node;
    setUpDirector();
    // The process id keeps two runs at the same time from writing into or deleting each other's
    // folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("skeleton-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> rgba(64 * 64 * 4, 200), png;
    Image::encodePNG(64, 64, rgba.data(), png);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader opens it. The two writes below rely on the same thing.
    std::ofstream(dir / "bench.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                             static_cast<std::streamsize>(png.size()));
    // The page size repeats the 64 x 64 picture encoded above. The 48 x 24 pixel region covers the
    // 24 x 12 point attachment at two pixels a point.
    std::ofstream(dir / "bench.atlas") << "bench.png\nsize: 64,64\npart\n  xy: 0, 0\n  size: 48, 24\n";
    std::ofstream(dir / "bench.pl9") << fortyBoneSkeleton();
    node = SkeletonAnimation::createWithFile((dir / "bench.pl9").string(), (dir / "bench.atlas").string(), 1);
    // Deleting comes before the null check so that a failed load leaves no files behind. The node
    // must have read everything it needs by now.
    std::filesystem::remove_all(dir);
    if (!node) return nullptr;
    // Retained before the pool is cleared below, since the static pointer alone does not keep the
    // node alive.
    node->retain();
    // Both tracks loop and run at once, so an update has to apply wave on top of idle for the even
    // bones.
    if (!node->setAnimation(0, "idle", true) || !node->setAnimation(1, "wave", true)) return nullptr;
    AutoreleasePool::current().clear();
    return node;
}

// A system holding 500 live particles of 10 points (as the levels' bursts
// and bubbles are once halved).
ParticleSystem* fiveHundredParticles()
{
    static ParticleSystem* system = nullptr;
    if (system) return system;
    setUpDirector();
    system = ParticleSystem::createWithTotalParticles(500);
    system->retain();
    system->setLife(2);
    system->setLifeVar(0.2f);
    // About 278 particles a second, which is 500 in 1.8 seconds: the life of 2 less its variation
    // of 0.2. The system can thus fill up before the first particles die.
    system->setEmissionRate(500 / 1.8f);
    system->setAngle(90);
    system->setAngleVar(360);
    system->setSpeed(60);
    system->setSpeedVar(20);
    system->setGravity(Vec2(0, -30));
    system->setStartSize(10);
    system->setEndSize(6);
    system->setStartColor(Color4F(1, 0.8f, 0.4f, 1));
    system->setEndColor(Color4F(1, 1, 1, 0));
    system->setBlendAdditive(true);
    system->setPosition(160, 284);
    // 240 steps make four seconds, well past the longest life of about 2.2, so measuring starts
    // with a steady mix of ages instead of a system still filling.
    for (int i = 0; i < 240; ++i) system->update(kFrame);
    AutoreleasePool::current().clear();
    return system;
}

// Keeps the quads a node draws, to replay them straight into the software
// renderer: the difference to drawing the node is the node's own share.
class QuadRecorder : public Renderer {
public:
    // The texture pointer is not owned, so the texture has to outlive the recording. Here the
    // nodes that supply the textures are retained for the whole run.
    struct Call {
        const Texture2D* texture;
        Quad quad;
        Color4B color;
        BlendFunc blend;
    };
    std::vector<Call> calls;
    void drawQuad(const Texture2D& texture, const Quad& quad, Color4B color, BlendFunc blend) override
    {
        calls.push_back({&texture, quad, color, blend});
    }
    // Polygons, colour masks, clips and masks are dropped, so a replay matches the original
    // drawing only for nodes that draw plain quads.
    void drawPolygon(const Vec2*, int, Color4F, BlendFunc) override {}
    void setColorMask(ColorMask) override {}
    ColorMask getColorMask() const override { return ColorMask(); }
    void pushClipRect(const Rect&) override {}
    void popClipRect() override {}
    void beginMask(float) override {}
    void endMask(bool) override {}
    void popMask() override {}
    void clear(Color4F) override {}
    float pixelsPerPoint() const override { return 2; }
};

// Keeps the recorded order, because overlapping blended quads depend on it.
void replay(const QuadRecorder& recorded, SoftwareRenderer& renderer)
{
    for (const QuadRecorder::Call& call : recorded.calls)
        renderer.drawQuad(*call.texture, call.quad, call.color, call.blend);
}

// One frame buffer serves the benchmarks that draw, and none of them clears it between iterations,
// so each frame lands on top of the last. Call this after the node has been built: the mapping is
// taken once, on the first call, and needs the director sizes set by then.
SoftwareRenderer& frameRenderer()
{
    static SoftwareRenderer renderer(640, 1136);
    static bool mapped = false;
    if (!mapped) {
        renderer.useDirectorMapping();
        mapped = true;
    }
    return renderer;
}

void BM_SkeletonUpdate40Bones2Tracks(benchmark::State& state)
{
    SkeletonAnimation* node = fortyBoneNode();
    // Ends the benchmark with a message instead of going on to use a null node.
    if (!node) return state.SkipWithError("skeleton did not load");
    for (auto _ : state) node->update(kFrame);
}
BENCHMARK(BM_SkeletonUpdate40Bones2Tracks);

// Nothing is updated here, so each iteration draws the same pose.
void BM_SkeletonDraw40Bones(benchmark::State& state)
{
    SkeletonAnimation* node = fortyBoneNode();
    if (!node) return state.SkipWithError("skeleton did not load");
    SoftwareRenderer& renderer = frameRenderer();
    for (auto _ : state) node->visit(renderer, AffineTransform::identity());
}
BENCHMARK(BM_SkeletonDraw40Bones);

void BM_SkeletonSameQuadsStraightToTheRenderer(benchmark::State& state)
{
    SkeletonAnimation* node = fortyBoneNode();
    if (!node) return state.SkipWithError("skeleton did not load");
    QuadRecorder recorded;
    // Recorded once before the timed loop, so walking the bones costs nothing in the result. The
    // pose is the one BM_SkeletonDraw40Bones drew if that ran just before.
    node->visit(recorded, AffineTransform::identity());
    SoftwareRenderer& renderer = frameRenderer();
    for (auto _ : state) replay(recorded, renderer);
    state.counters["quads"] = double(recorded.calls.size());
}
BENCHMARK(BM_SkeletonSameQuadsStraightToTheRenderer);

// The pose changes before each draw, so unlike the draw-only benchmark this one includes whatever
// the node must recompute after an update.
void BM_SkeletonFrame40Bones2Tracks(benchmark::State& state)
{
    SkeletonAnimation* node = fortyBoneNode();
    if (!node) return state.SkipWithError("skeleton did not load");
    SoftwareRenderer& renderer = frameRenderer();
    for (auto _ : state) {
        node->update(kFrame);
        node->visit(renderer, AffineTransform::identity());
    }
}
BENCHMARK(BM_SkeletonFrame40Bones2Tracks);

void BM_ParticlesUpdate500(benchmark::State& state)
{
    ParticleSystem* system = fiveHundredParticles();
    for (auto _ : state) system->update(kFrame);
    // Read after the loop, this shows whether emission kept pace with dying particles; a count far
    // from 500 means the time belongs to another load.
    state.counters["alive"] = system->getParticleCount();
}
BENCHMARK(BM_ParticlesUpdate500);

// The particles stand still during the loop, so each iteration draws the same set at the same
// ages.
void BM_ParticlesDraw500(benchmark::State& state)
{
    ParticleSystem* system = fiveHundredParticles();
    SoftwareRenderer& renderer = frameRenderer();
    for (auto _ : state) system->visit(renderer, AffineTransform::identity());
    state.counters["alive"] = system->getParticleCount();
}
BENCHMARK(BM_ParticlesDraw500);

void BM_ParticlesSameQuadsStraightToTheRenderer(benchmark::State& state)
{
    ParticleSystem* system = fiveHundredParticles();
    QuadRecorder recorded;
    // Neither this benchmark nor BM_ParticlesDraw500 steps the system, so run one after the other
    // they cover the same particles and their times can be subtracted.
    system->visit(recorded, AffineTransform::identity());
    SoftwareRenderer& renderer = frameRenderer();
    for (auto _ : state) replay(recorded, renderer);
    state.counters["quads"] = double(recorded.calls.size());
}
BENCHMARK(BM_ParticlesSameQuadsStraightToTheRenderer);

// Particles move, die and are replaced between draws here, so the number of quads can vary
// slightly from one iteration to the next.
void BM_ParticlesFrame500(benchmark::State& state)
{
    ParticleSystem* system = fiveHundredParticles();
    SoftwareRenderer& renderer = frameRenderer();
    for (auto _ : state) {
        system->update(kFrame);
        system->visit(renderer, AffineTransform::identity());
    }
    state.counters["alive"] = system->getParticleCount();
}
BENCHMARK(BM_ParticlesFrame500);

} // namespace
