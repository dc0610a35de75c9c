// Clipping nodes (stencils, alpha thresholds, inversion, rectangles) and
// the shape and nine-slice nodes drawn through the software renderer.

#include "engine/nodes/ClippingNode.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/render/SoftwareRenderer.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using namespace rendertest;

namespace {

// Builds small node trees, draws them with SoftwareRenderer on a 64x64 canvas and compares the
// pixels with shapes worked out by plain geometry. Where a picture has just an inside and an
// outside colour, the test describes it as a signed distance in design points, negative inside,
// and hands that to checkRegions, which skips a band along the edge and compares the rest. The
// bordered square and the nine-slice have more colours, so they run their own pixel loops.
// Outlines given to signedDistance must be convex and counter-clockwise, or its sign means
// nothing.
constexpr int kSide = 64;

class ClippingTest : public testsupport::EngineTest {
protected:
    // Frame and design are both kSide units wide at content scale 1, so one design point is one
    // pixel and the distances below can be read as pixels.
    testsupport::HarnessOptions options() const override { return canvasOptions(kSide); }
};

const Color4B kBlack(0, 0, 0, 255), kGreen(0, 255, 0, 255), kRed(255, 0, 0, 255), kBlue(0, 0, 255, 255);

// A sprite covering the whole canvas.
Sprite* floodSprite(Color4B c)
{
    // Twice the canvas size because the sprite is centred on its position: at (0, 0) it spans
    // -64..64 on both axes, and the canvas 0..64 lies wholly inside its upper right quarter.
    Sprite* s = Sprite::createWithTexture(solidTexture(kSide * 2, kSide * 2, c));
    s->setPosition(0, 0);
    return s;
}

// Design point of a pixel centre.
Vec2 centreOf(int x, int y) { return Vec2(x + 0.5f, kSide - (y + 0.5f)); }

// Signed distance from p to a convex polygon (negative inside).
float signedDistance(const std::vector<Vec2>& poly, Vec2 p)
{
    // Starts far below any distance on this canvas, so the first edge replaces it.
    float outside = -1e9f;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        // Neighbouring points must differ, since a zero-length edge has no direction to take a
        // normal from.
        Vec2 e = b - a;
        // Counter-clockwise outline: the outside is on the right of each edge.
        Vec2 n = Vec2(e.y, -e.x).normalized();
        // The largest distance to an edge line wins: a point is inside only if it is behind all of
        // them. For the square 8..56, the point (32, 6) is 2 beyond the bottom edge and gives 2.
        // Beyond a corner the result is less than the true distance, (57, 57) giving 1 rather than
        // 1.41, but the sign stays right.
        outside = std::max(outside, (p - a).dot(n));
    }
    return outside;
}

// Rounded rectangle outline, counter-clockwise, around `centre`.
std::vector<Vec2> roundedRect(Vec2 centre, float w, float h, float r)
{
    std::vector<Vec2> pts;
    // Centres of the four corner arcs, bottom right first and then counter-clockwise, which keeps
    // the joined arcs in the order signedDistance needs.
    const Vec2 corners[4] = {{w / 2 - r, -h / 2 + r}, {w / 2 - r, h / 2 - r}, {-w / 2 + r, h / 2 - r}, {-w / 2 + r, -h / 2 + r}};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= 9; ++i) {
            // Corner c sweeps a quarter circle in 10-degree steps from c * 90 - 90. For 40x30 with
            // radius 8 the first arc is centred at (12, -7) and runs from (12, -15) at -90 degrees
            // to (20, -7) at 0. The straight sides come from joining one arc's end to the next
            // one's start.
            float a = (c * 90.0f - 90.0f + i * 10.0f) * 3.14159265f / 180.0f;
            pts.push_back(centre + corners[c] + Vec2(std::cos(a), std::sin(a)) * r);
        }
    return pts;
}

