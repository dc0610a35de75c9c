// The GL ES 2 renderer's own behaviour: batching into draw calls, a lost
// context that the game does not notice, and the texture copies following
// their pixels.

#include "app/PLEvents.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/ClippingNode.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/TextureCache.h"
#include "platform/RendererGlue.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/engine/render_gles/GLESTestUtil.h"

#include <cstring>

using namespace engine;
using namespace rendertest;

namespace {

constexpr int kSide = 128;

class GLES2RendererTest : public glestest::GLESTest {
protected:
    testsupport::HarnessOptions options() const override { return canvasOptions(kSide); }
};

// Column and row divide by the full width and height, so the ramps stop short of 255: at w = 16
// the last column gives 15 * 255 / 16 = 239. Every pixel is opaque. Blue is constant across the
// picture, which lets two textures of one size differ in content.
Texture2D* gradient(int w, int h, std::uint8_t blue)
{
    return textureFrom(w, h, [=](int x, int y) {
        return Color4B(std::uint8_t(x * 255 / w), std::uint8_t(y * 255 / h), blue, 255);
    });
}

// One run of the batching test. Since an alternating state changes at each sprite, no two
// neighbours can share a call and the expected count rises to the number of sprites.
struct BatchCase {
    const char* name;
    bool twoTextures;  // sprites alternate between two textures
    bool twoBlends;    // sprites alternate between two blend pairs
    bool batching;
    int expectedCalls;
};

TEST_F(GLES2RendererTest, ConsecutiveQuadsOfOneTextureAndBlendGoOutAsOneDrawCall)
{
    // Eight sprites to a row make five rows, with centres from (10, 10) to (111.5, 90), inside the
    // 128-pixel target.
    const int n = 40;
    const BatchCase cases[] = {
        {"one texture, one blend", false, false, true, 1},
        {"textures alternate", true, false, true, n},
        {"blends alternate", false, true, true, n},
        {"batching off", false, false, false, n},
    };
    // Filled by the first case and compared with the last, which draws the same scene with
    // batching off. The alternating cases draw other scenes and stay out of it.
    std::vector<std::uint8_t> reference;
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Texture2D> a = gradient(16, 16, 40), b = gradient(16, 16, 200);
        RefPtr<Node> root = Node::create();
        for (int i = 0; i < n; ++i) {
            Sprite* s = Sprite::createWithTexture(c.twoTextures && i % 2 ? b.get() : a.get());
            s->setPosition(10 + (i % 8) * 14.5f, 10 + (i / 8) * 20.f);
            s->setRotation(float(i * 7));
            if (c.twoBlends && i % 2) s->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
            root->addChild(s);
        }
        // Each case gets its own renderer, so the call count below covers a single drawTree.
        GLES2Renderer r(kSide, kSide, GLES2Renderer::Target::Offscreen);
        r.setBatching(c.batching);
        r.drawTree(root.get());
        EXPECT_EQ(r.drawCalls(), std::uint64_t(c.expectedCalls));
        // Batched or not, the same pixels.
        if (!c.twoTextures && !c.twoBlends) {
            std::vector<std::uint8_t> px = r.readPixels();
            if (reference.empty())
                reference = px;
            else
                EXPECT_EQ(px, reference);
        }
    }
}

