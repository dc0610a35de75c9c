// The renderer's plain drawing loop (no mask, every channel written) and its
// general loop (row buffer, mask, colour-write mask) must give the same
// pixels. A stencil that covers the whole canvas sends a draw through the
// general loop without changing what it should produce, so each case is
// drawn both ways and compared pixel for pixel. And every instruction-set
// level must give the same pixels as the plain one.

#include "engine/render/SoftwareRenderer.h"

#include "engine/nodes/Texture2D.h"
#include "engine/render/RenderIsa.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace engine;
using namespace rendertest;

namespace {

constexpr int kSide = 48;

class RendererSpansTest : public testsupport::EngineTest {
protected:
    testsupport::HarnessOptions options() const override
    {
        testsupport::HarnessOptions o;
        o.frame = Size(kSide, kSide);
        o.design = Size(kSide, kSide);
        o.contentScale = 1;
        o.resolutionFolder = "";
        return o;
    }
};

// Premultiplied texels with clear, soft and opaque regions, so every
// branch of a blend loop is taken somewhere.
Texture2D* patternTexture(int w, int h)
{
    return textureFrom(w, h, [&](int x, int y) -> Color4B {
        if ((x + y) % 7 == 0) return Color4B(0, 0, 0, 0);
        if (x < w / 3) return Color4B(200, 40, 10, 255);
        int a = 40 + (x * 37 + y * 11) % 216;
        return Color4B(std::uint8_t(a * (x % 5) / 4), std::uint8_t(a * (y % 3) / 2), std::uint8_t(a / 2),
                       std::uint8_t(a));
    });
}

// A quad around `centre`, turned by `degrees` and `sizeW` x `sizeH` points,
// showing the whole texture.
Quad turnedQuad(const Texture2D& t, Vec2 centre, float sizeW, float sizeH, float degrees)
{
    float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
    auto at = [&](float dx, float dy) { return Vec2(centre.x + dx * c - dy * s, centre.y + dx * s + dy * c); };
    Quad q;
    q.bl = at(-sizeW / 2, -sizeH / 2);
    q.br = at(sizeW / 2, -sizeH / 2);
    q.tr = at(sizeW / 2, sizeH / 2);
    q.tl = at(-sizeW / 2, sizeH / 2);
    float w = float(t.getPixelsWide()), h = float(t.getPixelsHigh());
    q.uvBL = Vec2(0, h);
    q.uvBR = Vec2(w, h);
    q.uvTR = Vec2(w, 0);
    q.uvTL = Vec2(0, 0);
    return q;
}

void paintBackground(SoftwareRenderer& r, bool clear = true)
{
    if (clear) r.clear(Color4F(0.1f, 0.2f, 0.3f, 1));
    const Vec2 band[4] = {Vec2(0, 10), Vec2(kSide, 20), Vec2(kSide, 30), Vec2(0, 24)};
    r.drawPolygon(band, 4, Color4F(0.3f, 0.25f, 0.05f, 0.5f), BlendFunc::ALPHA_PREMULTIPLIED);
}

} // namespace

