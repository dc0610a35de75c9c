// The renderer on its own: blend pairs, colour-write masks, clip
// rectangles, alpha masks, the design-point mapping and what it refuses.

#include "engine/render/SoftwareRenderer.h"

#include "engine/nodes/Image.h"
#include "engine/nodes/Texture2D.h"
#include "engine/nodes/TextureCache.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine;
using namespace rendertest;

namespace {

// Draws quads and polygons into small canvases and compares the pixels with values worked out
// apart from the renderer: a reference blend, a point-in-polygon test, pixel bounds or an inverse
// transform. The tests mostly run the same way: clear to a known background, set state, draw, then
// compare pixel by pixel. Clip rectangles, masks and the colour-write mask live in the renderer
// and outlast a draw, so a test that reuses its canvas has to undo them before the next case.
// Shapes are given in design points with y going up, while pixels are read with row 0 at the top,
// so expectations flip y where the picture is not symmetric.
class RendererTest : public testsupport::EngineTest {
protected:
    // Frame and design have the same size and the content scale is 1, so lengths in points, texels
    // and pixels agree. A test that needs another scale sets the mapping on its own renderer.
    testsupport::HarnessOptions options() const override
    {
        testsupport::HarnessOptions o;
        o.frame = Size(32, 32);
        o.design = Size(32, 32);
        o.contentScale = 1;
        o.resolutionFolder = "";
        return o;
    }

    // The quad that covers the design rectangle with the whole texture.
    static Quad quadFor(const Texture2D& t, Rect r)
    {
        Quad q;
        q.bl = r.origin;
        q.br = Vec2(r.getMaxX(), r.getMinY());
        q.tl = Vec2(r.getMinX(), r.getMaxY());
        q.tr = Vec2(r.getMaxX(), r.getMaxY());
        float w = float(t.getPixelsWide()), h = float(t.getPixelsHigh());
        // Texture coordinates are in texels, not 0 to 1, and v runs down while design y runs up.
        // The top corners therefore take v = 0 and the bottom ones v = h; swapping them would draw
        // the picture upside down.
        q.uvTL = Vec2(0, 0);
        q.uvTR = Vec2(w, 0);
        q.uvBL = Vec2(0, h);
        q.uvBR = Vec2(w, h);
        return q;
    }
};

// Gives a blend weight on a 0 to 255 scale, where 255 stands for one. Both alphas are those from
// before the blend: with a source alpha of 160, OneMinusSrcAlpha weighs 95.
int factor(BlendFactor f, int sa, int da)
{
    switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 255;
    case BlendFactor::SrcAlpha: return sa;
    case BlendFactor::OneMinusSrcAlpha: return 255 - sa;
    case BlendFactor::DstAlpha: return da;
    case BlendFactor::OneMinusDstAlpha: return 255 - da;
    }
    return 0;
}

// The reference result, in plain arithmetic. One pair of weights serves all four channels, alpha
// included, and both are fixed before any channel is computed, so the new alpha never feeds back
// into the colours.
Color4B blendByDefinition(Color4B s, Color4B d, BlendFunc bf)
{
    int fs = factor(bf.src, s.a, d.a), fd = factor(bf.dst, s.a, d.a);
    auto ch = [&](int sc, int dc) {
        // The two products are summed before the single rounding; rounding each first could be off
        // by one. Source 120 at alpha 160 over 40, with One and OneMinusSrcAlpha, gives (120 * 255
        // + 40 * 95) / 255 = 134.9, so 135. Sums past 255 are clamped: 200 + 255 under One and One
        // stays 255.
        double v = (sc * fs + dc * fd) / 255.0;
        return std::uint8_t(std::clamp(int(std::lround(v)), 0, 255));
    };
    return Color4B(ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), ch(s.a, d.a));
}

// Plain division with no premultiplying, so clearing to the result should put the same four bytes
// back on the canvas, even for a colour brighter than its alpha.
Color4F toFloat(Color4B c) { return Color4F(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f); }

