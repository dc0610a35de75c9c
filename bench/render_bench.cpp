// The software renderer against pixman on the same frame (300 rotated and
// scaled soft-edged discs, bilinear, source over), and whole busy-scene
// frames at two frame sizes.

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

#ifdef TOYTOWN_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace engine;

namespace {

constexpr int kCanvasW = 640, kCanvasH = 1136, kDisc = 96, kSprites = 300;
constexpr double kPi = 3.14159265358979;

// 96x96 premultiplied RGBA: a coloured disc whose edge fades over 6 texels.
std::vector<std::uint8_t> discPixels()
{
    std::vector<std::uint8_t> px(kDisc * kDisc * 4);
    const float r = kDisc / 2.0f;
    for (int y = 0; y < kDisc; ++y)
        for (int x = 0; x < kDisc; ++x) {
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            float a = std::clamp((r - 1 - d) / 6.0f, 0.0f, 1.0f);
            std::uint8_t* p = &px[(y * kDisc + x) * 4];
            p[0] = std::uint8_t(std::lround((200 + 55.0f * x / kDisc) * a));
            p[1] = std::uint8_t(std::lround((80 + 120.0f * y / kDisc) * a));
            p[2] = std::uint8_t(std::lround(90 * a));
            p[3] = std::uint8_t(std::lround(255 * a));
        }
    return px;
}

struct Placement {
    double x, y, degrees, scale;
};

// Fixed-seed positions, turns and sizes shared by both renderers.
const std::vector<Placement>& placements()
{
    static const std::vector<Placement> list = [] {
        std::mt19937 rng(20240611);
        std::uniform_real_distribution<double> px(0, kCanvasW), py(0, kCanvasH), deg(0, 359), sc(0.5, 1.5);
        std::vector<Placement> out;
        for (int i = 0; i < kSprites; ++i) out.push_back({px(rng), py(rng), deg(rng), sc(rng)});
        return out;
    }();
    return list;
}

// The forward map of one sprite, texture texel -> canvas pixel (y down).
void forward(const Placement& p, double m[6])
{
    double c = std::cos(p.degrees * kPi / 180), s = std::sin(p.degrees * kPi / 180);
    // Centred on the texture, turned, scaled, moved to (x, y).
    m[0] = c * p.scale;
    m[1] = -s * p.scale;
    m[2] = s * p.scale;
    m[3] = c * p.scale;
    m[4] = p.x - (m[0] * 48 + m[1] * 48);
    m[5] = p.y - (m[2] * 48 + m[3] * 48);
}

struct OursFrame {
    SoftwareRenderer renderer{kCanvasW, kCanvasH};
    RefPtr<Texture2D> texture;
    std::vector<Quad> quads;

    OursFrame()
    {
        Director::getInstance()->setContentScaleFactor(1);
        texture = Texture2D::createWithPremultipliedRGBA(kDisc, kDisc, discPixels());
        for (const Placement& p : placements()) {
            double m[6];
            forward(p, m);
            auto at = [&](double u, double v) {
                // The renderer takes design points, y up, 1:1 here.
                return Vec2(float(m[0] * u + m[1] * v + m[4]), float(kCanvasH - (m[2] * u + m[3] * v + m[5])));
            };
            Quad q;
            q.tl = at(0, 0);
            q.tr = at(kDisc, 0);
            q.bl = at(0, kDisc);
            q.br = at(kDisc, kDisc);
            q.uvTL = Vec2(0, 0);
            q.uvTR = Vec2(kDisc, 0);
            q.uvBL = Vec2(0, kDisc);
            q.uvBR = Vec2(kDisc, kDisc);
            quads.push_back(q);
        }
        AutoreleasePool::current().clear();
    }

    void draw()
    {
        renderer.clear(Color4F(0.2f, 0.3f, 0.4f, 1));
        for (const Quad& q : quads)
            renderer.drawQuad(*texture, q, Color4B(255, 255, 255, 255), BlendFunc::ALPHA_PREMULTIPLIED);
    }
};

#ifdef TOYTOWN_HAVE_PIXMAN
struct PixmanFrame {
    std::vector<std::uint32_t> canvas = std::vector<std::uint32_t>(kCanvasW * kCanvasH);
    std::vector<std::uint8_t> disc = discPixels();
    pixman_image_t* dst = nullptr;
    pixman_image_t* src = nullptr;
    std::vector<pixman_transform_t> transforms;
    std::vector<pixman_box32_t> boxes;