// Compares the pixels clearly inside or outside the shape with their colour, allowing 1 per
// channel, and returns how many differ. The caller has to expect 0: past the fifth mismatch only
// the returned count tells of more.
int checkRegions(const SoftwareRenderer& r, const std::function<float(Vec2)>& distance, Color4B inside,
                 Color4B outside, float band)
{
    // distance < -band: inside; > band: outside; between: not checked.
    int bad = 0, in = 0, out = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float d = distance(centreOf(x, y));
            // Pixels on the edge may go either way in rasterising, so they are not judged.
            // Outlines on whole coordinates have their nearest pixel centres 0.5 away, which a
            // band of 0.6 just leaves out.
            if (std::fabs(d) <= band) continue;
            Color4B want = d < 0 ? inside : outside;
            (d < 0 ? in : out)++;
            Color4B got = r.colorAt(x, y);
            // The count goes up only on a mismatch, because && skips bad++ when the colours agree.
            if (!near(got, want, 1) && bad++ < 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") " << str(got) << " expected " << str(want);
        }
    // Guards against an empty check: a shape off the canvas or a band that swallows it would
    // otherwise pass with no mismatch.
    EXPECT_GT(in, 30);
    EXPECT_GT(out, 50);
    return bad;
}

} // namespace

// The stencil has alpha 0 throughout and no threshold is set, so the clip must go by the geometry
// covered and not by the colour drawn. Both directions use the same outline with the two colours
// swapped.
TEST_F(ClippingTest, TransparentRoundedStencilClipsChildren)
{
    // The rounded-corner clip of the promotion screens: a draw node whose
    // fill and 1-point border are fully transparent.
    const std::vector<Vec2> outline = roundedRect(Vec2(0, 0), 40, 30, 8);
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "plain");
        Node* root = Node::create();
        Node* stencil = Node::create();
        DrawNode* shape = DrawNode::create();
        shape->drawPolygon(outline, Color4F(0, 0, 0, 0), 1, Color4F(0, 0, 0, 0));
        // The shape hangs below a plain node that draws nothing, so clipping works here only if
        // the stencil's children are drawn into it as well.
        stencil->addChild(shape);
        ClippingNode* clip = ClippingNode::create(stencil);
        ASSERT_NE(clip, nullptr);
        clip->setInverted(inverted);
        clip->setPosition(30, 34);
        Sprite* child = floodSprite(kGreen);
        child->setPosition(-30, -34);  // back at the canvas origin
        clip->addChild(child);
        root->addChild(clip);

        SoftwareRenderer r(kSide, kSide);
        r.drawTree(root);
        std::vector<Vec2> world;
        // The stencil lives in the clip node's space, so its outline moves with the clip's
        // position: x -20..20 becomes 10..50 and y -15..15 becomes 19..49.
        for (Vec2 p : outline) world.push_back(p + Vec2(30, 34));
        // The border adds half a point outside the outline.
        EXPECT_EQ(checkRegions(r, [&](Vec2 p) { return signedDistance(world, p) - 0.5f; },
                               inverted ? kBlack : kGreen, inverted ? kGreen : kBlack, 1.0f),
                  0);
    }
}