// Used on both sides of the blend, which makes 36 pairs for each case. A factor added here also
// needs its branch in factor(), or the reference would weigh it as 0.
const BlendFactor kFactors[] = {BlendFactor::Zero,     BlendFactor::One,
                                BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha,
                                BlendFactor::DstAlpha, BlendFactor::OneMinusDstAlpha};

} // namespace

TEST_F(RendererTest, EveryBlendPairGivesTheDefinedPixels)
{
    struct Case {
        Color4B source;  // premultiplied texel
        Color4B dest;
    };
    // The first case gives the alpha factors four different weights, 160, 95, 200 and 55, so a
    // mixed-up factor shows. The others cover the ends: an opaque source, an entirely clear one,
    // and a white destination whose sums run past 255.
    const Case cases[] = {
        {{120, 60, 30, 160}, {40, 200, 100, 200}},
        {{255, 255, 255, 255}, {10, 20, 30, 40}},
        {{0, 0, 0, 0}, {90, 180, 45, 255}},
        {{200, 16, 90, 230}, {255, 255, 255, 255}},
    };
    SoftwareRenderer r(8, 8);
    for (const Case& c : cases) {
        Texture2D* tex = solidTexture(8, 8, c.source);
        for (BlendFactor src : kFactors)
            for (BlendFactor dst : kFactors) {
                BlendFunc bf{src, dst};
                r.clear(toFloat(c.dest));
                // Quad, texture and canvas are all 8x8 and the tint is white, so neither sampling
                // nor tinting alters the texel and a difference can only come from the blend.
                r.drawQuad(*tex, quadFor(*tex, Rect(0, 0, 8, 8)), Color4B(255, 255, 255, 255), bf);
                Color4B want = blendByDefinition(c.source, c.dest, bf);
                SCOPED_TRACE("src factor " + std::to_string(int(src)) + ", dst factor " + std::to_string(int(dst)) +
                             ", source " + str(c.source) + ", dest " + str(c.dest));
                EXPECT_EQ(countMismatches(r, [&](int, int) { return want; }), 0);
            }
    }
}

TEST_F(RendererTest, NamedBlendPairsMatchHandWorkedValues)
{
    // A half-covered red texel over opaque blue.
    const Color4B red(128, 0, 0, 128), blue(0, 0, 255, 255);
    struct Case {
        const char* name;
        BlendFunc blend;
        Color4B expected;
    };
    // With a source alpha of 128, the weight left for the destination is 127. Straight alpha
    // weighs the texel by its own alpha again: red 128 * 128 / 255 = 64, and alpha 64 + 127 = 191.
    // Additive weighs the source the same way but keeps the whole destination, so its alpha clamps
    // at 255.
    const Case cases[] = {
        {"premultiplied over", BlendFunc::ALPHA_PREMULTIPLIED, {128, 0, 127, 255}},
        {"straight alpha (texel colour counted twice)", BlendFunc::ALPHA_NON_PREMULTIPLIED, {64, 0, 127, 191}},
        {"additive", BlendFunc::ADDITIVE, {64, 0, 255, 255}},
        {"replace", BlendFunc::DISABLE, {128, 0, 0, 128}},
        {"erase alpha (zero / one minus source alpha)", {BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha},
         {0, 0, 127, 127}},
    };
    SoftwareRenderer r(4, 4);
    Texture2D* tex = solidTexture(4, 4, red);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.clear(toFloat(blue));
        r.drawQuad(*tex, quadFor(*tex, Rect(0, 0, 4, 4)), Color4B(255, 255, 255, 255), c.blend);
        // One pixel can stand for the canvas because a solid texture covers all of it.
        EXPECT_PRED3(near, r.colorAt(2, 2), c.expected, 1) << str(r.colorAt(2, 2));
    }
}

