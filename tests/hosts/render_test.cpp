// The headless host's drawing through the real binary: --render draws
// every frame without changing what the game does, the frame is the same
// bytes for any number of drawing threads, and a headless run never loads
// the window's libraries.
#include "engine/nodes/Image.h"
#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

using testsupport::runToytown;

namespace {

std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frames each scene drew, from the "render:" lines.
int framesDrawn(const std::string& out, std::set<std::string>& scenes)
{
    const std::regex line(R"(render: ([^:]+): (\d+) frames of \d+x\d+, (\d+) drawing threads)");
    int frames = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        scenes.insert((*it)[1]);
        frames += std::stoi((*it)[2]);
    }
    return frames;
}

} // namespace

// The title, a tap on Play and the map behind it, at the tablet's frame
// (every band boundary falls somewhere else for each count): the last
// frame is written with and without --render and at several thread counts.
TEST(RenderTest, EveryFrameIsDrawnAndThePictureIsTheSameBytesForAnyThreadCount)
{
    testsupport::TempDir dir;
    const std::string script = dir.write("map.txt", "4.0 tap 160 227\n");
    const std::string common = "--headless --seed 7 --seconds 6 --device tablet --input '" + script +
                               "' --promotion-server http://127.0.0.1:9/";
    const struct {
        const char* flags;
        bool render;
    } cases[] = {
        {"--render-threads 1", false}, {"--render --render-threads 1", true}, {"--render --render-threads 2", true},
        {"--render --render-threads 3", true}, {"--render-threads 7", false}, {"--render --render-threads 16", true},
    };
    std::vector<unsigned char> reference;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string shot = dir.file("shot-" + std::to_string(i) + ".png");
        std::string out;
        const int status = runToytown(common + " " + cases[i].flags + " --data-dir '" + dir.file("data-" + std::to_string(i)) +
                                          "' --screenshot '" + shot + "'",
                                      out, testsupport::Capture::StdoutAndStderr);
        ASSERT_EQ(status, 0) << cases[i].flags << "\n" << out;
        std::set<std::string> scenes;
        const int frames = framesDrawn(out, scenes);
        if (cases[i].render) {
            EXPECT_EQ(frames, 6 * 60) << cases[i].flags << "\n" << out;
            EXPECT_TRUE(scenes.count("ChooseScene")) << "the map drew\n" << out;
        } else {
            EXPECT_EQ(frames, 0) << "drawn without --render\n" << out;
        }
        const std::vector<unsigned char> bytes = fileBytes(shot);
        ASSERT_FALSE(bytes.empty()) << cases[i].flags;
        if (i == 0) {
            // The reference shows the map, not an empty frame.
            engine::Image image;
            ASSERT_TRUE(image.initWithFile(shot));
            ASSERT_EQ(image.getWidth(), 768);
            std::set<std::uint32_t> colours;
            const auto& rgba = image.getData();
            for (std::size_t p = 0; p + 3 < rgba.size(); p += 4 * 97)
                colours.insert(rgba[p] << 16 | rgba[p + 1] << 8 | rgba[p + 2]);
            EXPECT_GT(colours.size(), 50u);
            reference = bytes;
        } else {
            EXPECT_TRUE(bytes == reference) << cases[i].flags << " drew other bytes than one thread";
        }
    }
}

// The headless run opens no window library; the window module still opens
// one where there is a display (DesktopHostTest).
TEST(RenderTest, AHeadlessRunLoadsNoWindowLibrary)
{
    testsupport::TempDir dir;
    const std::string command = "LD_DEBUG=libs '" TOYTOWN_BINARY_ROOT "/toytown' --headless --render --seconds 0.5 "
                                "--render-threads 2 --promotion-server http://127.0.0.1:9/ --data-dir '" +
                                dir.file("data") + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0) << out;
    // The loader's own report: it names every library it opens.
    ASSERT_NE(out.find("libtoytown.so"), std::string::npos) << out;
    EXPECT_EQ(out.find("libSDL2"), std::string::npos) << "SDL loaded by a headless run";
    EXPECT_EQ(out.find("libtoytown_window"), std::string::npos) << "the window module loaded by a headless run";
}