TEST_F(GLES2RendererTest, ALostContextComesBackWithTheSameFrame)
{
    // A picture from a file (reloaded by the texture cache), a label and a
    // render texture (pixels only in memory), a clipping node, a polygon.
    Image file;
    // i is a byte offset: i / 4 is the pixel index and i / 128 the row, as a row holds 32 * 4
    // bytes. Pixel 69 (i = 276) is column 5, row 2: red 40, green 16, and alpha 120 because 69
    // divides by 3.
    std::vector<std::uint8_t> rgba(32 * 32 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = std::uint8_t(i / 4 % 32 * 8);
        rgba[i + 1] = std::uint8_t(i / 128 * 8);
        rgba[i + 2] = 90;
        rgba[i + 3] = std::uint8_t(i / 4 % 3 ? 255 : 120);
    }
    ASSERT_TRUE(file.initWithRGBA(32, 32, std::move(rgba)));
    std::string path = h().dataDir().path() + "picture.png";
    ASSERT_TRUE(file.saveToPNG(path));
    Texture2D* cached = TextureCache::getInstance()->addImage(path);
    ASSERT_TRUE(cached);

    // Installed before the render texture is created and drawn into, so that its pixels come from
    // the GL backend too.
    setTextureRendererMaker(GLES2Renderer::makeTextureRenderer);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(30, 60, 90, 255)));
    Sprite* sprite = Sprite::createWithTexture(cached);
    sprite->setPosition(40, 40);
    sprite->setScale(1.6f);
    sprite->setRotation(15);
    ClippingNode* clip = ClippingNode::create(Sprite::createWithTexture(cached));
    // The picture's alpha of 120 is about 0.47 and lies below this threshold, while 255 lies above
    // it. The mask therefore has a pattern that a wrongly restored stencil picture would change.
    clip->setAlphaThreshold(0.6f);
    clip->setPosition(90, 90);
    clip->addChild(LayerColor::create(Color4B(250, 200, 0, 255), 60, 60));
    scene->addChild(sprite);
    scene->addChild(clip);
    Label* label = Label::create("Again", "Arial-BoldMT", 16);
    label->setPosition(64, 110);
    scene->addChild(label);
    RenderTexture* rt = RenderTexture::create(40, 40);
    rt->beginWithClear(0.8f, 0.1f, 0.1f, 1);
    Sprite* erase = Sprite::createWithTexture(cached);
    erase->setPosition(20, 20);
    // Keeps the destination times (1 - source alpha): opaque texels erase the red fully, those
    // with alpha 120 leave about 53% of it.
    erase->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    rt->drawNode(erase);
    rt->end();
    rt->setPosition(100, 30);
    scene->addChild(rt);
    h().runScene(scene);

    // The same renderer object draws before and after the loss, so it has to rebuild whatever it
    // held in the old context.
    GLES2Renderer frame(kSide, kSide, GLES2Renderer::Target::Offscreen);
    frame.drawTree(scene);
    std::vector<std::uint8_t> before = frame.readPixels();
    ASSERT_FALSE(before.empty());

    int foreground = 0;
    // Only the address matters: it identifies the observer when adding and removing it.
    int observer = 0;
    NotificationCenter::getInstance()->addObserver(&observer, PLEvents::kComeToForeground,
                                                   [&](Ref*) { ++foreground; });
    // The context goes first, then the glue is told. The notification must have arrived exactly
    // once by the check, so a repeat fails as well as a missing one.
    ASSERT_TRUE(gl->loseContext());
    RendererGlue::contextRecreated();
    EXPECT_EQ(foreground, 1);
    EXPECT_EQ(TextureCache::getInstance()->addImage(path), cached);  // the game's texture is the same object

    frame.drawTree(scene);
    std::vector<std::uint8_t> after = frame.readPixels();
    EXPECT_GE(gl->device().textureUploads(), 3u);  // picture, label, render texture
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    // Counts channel bytes, not pixels, and the comparison allows no rounding difference.
    for (std::size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
    EXPECT_EQ(differing, 0);
    if (differing && std::getenv("TOYTOWN_GLES_DUMP")) {
        std::string dir = std::getenv("TOYTOWN_GLES_DUMP");
        Image b, a;
        b.initWithRGBA(kSide, kSide, std::vector<std::uint8_t>(before));
        a.initWithRGBA(kSide, kSide, std::vector<std::uint8_t>(after));
        b.saveToPNG(dir + "/loss-before.png");
        a.saveToPNG(dir + "/loss-after.png");
    }

    // The render texture draws on after the loss, on the new context.
    rt->begin();
    rt->drawNode(LayerColor::create(Color4B(0, 0, 255, 255), 10, 10));
    rt->end();
    // The layer covers the bottom ten of 40 rows. Rows count from the top, so row 37 lies inside
    // it; the expected value is opaque blue with red in the highest byte.
    EXPECT_EQ(rt->getTexture()->pixelAt(2, 37), 0x0000FFFFu);
    NotificationCenter::getInstance()->removeAllObservers(&observer);
}

TEST_F(GLES2RendererTest, ChangedPixelsUploadAgainAndDeadTexturesFreeTheirNames)
{
    RefPtr<Texture2D> texture = solidTexture(8, 8, Color4B(255, 0, 0, 255));
    RefPtr<Sprite> sprite = Sprite::createWithTexture(texture.get());
    sprite->setPosition(10, 10);
    GLES2Renderer r(32, 32, GLES2Renderer::Target::Offscreen);
    r.drawTree(sprite.get());
    // Rows run from the top: y = 10 in a 32-pixel target is row 22, and the factor 4 lands on the
    // red byte. The sprite spans rows 18 to 25, so the sample is well inside it.
    EXPECT_EQ(r.readPixels()[(22 * 32 + 10) * 4], 255);
    std::uint64_t uploads = gl->device().textureUploads();

    r.drawTree(sprite.get());  // unchanged: no upload
    EXPECT_EQ(gl->device().textureUploads(), uploads);

    // Clears everything, then sets green and alpha, giving opaque green. markChanged follows the
    // last write, so the next draw uploads the finished pixels, once.
    std::memset(texture->getMutableData(), 0, 8 * 8 * 4);
    for (int i = 0; i < 64; ++i) texture->getMutableData()[i * 4 + 1] = texture->getMutableData()[i * 4 + 3] = 255;
    texture->markChanged();
    r.drawTree(sprite.get());
    EXPECT_EQ(gl->device().textureUploads(), uploads + 1);
    std::vector<std::uint8_t> px = r.readPixels();
    EXPECT_EQ(px[(22 * 32 + 10) * 4], 0);
    EXPECT_EQ(px[(22 * 32 + 10) * 4 + 1], 255);

    // Textures made and dropped frame after frame do not pile up names.
    h().frame();
    // Taken after a frame has drained the autorelease pool, so leftovers from the setup do not
    // inflate the baseline.
    const std::size_t live = gl->device().liveTextures();
    for (int i = 0; i < 50; ++i) {
        RefPtr<Sprite> passing = Sprite::createWithTexture(solidTexture(4, 4, Color4B(0, 0, 255, std::uint8_t(i))));
        r.drawTree(passing.get());
        // The reference is dropped before the frame drains the pool; held any longer, the sprite
        // would keep its texture alive into the next pass.
        passing = nullptr;
        h().frame();
    }
    r.drawTree(sprite.get());
    EXPECT_LE(gl->device().liveTextures(), live + 1);
    // One upload for the repainted texture and one for each of the 50 passing ones; the last draw
    // of the unchanged sprite adds none.
    EXPECT_EQ(gl->device().textureUploads(), uploads + 1 + 50);
}

} // namespace