TEST_F(RendererSpansTest, PlainAndGeneralLoopsGiveTheSamePixels)
{
    RefPtr<Texture2D> texture = patternTexture(13, 9);
    ASSERT_TRUE(texture);
    struct Piece {
        Vec2 centre;
        float w, h, degrees;
    };
    // Spans from one pixel to wider than a vector step, corners off the
    // canvas, exact 1:1 placement and quarter turns.
    const Piece pieces[] = {
        {{24, 24}, 30, 21, 17},  {{5, 40}, 18, 12, 63},     {{44, 6}, 25, 25, -40}, {{20.5f, 30.5f}, 13, 9, 0},
        {{30, 12}, 9, 13, 90},   {{12, 14}, 3.5f, 2.5f, 33}, {{-3, 20}, 20, 7, 5},   {{36, 34}, 6.5f, 40, 110},
    };
    const BlendFunc blends[] = {BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_NON_PREMULTIPLIED,
                                BlendFunc::ADDITIVE};
    const Color4B colours[] = {Color4B(255, 255, 255, 255), Color4B(255, 160, 60, 180), Color4B(90, 255, 255, 255)};

    SoftwareRenderer plain(kSide, kSide), general(kSide, kSide);
    for (bool smooth : {true, false}) {
        if (smooth)
            texture->setAntiAliasTexParameters();
        else
            texture->setAliasTexParameters();
        for (const BlendFunc& blend : blends) {
            for (const Color4B& colour : colours) {
                paintBackground(plain);
                paintBackground(general);
                const Vec2 all[4] = {Vec2(-1, -1), Vec2(kSide + 1, -1), Vec2(kSide + 1, kSide + 1),
                                     Vec2(-1, kSide + 1)};
                general.beginMask(1);
                general.drawPolygon(all, 4, Color4F(1, 1, 1, 1), BlendFunc::ALPHA_PREMULTIPLIED);
                general.endMask(false);
                for (const Piece& p : pieces) {
                    Quad q = turnedQuad(*texture, p.centre, p.w, p.h, p.degrees);
                    plain.drawQuad(*texture, q, colour, blend);
                    general.drawQuad(*texture, q, colour, blend);
                }
                general.popMask();

                int differing = 0, changed = 0;
                SoftwareRenderer background(kSide, kSide);
                paintBackground(background);
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x) {
                        if (plain.pixelAt(x, y) != general.pixelAt(x, y) && differing++ < 3)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") smooth " << smooth << " colour "
                                          << str(colour) << ": " << str(plain.colorAt(x, y)) << " vs "
                                          << str(general.colorAt(x, y));
                        if (plain.pixelAt(x, y) != background.pixelAt(x, y)) ++changed;
                    }
                EXPECT_EQ(differing, 0);
                // The pieces really drew: most of the canvas changed.
                EXPECT_GT(changed, kSide * kSide / 3);
            }
        }
    }
}

namespace {

// Every kind of span the renderer fills: each sampling, tint and blend pair
// through the in-place loops and the row buffer (a stencil, a colour-write
// mask), exact 1:1 copies, upright scaled quads, spans from one pixel to
// wider than any vector step and cut at the canvas edges, and polygons
// (solid, translucent, under every factor pair).
// `snapshot` runs after each round, so a difference later draws cover up
// is still seen.
void drawEverySpanKind(SoftwareRenderer& r, Texture2D& texture, Texture2D& noise,
                       const std::function<void()>& snapshot)
{
    // A destination of scattered values (copied 1:1) for the products with
    // the destination to meet the rounding at all sizes too.
    r.clear(Color4F(0, 0, 0, 0));
    r.drawQuad(noise, turnedQuad(noise, Vec2(kSide / 2, kSide / 2), kSide, kSide, 0), Color4B(255, 255, 255, 255),
               BlendFunc::DISABLE);
    paintBackground(r, false);
    struct Piece {
        Vec2 centre;
        float w, h, degrees;
    };
    const Piece pieces[] = {
        {{24, 24}, 30, 21, 17}, {{5, 40}, 18, 12, 63},   {{44, 6}, 25, 25, -40},      {{20.5f, 30.5f}, 13, 9, 0},
        {{30, 12}, 9, 13, 90},  {{20, 14}, 13, 9, 0},    {{12, 14}, 3.5f, 2.5f, 33}, {{-3, 20}, 20, 7, 5},
        {{36, 34}, 6.5f, 40, 110}, {{24, 20}, 47, 13, 0}, {{26, 38}, 19.5f, 7, 0},   {{40, 40}, 1, 1, 0},
        // Upright: mirrored, half a turn, squeezed to just over half size.
        {{30, 26}, -21, 15, 0},   {{34, 16}, 22, 14, 180}, {{14, 34}, 15, 11, 0},
    };
    const BlendFunc blends[] = {BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_NON_PREMULTIPLIED,
                                BlendFunc::ADDITIVE, BlendFunc::DISABLE,
                                BlendFunc{BlendFactor::DstAlpha, BlendFactor::OneMinusSrcAlpha}};
    const Color4B colours[] = {Color4B(255, 255, 255, 255), Color4B(255, 160, 60, 180), Color4B(37, 255, 201, 93)};
    const Vec2 all[4] = {Vec2(-1, -1), Vec2(kSide + 1, -1), Vec2(kSide + 1, kSide + 1), Vec2(-1, kSide + 1)};
    const Vec2 disc[6] = {Vec2(10, 4), Vec2(30, 2), Vec2(44, 20), Vec2(36, 44), Vec2(12, 40), Vec2(2, 22)};
    int round = 0;
    for (bool smooth : {true, false}) {
        if (smooth)
            texture.setAntiAliasTexParameters();
        else
            texture.setAliasTexParameters();
        for (const BlendFunc& blend : blends)
            for (const Color4B& colour : colours) {
                // Every third round through a stencil, every fourth with a
                // colour-write mask.
                const bool masked = round % 3 == 1, partial = round % 4 == 2;
                ++round;
                if (masked) {
                    r.beginMask(0.3f);
                    r.drawQuad(texture, turnedQuad(texture, Vec2(24, 24), 40, 36, 25), colour, blend);
                    r.endMask(round % 2 == 0);
                }
                if (partial) r.setColorMask(ColorMask{true, false, true, true});
                for (const Piece& p : pieces)
                    r.drawQuad(texture, turnedQuad(texture, p.centre, p.w, p.h, p.degrees), colour, blend);
                r.drawPolygon(disc, 6, Color4F(0.9f, 0.4f, 0.2f, colour.a / 255.0f), blend);
                r.drawPolygon(all, 4, Color4F(0.2f, 0.7f, 0.3f, 0.1f), blend);
                if (partial) r.setColorMask(ColorMask{});
                if (masked) r.popMask();
                snapshot();
            }
    }
    r.drawPolygon(disc, 6, Color4F(0.1f, 0.2f, 0.9f, 1), BlendFunc::ALPHA_PREMULTIPLIED);
    snapshot();
}

// Valid premultiplied pixels of every alpha with colours scattered below
// it, and clear ones, so products of all sizes meet the rounding.
Texture2D* noiseTexture(int w, int h, std::uint32_t seed)
{
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    return textureFrom(w, h, [&](int x, int y) -> Color4B {
        std::uint32_t a = next();
        if ((x * 3 + y) % 11 == 0) return Color4B(0, 0, 0, 0);
        if (y % 5 == 0) a = 255;
        return Color4B(std::uint8_t(next() * a / 255), std::uint8_t(next() * a / 255), std::uint8_t(next() * a / 255),
                       std::uint8_t(a));
    });
}

std::vector<std::uint8_t> pixelsAt(RenderIsa isa, Texture2D& texture, Texture2D& noise)
{
    setRenderIsaLimit(isa);
    SoftwareRenderer r(kSide, kSide);
    std::vector<std::uint8_t> frames;
    drawEverySpanKind(r, texture, noise, [&] { frames.insert(frames.end(), r.getPixels(), r.getPixels() + kSide * kSide * 4); });
    setRenderIsaLimit(RenderIsa::Avx512);
    return frames;
}

} // namespace

