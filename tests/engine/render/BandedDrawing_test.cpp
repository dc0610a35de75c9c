// A frame drawn in horizontal bands on several threads must be the same
// bytes as the frame drawn on one: a scene with every kind of draw (turned,
// scaled and tinted sprites, colour layers, stencils plain, thresholded and
// inverted, nested clipping, shapes and text) on a canvas whose rows do
// not split evenly.

#include "engine/nodes/ClippingNode.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/SoftwareRenderer.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace engine;
using namespace rendertest;

namespace {

// 157 rows leave a remainder for each thread count the test tries: 1 for 2 threads, 1 for 3, and 3
// for 7. Changing the height or the counts can lose that.
constexpr int kW = 203, kH = 157;

class BandedDrawingTest : public testsupport::EngineTest {
protected:
    testsupport::HarnessOptions options() const override
    {
        // Frame and design get the same size as the renderers' canvas, so the positions below can
        // be written in terms of kW and kH.
        testsupport::HarnessOptions o = canvasOptions(kW);
        o.frame = Size(kW, kH);
        o.design = Size(kW, kH);
        return o;
    }
};

Texture2D* discTexture(int side)
{
    return textureFrom(side, side, [&](int x, int y) -> Color4B {
        float d = std::hypot(x + 0.5f - side / 2.0f, y + 0.5f - side / 2.0f);
        // Opaque up to 4 pixels inside the rim, then fading to nothing: for side 40, alpha is 1 up
        // to d = 15, 0.5 at 17 and 0 from 19 on.
        float a = std::clamp((side / 2.0f - 1 - d) / 4.0f, 0.0f, 1.0f);
        // Colours are multiplied by the alpha here, and c(255) yields the alpha itself.
        auto c = [&](float v) { return std::uint8_t(std::lround(v * a)); };
        return Color4B(c(200 + 55.0f * x / side), c(60 + 150.0f * y / side), c(90), c(255));
    });
}

// Everything is computed from loop indices, with nothing random, so a differing pixel turns up
// again on the next run. The z orders 1 to 5 fix what blends over what.
Scene* busyScene()
{
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(120, 190, 240, 255)));
    Texture2D* disc = discTexture(40);
    for (int i = 0; i < 40; ++i) {
        Sprite* s = Sprite::createWithTexture(disc);
        // The multipliers share no factor with 203 and 157, so the 40 positions are all distinct
        // and scatter over the whole height; i = 5 lands at (185, 108).
        s->setPosition(Vec2(float((i * 37) % kW), float((i * 53) % kH)));
        s->setRotation(i % 3 == 0 ? 0.0f : float(i * 29 % 360));
        // Scales run from 0.4 to 1.52, so the 40-pixel disc is drawn between 16 and about 61
        // pixels wide.
        s->setScale(0.4f + 0.07f * float(i % 17));
        if (i % 4 == 0) s->setOpacity(170);
        if (i % 5 == 0) s->setColor(Color3B(255, 200, 120));
        if (i % 6 == 0) s->setBlendFunc(BlendFunc::ADDITIVE);
        scene->addChild(s, 1);
    }
    // The band covers y 47.1 to 78.5, so its edges fall between whole rows.
    LayerColor* band = LayerColor::create(Color4B(0, 0, 0, 100), kW, kH * 0.2f);
    band->setPosition(Vec2(0, kH * 0.3f));
    scene->addChild(band, 2);
    if (Label* l = Label::create("Toytown Clinic", "Arial-BoldMT", 18)) {
        l->setPosition(Vec2(kW / 2.0f, kH * 0.8f));
        scene->addChild(l, 3);
    }

    // A round stencil with sprites inside, an inverted one with a threshold
    // holding a clipping rectangle.
    for (int k = 0; k < 2; ++k) {
        DrawNode* outline = DrawNode::create();
        std::vector<Vec2> pts;
        for (int i = 0; i < 24; ++i) {
            float a = float(i) / 24 * 6.2831853f;
            pts.push_back(Vec2(std::cos(a) * 50, std::sin(a) * 30));
        }
        // The second fill's alpha of 0.6 lies just above the 0.5 threshold set below, so the
        // threshold keeps the polygon's inside as stencil.
        outline->drawPolygon(pts, Color4F(1, 1, 1, k == 0 ? 1.0f : 0.6f), 1, Color4F(0, 0, 0, 1));
        ClippingNode* clip = ClippingNode::create(outline);
        clip->setPosition(Vec2(kW * (0.3f + 0.4f * k), kH * (0.35f + 0.3f * k)));
        if (k == 1) {
            clip->setInverted(true);
            clip->setAlphaThreshold(0.5f);
        }
        Node* holder = clip;
        if (k == 1) {
            ClippingNode* rect = ClippingNode::create();
            // The rectangle reaches x ±60 and y ±25 while the ellipse reaches ±50 and ±30, so the
            // inverted clip leaves only the ends and corners of the rectangle to draw in.
            rect->setClippingRect(Rect(-60, -25, 120, 50));
            clip->addChild(rect);
            holder = rect;
        }
        for (int i = 0; i < 5; ++i) {
            Sprite* s = Sprite::createWithTexture(disc);
            s->setPosition(Vec2(-50 + 25.0f * i, 0));
            s->setScale(1.3f);
            s->setRotation(float(20 * i));
            holder->addChild(s);
        }
        scene->addChild(clip, 4);
    }

    DrawNode* shapes = DrawNode::create();
    for (int i = 0; i < 12; ++i)
        shapes->drawDot(Vec2(float((i * 61) % kW), float((i * 41) % kH)), 5, Color4F(1, 1, 1, 0.7f));
    shapes->drawSegment(Vec2(10, 10), Vec2(kW - 10, 40), 3, Color4F(1, 0.5f, 0, 1));
    scene->addChild(shapes, 5);
    return scene;
}

} // namespace

