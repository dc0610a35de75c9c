// The same scenes drawn by the software renderer and by the GL ES 2
// renderer (Mesa on the CPU), compared pixel by pixel.
//
// Bounds: the mean difference of every channel is at most 1/255, and no
// channel of any pixel differs by more than kPixelBound (3/255). Both
// backends sample with the same integer arithmetic; what is left is
// rounding: the software blend rounds each product before adding, GL's
// fixed-function blend rounds once (1 unit), and the software renderer
// steps texel coordinates along a row in 16.16 fixed point while GL
// interpolates floats, so a bilinear weight can land one 1/256 step away
// (1 unit). Pixels of nearest-sampled, scaled pictures whose centre falls
// within about 1/1000 texel of a texel edge may take the neighbouring
// texel in one backend and not the other; those may exceed the bound, and
// fewer than 0.1% of a frame's pixels may.

#include "engine/base/Random.h"
#include "engine/nodes/ClippingNode.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/SoftwareRenderer.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/engine/render_gles/GLESTestUtil.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace engine;
using namespace rendertest;

namespace {

constexpr int kFrame = 200;      // pixels
constexpr int kPixelBound = 3;   // 0..255 units
constexpr double kMeanBound = 1.0;

class BackendComparisonTest : public glestest::GLESTest {
protected:
    testsupport::HarnessOptions options() const override
    {
        testsupport::HarnessOptions o;
        o.frame = Size(kFrame, kFrame);
        o.design = Size(kFrame / 2, kFrame / 2);
        o.contentScale = 2;
        o.resolutionFolder = "";
        return o;
    }
};

// Premultiplied picture: colour ramps, a soft round edge, a hard notch.
Texture2D* picture(int w, int h)
{
    return textureFrom(w, h, [w, h](int x, int y) {
        double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
        double r = std::sqrt(dx * dx + dy * dy) * 2;
        int a = r >= 1 ? 0 : int(std::lround(255 * std::min(1.0, (1 - r) * 3)));
        if (x > w * 3 / 4 && y < h / 4) a = 255;
        int cr = x * 255 / (w - 1), cg = y * 255 / (h - 1), cb = ((x / 3) ^ (y / 3)) & 1 ? 230 : 40;
        return Color4B(std::uint8_t(cr * a / 255), std::uint8_t(cg * a / 255), std::uint8_t(cb * a / 255),
                       std::uint8_t(a));
    });
}

Texture2D* checker(int w, int h, int cell)
{
    return textureFrom(w, h, [cell](int x, int y) {
        bool on = ((x / cell) + (y / cell)) % 2 == 0;
        return on ? Color4B(250, 200, 20, 255) : Color4B(10, 30, 120, 160);
    });
}

Sprite* spriteAt(Texture2D* texture, float x, float y)
{
    Sprite* s = Sprite::createWithTexture(texture);
    s->setPosition(x, y);
    return s;
}

// The backdrop every scene starts from: a colour and diagonal stripes, so
// blends read a varied destination.
Node* backdrop()
{
    Node* root = Node::create();
    root->addChild(LayerColor::create(Color4B(40, 80, 120, 255)));
    Sprite* stripes = spriteAt(textureFrom(200, 200,
                                           [](int x, int y) {
                                               bool on = ((x + y) / 10) % 2 == 0;
                                               return on ? Color4B(0, 90, 40, 180) : Color4B(0, 0, 0, 0);
                                           }),
                               50, 50);
    root->addChild(stripes);
    return root;
}

Node* blends(bool)
{
    Node* root = backdrop();
    const BlendFunc pairs[] = {BlendFunc::ALPHA_PREMULTIPLIED,
                               BlendFunc::ALPHA_NON_PREMULTIPLIED,
                               BlendFunc::ADDITIVE,
                               BlendFunc::DISABLE,
                               {BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha},
                               {BlendFactor::DstAlpha, BlendFactor::OneMinusSrcAlpha},
                               {BlendFactor::OneMinusDstAlpha, BlendFactor::One},
                               {BlendFactor::SrcAlpha, BlendFactor::OneMinusDstAlpha}};
    int i = 0;
    for (const BlendFunc& blend : pairs) {
        Sprite* s = spriteAt(picture(40, 40), 14 + (i % 4) * 24.f, 25 + (i / 4) * 40.f);
        s->setBlendFunc(blend);
        if (i % 3 == 1) s->setColor(Color3B(255, 160, 90));
        if (i % 2 == 1) s->setOpacity(170);
        root->addChild(s);
        ++i;
    }
    return root;
}

Node* sampling(bool)
{
    Node* root = backdrop();
    Texture2D* pic = picture(48, 36);
    root->addChild(spriteAt(pic, 15, 15));                    // 1:1 on whole pixels
    root->addChild(spriteAt(pic, 40.25f, 15.25f));            // 1:1 on half pixels
    Sprite* scaled = spriteAt(pic, 75, 20);
    scaled->setScale(1.37f, 0.81f);
    root->addChild(scaled);
    Sprite* turned = spriteAt(pic, 25, 55);
    turned->setRotation(31);
    turned->setScale(1.2f);
    turned->setColor(Color3B(200, 255, 120));
    root->addChild(turned);
    Sprite* quarter = spriteAt(pic, 60, 55);
    quarter->setRotation(90);
    quarter->setFlippedX(true);
    root->addChild(quarter);
    // A frame of a sheet, scaled: no texel of the neighbouring frame shows.
    Sprite* frame = Sprite::createWithTexture(checker(64, 64, 4), Rect(8, 8, 12, 12));
    frame->setPosition(85, 55);
    frame->setScale(2.3f);
    frame->setRotation(-12);
    root->addChild(frame);
    Texture2D* aliased = checker(32, 32, 3);
    aliased->setAliasTexParameters();
    Sprite* big = spriteAt(aliased, 25, 85);
    big->setScale(1.9f);
    root->addChild(big);
    Sprite* aliasedTurn = spriteAt(aliased, 70, 85);
    aliasedTurn->setRotation(23);
    aliasedTurn->setScale(1.3f);
    root->addChild(aliasedTurn);
    return root;
}

Node* clipping(bool)
{
    Node* root = backdrop();
    struct Clip {
        float threshold;
        bool inverted;
        Vec2 at;
    };
    const Clip clips[] = {{1, false, {25, 25}}, {0.5f, false, {75, 25}}, {1, true, {25, 75}}, {0.3f, true, {75, 75}}};
    for (const Clip& c : clips) {
        Sprite* stencil = spriteAt(picture(50, 50), 0, 0);
        stencil->setRotation(20);
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->setInverted(c.inverted);
        clip->setPosition(c.at);
        Sprite* content = spriteAt(checker(60, 60, 5), 0, 0);
        content->setScale(1.1f);
        clip->addChild(content);
        // A clipping node inside: both masks hold.
        DrawNode* star = DrawNode::create();
        std::vector<Vec2> points;
        for (int k = 0; k < 10; ++k) {
            float a = k * 3.14159265f / 5, r = k % 2 ? 5.f : 13.f;
            points.push_back(Vec2(std::cos(a) * r, std::sin(a) * r));
        }
        star->drawPolygon(points, Color4F(1, 1, 1, 1), 0, Color4F(0, 0, 0, 0));
        ClippingNode* inner = ClippingNode::create(star);
        inner->setPosition(6, -4);
        inner->addChild(LayerColor::create(Color4B(230, 30, 30, 200), 40, 40));
        clip->addChild(inner);
        root->addChild(clip);
    }
    return root;
}

Node* clipRectangles(bool)
{
    Node* root = backdrop();
    ClippingNode* outer = ClippingNode::create();
    outer->setClippingRect(Rect(10.3f, 12.6f, 70, 60));
    outer->addChild(spriteAt(checker(160, 160, 7), 50, 50));
    ClippingNode* inner = ClippingNode::create();
    inner->setClippingRect(Rect(40, 5, 55, 40.25f));
    Sprite* pic = spriteAt(picture(80, 80), 55, 35);
    pic->setScale(1.4f);
    inner->addChild(pic);
    outer->addChild(inner);
    // A turned rectangle becomes a mask.
    ClippingNode* turned = ClippingNode::create();
    turned->setClippingRect(Rect(-15, -10, 30, 20));
    turned->setPosition(30, 75);
    turned->setRotation(35);
    turned->addChild(spriteAt(picture(60, 60), 0, 0));
    root->addChild(outer);
    root->addChild(turned);
    return root;
}

// Drawn into a render texture through whichever backend is installed: a
// picture, a hole erased x-ray style (destination-out), a channel-masked
// tint; then shown scaled and turned.
Node* renderTextures(bool gl)
{
    Node* root = backdrop();
    RenderTexture* rt = RenderTexture::create(60, 60);
    rt->beginWithClear(0.1f, 0.2f, 0.3f, 1);
    EXPECT_EQ(gl, dynamic_cast<GLES2Renderer*>(rt->getRenderer()) != nullptr);
    Sprite* art = spriteAt(picture(100, 100), 30, 30);
    art->setRotation(10);
    rt->drawNode(art);
    Texture2D* brush = picture(30, 30);
    Sprite* eraser = spriteAt(brush, 22, 35);
    eraser->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    rt->drawNode(eraser);
    eraser->setPosition(38, 26);
    eraser->setScale(0.7f);
    rt->drawNode(eraser);
    rt->getRenderer()->setColorMask(ColorMask{false, true, false, false});
    rt->drawNode(LayerColor::create(Color4B(255, 255, 255, 255), 20, 60));
    rt->end();
    rt->setPosition(35, 40);
    root->addChild(rt);
    root->addChild(spriteAt(brush, 85, 20));  // the brush on screen too, after the target bound textures

    RenderTexture* second = RenderTexture::create(40, 40);
    second->begin();
    second->drawNode(spriteAt(checker(40, 40, 5), 20, 20));
    second->end();
    second->begin();  // keeps what is there
    Sprite* over = spriteAt(picture(50, 50), 20, 20);
    over->setBlendFunc(BlendFunc::ADDITIVE);
    second->drawNode(over);
    second->end();
    second->getSprite()->setRotation(-25);
    second->getSprite()->setScale(1.3f);
    second->setPosition(75, 70);
    root->addChild(second);
    return root;
}

Node* particles(bool)
{
    Node* root = backdrop();
    seedRandom(1234);
    const ParticlePreset presets[] = {ParticlePreset::Explosion, ParticlePreset::Sun, ParticlePreset::Smoke};
    int i = 0;
    for (ParticlePreset preset : presets) {
        ParticleSystem* system = ParticleSystem::createWithPreset(preset);
        system->setTexture(picture(32, 32));
        system->setPosition(20 + i * 30.f, 30 + i * 20.f);
        if (i == 1) system->setBlendFunc(BlendFunc::ADDITIVE);
        root->addChild(system);
        for (int f = 0; f < 40; ++f) system->update(1 / 60.f);
        ++i;
    }
    return root;
}

Node* labelsAndShapes(bool)
{
    Node* root = backdrop();
    Label* big = Label::create("Toy 42", "Arial-BoldMT", 22);
    big->setPosition(50, 75);
    big->setColor(Color3B(255, 230, 80));
    root->addChild(big);
    Label* small = Label::create("mended!", "Arial-BoldMT", 9);
    small->setPosition(62.3f, 54.7f);
    small->setRotation(-8);
    root->addChild(small);
    DrawNode* shapes = DrawNode::create();
    shapes->drawDot(Vec2(20, 25), 11, Color4F(0.9f, 0.3f, 0.6f, 0.8f));
    shapes->drawSegment(Vec2(35, 10), Vec2(90, 40), 3, Color4F(0.2f, 1, 0.4f, 1));
    const Vec2 arrow[] = {{55, 15}, {75, 20}, {95, 12}, {80, 30}, {62, 30}};
    shapes->drawPolygon(arrow, 5, Color4F(0.1f, 0.2f, 0.9f, 0.6f), 1.5f, Color4F(1, 1, 1, 1));
    root->addChild(shapes);
    LayerColor* shade = LayerColor::create(Color4B(255, 255, 255, 90), 30, 30);
    shade->setPosition(5, 60);
    root->addChild(shade);
    return root;
}

struct SceneCase {
    const char* name;
    Node* (*build)(bool gl);
};

const SceneCase kScenes[] = {
    {"blends", blends},
    {"sampling", sampling},
    {"clipping nodes", clipping},
    {"clip rectangles", clipRectangles},
    {"render textures", renderTextures},
    {"particles", particles},
    {"labels and shapes", labelsAndShapes},
};

// Distinct colours in a frame: a blank or one-colour frame would compare
// equal without proving anything.
int distinctColours(const std::uint8_t* px, std::size_t count)
{
    std::vector<std::uint32_t> seen;
    for (std::size_t i = 0; i < count; i += 97) {
        std::uint32_t v;
        std::memcpy(&v, px + i * 4, 4);
        seen.push_back(v);
    }
    std::sort(seen.begin(), seen.end());
    return int(std::unique(seen.begin(), seen.end()) - seen.begin());
}

TEST_F(BackendComparisonTest, EveryScenePixelMatchesTheSoftwareRenderer)
{
    for (const SceneCase& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        setTextureRendererMaker(nullptr);
        RefPtr<Node> soft = scene.build(false);
        SoftwareRenderer software(kFrame, kFrame);
        software.useDirectorMapping();
        software.drawTree(soft.get());

        setTextureRendererMaker(GLES2Renderer::makeTextureRenderer);
        RefPtr<Node> hard = scene.build(true);
        GLES2Renderer gles(kFrame, kFrame, GLES2Renderer::Target::Offscreen);
        gles.useDirectorMapping();
        gles.drawTree(hard.get());
        std::vector<std::uint8_t> px = gles.readPixels();
        ASSERT_EQ(px.size(), std::size_t(kFrame) * kFrame * 4);
        EXPECT_GT(gles.drawCalls(), 0u);
        EXPECT_GT(distinctColours(software.getPixels(), std::size_t(kFrame) * kFrame), 20);

        glestest::FrameDifference d = glestest::compareFrames(software.getPixels(), px.data(), kFrame, kFrame,
                                                              kPixelBound);
        for (double m : d.mean) EXPECT_LE(m, kMeanBound) << d.describe();
        EXPECT_LE(d.beyond, kFrame * kFrame / 1000) << d.describe();
        if (std::getenv("TOYTOWN_GLES_DUMP")) {
            std::string base = std::string(std::getenv("TOYTOWN_GLES_DUMP")) + "/" + scene.name;
            software.saveToPNG(base + "-software.png", true);
            gles.saveToPNG(base + "-gles.png", true);
        }
        std::printf("[ %s ] %s\n", scene.name, d.describe().c_str());
        h().frame();  // drains the autorelease pool
    }
}

} // namespace
