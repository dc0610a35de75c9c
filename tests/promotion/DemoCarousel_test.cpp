// The advert carousel, which no game scene opens, from the engine demo: the
// real binary plays a tap on the demo's carousel button and a tap on the
// right arrow, and dumps the tree.

#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

TEST(DemoCarouselTest, TheDemosCarouselButtonOpensTheCarousel)
{
    testsupport::TempDir dir;
    // The carousel button sits left of the demo's main button (640x1136: 320x568 points).
    const std::string script = dir.write("script.txt", "0.5 tap 64 142\n");
    std::string out;
    const int status = testsupport::runToytown(
        "--demo --headless --dump-tree --seconds 2 --input " + script + " --data-dir " + dir.path() + "data", out);
    ASSERT_EQ(status, 0) << out;
    const std::size_t carousel = out.find("name=PLAdvertSystem visible=1");
    ASSERT_NE(carousel, std::string::npos) << out;
    for (const char* part : {"name=carouselPage0", "name=carouselPage3", "name=carouselRight", "name=carouselClose"})
        EXPECT_NE(out.find(part, carousel), std::string::npos) << part;
}
