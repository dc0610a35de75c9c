/*
 * Runs a level's screenshots once for each screen case: the test parameter sets up the harness and
 * also ends the picture's name, so that one screen's shots don't overwrite another's.
 */
#include "tests/support/LevelScreenshots.h"

namespace testsupport {

std::vector<ScreenCase> screenCases() { return {kPhoneScreen, kTabletScreen}; }

std::string screenCaseName(const ::testing::TestParamInfo<ScreenCase>& info)
{
    return std::string("s") + info.param.name;
}

HarnessOptions LevelScreenshotTest::options() const { return optionsFor(GetParam()); }

void LevelScreenshotTest::shoot(const std::string& prefix, const std::string& moment, const Pieces& pieces,
                                double atLeast)
{
    SCOPED_TRACE(moment);
    shootMoment(prefix + "_" + moment + "_" + GetParam().name, pieces, atLeast);
}

} // namespace testsupport
