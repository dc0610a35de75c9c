// Whole busy-scene frames at phone and tablet sizes (the anchors and the
// floors are in render_anchors_bench.cpp).

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/nodes/ClippingNode.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/SoftwareRenderer.h"

#include <benchmark/benchmark.h>


#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace engine;

namespace {

// discPixels() sizes its buffer by this and busyScene() passes the same value as the texture's
// width and height, so the two must change together.
constexpr int kDisc = 96;
constexpr double kPi = 3.14159265358979;

// 96x96 premultiplied RGBA: a coloured disc whose edge fades over 6 texels.
std::vector<std::uint8_t> discPixels()
{
    std::vector<std::uint8_t> px(kDisc * kDisc * 4);
    const float r = kDisc / 2.0f;
    for (int y = 0; y < kDisc; ++y)
        for (int x = 0; x < kDisc; ++x) {
            // The half texel measures from texel centres, so the disc is symmetric about the
            // middle of the picture.
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            // With r = 48 the fade runs from d = 41 (a = 1) through d = 44 (a = 0.5) to d = 47 (a
            // = 0). The clamp keeps the corners, where d is about 67, from giving negative values
            // that would not fit a byte.
            float a = std::clamp((r - 1 - d) / 6.0f, 0.0f, 1.0f);
            std::uint8_t* p = &px[(y * kDisc + x) * 4];
            // Colour is multiplied by a before rounding, as premultiplied pixels need: at x = 48
            // and a = 0.5 red is 227.5 * 0.5, stored as 114, beside an alpha of 128.
            p[0] = std::uint8_t(std::lround((200 + 55.0f * x / kDisc) * a));
            p[1] = std::uint8_t(std::lround((80 + 120.0f * y / kDisc) * a));
            p[2] = std::uint8_t(std::lround(90 * a));
            p[3] = std::uint8_t(std::lround(255 * a));
        }
    return px;
}

// A screen as busy as the game's: backdrop picture, 80 props turned and
// scaled, labels, a translucent band, a rounded clip with pictures in it
// and draw-node shapes.
Scene* busyScene()
{
    // The sizes below come from the director, so it must be fully configured before this runs.
    Director* director = Director::getInstance();
    Size visible = director->getVisibleSize();
    Vec2 origin = director->getVisibleOrigin();
    float csf = director->getContentScaleFactor();
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(120, 190, 240, 255)));

    // Points become pixels here: a visible area of 320 x 568 at scale 2 needs a 640 x 1136
    // picture.
    int bw = int(visible.width * csf), bh = int(visible.height * csf);
    std::vector<std::uint8_t> back(std::size_t(bw) * bh * 4);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            std::uint8_t* p = &back[(std::size_t(y) * bw + x) * 4];
            // As x stays below bw the ramp ends at 254 for a width of 640 and cannot overflow the
            // byte. Alpha is 255, so these colours are already valid premultiplied values.
            p[0] = std::uint8_t(x * 255 / bw);
            p[1] = std::uint8_t(y * 255 / bh);
            p[2] = 160;
            p[3] = 255;
        }
    Sprite* backdrop = Sprite::createWithTexture(Texture2D::createWithPremultipliedRGBA(bw, bh, std::move(back)));
    backdrop->setPosition(origin + Vec2(visible.width / 2, visible.height / 2));
    scene->addChild(backdrop);

    Texture2D* disc = Texture2D::createWithPremultipliedRGBA(kDisc, kDisc, discPixels());
    // The fixed seed repeats the same layout for a given size within one build, so runs with
    // different thread counts draw the same scene.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(0, visible.width), uy(0, visible.height), deg(0, 359), sc(0.4f, 1.4f);
    for (int i = 0; i < 80; ++i) {
        Sprite* s = Sprite::createWithTexture(disc);
        s->setPosition(origin + Vec2(ux(rng), uy(rng)));
        // Every third prop stays upright at full size, 27 of the 80, and skips both random draws.
        // Changing this condition therefore also shifts the positions of the props and dots that
        // follow.
        s->setRotation(i % 3 == 0 ? 0 : deg(rng));
        s->setScale(i % 3 == 0 ? 1 : sc(rng));
        if (i % 5 == 0) s->setOpacity(180);
        if (i % 7 == 0) s->setColor(Color3B(255, 200, 120));
        scene->addChild(s, 1);
    }
    for (int i = 0; i < 8; ++i) {
        // A label that cannot be made is skipped, which leaves less text in the measured frame.
        if (Label* l = Label::create("Toytown Clinic " + std::to_string(i), "Arial-BoldMT", 22)) {
            l->setPosition(origin + Vec2(visible.width / 2, visible.height * (0.1f + 0.1f * i)));
            scene->addChild(l, 2);
        }
    }
    LayerColor* band = LayerColor::create(Color4B(0, 0, 0, 100), visible.width, visible.height * 0.15f);
    band->setPosition(origin + Vec2(0, visible.height * 0.05f));
    scene->addChild(band, 3);

    DrawNode* outline = DrawNode::create();
    std::vector<Vec2> pts;
    for (int i = 0; i < 40; ++i) {
        // The float cast avoids an integer division that would give 0 for each i. The last angle
        // is 39/40 of a turn, so the first point is not repeated.
        float a = float(i) / 40 * 2 * float(kPi);
        pts.push_back(Vec2(std::cos(a) * 110, std::sin(a) * 70));
    }
    outline->drawPolygon(pts, Color4F(0, 0, 0, 0), 1, Color4F(0, 0, 0, 0));
    ClippingNode* clip = ClippingNode::create(outline);
    clip->setPosition(origin + Vec2(visible.width / 2, visible.height * 0.7f));
    for (int i = 0; i < 6; ++i) {
        Sprite* s = Sprite::createWithTexture(disc);
        // These positions are relative to the clip, which already carries the origin, and run from
        // -100 to 100 in steps of 40.
        s->setPosition(Vec2(-100 + 40.0f * i, 0));
        s->setScale(1.3f);
        clip->addChild(s);
    }
    scene->addChild(clip, 4);

    DrawNode* shapes = DrawNode::create();
    for (int i = 0; i < 20; ++i) shapes->drawDot(origin + Vec2(ux(rng), uy(rng)), 6, Color4F(1, 1, 1, 0.8f));
    shapes->drawSegment(origin + Vec2(20, 20), origin + Vec2(visible.width - 20, 60), 3, Color4F(1, 0.5f, 0, 1));
    scene->addChild(shapes, 5);
    return scene;
}