TEST_F(RendererTest, ColourMaskKeepsTheChannelsItLeavesOut)
{
    // The two colours differ in every channel, so a channel written or kept by mistake cannot pass
    // unnoticed.
    const Color4B source(10, 200, 30, 220), dest(250, 5, 128, 60);
    struct Case {
        ColorMask mask;
        const char* name;
    };
    const Case cases[] = {
        {{false, false, false, true}, "alpha only"},
        {{true, true, true, false}, "colour only"},
        {{true, false, false, false}, "red only"},
        {{false, false, false, false}, "nothing"},
    };
    SoftwareRenderer r(4, 4);
    Texture2D* tex = solidTexture(4, 4, source);
    for (BlendFunc bf : {BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha}})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            r.clear(toFloat(dest));
            r.setColorMask(c.mask);
            r.drawQuad(*tex, quadFor(*tex, Rect(0, 0, 4, 4)), Color4B(255, 255, 255, 255), bf);
            // The mask stays in force until it is set again, so it goes back to the default before
            // the next case clears and draws.
            r.setColorMask(ColorMask());
            Color4B blended = blendByDefinition(source, dest, bf);
            // The blend is worked out on the full colours and only then filtered by channel, so a
            // masked channel still takes part as an input. Alpha only, premultiplied: alpha
            // becomes 220 + 60 * 35 / 255 = 228 while the colour stays 250, 5, 128.
            Color4B want(c.mask.r ? blended.r : dest.r, c.mask.g ? blended.g : dest.g, c.mask.b ? blended.b : dest.b,
                         c.mask.a ? blended.a : dest.a);
            EXPECT_EQ(countMismatches(r, [&](int, int) { return want; }), 0);
        }
}

TEST_F(RendererTest, PolygonsFillExactlyThePixelCentresInside)
{
    // A right triangle with legs on the canvas edges and a concave arrow:
    // the expected image comes from testing each pixel centre.
    struct Case {
        const char* name;
        std::vector<Vec2> points;  // design points = pixels from the bottom
    };
    // The arrow has a notch that a convex fill would cover: (16, 8) lies below the inner corner at
    // (16, 12) and must stay background. The last square runs clockwise, so a fill that accepts
    // only one direction would leave it empty.
    const Case cases[] = {
        {"triangle", {{2.2f, 2}, {30, 2.7f}, {2.5f, 29.3f}}},
        {"concave arrow", {{4, 4}, {16, 12}, {28, 4}, {16, 28}}},
        {"square clockwise", {{8, 8}, {8, 24}, {24, 24}, {24, 8}}},
    };
    auto inside = [](const std::vector<Vec2>& poly, double x, double y) {
        // Non-zero winding at (x, y) in design points.
        int winding = 0;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
            // Counts the edges to the right of the point, upward ones as +1 and downward ones as
            // -1. An end at exactly height y belongs to just one of the two edges meeting there,
            // so a corner is not counted twice. For (16.5, 16.5) in the clockwise square only the
            // downward edge at x = 24 counts, giving -1, which is still inside.
            if (a.y <= y && b.y > y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) > 0) ++winding;
            if (a.y > y && b.y <= y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) < 0) --winding;
        }
        return winding != 0;
    };
    SoftwareRenderer r(32, 32);
    const Color4B bg(0, 0, 0, 255), fill(255, 128, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.clear(toFloat(bg));
        r.drawPolygon(c.points.data(), int(c.points.size()), toFloat(fill), BlendFunc::ALPHA_NON_PREMULTIPLIED);
        EXPECT_EQ(countMismatches(r, [&](int x, int y) {
                      return inside(c.points, x + 0.5, 32 - (y + 0.5)) ? fill : bg;
                  }, 0),
                  0);
    }
}

