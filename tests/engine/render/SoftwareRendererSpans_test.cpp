// The renderer's plain drawing loop (no mask, every channel written) and its
// general loop (row buffer, mask, colour-write mask) must give the same
// pixels. A stencil that covers the whole canvas sends a draw through the
// general loop without changing what it should produce, so each case is
// drawn both ways and compared pixel for pixel.

#include "engine/render/SoftwareRenderer.h"

#include "engine/nodes/Texture2D.h"
#include "tests/engine/render/RenderTestUtil.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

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

void paintBackground(SoftwareRenderer& r)
{
    r.clear(Color4F(0.1f, 0.2f, 0.3f, 1));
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