// Pixels of `banded` that differ from `one`, the first few reported.
int differingPixels(const SoftwareRenderer& banded, const SoftwareRenderer& one, const std::string& what)
{
    // The size comes from `one`, so both renderers must have equal dimensions, or the reads run
    // past a buffer or pair up the wrong pixels.
    const int n = one.getWidth() * one.getHeight();
    int differing = 0;
    for (int i = 0; i < n; ++i) {
        if (std::memcmp(banded.getPixels() + i * 4, one.getPixels() + i * 4, 4) == 0) continue;
        const int x = i % one.getWidth(), y = i / one.getWidth();
        // The increment happens on every difference, so the returned total is complete even though
        // only three are reported.
        if (differing++ < 3)
            ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") " << str(banded.colorAt(x, y)) << " vs "
                          << str(one.colorAt(x, y));
    }
    return differing;
}

TEST_F(BandedDrawingTest, EveryThreadCountGivesTheSameFrame)
{
    RefPtr<Scene> scene = busyScene();
    SoftwareRenderer one(kW, kH);
    one.useDirectorMapping();
    one.drawTree(scene.get());
    {
        // Not a blank or single-colour frame.
        int distinct = 0;
        // This counts changes between neighbouring pixels, not colours; more than 7967 of the
        // 31871 pixels must differ from the one before.
        for (int i = 1; i < kW * kH; ++i)
            if (std::memcmp(one.getPixels() + i * 4, one.getPixels() + (i - 1) * 4, 4) != 0) ++distinct;
        EXPECT_GT(distinct, kW * kH / 4);
    }
    for (int threads : {2, 3, 7}) {
        SoftwareRenderer banded(kW, kH);
        banded.useDirectorMapping();
        banded.setThreads(threads);
        // Twice: the second frame reuses the bands' buffers.
        for (int pass = 0; pass < 2; ++pass) {
            banded.drawTree(scene.get());
            EXPECT_EQ(differingPixels(banded, one, std::to_string(threads) + " threads, pass " + std::to_string(pass)), 0);
        }
    }
    // A new size gives new bands.
    SoftwareRenderer banded(kW, kH);
    banded.useDirectorMapping();
    banded.setThreads(3);
    // Drawn once at the old size, so that the resize meets a renderer already in use.
    banded.drawTree(scene.get());
    // Fatal on failure, because comparing canvases of different sizes would be meaningless.
    ASSERT_TRUE(banded.resize(kW - 30, kH - 40) && one.resize(kW - 30, kH - 40));
    banded.useDirectorMapping();
    one.useDirectorMapping();
    banded.drawTree(scene.get());
    one.drawTree(scene.get());
    EXPECT_EQ(differingPixels(banded, one, "after resizing"), 0);
}