TEST_F(RendererTest, NestedClipRectanglesLeaveNothingOutside)
{
    // Frame 64x64 showing design points at scale 2 from visible origin (4, 6).
    SoftwareRenderer r(64, 64);
    // A point lands at pixel x = (px - 4) * 2 and at row 64 - (py - 6) * 2, so x 6 becomes column
    // 4 and y 8 becomes row 60.
    r.setDesignMapping(2, 2, Vec2(4, 6));
    Texture2D* tex = solidTexture(4, 4, Color4B(0, 255, 0, 255));
    const Color4B bg(0, 0, 0, 255), green(0, 255, 0, 255);
    r.clear(toFloat(bg));
    r.pushClipRect(Rect(6, 8, 20, 12));   // pixels x 4..44, rows from the top 64-28=36..60
    // Each rectangle reaches past the other on two sides, so the visible part, columns 12 to 44
    // and rows 48 to 60, takes its edges from both. Replacing the first clip instead of
    // intersecting with it would paint too much.
    r.pushClipRect(Rect(10, 4, 30, 10));  // pixels x 12..72, rows 64-16=48..68
    r.drawQuad(*tex, quadFor(*tex, Rect(0, 0, 100, 100)), Color4B(255, 255, 255, 255), BlendFunc::ALPHA_PREMULTIPLIED);
    r.popClipRect();
    r.popClipRect();
    EXPECT_EQ(countMismatches(r, [&](int x, int y) {
                  bool in = x >= 12 && x < 44 && y >= 48 && y < 60;
                  return in ? green : bg;
              }, 0),
              0);

    // After popping, the whole canvas is open again.
    r.drawQuad(*tex, quadFor(*tex, Rect(0, 0, 100, 100)), Color4B(255, 255, 255, 255), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(countMismatches(r, [&](int, int) { return green; }, 0), 0);
}

TEST_F(RendererTest, AlphaMasksClipToTheStencilShape)
{
    // Stencils: a transparent square polygon (covers by its geometry), and a
    // texture whose alpha rises from left to right (covers where alpha
    // passes the threshold).
    Texture2D* ramp = textureFrom(32, 32, [](int x, int) {
        // The largest value is 31 * 8 = 248, so the byte does not wrap. Alpha first passes 0.5 at
        // column 16, where it is 128; column 15 has 120.
        std::uint8_t a = std::uint8_t(x * 8);
        return Color4B(a, a, a, a);
    });
    Texture2D* paint = solidTexture(4, 4, Color4B(255, 0, 0, 255));
    const Color4B bg(0, 0, 0, 255), red(255, 0, 0, 255);
    const std::vector<Vec2> square{{8, 8}, {24, 8}, {24, 24}, {8, 24}};
    // Rows are counted from the top, yet no flip is needed: the square is centred on the 32-pixel
    // canvas, so heights 8 to 24 are also rows 8 to 24.
    auto inSquare = [](int x, int y) { return x >= 8 && x < 24 && y >= 8 && y < 24; };

    struct Case {
        const char* name;
        bool texture;     // stencil is the ramp texture, else the square
        // At 1 the alpha test is off and the stencil covers wherever its geometry lies. Below 1 a
        // stencil pixel covers only if its alpha is greater than the threshold, so alpha 0 fails
        // even at 0.
        float threshold;
        bool inverted;
        std::function<bool(int, int)> painted;
    };
    const Case cases[] = {
        {"transparent polygon covers", false, 1.0f, false, inSquare},
        {"inverted polygon", false, 1.0f, true, [&](int x, int y) { return !inSquare(x, y); }},
        {"transparent polygon under a threshold covers nothing", false, 0.5f, false, [](int, int) { return false; }},
        {"texture without threshold covers its whole quad", true, 1.0f, false, [](int, int) { return true; }},
        {"texture alpha above 0.5", true, 0.5f, false, [](int x, int) { return x * 8 > 127; }},
        {"texture alpha above 0, inverted", true, 0.0f, true, [](int x, int) { return x == 0; }},
    };
    SoftwareRenderer r(32, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.clear(toFloat(bg));
        // Draws between beginMask and endMask shape the stencil instead of the picture, and later
        // draws are limited by it until popMask. Without that pop, the next case's mask would be
        // intersected with this one.
        r.beginMask(c.threshold);
        if (c.texture)
            r.drawQuad(*ramp, quadFor(*ramp, Rect(0, 0, 32, 32)), Color4B(255, 255, 255, 255),
                       BlendFunc::ALPHA_PREMULTIPLIED);
        else
            r.drawPolygon(square.data(), 4, Color4F(0, 0, 0, 0), BlendFunc::ALPHA_PREMULTIPLIED);
        r.endMask(c.inverted);
        // The stencil itself left no colour behind.
        r.drawQuad(*paint, quadFor(*paint, Rect(0, 0, 32, 32)), Color4B(255, 255, 255, 255),
                   BlendFunc::ALPHA_PREMULTIPLIED);
        r.popMask();
        EXPECT_EQ(countMismatches(r, [&](int x, int y) { return c.painted(x, y) ? red : bg; }, 0), 0);
    }
}

TEST_F(RendererTest, NestedMasksIntersect)
{
    SoftwareRenderer r(32, 32);
    const std::vector<Vec2> left{{0, 0}, {20, 0}, {20, 32}, {0, 32}};
    // Heights 12 to 32 are rows 0 to 20 from the top, so the two stencils share the square x < 20,
    // y < 20.
    const std::vector<Vec2> top{{0, 12}, {32, 12}, {32, 32}, {0, 32}};
    r.clear(Color4F(0, 0, 0, 1));
    r.beginMask(1);
    r.drawPolygon(left.data(), 4, Color4F(0, 0, 0, 0), BlendFunc::ALPHA_PREMULTIPLIED);
    r.endMask(false);
    r.beginMask(1);
    r.drawPolygon(top.data(), 4, Color4F(0, 0, 0, 0), BlendFunc::ALPHA_PREMULTIPLIED);
    r.endMask(false);
    const std::vector<Vec2> all{{0, 0}, {32, 0}, {32, 32}, {0, 32}};
    r.drawPolygon(all.data(), 4, Color4F(1, 1, 1, 1), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    r.popMask();
    // Outer mask alone again.
    r.drawPolygon(all.data(), 4, Color4F(0, 0, 1, 1), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    r.popMask();
    const Color4B white(255, 255, 255, 255), blue(0, 0, 255, 255), black(0, 0, 0, 255);
    // Blue also covers the white painted under both masks, so this check is about the outer mask
    // coming back: blue must fill its full height and stop at column 20. The intersection itself
    // is checked in the second round, which draws no blue.
    EXPECT_EQ(countMismatches(r, [&](int x, int) { return x < 20 ? blue : black; }, 0), 0);

    // Inner then outer order: the intersection was painted white first.
    r.clear(Color4F(0, 0, 0, 1));
    r.beginMask(1);
    r.drawPolygon(left.data(), 4, Color4F(0, 0, 0, 0), BlendFunc::ALPHA_PREMULTIPLIED);
    r.endMask(false);
    r.beginMask(1);
    r.drawPolygon(top.data(), 4, Color4F(0, 0, 0, 0), BlendFunc::ALPHA_PREMULTIPLIED);
    r.endMask(false);
    r.drawPolygon(all.data(), 4, Color4F(1, 1, 1, 1), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    r.popMask();
    r.popMask();
    EXPECT_EQ(countMismatches(r, [&](int x, int y) { return (x < 20 && y < 20) ? white : black; }, 0), 0);
}

TEST_F(RendererTest, OneToOneQuadsCopyTexelsExactly)
{
    // Every texel different; drawn at 1:1 at whole and half pixel offsets,
    // flipped and turned by a quarter: each pixel must be exactly one texel.
    Texture2D* tex = textureFrom(8, 4, [](int x, int y) { return Color4B(x * 30, y * 60, 255 - x * 30, 255); });
    SoftwareRenderer r(16, 16);
    struct Case {
        const char* name;
        Quad quad;
        std::function<Color4B(int, int)> expected;  // for pixels inside
        Rect pixels;                                // the pixels the quad covers, top-left origin
    };
    auto texel = [&](int x, int y) { return Color4B(x * 30, y * 60, 255 - x * 30, 255); };
    Quad plain;
    plain.bl = {2, 8}; plain.br = {10, 8}; plain.tl = {2, 12}; plain.tr = {10, 12};
    plain.uvTL = {0, 0}; plain.uvTR = {8, 0}; plain.uvBL = {0, 4}; plain.uvBR = {8, 4};
    // Only the texture coordinates swap sides; the corners stay put. The same pixels are covered,
    // and column 2 now shows texel column 7.
    Quad flipped = plain;
    std::swap(flipped.uvTL, flipped.uvTR);
    std::swap(flipped.uvBL, flipped.uvBR);
    // Turned a quarter clockwise: the texture's top row runs down the right side.
    Quad turned;
    turned.tl = {4, 14}; turned.tr = {8, 14}; turned.bl = {4, 6}; turned.br = {8, 6};
    turned.uvTL = {0, 4}; turned.uvTR = {0, 0}; turned.uvBR = {8, 0}; turned.uvBL = {8, 4};
    // In the quarter turn u grows down the rows and v grows from right to left. Pixel (7, 2), at
    // the upper right, shows texel (0, 0), and pixel (4, 2), at the upper left, shows texel (0,
    // 3).
    const Case cases[] = {
        {"plain", plain, [&](int x, int y) { return texel(x - 2, y - 4); }, Rect(2, 4, 8, 4)},
        {"flipped", flipped, [&](int x, int y) { return texel(7 - (x - 2), y - 4); }, Rect(2, 4, 8, 4)},
        {"quarter turn", turned, [&](int x, int y) { return texel(y - 2, 3 - (x - 4)); }, Rect(4, 2, 4, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.clear(Color4F(0, 0, 0, 0));
        r.drawQuad(*tex, c.quad, Color4B(255, 255, 255, 255), BlendFunc::ALPHA_PREMULTIPLIED);
        EXPECT_EQ(countMismatches(r, [&](int x, int y) {
                      // The far edges are excluded, and pixels outside must still be fully clear,
                      // so a quad drawn one pixel too wide or shifted fails as well as a wrong
                      // texel.
                      bool in = x >= c.pixels.getMinX() && x < c.pixels.getMaxX() && y >= c.pixels.getMinY() &&
                                y < c.pixels.getMaxY();
                      return in ? c.expected(x, y) : Color4B(0, 0, 0, 0);
                  }, 0),
                  0);
    }
}

TEST_F(RendererTest, NoSamplingOutsideTheQuadsTexelRectangle)
{
    // A sheet with a red frame next to a green one: the green frame drawn
    // enlarged (bilinear) must show no red at all, even at its edges.
    Texture2D* sheet = textureFrom(8, 4, [](int x, int) {
        return x < 4 ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255);
    });
    Quad q;
    q.bl = {1, 1}; q.br = {31, 1}; q.tl = {1, 31}; q.tr = {31, 31};
    // Four texels stretch over 30 pixels, 7.5 each. The first pixel centre falls at u = 4 + 0.5 /
    // 7.5 = 4.07, left of the first green texel's centre at 4.5, so unrestricted filtering would
    // blend in about 43% of the red neighbour.
    q.uvTL = {4, 0}; q.uvTR = {8, 0}; q.uvBL = {4, 4}; q.uvBR = {8, 4};
    SoftwareRenderer r(32, 32);
    r.clear(Color4F(0, 0, 0, 1));
    r.drawQuad(*sheet, q, Color4B(255, 255, 255, 255), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(countMismatches(r, [](int x, int y) {
                  bool in = x >= 1 && x < 31 && y >= 1 && y < 31;
                  return in ? Color4B(0, 255, 0, 255) : Color4B(0, 0, 0, 255);
              }, 0),
              0);
}

TEST_F(RendererTest, OversizedCanvasesAndTexturesAreRefusedWithALogLine)
{
    // A constructor cannot return null, so an oversized canvas reports its refusal through
    // isValid; a refused texture comes back as null.
    SoftwareRenderer tooBig(MAX_TEXTURE_SIDE + 1, 4);
    EXPECT_FALSE(tooBig.isValid());
    EXPECT_EQ(h().countLog("refused"), 1);

    // Textures past the limit are refused when made, so none reaches a draw.
    h().clearLog();
    EXPECT_EQ(solidTexture(MAX_TEXTURE_SIDE + 1, 1, Color4B(255, 255, 255, 255)), nullptr);
    EXPECT_EQ(h().countLog("oversized"), 1);
}

TEST_F(RendererTest, CorruptPicturesGiveNoTextureAndALogLine)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 200);
    ASSERT_TRUE(Image::encodePNG(16, 16, rgba.data(), png));
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    std::vector<std::uint8_t> damaged = png;
    // The changes start after the PNG signature and header chunk, which take 33 bytes, and stop
    // before the 12-byte end chunk. The file still looks like a PNG at both ends, and the decoder
    // has to notice the damage in between.
    for (std::size_t i = 40; i < damaged.size() - 12; i += 7) damaged[i] ^= 0x5A;
    const Case cases[] = {
        {"garbage", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"truncated PNG", truncated},
        {"damaged PNG", damaged},
        {"PNG signature only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h().clearLog();
        Texture2D* t = TextureCache::getInstance()->addImageFromBytes(c.name, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(t, nullptr);
        // The cases can fail at different stages of decoding, so neither the wording nor the
        // number of lines is fixed, only that the refusal is not silent.
        EXPECT_GE(int(h().logLines().size()), 1);
    }
}

TEST_F(RendererTest, SmoothSamplingInterpolatesLinearlyBetweenTexelCentres)
{
    // Red rises along the texture's x, green along its y: a bilinear filter
    // reproduces such a ramp exactly between texel centres, whatever the
    // turn and scale, so every interior pixel has a known value.
    Texture2D* ramp = textureFrom(16, 16, [](int x, int y) { return Color4B(x * 16, y * 16, 0, 255); });
    struct Case {
        float degrees, scale;
    };
    const Case cases[] = {{30, 3}, {-75, 2.2f}, {0, 1.7f}, {180, 2.5f}};
    SoftwareRenderer r(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE("turned " + std::to_string(c.degrees) + ", scaled " + std::to_string(c.scale));
        const float rad = c.degrees * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
        // Texel coordinates (u right, v down) to design points (y up), centred on (32, 32).
        auto toDesign = [&](float u, float v) {
            // Moves the texture's middle to the origin, turns v upward and scales; the next line
            // rotates counterclockwise and shifts to the canvas centre. Unturned at scale 1.7,
            // texel corner (0, 0) goes to (18.4, 45.6).
            float x = (u - 8) * c.scale, y = (8 - v) * c.scale;
            return Vec2(32 + x * cs - y * sn, 32 + x * sn + y * cs);
        };
        auto toTexel = [&](Vec2 p) {
            float x = p.x - 32, y = p.y - 32;
            // Undoes toDesign in reverse order: rotate by the opposite angle, then divide by the
            // scale. The two must stay exact inverses, or the expected colours would belong to
            // other texels.
            float ux = (x * cs + y * sn) / c.scale, uy = (-x * sn + y * cs) / c.scale;
            return Vec2(ux + 8, 8 - uy);
        };
        Quad q;
        q.bl = toDesign(0, 16);
        q.br = toDesign(16, 16);
        q.tl = toDesign(0, 0);
        q.tr = toDesign(16, 0);
        q.uvBL = {0, 16};
        q.uvBR = {16, 16};
        q.uvTL = {0, 0};
        q.uvTR = {16, 0};
        // The ramp has no blue, so a pixel the quad should have covered but missed keeps blue 255
        // and fails.
        r.clear(Color4F(0, 0, 1, 1));
        r.drawQuad(*ramp, q, Color4B(255, 255, 255, 255), BlendFunc::ALPHA_PREMULTIPLIED);
        int checked = 0, bad = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                Vec2 t = toTexel(Vec2(x + 0.5f, 64 - (y + 0.5f)));
                float fu = t.x - 0.5f, fv = t.y - 0.5f;
                // Texel centres lie at half coordinates, so fu and fv run from 0 to 15 between the
                // first and last centres. Nearer the border there is no second texel to
                // interpolate with and the ramp formula no longer holds. This also skips pixels
                // outside the quad.
                if (fu < 0.05f || fv < 0.05f || fu > 14.95f || fv > 14.95f) continue;
                // One texel step is 16 levels: at texel position (4.5, 8) fu is 4 and fv is 7.5,
                // so red 64 and green 120 are expected.
                Color4B want(std::uint8_t(std::lround(fu * 16)), std::uint8_t(std::lround(fv * 16)), 0, 255);
                ++checked;
                if (!near(r.colorAt(x, y), want, 2) && bad++ < 5)
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") " << str(r.colorAt(x, y)) << " expected "
                                  << str(want);
            }
        EXPECT_EQ(bad, 0);
        // Guards against a pass in which nearly every pixel was skipped. The smallest quad, at
        // scale 1.7, still has an interior about 25 pixels on a side, or more than 600 pixels.
        EXPECT_GT(checked, 500);
    }
}
