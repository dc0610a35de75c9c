#pragma once
// Small helpers shared by the rendering tests: textures made from colours,
// colour comparison with a rounding tolerance, and whole-canvas checks.

#include "engine/base/Color.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/SoftwareRenderer.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace rendertest {

using engine::Color4B;

inline std::string str(Color4B c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

inline bool near(Color4B a, Color4B b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// A texture whose every texel is `premultiplied`.
inline engine::Texture2D* solidTexture(int w, int h, Color4B premultiplied)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = premultiplied.r;
        px[i + 1] = premultiplied.g;
        px[i + 2] = premultiplied.b;
        px[i + 3] = premultiplied.a;
    }
    return engine::Texture2D::createWithPremultipliedRGBA(w, h, std::move(px));
}

// A texture from a function of the texel (x right, y down from the top row).
inline engine::Texture2D* textureFrom(int w, int h, const std::function<Color4B(int, int)>& texel)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = texel(x, y);
            std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    return engine::Texture2D::createWithPremultipliedRGBA(w, h, std::move(px));
}

// Counts the canvas pixels for which `expected` gives a colour that differs
// from the canvas by more than `tolerance`; reports the first few.
inline int countMismatches(const engine::SoftwareRenderer& r, const std::function<Color4B(int, int)>& expected,
                           int tolerance = 1)
{
    int bad = 0;
    for (int y = 0; y < r.getHeight(); ++y)
        for (int x = 0; x < r.getWidth(); ++x) {
            Color4B want = expected(x, y);
            Color4B got = r.colorAt(x, y);
            if (!near(got, want, tolerance)) {
                if (bad < 5)
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << str(got) << ", expected " << str(want);
                ++bad;
            }
        }
    return bad;
}

// Harness options for pixel tests: a square frame of `side` pixels showing
// `side` design points at content scale 1, no resolution folder.
inline testsupport::HarnessOptions canvasOptions(int side)
{
    testsupport::HarnessOptions o;
    o.frame = engine::Size(float(side), float(side));
    o.design = engine::Size(float(side), float(side));
    o.contentScale = 1;
    o.resolutionFolder = "";
    return o;
}

} // namespace rendertest
