#pragma once
// The two screens every screenshot test draws on: a tall phone (640x1136
// pixels) and a tablet (768x1024), each with the design size the launch
// computes for it (568 points on the long side), and harness options that
// set both.

#include "tests/support/EngineHarness.h"

#include <ostream>
#include <string>

namespace testsupport {

struct ScreenCase {
    const char* name;
    engine::Size frame;
    engine::Size design;
};

inline constexpr ScreenCase kPhoneScreen{"640x1136", {640, 1136}, {320, 568}};
inline constexpr ScreenCase kTabletScreen{"768x1024", {768, 1024}, {426, 568}};

inline void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

inline HarnessOptions optionsFor(const ScreenCase& c)
{
    HarnessOptions o;
    o.frame = c.frame;
    o.design = c.design;
    return o;
}

} // namespace testsupport