TEST_F(RendererSpansTest, EveryInstructionSetGivesTheSamePixels)
{
    RefPtr<Texture2D> texture = noiseTexture(29, 23, 12345), noise = noiseTexture(kSide, kSide, 777);
    ASSERT_TRUE(texture && noise);
    const std::vector<std::uint8_t> reference = pixelsAt(RenderIsa::Scalar, *texture, *noise);
    {
        // The reference drew something of everything, not a blank frame.
        SoftwareRenderer background(kSide, kSide);
        paintBackground(background);
        int changed = 0;
        const std::uint8_t* last = &reference[reference.size() - kSide * kSide * 4];
        for (int i = 0; i < kSide * kSide; ++i)
            if (std::memcmp(last + i * 4, background.getPixels() + i * 4, 4) != 0) ++changed;
        EXPECT_GT(changed, kSide * kSide * 3 / 4);
    }
    for (RenderIsa isa : {RenderIsa::Sse2, RenderIsa::Avx2, RenderIsa::Avx512}) {
        if (bestRenderIsa() < isa) {
            std::printf("%s: not available in this build or on this processor\n", renderIsaName(isa));
            continue;
        }
        const std::vector<std::uint8_t> got = pixelsAt(isa, *texture, *noise);
        ASSERT_EQ(got.size(), reference.size());
        int differing = 0;
        for (std::size_t i = 0; i < reference.size() / 4; ++i) {
            if (std::memcmp(&got[i * 4], &reference[i * 4], 4) == 0) continue;
            if (differing++ < 3)
                ADD_FAILURE() << renderIsaName(isa) << " round " << i / (kSide * kSide) << " pixel ("
                              << i % kSide << ", " << i / kSide % kSide << "): "
                              << int(got[i * 4]) << "," << int(got[i * 4 + 1]) << "," << int(got[i * 4 + 2]) << ","
                              << int(got[i * 4 + 3]) << " vs plain " << int(reference[i * 4]) << ","
                              << int(reference[i * 4 + 1]) << "," << int(reference[i * 4 + 2]) << ","
                              << int(reference[i * 4 + 3]);
        }
        EXPECT_EQ(differing, 0) << renderIsaName(isa);
    }
}
