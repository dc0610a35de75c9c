#pragma once
// Screenshots of a level's moments on the screens of ScreenCases.h: a
// parameterised fixture whose shoot() writes each moment to
// screenshots/<prefix>_<moment>_<screen>.png under the build folder and
// checks its pieces as shootMoment() does (MomentShots.h): shown, on the
// screen, really drawn.

#include "tests/support/LevelTest.h"
#include "tests/support/MomentShots.h"
#include "tests/support/ScreenCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

// The tall phone and the tablet, for INSTANTIATE_TEST_SUITE_P.
std::vector<ScreenCase> screenCases();
// "s<frame>", e.g. s640x1136.
std::string screenCaseName(const ::testing::TestParamInfo<ScreenCase>& info);

class LevelScreenshotTest : public LevelTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    HarnessOptions options() const override;
    void shoot(const std::string& prefix, const std::string& moment, const Pieces& pieces, double atLeast = 0.2);
};

} // namespace testsupport