    PixmanFrame()
    {
        dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, kCanvasW, kCanvasH, canvas.data(), kCanvasW * 4);
        src = pixman_image_create_bits(PIXMAN_a8b8g8r8, kDisc, kDisc, reinterpret_cast<std::uint32_t*>(disc.data()),
                                       kDisc * 4);
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        for (const Placement& p : placements()) {
            double m[6];
            forward(p, m);
            // pixman maps destination pixels back to the source: the inverse.
            double det = m[0] * m[3] - m[1] * m[2];
            double i0 = m[3] / det, i1 = -m[1] / det, i2 = -m[2] / det, i3 = m[0] / det;
            double i4 = -(i0 * m[4] + i1 * m[5]), i5 = -(i2 * m[4] + i3 * m[5]);
            pixman_transform_t t;
            std::memset(&t, 0, sizeof t);
            t.matrix[0][0] = pixman_double_to_fixed(i0);
            t.matrix[0][1] = pixman_double_to_fixed(i1);
            t.matrix[0][2] = pixman_double_to_fixed(i4);
            t.matrix[1][0] = pixman_double_to_fixed(i2);
            t.matrix[1][1] = pixman_double_to_fixed(i3);
            t.matrix[1][2] = pixman_double_to_fixed(i5);
            t.matrix[2][2] = pixman_fixed_1;
            transforms.push_back(t);
            double xs[4], ys[4];
            int k = 0;
            for (double u : {0.0, double(kDisc)})
                for (double v : {0.0, double(kDisc)}) {
                    xs[k] = m[0] * u + m[1] * v + m[4];
                    ys[k++] = m[2] * u + m[3] * v + m[5];
                }
            pixman_box32_t box;
            box.x1 = std::max(0, int(std::floor(*std::min_element(xs, xs + 4))));
            box.y1 = std::max(0, int(std::floor(*std::min_element(ys, ys + 4))));
            box.x2 = std::min(kCanvasW, int(std::ceil(*std::max_element(xs, xs + 4))));
            box.y2 = std::min(kCanvasH, int(std::ceil(*std::max_element(ys, ys + 4))));
            boxes.push_back(box);
        }
    }
    ~PixmanFrame()
    {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }

    void draw()
    {
        pixman_color_t bg{std::uint16_t(0.2 * 65535), std::uint16_t(0.3 * 65535), std::uint16_t(0.4 * 65535), 65535};
        pixman_box32_t all{0, 0, kCanvasW, kCanvasH};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &bg, 1, &all);
        for (std::size_t i = 0; i < transforms.size(); ++i) {
            const pixman_box32_t& b = boxes[i];
            if (b.x2 <= b.x1 || b.y2 <= b.y1) continue;
            pixman_image_set_transform(src, &transforms[i]);
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, b.x1, b.y1, 0, 0, b.x1, b.y1, b.x2 - b.x1,
                                     b.y2 - b.y1);
        }
    }
};
#endif

