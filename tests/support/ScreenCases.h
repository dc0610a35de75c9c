#pragma once
// The screens the screenshot tests draw on: a tall phone (640x1136
// pixels) and a tablet (768x1024), each with the design size the launch
// computes for it (568 points on the long side), two small old phones, and
// harness options that set them.

#include "tests/support/EngineHarness.h"

#include <ostream>
#include <string>

namespace testsupport {

struct ScreenCase {
    const char* name;
    engine::Size frame;
    engine::Size design;
    // Pixels per point of the pictures and their folder, as the launch picks them.
    float contentScale = 2;
    const char* resolutionFolder = "ipad";
};

inline constexpr ScreenCase kPhoneScreen{"640x1136", {640, 1136}, {320, 568}};
inline constexpr ScreenCase kTabletScreen{"768x1024", {768, 1024}, {426, 568}};
// The small old phone: one pixel a picture point, wider than its frame in points.
inline constexpr ScreenCase kSmallPhoneScreen{"320x480", {320, 480}, {378, 568}, 1, "iphone"};
// The small old phone's frame with the tall phone's pictures (two pixels a
// point, "ipad"), the design width its frame's ratio gives.
inline constexpr ScreenCase kSmallScreenAt2x{"320x480", {320, 480}, {320.0f * 568 / 480, 568}};

inline void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

inline HarnessOptions optionsFor(const ScreenCase& c)
{
    HarnessOptions o;
    o.frame = c.frame;
    o.design = c.design;
    o.contentScale = c.contentScale;
    o.resolutionFolder = c.resolutionFolder;
    return o;
}

} // namespace testsupport
