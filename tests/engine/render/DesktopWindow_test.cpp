// The desktop host in a real window under a virtual X display: it must
// open its window, run, and draw the demo scene where it places things.

#include "engine/nodes/Image.h"
#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

struct Rgb {
    int r, g, b;
};

} // namespace

TEST(DesktopWindow, OpensUnderXvfbAndDrawsTheDemoScene)
{
    const std::string binary = TOYTOWN_BINARY_ROOT "/toytown";
    ASSERT_TRUE(executable(binary)) << binary << " is built with the rest of the project";
    ASSERT_TRUE(testsupport::canRunInWindow()) << "scripts/setup installs xvfb";

    testsupport::TempDir dir;
    const std::string shot = dir.file("window.png");
    // With the leak checker on (sanitizer builds): a leak exits non-zero.
    std::string errors;
    const int status = testsupport::runToytownInWindow(
        "--demo --frame 320x568 --seconds 1 --data-dir '" + dir.file("data") + "' --screenshot '" + shot + "'", errors);
    ASSERT_EQ(status, 0) << errors;
    EXPECT_NE(errors.find("desktop: window"), std::string::npos) << "ran in a window, not headless:\n" << errors;

    engine::Image image;
    ASSERT_TRUE(image.initWithFile(shot)) << errors;
    ASSERT_EQ(image.getWidth(), 320);
    ASSERT_EQ(image.getHeight(), 568);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = image.getData().data() + (std::size_t(y) * 320 + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    };
    auto close = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; };
    // The demo on a 320x568 frame: design 320x568 points at scale 1. Sky
    // colour layer behind everything; the red disc (radius 64) centred 60
    // points above the middle; the title label at 0.35 of the height above
    // the middle, in dark blue.
    const Rgb sky{120, 190, 240}, disc{230, 80, 80}, ink{40, 40, 90};
    EXPECT_TRUE(close(at(4, 4), sky));
    EXPECT_TRUE(close(at(315, 560), sky));
    EXPECT_TRUE(close(at(160, 568 - 344), disc)) << "disc centre";
    EXPECT_TRUE(close(at(160 + 50, 568 - 344), disc)) << "inside the disc";
    EXPECT_TRUE(close(at(160 + 75, 568 - 344), sky)) << "outside the disc";
    int inkPixels = 0;
    for (int y = 568 - 500; y < 568 - 465; ++y)
        for (int x = 0; x < 320; ++x)
            if (close(at(x, y), ink)) ++inkPixels;
    EXPECT_GT(inkPixels, 100) << "the title's letters";
}