// Each threshold is turned into the radius where the texture's alpha crosses it, so the visible
// part of the child should be a disc. Threshold 1 is the exception and lets the whole stencil quad
// through.
TEST_F(ClippingTest, AlphaThresholdUsesTheStencilsAlpha)
{
    // Stencil: a 48x48 sprite whose alpha falls off from its centre.
    Texture2D* falloff = textureFrom(48, 48, [](int x, int y) {
        float d = std::hypot(x + 0.5f - 24, y + 0.5f - 24);
        // Alpha drops by 10 per texel: threshold 0.5 is 127.5, reached at (255 - 127.5) / 10 =
        // 12.75, and 0.05 is 12.75, reached at 24.225. The clamp matters in the corners, where d
        // is about 33.2 and the value about -77, which must not be converted to an unsigned byte.
        std::uint8_t a = std::uint8_t(std::clamp(255.0f - d * 10.0f, 0.0f, 255.0f));
        return Color4B(a, a, a, a);
    });
    struct Case {
        float threshold;
        float radius;  // where alpha crosses the threshold; 0: the whole quad
    };
    // Radius 24.225 reaches slightly past the quad's half width of 24, but that sliver falls
    // within the band of 1 and is not checked.
    const Case cases[] = {{0.5f, 12.75f}, {0.05f, 24.225f}, {1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("threshold " + std::to_string(c.threshold));
        Node* root = Node::create();
        Sprite* stencil = Sprite::createWithTexture(falloff);
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->setPosition(32, 32);
        Sprite* child = floodSprite(kRed);
        child->setPosition(-32, -32);
        clip->addChild(child);
        root->addChild(clip);
        SoftwareRenderer r(kSide, kSide);
        r.drawTree(root);
        if (c.radius > 0) {
            EXPECT_EQ(checkRegions(r, [&](Vec2 p) { return p.distance(Vec2(32, 32)) - c.radius; }, kRed, kBlack, 1.0f),
                      0);
        } else {
            // The 48x48 stencil is centred on (32, 32), so its quad spans 8..56. The corners have
            // alpha 0 and must still show the child.
            std::vector<Vec2> square{{8, 8}, {56, 8}, {56, 56}, {8, 56}};
            EXPECT_EQ(checkRegions(r, [&](Vec2 p) { return signedDistance(square, p); }, kRed, kBlack, 0.6f), 0);
        }
    }
}

// The rectangle is given in the clip node's own space and has to be carried through position,
// scale and rotation. Doubled and moved to (10, 12), the 10x8 rectangle covers 10..30 by 12..28;
// turned clockwise at (20, 40), its long side points down and it covers 20..28 by 30..40.
TEST_F(ClippingTest, ClippingRectangleFollowsTheNodesTransform)
{
    struct Case {
        const char* name;
        Vec2 position;
        float scale, rotation;
        std::vector<Vec2> expected;  // counter-clockwise world outline
    };
    const Case cases[] = {
        {"moved and scaled", {10, 12}, 2, 0, {{10, 12}, {30, 12}, {30, 28}, {10, 28}}},
        {"turned a quarter clockwise", {20, 40}, 1, 90, {{20, 30}, {28, 30}, {28, 40}, {20, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* root = Node::create();
        ClippingNode* clip = ClippingNode::create();
        clip->setClippingRect(Rect(0, 0, 10, 8));
        clip->setPosition(c.position);
        clip->setScale(c.scale);
        clip->setRotation(c.rotation);
        // Centred on the clip's origin it reaches 100 points each way, enough to cover the canvas
        // in both cases, so any black comes from the clip.
        Sprite* child = Sprite::createWithTexture(solidTexture(200, 200, kBlue));
        clip->addChild(child);
        root->addChild(clip);
        SoftwareRenderer r(kSide, kSide);
        r.drawTree(root);
        EXPECT_EQ(checkRegions(r, [&](Vec2 p) { return signedDistance(c.expected, p); }, kBlue, kBlack, 0.6f), 0);
    }
}

// A stencil clip around a rectangle clip must show only what both let through: x 0..40 and x
// 20..64 leave 20..40, with y cut to 0..30.
TEST_F(ClippingTest, NestedClipsIntersectAndStencilEdgeCases)
{
    Node* root = Node::create();
    DrawNode* left = DrawNode::create();
    const std::vector<Vec2> leftHalf{{0, 0}, {40, 0}, {40, 64}, {0, 64}};
    left->drawPolygon(leftHalf, Color4F(1, 1, 1, 1), 0, Color4F());
    ClippingNode* outer = ClippingNode::create(left);
    ClippingNode* inner = ClippingNode::create();
    inner->setClippingRect(Rect(20, 0, 44, 30));
    inner->addChild(floodSprite(kGreen));
    outer->addChild(inner);
    root->addChild(outer);
    SoftwareRenderer r(kSide, kSide);
    r.drawTree(root);
    std::vector<Vec2> both{{20, 0}, {40, 0}, {40, 30}, {20, 30}};
    EXPECT_EQ(checkRegions(r, [&](Vec2 p) { return signedDistance(both, p); }, kGreen, kBlack, 0.6f), 0);

    // An invisible stencil covers nothing: plain clips hide all, inverted
    // ones show all. No stencil at all clips nothing.
    struct Case {
        const char* name;
        bool hasStencil, inverted;
        Color4B expected;
    };
    const Case cases[] = {
        {"invisible stencil", true, false, kBlack},
        {"invisible stencil, inverted", true, true, kGreen},
        {"no stencil", false, false, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* tree = Node::create();
        DrawNode* shape = DrawNode::create();
        shape->drawPolygon(leftHalf, Color4F(1, 1, 1, 1), 0, Color4F());
        shape->setVisible(false);
        ClippingNode* clip = ClippingNode::create(c.hasStencil ? shape : nullptr);
        clip->setInverted(c.inverted);
        clip->addChild(floodSprite(kGreen));
        tree->addChild(clip);
        // The same renderer is used again, so drawTree must begin with a cleared canvas and no
        // clip left over. Otherwise green from the nested picture would show in the first case,
        // which expects black.
        r.drawTree(tree);
        // No edge crosses the canvas here, so all pixels are compared, with no tolerance. If the
        // hidden shape still counted as a stencil, the columns left of 40 would differ.
        EXPECT_EQ(countMismatches(r, [&](int, int) { return c.expected; }, 0), 0);
    }
}

// Draws single shapes against their distance formulas, then a filled square with a border, which
// needs three colours.
TEST_F(ClippingTest, DrawNodeShapesCoverTheirGeometry)
{
    struct Case {
        const char* name;
        std::function<void(DrawNode*)> draw;
        std::function<float(Vec2)> distance;  // negative inside
    };
    const std::vector<Vec2> tri{{10, 10}, {54, 14}, {24, 50}};
    const Case cases[] = {
        {"dot", [](DrawNode* d) { d->drawDot(Vec2(30, 34), 12, Color4F(1, 0, 0, 1)); },
         [](Vec2 p) { return p.distance(Vec2(30, 34)) - 12; }},
        {"segment with round ends",
         [](DrawNode* d) { d->drawSegment(Vec2(12, 12), Vec2(50, 40), 5, Color4F(1, 0, 0, 1)); },
         [](Vec2 p) {
             Vec2 a(12, 12), b(50, 40);
             Vec2 ab = b - a;
             // Clamping t picks the nearest point of the segment, which makes the ends round. For
             // (50, 50), t is 2508 / 2228, cut to 1, so the distance is measured from the end (50,
             // 40): 10 - 5 = 5, outside.
             float t = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0f, 1.0f);
             return p.distance(a + ab * t) - 5;
         }},
        {"polygon", [&](DrawNode* d) { d->drawPolygon(tri, Color4F(1, 0, 0, 1), 0, Color4F()); },
         [&](Vec2 p) { return signedDistance(tri, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* root = Node::create();
        DrawNode* d = DrawNode::create();
        c.draw(d);
        root->addChild(d);
        SoftwareRenderer r(kSide, kSide);
        r.drawTree(root);
        EXPECT_EQ(checkRegions(r, c.distance, kRed, kBlack, 0.8f), 0);
    }

    // A border is centred on the outline, over the fill, in its own colour.
    Node* root = Node::create();
    DrawNode* d = DrawNode::create();
    const std::vector<Vec2> square{{16, 16}, {48, 16}, {48, 48}, {16, 48}};
    d->drawPolygon(square, Color4F(0, 0, 1, 1), 4, Color4F(0, 1, 0, 1));
    root->addChild(d);
    SoftwareRenderer r(kSide, kSide);
    r.drawTree(root);
    int bad = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float sd = signedDistance(square, centreOf(x, y));
            // Width 4 reaches 2 to either side of the outline: below -2 is fill, from -2 to 2
            // border, beyond that background. A centre at (32.5, 16.5) has distance -0.5 and is
            // green, although the fill lies under it.
            Color4B want = sd < -2 ? kBlue : (sd < 2 ? kGreen : kBlack);
            // Leaves out the pixels beside both border edges, at distances near -2 and 2.
            if (std::fabs(std::fabs(sd) - 2) < 0.6f) continue;
            if (r.colorAt(x, y) != want && bad++ < 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") " << str(r.colorAt(x, y)) << " expected " << str(want);
        }
    EXPECT_EQ(bad, 0);
}

// The expected colour is worked out from the distance to the node's sides, so caps must keep their
// size while the middle parts stretch.
TEST_F(ClippingTest, NineSliceKeepsCornersAndStretchesTheRest)
{
    // 12x12 picture: 4-pixel caps. Corners red, edges green, centre blue.
    Texture2D* picture = textureFrom(12, 12, [](int x, int y) {
        bool edgeX = x < 4 || x >= 8, edgeY = y < 4 || y >= 8;
        if (edgeX && edgeY) return Color4B(255, 0, 0, 255);
        if (edgeX || edgeY) return Color4B(0, 255, 0, 255);
        return Color4B(0, 0, 255, 255);
    });
    struct Case {
        const char* name;
        Rect insets;
        Size preferred;
        float cap;  // shown cap size in points
    };
    // Default insets divide 12 by 3 and give the same 4-pixel caps as the explicit ones. At 6x6
    // two caps of 4 would need 8 points, so each shrinks to 3 and no middle remains: the pixels
    // checked inside are all red.
    const Case cases[] = {
        {"explicit insets", Rect(4, 4, 4, 4), Size(40, 20), 4},
        {"zero insets take the middle third", Rect(), Size(40, 20), 4},
        {"smaller than the caps: caps shrink", Rect(4, 4, 4, 4), Size(6, 6), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* root = Node::create();
        Scale9Sprite* nine = Scale9Sprite::createWithSpriteFrame(SpriteFrame::createWithTexture(picture), c.insets);
        ASSERT_NE(nine, nullptr);
        EXPECT_EQ(nine->getOriginalSize(), Size(12, 12));
        nine->setPreferredSize(c.preferred);
        nine->setAnchorPoint(Vec2(0, 0));
        nine->setPosition(10, 10);
        root->addChild(nine);
        SoftwareRenderer r(kSide, kSide);
        r.drawTree(root);
        int bad = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Anchor (0, 0) puts the lower left corner at (10, 10), so subtracting it gives a
                // point measured from that corner.
                Vec2 p = centreOf(x, y) - Vec2(10, 10);
                Color4B want = kBlack;
                if (p.x >= 0 && p.y >= 0 && p.x < c.preferred.width && p.y < c.preferred.height) {
                    bool edgeX = p.x < c.cap || p.x > c.preferred.width - c.cap;
                    bool edgeY = p.y < c.cap || p.y > c.preferred.height - c.cap;
                    // Skip the pixels on slice lines.
                    if (std::fabs(p.x - c.cap) < 1 || std::fabs(p.x - (c.preferred.width - c.cap)) < 1 ||
                        std::fabs(p.y - c.cap) < 1 || std::fabs(p.y - (c.preferred.height - c.cap)) < 1)
                        continue;
                    want = (edgeX && edgeY) ? kRed : ((edgeX || edgeY) ? kGreen : kBlue);
                }
                if (!near(r.colorAt(x, y), want, 1) && bad++ < 5)
                    ADD_FAILURE() << "point (" << p.x << "," << p.y << ") " << str(r.colorAt(x, y)) << " expected "
                                  << str(want);
            }
        EXPECT_EQ(bad, 0);
    }
}
