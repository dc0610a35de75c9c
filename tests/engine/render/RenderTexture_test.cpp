// Render textures: drawing nodes into a texture and showing it, the x-ray
// composition of the teddy bear level, the still picture behind an
// overlay, PNG output and refusals.

#include "engine/nodes/Image.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/SoftwareRenderer.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

using namespace engine;
using namespace rendertest;

namespace {

// A 64x64-point design on a 128x128-pixel frame at content scale 2, as a
// high-resolution device has it.
class RenderTextureTest : public testsupport::EngineTest {
protected:
    static constexpr int kFrame = 128;
    testsupport::HarnessOptions options() const override
    {
        testsupport::HarnessOptions o;
        o.frame = Size(kFrame, kFrame);
        o.design = Size(64, 64);
        o.contentScale = 2;
        o.resolutionFolder = "";
        return o;
    }

    // Renders `root` at the frame size with the director's mapping.
    std::unique_ptr<SoftwareRenderer> render(Node* root, Color4F background = Color4F(0, 0, 0, 1))
    {
        auto r = std::make_unique<SoftwareRenderer>(kFrame, kFrame);
        r->useDirectorMapping();
        r->drawTree(root, background);
        return r;
    }

    // Frame pixel whose centre is at design point p.
    static Color4B atPoint(const SoftwareRenderer& r, Vec2 p)
    {
        return r.colorAt(int(std::floor(p.x * 2)), int(std::floor(kFrame - p.y * 2)));
    }
};

const Color4B kOrange(255, 128, 0, 255), kPurple(128, 0, 255, 255), kRed(255, 0, 0, 255);
const Color4B kGray(100, 100, 100, 255);

// Four blocks, so a picture turned upside down is caught.
Texture2D* blocks(int w, int h)
{
    return textureFrom(w, h, [w, h](int x, int y) {
        if (y < h / 2) return x < w / 2 ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255);
        return x < w / 2 ? Color4B(0, 0, 255, 255) : Color4B(128, 64, 32, 128);
    });
}

// A texture whose alpha is 255 inside a circle of `radius` texels and 0
// outside (premultiplied white).
Texture2D* hardDisc(int side, float radius)
{
    return textureFrom(side, side, [=](int x, int y) {
        float dx = x + 0.5f - side / 2.0f, dy = y + 0.5f - side / 2.0f;
        return std::hypot(dx, dy) < radius ? Color4B(255, 255, 255, 255) : Color4B(0, 0, 0, 0);
    });
}

} // namespace

TEST_F(RenderTextureTest, NodesDrawnThroughARenderTextureLookTheSameAsDrawnDirectly)
{
    Node* layer = Node::create();
    Sprite* a = Sprite::createWithTexture(blocks(40, 24));
    a->setPosition(20, 44);
    layer->addChild(a);
    Sprite* b = Sprite::createWithTexture(blocks(32, 32));
    b->setPosition(40, 24);
    b->setRotation(35);
    b->setScale(0.8f);
    b->setOpacity(200);
    layer->addChild(b);

    auto direct = render(layer);

    RenderTexture* rt = RenderTexture::create(64, 64);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getTexture()->getPixelsWide(), 128) << "points times the content scale";
    rt->begin();
    rt->drawNode(layer);
    rt->end();
    rt->setPosition(32, 32);
    Node* shown = Node::create();
    shown->addChild(rt);
    auto viaTexture = render(shown);

    EXPECT_EQ(countMismatches(*viaTexture, [&](int x, int y) { return direct->colorAt(x, y); }, 1), 0);
}

