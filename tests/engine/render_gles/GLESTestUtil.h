#pragma once
// What the GL ES renderer tests share: a fixture with a real offscreen
// context (Mesa's EGL and GL ES on the CPU) whose device is current, and
// a pixel comparison of two frames.
//
// Where EGL or GL ES cannot be had, every test of the fixture is skipped
// with the reason, and ctest shows it as skipped (never as passed).

#include "engine/render/GLES2Device.h"
#include "engine/render/GLES2Offscreen.h"
#include "engine/render/GLES2Renderer.h"
#include "engine/render/TextureRenderers.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace glestest {

class GLESTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // See SanitizerOptions.cpp: the same for the programs the tests start.
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        if (asan.find("intercept_tls_get_addr") == std::string::npos)
            setenv("ASAN_OPTIONS", (asan.empty() ? asan : asan + ":").append("intercept_tls_get_addr=0").c_str(), 1);
        std::string why;
        gl = engine::GLES2Offscreen::create(&why);
        if (!gl) GTEST_SKIP() << "no EGL / GL ES 2 context here (" << why << "): GL ES renderer not tested";
        // Scenes choose their render textures' backend themselves.
        engine::setTextureRendererMaker(nullptr);
    }
    void TearDown() override
    {
        gl.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<engine::GLES2Offscreen> gl;
};

// Per-channel differences of two frames of premultiplied RGBA8.
struct FrameDifference {
    double mean[4] = {0, 0, 0, 0};  // in units of 1/255
    int max = 0;                    // largest channel difference anywhere
    int beyond = 0;                 // pixels with a channel differing by more than `bound`
    int firstX = -1, firstY = -1;   // first such pixel
    std::string describe() const
    {
        std::ostringstream out;
        out << "mean r " << mean[0] << " g " << mean[1] << " b " << mean[2] << " a " << mean[3] << ", max " << max
            << ", " << beyond << " pixels beyond the bound";
        if (firstX >= 0) out << " (first at " << firstX << "," << firstY << ")";
        return out.str();
    }
};

inline FrameDifference compareFrames(const std::uint8_t* a, const std::uint8_t* b, int width, int height, int bound)
{
    FrameDifference d;
    double sum[4] = {0, 0, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = (std::size_t(y) * width + x) * 4;
            int worst = 0;
            for (int c = 0; c < 4; ++c) {
                int diff = std::abs(int(a[i + c]) - int(b[i + c]));
                sum[c] += diff;
                worst = std::max(worst, diff);
            }
            d.max = std::max(d.max, worst);
            if (worst > bound) {
                if (d.beyond++ == 0) {
                    d.firstX = x;
                    d.firstY = y;
                }
            }
        }
    const double n = double(width) * height;
    for (int c = 0; c < 4; ++c) d.mean[c] = sum[c] / n;
    return d;
}

} // namespace glestest
