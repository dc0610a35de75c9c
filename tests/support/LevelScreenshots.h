#pragma once
// Screenshots of a level's moments on a tall phone (640x1136) and a tablet
// (768x1024), drawn by the software renderer: each moment is written to
// screenshots/<prefix>_<moment>_<screen>.png under the build folder, and
// each named piece must lie on the screen and really be drawn (hiding it
// changes at least `atLeast` of its box's pixels). A piece named "...
// (reaches in from the edge)" may stand partly off the screen.

#include "engine/base/Geometry.h"
#include "tests/support/LevelTest.h"
#include "tests/support/ScreenCases.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace engine {
class Node;
}

namespace testsupport {

// The two screens, for INSTANTIATE_TEST_SUITE_P.
std::vector<ScreenCase> screenCases();
std::string screenCaseName(const ::testing::TestParamInfo<ScreenCase>& info);

using Pieces = std::vector<std::pair<std::string, engine::Node*>>;

class LevelScreenshotTest : public LevelTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    HarnessOptions options() const override;
    void shoot(const std::string& prefix, const std::string& moment, const Pieces& pieces, double atLeast = 0.2);
};

} // namespace testsupport