TEST_F(RenderTextureTest, XrayShowsPictureAndHeartOnlyUnderTheBrush)
{
    // The picture covers the view: orange left half, purple right half.
    Sprite* picture = Sprite::createWithTexture(textureFrom(128, 128, [](int x, int) {
        return x < 64 ? kOrange : kPurple;
    }));
    picture->setPosition(32, 32);
    Sprite* heart = Sprite::createWithTexture(solidTexture(20, 20, kRed));  // 10x10 points
    heart->setPosition(44, 32);
    Sprite* brush = Sprite::createWithTexture(hardDisc(48, 20));  // radius 10 points
    RenderTexture* rt = RenderTexture::create(64, 64);
    ASSERT_NE(rt, nullptr);
    rt->setPosition(32, 32);
    rt->clear(0, 0, 0, 0);

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(kGray));
    scene->addChild(rt);

    auto xray = [&](Vec2 screenPosition) {
        brush->setPosition(screenPosition);
        rt->getSprite()->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
        rt->begin();
        rt->drawNode(picture);
        rt->drawNode(heart);
        rt->getRenderer()->setColorMask(ColorMask{false, false, false, true});
        BlendFunc pictureBlend = picture->getBlendFunc();
        picture->setBlendFunc(BlendFunc{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
        rt->drawNode(picture);
        picture->setBlendFunc(pictureBlend);
        rt->drawNode(brush);
        rt->getRenderer()->setColorMask(ColorMask());
        rt->end();
    };

    // Expected: inside the brush the picture (and the heart where it lies),
    // outside it the gray behind; the band around the brush's edge is left
    // out (its edge is sampled smoothly).
    auto check = [&](Vec2 brushAt) {
        auto r = render(scene);
        int inside = 0, outside = 0, bad = 0;
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x) {
                Vec2 p((x + 0.5f) / 2, (kFrame - (y + 0.5f)) / 2);
                float d = p.distance(brushAt);
                Color4B want;
                if (d < 9.0f) {
                    bool onHeart = std::fabs(p.x - 44) < 5 && std::fabs(p.y - 32) < 5;
                    bool nearHeartEdge = std::fabs(std::fabs(p.x - 44) - 5) < 0.5f || std::fabs(std::fabs(p.y - 32) - 5) < 0.5f;
                    if (nearHeartEdge && (std::fabs(p.x - 44) < 5.5f && std::fabs(p.y - 32) < 5.5f)) continue;
                    if (std::fabs(p.x - 32) < 0.5f) continue;
                    want = onHeart ? kRed : (p.x < 32 ? kOrange : kPurple);
                    ++inside;
                } else if (d > 11.0f) {
                    want = kGray;
                    ++outside;
                } else {
                    continue;
                }
                Color4B got = r->colorAt(x, y);
                if (!near(got, want, 2) && bad++ < 5)
                    ADD_FAILURE() << "point (" << p.x << "," << p.y << ") is " << str(got) << ", expected "
                                  << str(want);
            }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(inside, 500);
        EXPECT_GT(outside, 5000);
    };

    xray(Vec2(40, 32));
    {
        SCOPED_TRACE("brush over the heart");
        check(Vec2(40, 32));
    }
    // Next frame, the screen moved: drawn again without clearing, the old
    // spot closes and only the new one shows.
    xray(Vec2(16, 40));
    {
        SCOPED_TRACE("brush moved left");
        check(Vec2(16, 40));
    }
}

TEST_F(RenderTextureTest, StillPictureOfTheSceneReplacesItUnseen)
{
    // An overlay hides the scene's first child and shows a picture of the
    // parent layer instead: the screen must not change.
    Scene* scene = Scene::create();
    Node* layer = Node::create();
    scene->addChild(layer);
    Node* content = Node::create();
    layer->addChild(content);
    content->addChild(LayerColor::create(Color4B(30, 90, 60, 255)));
    Sprite* s = Sprite::createWithTexture(blocks(30, 20));
    s->setPosition(20, 50);
    s->setRotation(-12);
    content->addChild(s);
    LayerColor* band = LayerColor::create(Color4B(255, 255, 255, 90), 64, 10);
    band->setPosition(0, 5);
    content->addChild(band);
    auto before = render(scene);

    RenderTexture* screenshot = RenderTexture::create(64, 64);
    ASSERT_NE(screenshot, nullptr);
    screenshot->begin();
    screenshot->drawNode(layer);
    screenshot->end();
    screenshot->setPosition(32, 32);
    layer->addChild(screenshot, 0, 99219);
    content->setVisible(false);
    auto after = render(scene);

    EXPECT_EQ(countMismatches(*after, [&](int x, int y) {
                  Color4B c = before->colorAt(x, y);
                  // The screen's alpha is not shown; compare colour.
                  return Color4B(c.r, c.g, c.b, after->colorAt(x, y).a);
              }, 1),
              0);
}

