#include "hosts/common/HostOptions.h"
#include "hosts/common/InputScript.h"
#include "tests/support/TempDir.h"

#include "tests/support/RunToytown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace host;

using testsupport::runToytown;

namespace {

struct OptionCase {
    std::vector<const char*> args;
    bool ok;
    const char* errorFragment;
};

int parse(const OptionCase& c, HostOptions& options, std::string& error)
{
    std::vector<const char*> argv{"toytown"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    return parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

} // namespace

TEST(HostOptionsTest, FlagsParseAndBadValuesAreRefused)
{
    const OptionCase cases[] = {
        {{"--headless", "--frame", "768x1024", "--seconds", "5", "--trace", "--dump-tree"}, true, ""},
        {{"--device", "tablet"}, true, ""},
        {{"--frame", "768"}, false, "WxH"},
        {{"--frame", "0x100"}, false, "WxH"},
        {{"--seconds", "-1"}, false, "positive"},
        {{"--seconds"}, false, "needs a value"},
        {{"--device", "toaster"}, false, "unknown device"},
        {{"--fly"}, false, "unknown flag"},
    };
    for (const OptionCase& c : cases) {
        HostOptions options;
        std::string error;
        EXPECT_EQ(parse(c, options, error), c.ok) << c.args[0];
        EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
    }
    HostOptions options;
    std::string error;
    ASSERT_TRUE(parse({{"--frame", "768x1024", "--seconds", "2.5", "--data-dir", "/tmp/x"}, true, ""}, options, error));
    EXPECT_EQ(options.frame, engine::Size(768, 1024));
    EXPECT_DOUBLE_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.dataDir, "/tmp/x/");
}

TEST(InputScriptTest, EventsParseSortByTimeAndMalformedLinesNameTheirLine)
{
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(parseInputScript("# a comment\n\n"
                                 "2.0 drag 1 2 3 4 0.5\n"
                                 "1.5 tap 10 20\n"
                                 "3 background\n"
                                 "4 foreground\n"
                                 "5 type hello world\n"
                                 "6 pinch 100 200\n",
                                 "script", events, error))
        << error;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Tap);
    EXPECT_EQ(events[0].from, engine::Vec2(10, 20));
    EXPECT_EQ(events[1].kind, InputEvent::Kind::Drag);
    EXPECT_EQ(events[1].to, engine::Vec2(3, 4));
    EXPECT_DOUBLE_EQ(events[1].duration, 0.5);
    EXPECT_EQ(events[4].text, "hello world");
    EXPECT_EQ(events[5].kind, InputEvent::Kind::TwoFingerSwipe);

    const char* bad[][2] = {
        {"1 tap 10\n", "script:1: tap wants X Y"},
        {"\n\nx tap 1 2\n", "script:3: expected a time"},
        {"1 jump 1 2\n", "script:1: unknown event \"jump\""},
        {"1 drag 1 2 3 4 -1\n", "script:1: drag wants"},
        {"1 background now\n", "script:1: background takes nothing"},
    };
    for (auto& [text, message] : bad) {
        EXPECT_FALSE(parseInputScript(text, "script", events, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(HeadlessHostTest, PlaysAnInputScriptAndTracesWhatHappens)
{
    testsupport::TempDir dir;
    // The demo's button sits a quarter of the visible height below the centre.
    std::string script = dir.write("script.txt", "0.5 tap 160 142\n1.5 background\n2.0 foreground\n");
    std::string out;
    int status = runToytown("--demo --headless --trace --dump-tree --seconds 3 --input " + script + " --data-dir " +
                                dir.path() + "data",
                            out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("scene run DemoScene"), std::string::npos) << out;
    EXPECT_NE(out.find("input tap (160.0,142.0)"), std::string::npos) << out;
    EXPECT_NE(out.find("sound"), std::string::npos) << out;
    EXPECT_NE(out.find("event DEMO_BUTTON"), std::string::npos) << out;
    EXPECT_NE(out.find("DemoScene2"), std::string::npos) << out;
    EXPECT_NE(out.find("event WILL_ENTER_BACKGROUND"), std::string::npos) << out;
    EXPECT_NE(out.find("event WILL_ENTER_FOREGROUND"), std::string::npos) << out;
    // The dump shows the second scene's tree.
    EXPECT_NE(out.find("Scene tag=-1"), std::string::npos) << out;
    EXPECT_NE(out.find("name=DemoScene2"), std::string::npos) << out;
    // Stored settings were written on the way to the background and at exit.
    EXPECT_NE(dir.read("data/UserDefault.plist").find("demoTaps"), std::string::npos);
}

TEST(HeadlessHostTest, ABadScriptStopsTheHostWithTheLineNamed)
{
    testsupport::TempDir dir;
    std::string script = dir.write("bad.txt", "1 tap 1 2\n2 wobble\n");
    std::string out;
    int status = runToytown("--headless --input " + script, out, testsupport::Capture::StdoutAndStderr);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("bad.txt:2: unknown event \"wobble\""), std::string::npos) << out;
}

// The game itself in the desktop window under the leak checker: title,
// a tap on Play and the map, then exit. Nothing of ours may leak; the one
// leak of the system's D-Bus library is suppressed and nothing else.
TEST(DesktopHostTest, TheGameInAWindowLeavesNoLeakBehind)
{
    ASSERT_TRUE(testsupport::canRunInWindow()) << "scripts/setup installs xvfb";
    testsupport::TempDir dir;
    const std::string script = dir.write("script.txt", "4.0 tap 160 227\n");
    std::string errors;
    const int status = testsupport::runToytownInWindow(
        "--frame 320x568 --seconds 6 --input '" + script + "' --data-dir '" + dir.file("data") + "'", errors);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_NE(errors.find("desktop: window"), std::string::npos) << "ran in a window, not headless:\n" << errors;
    EXPECT_EQ(errors.find("LeakSanitizer"), std::string::npos) << errors;
}
