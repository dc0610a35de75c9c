// Scene trees drawn through the software renderer: sprites under
// transforms, tint and opacity, drawing order, colour layers and labels.

#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/SoftwareRenderer.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using namespace rendertest;

namespace {

// Draws sprites, layers and labels on a 128x128 canvas and checks the pixels against colours
// computed in the test. The transform test works backwards, taking each pixel centre into the
// sprite's space and looking up the block of the test picture found there. The other drawing tests
// read chosen points through `at`, which counts y upwards as the nodes do, while colorAt counts
// rows from the top. The glyph test draws no tree and compares the labels' textures instead.
constexpr int kSide = 128;

class NodeDrawingTest : public testsupport::EngineTest {
protected:
    // One design point is one pixel here, so node positions can be used directly as pixel
    // positions.
    testsupport::HarnessOptions options() const override { return canvasOptions(kSide); }
};

const Color4B kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kWhite(255, 255, 255, 255);
const Color4B kBlack(0, 0, 0, 255);

// 32x16 texels in four blocks: red | green over blue | white.
Texture2D* quadrants()
{
    // Four different colours make a flip, a mirror image or a wrong turn visible, which a plain
    // texture would hide.
    return textureFrom(32, 16, [](int x, int y) {
        if (y < 8) return x < 16 ? kRed : kGreen;
        return x < 16 ? kBlue : kWhite;
    });
}

// The pixel whose centre is at design point (x + 0.5, y + 0.5).
Color4B at(const SoftwareRenderer& r, int x, int y) { return r.colorAt(x, kSide - 1 - y); }

} // namespace

// The expected picture comes from the sprite's own world transform, so this checks that the
// renderer agrees with the node's maths, including flips and a transformed parent.
TEST_F(NodeDrawingTest, TransformedSpritesLandWhereTheTransformSays)
{
    struct Case {
        const char* name;
        Vec2 position;
        Vec2 anchor;
        float scaleX, scaleY, rotation;
        bool flipX;
        Vec2 parentPosition;
        float parentRotation, parentScale;
    };
    const Case cases[] = {
        {"plain, centred", {64, 64}, {0.5f, 0.5f}, 1, 1, 0, false, {0, 0}, 0, 1},
        {"quarter turn clockwise", {64, 64}, {0.5f, 0.5f}, 1, 1, 90, false, {0, 0}, 0, 1},
        {"turned 30 and enlarged", {60, 70}, {0.5f, 0.5f}, 1.5f, 1.5f, 30, false, {0, 0}, 0, 1},
        {"anchor at the corner, squashed", {20, 30}, {0, 0}, 2.5f, 0.75f, -20, false, {0, 0}, 0, 1},
        {"flipped and shrunk", {64, 64}, {0.5f, 0.5f}, 0.8f, 0.8f, 200, true, {0, 0}, 0, 1},
        {"under a turned, scaled parent", {10, 5}, {0.5f, 0.5f}, 1, 1, 15, false, {64, 64}, -40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* root = Node::create();
        Node* parent = Node::create();
        parent->setPosition(c.parentPosition);
        parent->setRotation(c.parentRotation);
        parent->setScale(c.parentScale);
        root->addChild(parent);
        Sprite* sprite = Sprite::createWithTexture(quadrants());
        ASSERT_NE(sprite, nullptr);
        sprite->setPosition(c.position);
        sprite->setAnchorPoint(c.anchor);
        sprite->setScaleX(c.scaleX);
        sprite->setScaleY(c.scaleY);
        sprite->setRotation(c.rotation);
        sprite->setFlipX(c.flipX);
        parent->addChild(sprite);

        SoftwareRenderer r(kSide, kSide);
        r.drawTree(root);

        // The expected picture: each pixel centre taken back into the
        // sprite's space; pixels too close to an edge between colours (in
        // pixels) are left out, as sampling there blends.
        AffineTransform toNode = sprite->worldToNodeTransform();
        AffineTransform toWorld = sprite->nodeToWorldTransform();
        // The smaller of the two axis scales, since a texel covers the fewest pixels along that
        // axis and blending there reaches furthest in texels.
        float pixelsPerTexel = std::min(std::hypot(toWorld.a, toWorld.b), std::hypot(toWorld.c, toWorld.d));
        // Turns 1.5 pixels into texels and adds half a texel. The squashed sprite has a smaller
        // scale of 0.75, so its margin is 1.5 / 0.75 + 0.5 = 2.5; under the parent of scale 2 it
        // is 1.25.
        float margin = 1.5f / pixelsPerTexel + 0.5f;
        int checked = 0, inside = 0, bad = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                Vec2 p = toNode.apply(Vec2(x + 0.5f, kSide - (y + 0.5f)));
                // Texel rows run down while node y runs up, hence 16 - p.y; a flip mirrors the
                // columns. The point (4, 14) reads texel position (4, 2), which is red, or (28, 2)
                // when flipped, which is green.
                float tx = c.flipX ? 32 - p.x : p.x, ty = 16 - p.y;
                bool in = tx >= 0 && tx < 32 && ty >= 0 && ty < 16;
                // Measures to the four border lines at their full length, so pixels far outside
                // the sprite but in line with a side are left out too.
                float edge = std::min({std::fabs(tx), std::fabs(tx - 32), std::fabs(ty), std::fabs(ty - 16)});
                if (edge < margin) continue;
                Color4B want = kBlack;
                if (in) {
                    // The inner lines between the blocks matter only inside the sprite; outside it
                    // the colour is black on both sides of them.
                    if (std::fabs(tx - 16) < margin || std::fabs(ty - 8) < margin) continue;
                    want = ty < 8 ? (tx < 16 ? kRed : kGreen) : (tx < 16 ? kBlue : kWhite);
                    ++inside;
                }
                ++checked;
                Color4B got = r.colorAt(x, y);
                if (!near(got, want, 1)) {
                    if (bad++ < 5)
                        ADD_FAILURE() << "pixel (" << x << "," << y << ") " << str(got) << " expected " << str(want);
                }
            }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(inside, 40) << "the sprite must be on the canvas for the check to mean anything";
        // The skipped strips run across the whole canvas, so this makes sure that over half of its
        // 16384 pixels were still compared.
        EXPECT_GT(checked, kSide * kSide / 2);
    }
}