void BM_Sprites300_Ours(benchmark::State& state)
{
    OursFrame frame;
    for (auto _ : state) {
        frame.draw();
        benchmark::DoNotOptimize(frame.renderer.getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_Sprites300_Ours)->Unit(benchmark::kMillisecond);

#ifdef TOYTOWN_HAVE_PIXMAN
void BM_Sprites300_Pixman(benchmark::State& state)
{
    PixmanFrame frame;
    for (auto _ : state) {
        frame.draw();
        benchmark::DoNotOptimize(frame.canvas.data());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_Sprites300_Pixman)->Unit(benchmark::kMillisecond);

// Both in one loop, alternating, so the ratio compares like with like; also
// how far apart the two pictures are (mean absolute channel difference).
void BM_Sprites300_Ratio(benchmark::State& state)
{
    OursFrame ours;
    PixmanFrame theirs;
    double oursSeconds = 0, theirsSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours.draw();
        auto t1 = Clock::now();
        theirs.draw();
        auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        theirsSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = double(state.iterations());
    state.counters["ours_ms"] = oursSeconds / n * 1000;
    state.counters["pixman_ms"] = theirsSeconds / n * 1000;
    state.counters["pixman_over_ours"] = theirsSeconds / oursSeconds;
    const std::uint8_t* a = ours.renderer.getPixels();
    const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(theirs.canvas.data());
    double diff = 0;
    for (std::size_t i = 0; i < std::size_t(kCanvasW) * kCanvasH * 4; ++i) diff += std::abs(int(a[i]) - int(b[i]));
    state.counters["mean_abs_diff"] = diff / (double(kCanvasW) * kCanvasH * 4);
}
BENCHMARK(BM_Sprites300_Ratio)->Unit(benchmark::kMillisecond);
#endif

// A screen as busy as the game's: backdrop picture, 80 props turned and
// scaled, labels, a translucent band, a rounded clip with pictures in it
// and draw-node shapes.
Scene* busyScene()
{
    Director* director = Director::getInstance();
    Size visible = director->getVisibleSize();
    Vec2 origin = director->getVisibleOrigin();
    float csf = director->getContentScaleFactor();
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(120, 190, 240, 255)));

    int bw = int(visible.width * csf), bh = int(visible.height * csf);
    std::vector<std::uint8_t> back(std::size_t(bw) * bh * 4);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            std::uint8_t* p = &back[(std::size_t(y) * bw + x) * 4];
            p[0] = std::uint8_t(x * 255 / bw);
            p[1] = std::uint8_t(y * 255 / bh);
            p[2] = 160;
            p[3] = 255;
        }
    Sprite* backdrop = Sprite::createWithTexture(Texture2D::createWithPremultipliedRGBA(bw, bh, std::move(back)));
    backdrop->setPosition(origin + Vec2(visible.width / 2, visible.height / 2));
    scene->addChild(backdrop);

    Texture2D* disc = Texture2D::createWithPremultipliedRGBA(kDisc, kDisc, discPixels());
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(0, visible.width), uy(0, visible.height), deg(0, 359), sc(0.4f, 1.4f);
    for (int i = 0; i < 80; ++i) {
        Sprite* s = Sprite::createWithTexture(disc);
        s->setPosition(origin + Vec2(ux(rng), uy(rng)));
        s->setRotation(i % 3 == 0 ? 0 : deg(rng));
        s->setScale(i % 3 == 0 ? 1 : sc(rng));
        if (i % 5 == 0) s->setOpacity(180);
        if (i % 7 == 0) s->setColor(Color3B(255, 200, 120));
        scene->addChild(s, 1);
    }
    for (int i = 0; i < 8; ++i) {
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
        float a = float(i) / 40 * 2 * float(kPi);
        pts.push_back(Vec2(std::cos(a) * 110, std::sin(a) * 70));
    }
    outline->drawPolygon(pts, Color4F(0, 0, 0, 0), 1, Color4F(0, 0, 0, 0));
    ClippingNode* clip = ClippingNode::create(outline);
    clip->setPosition(origin + Vec2(visible.width / 2, visible.height * 0.7f));
    for (int i = 0; i < 6; ++i) {
        Sprite* s = Sprite::createWithTexture(disc);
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

void BM_BusyScene(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Director::resetInstance();
    Director* director = Director::getInstance();
    director->setFrameSize(Size(float(w), float(h)));
    // Long side 568 points, as the game sets it up.
    float perPoint = h / 568.0f;
    float dw = std::ceil(w / perPoint);
    director->setDesignResolutionSize(dw - std::fmod(dw, 2.0f), 568, ResolutionPolicy::NoBorder);
    director->setContentScaleFactor(w > 384 ? 2 : 1);
    RefPtr<Scene> scene = busyScene();
    AutoreleasePool::current().clear();
    SoftwareRenderer renderer(w, h);
    renderer.useDirectorMapping();
    for (auto _ : state) {
        renderer.drawTree(scene.get());
        benchmark::DoNotOptimize(renderer.getPixels());
    }
    scene.reset();
    Director::resetInstance();
}
BENCHMARK(BM_BusyScene)->Args({640, 1136})->Args({1536, 2048})->Unit(benchmark::kMillisecond);

} // namespace