// Only the drawTree() loop is timed; building the scene and the renderer happens before it. The
// director is reset at both ends so that no size settings pass from one run to the next.
void BM_BusyScene(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Director::resetInstance();
    Director* director = Director::getInstance();
    director->setFrameSize(Size(float(w), float(h)));
    // Long side 568 points, as the game sets it up.
    float perPoint = h / 568.0f;
    // Rounding up and then down to an even number absorbs float error: 768 x 1024 works out at 426
    // points, and a result a hair above that becomes 427 and then 426 again.
    float dw = std::ceil(w / perPoint);
    director->setDesignResolutionSize(dw - std::fmod(dw, 2.0f), 568, ResolutionPolicy::NoBorder);
    director->setContentScaleFactor(w > 384 ? 2 : 1);
    // The reference must be taken before the pool is cleared on the next line, or the scene could
    // be freed with the other temporaries.
    RefPtr<Scene> scene = busyScene();
    AutoreleasePool::current().clear();
    SoftwareRenderer renderer(w, h);
    renderer.useDirectorMapping();
#if __has_include("engine/render/BandWorkers.h")
    renderer.setThreads(int(state.range(2)));
#else
    // Without banded drawing the runs with more threads are skipped, so that single-threaded times
    // are not reported under their names.
    if (state.range(2) > 1) state.SkipWithError("no banded drawing in this build");
#endif
    for (auto _ : state) {
        renderer.drawTree(scene.get());
        benchmark::DoNotOptimize(renderer.getPixels());
    }
    // Released by hand because the RefPtr would otherwise let go at the end of the function, after
    // the director has been reset.
    scene.reset();
    Director::resetInstance();
}
// Frame width, height, drawing threads.
BENCHMARK(BM_BusyScene)
    ->ArgsProduct({{640}, {1136}, {1, 2, 4}})
    ->ArgsProduct({{768}, {1024}, {1, 4}})
    ->ArgsProduct({{1536}, {2048}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond);

} // namespace
