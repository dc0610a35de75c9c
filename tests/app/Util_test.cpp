// Device metrics at launch: for each frame the multiplier path, asset
// folder, content scale, device-class flags and the design resolution the
// director ends up with.

#include "app/Util.h"
#include "engine/director/Director.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::Director;
using engine::Size;

namespace {

struct MetricsCase {
    const char* name;
    Size frame;
    float multiplier;
    const char* folder;
    float contentScale;
    bool highRes;
    bool isiPad;
    bool isiPhone5;
    Size design;
};

void PrintTo(const MetricsCase& c, std::ostream* os) { *os << c.name; }

class DeviceMetricsTest : public testsupport::EngineTest, public ::testing::WithParamInterface<MetricsCase> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Util::reset();
    }
    void TearDown() override
    {
        Util::reset();
        EngineTest::TearDown();
    }
};

TEST_P(DeviceMetricsTest, LaunchComputesMetricsAndDesignResolution)
{
    const MetricsCase& c = GetParam();
    Director* director = Director::getInstance();
    director->setFrameSize(c.frame);

    Util::SetupContentScaleFactor();

    EXPECT_NEAR(Util::sFrameSizeMultiplier, c.multiplier, 1e-4);
    EXPECT_EQ(Util::sResolutionDirectory, c.folder);
    EXPECT_EQ(Util::kHighResAssets, c.highRes);
    EXPECT_EQ(Util::_isiPad, c.isiPad);
    EXPECT_EQ(Util::_isiPhone5, c.isiPhone5);
    EXPECT_FLOAT_EQ(director->getContentScaleFactor(), c.contentScale);
    EXPECT_EQ(director->getWinSize(), c.design);

    // No border: the design area fills the frame, so nearly all of it shows.
    const Size visible = director->getVisibleSize();
    EXPECT_NEAR(std::max(visible.width, visible.height), 568, 1.0);

    const auto& paths = engine::FileUtils::getInstance()->getSearchPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), c.folder), paths.end()) << "the folder is searched";
}

// The multiplier always comes out as long side / 568.
INSTANTIATE_TEST_SUITE_P(
    Frames, DeviceMetricsTest,
    ::testing::Values(
        // Short side above 384: the 2x path; ratio 1.33 marks it an iPad.
        MetricsCase{"Tablet768x1024", {768, 1024}, 1024.0f / 568, "ipad", 2, true, true, false, {426, 568}},
        // The 1x path; ratio 1.5 also counts as an iPad; 378.67 rounds up to 379, then down to even.
        MetricsCase{"Phone320x480", {320, 480}, 480.0f / 568, "iphone", 1, false, true, false, {378, 568}},
        // Ratio 1.775 and a working long side of exactly 568.
        MetricsCase{"Phone640x1136", {640, 1136}, 2, "ipad", 2, true, false, true, {320, 568}},
        // Same working size as its portrait twin, but the unswapped ratio test always sets the iPad flag.
        MetricsCase{"Landscape1136x640", {1136, 640}, 2, "ipad", 2, true, true, true, {568, 320}},
        MetricsCase{"Landscape1024x768", {1024, 768}, 1024.0f / 568, "ipad", 2, true, true, false, {568, 426}},
        // Exactly 384 is not above the threshold: the low-resolution path; its working short side is
        // exactly 384, so the iPad test passes, and the long side 568 passes the iPhone 5 test too.
        MetricsCase{"ShortSide384", {384, 568}, 1, "iphone", 1, false, true, true, {384, 568}},
        // 2x path whose working short side is exactly 384.
        MetricsCase{"Tablet768x1136", {768, 1136}, 2, "ipad", 2, true, true, true, {384, 568}}),
    [](const ::testing::TestParamInfo<MetricsCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceMetricsTest, DesignSidesRoundUpThenLoseOneWhenOdd)
{
    Util::sFrameSizeMultiplier = 1.0f;
    Util::SetDesignResolutionSize(Size(301, 569.5f));   // 301 -> 300, ceil 569.5 = 570
    EXPECT_EQ(Director::getInstance()->getWinSize(), Size(300, 570));

    Util::sFrameSizeMultiplier = 2.0f;
    Util::SetDesignResolutionSize(Size(641, 1137));     // ceil 320.5 = 321 -> 320, ceil 568.5 = 569 -> 568
    EXPECT_EQ(Director::getInstance()->getWinSize(), Size(320, 568));
}

} // namespace