// Tint scales the colour channels only, while opacity scales colour and alpha alike.
TEST_F(NodeDrawingTest, OpacityAndTintMultiply)
{
    struct Case {
        Color4B texel;  // premultiplied
        Color3B tint;
        std::uint8_t opacity;
        Color4B background;
    };
    const Case cases[] = {
        {{200, 100, 50, 255}, {255, 255, 255}, 255, {0, 0, 0, 255}},
        {{200, 100, 50, 255}, {128, 255, 64}, 255, {0, 0, 0, 255}},
        {{200, 100, 50, 255}, {255, 255, 255}, 128, {0, 0, 0, 255}},
        {{200, 100, 50, 255}, {128, 255, 64}, 128, {40, 80, 160, 255}},
        {{100, 50, 0, 128}, {255, 0, 255}, 200, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.texel) + " tint " + std::to_string(c.tint.r) + "," + std::to_string(c.tint.g) + "," +
                     std::to_string(c.tint.b) + " opacity " + std::to_string(c.opacity));
        Node* root = Node::create();
        Sprite* sprite = Sprite::createWithTexture(solidTexture(16, 16, c.texel));
        sprite->setPosition(64, 64);
        sprite->setColor(c.tint);
        sprite->setOpacity(c.opacity);
        root->addChild(sprite);
        SoftwareRenderer r(kSide, kSide);
        r.drawTree(root, Color4F(c.background.r / 255.f, c.background.g / 255.f, c.background.b / 255.f, 1));
        double o = c.opacity / 255.0;
        // Tint has no part in how much background shows through. This is the texel's own alpha
        // times the opacity: 128 and 200 give 0.502 * 0.784 = 0.394.
        double sa = c.texel.a / 255.0 * o;
        auto ch = [&](int texel, int tint, int bg) {
            // The texel is already multiplied by its alpha, so that is not applied again. In the
            // last case red is 100 * 0.784 + 255 * 0.606 = 233, while green, tinted to 0, keeps
            // just the background's 155.
            return std::uint8_t(std::lround(texel * (tint / 255.0) * o + bg * (1 - sa)));
        };
        Color4B want(ch(c.texel.r, c.tint.r, c.background.r), ch(c.texel.g, c.tint.g, c.background.g),
                     ch(c.texel.b, c.tint.b, c.background.b), 255);
        EXPECT_PRED3(near, at(r, 64, 64), want, 2) << str(at(r, 64, 64)) << " expected " << str(want);
        // The sprite spans 56..72, so this pixel shows the clear colour, which must come back from
        // its float form exactly.
        EXPECT_EQ(at(r, 40, 40), c.background) << "outside the sprite";
    }
}