TEST_F(RenderTextureTest, ClearAndSaveWriteTheTextureUprightAsPNG)
{
    RenderTexture* rt = RenderTexture::create(8, 4);  // 16x8 pixels
    ASSERT_NE(rt, nullptr);
    Sprite* top = Sprite::createWithTexture(solidTexture(16, 4, Color4B(0, 0, 128, 128)));  // half-transparent blue
    top->setAnchorPoint(Vec2(0, 0));
    top->setPosition(0, 2);  // the upper half
    rt->beginWithClear(1, 0, 0, 1);
    rt->drawNode(top);
    rt->end();
    ASSERT_TRUE(rt->saveToFile("still.png"));
    // A picture saved in the writable folder is the player's own, as the settings are.
    struct stat st;
    ASSERT_EQ(::stat(h().dataDir().file("still.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Image image;
    ASSERT_TRUE(image.initWithFile(h().dataDir().file("still.png")));
    ASSERT_EQ(image.getWidth(), 16);
    ASSERT_EQ(image.getHeight(), 8);
    auto px = [&](int x, int y) {
        const std::uint8_t* p = image.getData().data() + (std::size_t(y) * 16 + x) * 4;
        return Color4B(p[0], p[1], p[2], p[3]);
    };
    // Blue at half alpha over opaque red: (127, 0, 128) opaque.
    EXPECT_PRED3(near, px(3, 1), Color4B(127, 0, 128, 255), 1) << str(px(3, 1));
    EXPECT_EQ(px(3, 6), Color4B(255, 0, 0, 255)) << "the lower half keeps the clear colour";

    // Cleared to a translucent colour, the file holds it straight.
    rt->clear(0.5f * 0.4f, 0, 0, 0.4f);  // premultiplied (0.5, 0, 0) at alpha 0.4
    ASSERT_TRUE(rt->saveToFile(h().dataDir().file("clear.png")));
    Image cleared;
    ASSERT_TRUE(cleared.initWithFile(h().dataDir().file("clear.png")));
    const std::uint8_t* p = cleared.getData().data();
    EXPECT_PRED3(near, Color4B(p[0], p[1], p[2], p[3]), Color4B(128, 0, 0, 102), 1);
}

TEST_F(RenderTextureTest, RefusesBadSizesAndMisuseWithALogLine)
{
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
    EXPECT_EQ(RenderTexture::create(-5, 10), nullptr);
    EXPECT_EQ(RenderTexture::create(5000, 10), nullptr) << "10000 pixels wide at content scale 2";
    EXPECT_EQ(h().countLog("RenderTexture: size"), 3);

    RenderTexture* rt = RenderTexture::create(4, 4);
    ASSERT_NE(rt, nullptr);
    Sprite* s = Sprite::createWithTexture(solidTexture(8, 8, kRed));
    s->setPosition(2, 2);
    h().clearLog();
    rt->drawNode(s);
    EXPECT_EQ(rt->getTexture()->pixelAt(4, 4), 0u) << "nothing drawn outside begin/end";
    EXPECT_EQ(rt->getRenderer(), nullptr);
    rt->end();
    EXPECT_EQ(h().countLog("RenderTexture::"), 2);

    // Drawing the render texture into itself is refused, not a crash.
    rt->begin();
    rt->drawNode(s);
    rt->drawNode(rt);
    rt->end();
    EXPECT_EQ(rt->getTexture()->pixelAt(4, 4), 0xFF0000FFu);
    EXPECT_EQ(h().countLog("the texture being drawn into"), 1);
}
