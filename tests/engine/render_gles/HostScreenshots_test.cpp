// `toytown --renderer gles --screenshot` gives the software renderer's
// picture (within the bounds of BackendComparison_test.cpp) for the title,
// the map and a level, played by the real binary.

#include "engine/nodes/Image.h"
#include "tests/engine/render_gles/GLESTestUtil.h"
#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Shot {
    const char* name;
    double seconds;
    const char* script;  // lines of scripted input, "" for none
};

const Shot kShots[] = {
    {"title", 3.8, ""},
    {"map", 5.3, "4.0 tap 160 227.2\n"},
    {"level", 10.5, "4.0 tap 160 227.2\n7.0 tap 160 134\n8.5 tap 224 55.7\n"},
};

class HostScreenshotTest : public glestest::GLESTest {};

TEST_F(HostScreenshotTest, TitleMapAndLevelLookTheSameThroughBothRenderers)
{
    testsupport::TempDir dir;
    for (const Shot& shot : kShots) {
        SCOPED_TRACE(shot.name);
        std::string script = *shot.script ? " --input " + dir.write(std::string(shot.name) + ".txt", shot.script) : "";
        engine::Image pictures[2];
        const char* renderers[2] = {"software", "gles"};
        for (int i = 0; i < 2; ++i) {
            std::string png = dir.path() + shot.name + "-" + renderers[i] + ".png";
            std::string out;
            // One seed for both runs: the map's confetti and clouds draw random numbers.
            int status = testsupport::runToytown("--headless --seed 7 --renderer " + std::string(renderers[i]) + " --seconds " +
                                                     std::to_string(shot.seconds) + script + " --data-dir " +
                                                     dir.path() + shot.name + "-" + renderers[i] + " --screenshot " +
                                                     png,
                                                 out, testsupport::Capture::StdoutAndStderr);
            ASSERT_EQ(status, 0) << out;
            EXPECT_EQ(out.find("drawing in software"), std::string::npos) << out;
            ASSERT_TRUE(pictures[i].initWithFile(png)) << png;
        }
        ASSERT_EQ(pictures[0].getWidth(), 640);
        ASSERT_EQ(pictures[0].getHeight(), 1136);
        ASSERT_EQ(pictures[1].getWidth(), pictures[0].getWidth());
        ASSERT_EQ(pictures[1].getHeight(), pictures[0].getHeight());
        glestest::FrameDifference d = glestest::compareFrames(pictures[0].getData().data(),
                                                              pictures[1].getData().data(), 640, 1136, 3);
        for (double m : d.mean) EXPECT_LE(m, 1.0) << d.describe();
        EXPECT_LE(d.beyond, 640 * 1136 / 1000) << d.describe();
        std::printf("[ %s ] %s\n", shot.name, d.describe().c_str());
    }
}

} // namespace

namespace {

// The window drawn by the GL ES renderer (under xvfb, Mesa's GL ES through
// the X server) reads back the same picture as the headless software frame.
TEST_F(HostScreenshotTest, TheDesktopWindowDrawsTheSamePictureThroughGLES)
{
    const std::string binary = TOYTOWN_BINARY_ROOT "/toytown";
    ASSERT_EQ(access("/usr/bin/xvfb-run", X_OK), 0) << "scripts/setup installs xvfb";
    testsupport::TempDir dir;
    // Display libraries the window loads and unloads (D-Bus, the GLX
    // driver) leave allocations the leak checker cannot attribute.
    std::string command = "ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0 timeout 120 xvfb-run -a -s '-screen 0 "
                          "1024x768x24' '" + binary + "' --renderer gles --demo --frame 320x568 --seconds 1 "
                          "--data-dir '" + dir.file("data") + "' --screenshot '" + dir.file("window.png") +
                          "' </dev/null >/dev/null 2>'" + dir.file("stderr.txt") + "'";
    int status = std::system(command.c_str());
    std::string errors = dir.read("stderr.txt");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
    ASSERT_NE(errors.find("through GL ES"), std::string::npos) << errors;

    std::string out;
    ASSERT_EQ(testsupport::runToytown("--headless --demo --frame 320x568 --seconds 1 --data-dir " + dir.file("soft") +
                                          " --screenshot " + dir.file("soft.png"),
                                      out, testsupport::Capture::StdoutAndStderr),
              0)
        << out;
    engine::Image window, soft;
    ASSERT_TRUE(window.initWithFile(dir.file("window.png")));
    ASSERT_TRUE(soft.initWithFile(dir.file("soft.png")));
    ASSERT_EQ(window.getWidth(), 320);
    ASSERT_EQ(window.getHeight(), 568);
    glestest::FrameDifference d =
        glestest::compareFrames(soft.getData().data(), window.getData().data(), 320, 568, 3);
    for (double m : d.mean) EXPECT_LE(m, 1.0) << d.describe();
    EXPECT_LE(d.beyond, 320 * 568 / 1000) << d.describe();
}

} // namespace