// Checks one scene at points where only one answer fits each rule, then changes the order and
// draws it again with the same renderer.
TEST_F(NodeDrawingTest, ChildrenDrawInZOrderAndOpacityDoesNotCascade)
{
    Node* root = Node::create();
    Sprite* frame = Sprite::createWithTexture(solidTexture(40, 40, kBlue));
    frame->setPosition(64, 64);
    frame->setOpacity(0);  // the frame vanishes, its children stay
    root->addChild(frame);
    Sprite* below = Sprite::createWithTexture(solidTexture(20, 20, kRed));
    // Child positions count from the frame's lower left corner, not from its anchor, so (10, 20)
    // gives canvas x 44..64 and y 54..74.
    below->setPosition(10, 20);
    frame->addChild(below, -1);
    Sprite* above = Sprite::createWithTexture(solidTexture(20, 20, kGreen));
    above->setPosition(20, 20);
    frame->addChild(above, 1);
    Sprite* hidden = Sprite::createWithTexture(solidTexture(8, 8, kWhite));
    hidden->setVisible(false);
    hidden->addChild(Sprite::createWithTexture(solidTexture(8, 8, kWhite)));
    hidden->setPosition(5, 5);
    frame->addChild(hidden, 5);

    SoftwareRenderer r(kSide, kSide);
    r.drawTree(root);
    // frame spans 44..84; `below` covers frame-space x 0..20, `above` 10..30.
    EXPECT_EQ(at(r, 44 + 5, 44 + 20), kRed);
    // Frame-space x 15 lies where both children overlap, so the colour shows which was drawn last.
    // At x 5 there is only `below`.
    EXPECT_EQ(at(r, 44 + 15, 44 + 20), kGreen) << "z 1 over z -1";
    EXPECT_EQ(at(r, 44 + 35, 44 + 35), kBlack) << "the frame at opacity 0 draws nothing";
    // The point lies within `hidden`, which covers 1..9 in the frame, and under `below`, which
    // begins at y 10, so white here would mean an invisible node was drawn.
    EXPECT_EQ(at(r, 44 + 5, 44 + 5), kBlack) << "hidden subtree";

    // Draw order among equal z follows arrival.
    frame->reorderChild(above, -1);
    r.drawTree(root);
    EXPECT_EQ(at(r, 44 + 15, 44 + 20), kGreen);
    frame->reorderChild(below, -1);
    r.drawTree(root);
    EXPECT_EQ(at(r, 44 + 15, 44 + 20), kRed) << "reordered last, drawn last";
}

// Labels keep the glyphs they rendered; a glyph kept at one size must never
// stand in for the same letter at another.
TEST_F(NodeDrawingTest, LabelsOfOneTextAtTwoSizesKeepTheirOwnGlyphs)
{
    // Returns the pixels by value, so they outlive the purge and later labels. EXPECT_NE with a
    // fallback is used because a fatal ASSERT cannot stand in a function that returns a value.
    const auto pixelsOf = [](float size) {
        Label* label = Label::create("Wobbly Teddy", "Arial-BoldMT", size);
        EXPECT_NE(label, nullptr);
        return label ? label->getTexture()->getPixels() : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> small = pixelsOf(14);   // each from an empty cache
    // Without this the larger text could be built from glyphs kept at 14, and the reference itself
    // would be wrong.
    Label::purgeFonts();
    const std::vector<std::uint8_t> large = pixelsOf(22);
    // Shows that the two results really differ, so the comparisons below can tell one size from
    // the other.
    EXPECT_NE(small.size(), large.size());
    // From here on nothing is purged: size 14 is asked for while glyphs of 22 are kept, then 22
    // after 14. The order matters, as each request must find the other size already there.
    EXPECT_EQ(pixelsOf(14), small) << "after the larger size was kept";
    EXPECT_EQ(pixelsOf(22), large) << "after the smaller size was kept again";
}

TEST_F(NodeDrawingTest, ColourLayersAndLabelsDrawWherePlaced)
{
    Scene* scene = Scene::create();
    LayerColor* backdrop = LayerColor::create(Color4B(20, 40, 60, 255));
    scene->addChild(backdrop);
    LayerColor* shade = LayerColor::create(Color4B(255, 255, 255, 128), 40, 30);
    shade->setPosition(10, 10);
    scene->addChild(shade);
    Label* label = Label::create("Hello", "Arial-BoldMT", 20);
    ASSERT_NE(label, nullptr);
    label->setPosition(64, 90);
    label->setColor(Color3B(255, 255, 0));
    scene->addChild(label);

    SoftwareRenderer r(kSide, kSide);
    r.drawTree(scene);
    EXPECT_EQ(r.colorAt(100, 100), Color4B(20, 40, 60, 255)) << "backdrop";
    Color4B shaded = at(r, 20, 20);
    // The layer's colour is not premultiplied, so it is scaled by 128 / 255 when blended: red is
    // 255 * 0.502 + 20 * 0.498 = 138. Alpha goes through the same sum, 128 * 0.502 + 255 * 0.498 =
    // 191, which is why the canvas does not stay at 255.
    EXPECT_PRED3(near, shaded, Color4B(138, 148, 158, 191), 1) << str(shaded);
    EXPECT_EQ(at(r, 60, 60), Color4B(20, 40, 60, 255)) << "outside the shade";

    // The label's ink lies inside its box, and there is some of it.
    Rect box = label->getBoundingBox();
    int ink = 0, stray = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            Color4B c = r.colorAt(x, y);
            // Picks out the yellow letters alone: the backdrop has too little red and the shaded
            // part too much blue. Soft glyph edges count once they cover about a third of the
            // pixel, where red passes 100.
            bool isInk = c.r > 100 && c.g > 100 && c.b < 100;
            if (!isInk) continue;
            Vec2 p(x + 0.5f, kSide - (y + 0.5f));
            if (box.containsPoint(p))
                ++ink;
            else
                ++stray;
        }
    EXPECT_GT(ink, 40);
    // Ink outside the box would mean that the label's reported bounds and its drawn position
    // disagree.
    EXPECT_EQ(stray, 0);
}
