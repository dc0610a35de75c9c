/*
 * Checks the host from its command line down to the finished game, first by calling the parsers in
 * the test's own process and then by running the toytown binary. The parser tests feed in tables
 * of good and bad input and look for a fragment of the message. The binary tests write an input
 * script into a temporary folder, pass its path on the command line and judge the run by its exit
 * status and captured text. A run that stores settings leaves them in its data folder, where a
 * test can read them back afterwards.
 */
#include "app/PLUtil.h"
#include "engine/base/Random.h"
#include "hosts/common/HostOptions.h"
#include "hosts/common/InputScript.h"
#include "tests/support/TempDir.h"

#include "tests/support/RunToytown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace host;

using testsupport::runToytown;

namespace {

// One command line without the program name, which parse() adds. The fragment is searched for
// inside the message, so the rest of the wording may change without breaking a case.
struct OptionCase {
    std::vector<const char*> args;
    bool ok;
    const char* errorFragment;
};

// Puts a program name in front, since the parser takes its arguments the way main gets them. The
// strings are literals and outlive the call, but the array that holds the pointers is gone when
// this returns.
int parse(const OptionCase& c, HostOptions& options, std::string& error)
{
    std::vector<const char*> argv{"toytown"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    return parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

} // namespace

TEST(HostOptionsTest, FlagsParseAndBadValuesAreRefused)
{
    // Number ranges are tried at their edges. The largest seed is 4294967295, the top of 32
    // unsigned bits, and one more is refused; port 65536 is one past the last port; rounds stop at
    // 100 and drawing threads at 64, each with 0 and one too many refused. Text such as "7x" shows
    // that a number must fill the whole value.
    const OptionCase cases[] = {
        {{"--headless", "--frame", "768x1024", "--seconds", "5", "--trace", "--dump-tree"}, true, ""},
        {{"--device", "tablet"}, true, ""},
        {{"--frame", "768"}, false, "WxH"},
        {{"--frame", "0x100"}, false, "WxH"},
        {{"--seconds", "-1"}, false, "positive"},
        {{"--seconds"}, false, "needs a value"},
        {{"--device", "toaster"}, false, "unknown device"},
        {{"--fly"}, false, "unknown flag"},
        {{"--frame", "640x0"}, false, "WxH"},
        // Values that used to hang the run or pass unnoticed.
        {{"--seconds", "inf"}, false, "positive number of seconds up to 86400"},
        {{"--seconds", "nan"}, false, "positive number of seconds"},
        {{"--seconds", "1e308"}, false, "positive number of seconds"},
        {{"--every", "nan"}, false, "positive number of seconds"},
        {{"--data-dir", ""}, false, "--data-dir wants a folder name"},
        {{"--input", "/tmp"}, false, "--input wants a script file"},
        {{"--assets", "/nowhere/at/all"}, false, "which is no folder"},
        {{"--assets", ""}, false, "which is no folder"},
        {{"--seed", "42", "--driver", "0"}, true, ""},
        {{"--seed", "4294967295"}, true, ""},
        {{"--seed", "4294967296"}, false, "--seed wants a whole number"},
        {{"--seed", "-1"}, false, "--seed wants a whole number"},
        {{"--seed", "7x"}, false, "--seed wants a whole number"},
        {{"--driver", "65536"}, false, "--driver wants a port"},
        {{"--driver", "http"}, false, "--driver wants a port"},
        {{"--autoplay", "--driver", "0"}, false, "--autoplay plays alone"},
        {{"--autoplay", "--rounds", "100"}, true, ""},
        {{"--autoplay", "--rounds", "0"}, false, "--rounds wants a whole number from 1 to 100"},
        {{"--autoplay", "--rounds", "101"}, false, "--rounds wants a whole number from 1 to 100"},
        {{"--rounds", "2"}, false, "give --autoplay too"},
        {{"--render", "--render-threads", "64"}, true, ""},
        {{"--render-threads", "0"}, false, "--render-threads wants a whole number from 1 to 64"},
        {{"--render-threads", "65"}, false, "--render-threads wants a whole number from 1 to 64"},
        {{"--render-threads", "two"}, false, "--render-threads wants a whole number"},
        {{"--render-threads"}, false, "needs a value"},
    };
    for (const OptionCase& c : cases) {
        // New options and a new message for a case, so neither a value nor an error of the case
        // before can decide this one.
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
    // The folder was given without a slash at its end and comes back with one, so code that uses
    // it can rely on the slash being there.
    EXPECT_EQ(options.dataDir, "/tmp/x/");
    // A separate flag tells "no seed given" from a given seed, since any 32-bit number is a valid
    // seed. The port uses -1 for the same purpose, because 0 is a value that --driver accepts.
    EXPECT_FALSE(options.hasSeed);
    EXPECT_EQ(options.driverPort, -1);

    HostOptions seeded;
    ASSERT_TRUE(parse({{"--seed", "4294967295", "--driver", "5123"}, true, ""}, seeded, error)) << error;
    EXPECT_TRUE(seeded.hasSeed);
    // The largest seed must come through unchanged; a signed 32-bit number on the way could not
    // hold it.
    EXPECT_EQ(seeded.seed, 4294967295u);
    EXPECT_EQ(seeded.driverPort, 5123);
    EXPECT_FALSE(seeded.render);
    // Zero stands for "not given" here. It cannot be mistaken for a request, because
    // --render-threads 0 is refused.
    EXPECT_EQ(seeded.renderThreads, 0);

    // Drawing every frame is a headless run's job: the window draws them anyway.
    HostOptions rendering;
    // Only the drawing flags are passed, without --headless; the expectation below that the run is
    // headless shows that --render switches it on by itself.
    ASSERT_TRUE(parse({{"--render", "--render-threads", "3"}, true, ""}, rendering, error)) << error;
    EXPECT_TRUE(rendering.render);
    EXPECT_TRUE(rendering.headless);
    EXPECT_EQ(rendering.renderThreads, 3);
}

TEST(InputScriptTest, EventsParseSortByTimeAndMalformedLinesNameTheirLine)
{
    std::vector<InputEvent> events;
    std::string error;
    // The drag at 2.0 is written before the tap at 1.5, so the tap must come out as event 0 and
    // the drag as event 1. The comment and the blank line give no events, which leaves six.
    ASSERT_TRUE(parseInputScript("# a comment\n\n"
                                 "2.0 drag 1 2 3 4 0.5\n"
                                 "1.5 tap 10 20\n"
                                 "3 background\n"
                                 "4 foreground\n"
                                 "5 type hello world\n"
                                 "6 pinch 100 200\n",
                                 "script", events, error))
        << error;
    // The checks below index the list directly, so a wrong count has to end the test here.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Tap);
    EXPECT_EQ(events[0].from, engine::Vec2(10, 20));
    EXPECT_EQ(events[1].kind, InputEvent::Kind::Drag);
    EXPECT_EQ(events[1].to, engine::Vec2(3, 4));
    EXPECT_DOUBLE_EQ(events[1].duration, 0.5);
    // The text of a type event is the rest of the line, inner space included, not just its first
    // word.
    EXPECT_EQ(events[4].text, "hello world");
    EXPECT_EQ(events[5].kind, InputEvent::Kind::TwoFingerSwipe);

    const char* bad[][2] = {
        {"1 tap 10\n", "script:1: tap wants X Y"},
        {"\n\nx tap 1 2\n", "script:3: expected a time"},
        {"1 jump 1 2\n", "script:1: unknown event \"jump\""},
        {"1 drag 1 2 3 4 -1\n", "script:1: drag wants"},
        {"1 background now\n", "script:1: background takes nothing"},
        // Values that used to hang the run or convert out of range.
        {"1e308 tap 1 2\n", "script:1: a time is at most 86400 seconds"},
        {"1 drag 1 2 3 4 1e308\n", "script:1: drag: D is at most 86400 seconds"},
        {"1 tap 1e308 2\n", "script:1: tap: a point is off every screen"},
        {"1 drag 1 2 -1e39 4 1\n", "script:1: drag: a point is off every screen"},
        {"1 swipe2down 1e300 2\n", "script:1: swipe2down: a point is off every screen"},
        {"1 tap 1 2#x\n", "script:1: tap wants X Y"},
    };
    for (auto& [text, message] : bad) {
        // The same list and message are passed for all rows; the text searched for names the fault
        // of this row, so a message left over from another would not match.
        EXPECT_FALSE(parseInputScript(text, "script", events, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(InputScriptTest, CommentsMayFollowAnEventAndTheTwoFingerSwipeHasOneShape)
{
    std::vector<InputEvent> events;
    std::string error;
    // A mark begins a comment when white space, a blank or a tab, stands before it. In the third
    // line the first mark is part of the typed word and the second one ends the event, so the text
    // is "a#b" without the blank that followed it.
    ASSERT_TRUE(parseInputScript("3.0 pinch 160 300          # two fingers swiped down together\n"
                                 "4.0 swipe2down 100 200\t# the same by its own name\n"
                                 "5 type a#b # the mark inside a word stays\n"
                                 "6 tap 1 2 #\n",
                                 "script", events, error))
        << error;
    ASSERT_EQ(events.size(), 4u);
    // Events 0 and 1 were written as pinch and as swipe2down; both must become the same kind with
    // the same fixed travel and time.
    for (int i : {0, 1}) {
        EXPECT_EQ(events[i].kind, InputEvent::Kind::TwoFingerSwipe);
        // The y axis points up, so a swipe down ends at a smaller y: from (100, 200) it ends at
        // (100, 200 - kTravel).
        EXPECT_EQ(events[i].to, events[i].from - engine::Vec2(0, TwoFingerSwipe::kTravel));
        EXPECT_DOUBLE_EQ(events[i].duration, TwoFingerSwipe::kSeconds);
    }
    EXPECT_EQ(events[1].from, engine::Vec2(100, 200));
    EXPECT_EQ(events[2].text, "a#b");
    EXPECT_EQ(events[3].from, engine::Vec2(1, 2));
    // Two words are read for this event but one is written back, so a trace shows swipe2down even
    // where the script said pinch.
    EXPECT_STREQ(verbOf(InputEvent::Kind::TwoFingerSwipe), "swipe2down");
}

// Takes the example out of the README itself, so the document cannot drift away from what the
// parser accepts.
TEST(InputScriptTest, TheReadmeExampleParses)
{
    // The example under "Input scripts have one event a line": the indented block.
    std::ifstream readme(std::string(TOYTOWN_SOURCE_ROOT) + "/README.md");
    // The loop skips lines up to the sentence that introduces the example, then collects the
    // indented ones without their four blanks. The first line that is not indented after that ends
    // the block, and a blank line counts as such.
    std::string line, block;
    bool inExample = false;
    while (std::getline(readme, line)) {
        if (line.rfind("Input scripts have", 0) == 0) inExample = true;
        if (!inExample) continue;
        if (line.rfind("    ", 0) == 0) block += line.substr(4) + "\n";
        else if (!block.empty()) break;
    }
    // An unreadable README or a reworded introduction would leave the block empty, and an empty
    // script could prove nothing about the example.
    ASSERT_FALSE(block.empty()) << "no input example in the README";
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_TRUE(parseInputScript(block, "README.md", events, error)) << error << "\n" << block;
    EXPECT_GE(events.size(), 5u);
}

// On Linux a folder can be opened like a file and fails only when read, so it could pass for a
// script without events. The loader has to tell the two apart and say so.
TEST(InputScriptTest, AFolderIsNoScript)
{
    testsupport::TempDir dir;
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_FALSE(loadInputScript(dir.path(), events, error));
    EXPECT_NE(error.find("a folder, not an input script"), std::string::npos) << error;
}

// The same refusals as in the parser tests, now seen from outside: the process must end with a
// non-zero status and the message must reach its output. The last case gets past the option parser
// and fails on the script's contents.
TEST(HeadlessHostTest, RefusedValuesStopTheBinaryAtOnceWithTheirMessage)
{
    testsupport::TempDir dir;
    const std::string script = dir.write("far.txt", "1e308 tap 160 142\n");
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"--headless --seconds inf", "--seconds wants a positive number"},
        {"--headless --seconds nan", "--seconds wants a positive number"},
        {"--headless --input " + dir.path(), "--input wants a script file"},
        {"--headless --assets " + dir.file("none"), "which is no folder"},
        {"--headless --data-dir ''", "--data-dir wants a folder name"},
        {"--headless --frame 0x1136", "--frame wants WxH"},
        {"--headless --input " + script + " --data-dir " + dir.file("data"), "far.txt:1: a time is at most"},
    };
    for (const auto& c : cases) {
        std::string out;
        // Both output streams are captured, so the check holds whichever of them carries the
        // message.
        const int status = runToytown(c.arguments, out, testsupport::Capture::StdoutAndStderr);
        EXPECT_NE(status, 0) << c.arguments;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.arguments << "\n" << out;
    }
}

TEST(HeadlessHostTest, ScriptedTouchesInTheBackgroundAreDroppedWithATraceLine)
{
    testsupport::TempDir dir;
    // The demo's button: pressed only once the game is back in the foreground.
    const std::string script =
        dir.write("script.txt", "0.5 background\n1.0 tap 160 142\n1.2 swipe2down 160 300\n2.0 foreground\n");
    std::string out;
    int status = runToytown("--demo --headless --trace --seconds 3 --input " + script + " --data-dir " + dir.path() +
                                "data",
                            out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("input tap (160.0,142.0) dropped: the game is in the background"), std::string::npos) << out;
    EXPECT_NE(out.find("input swipe2down (160.0,300.0) dropped"), std::string::npos) << out;
    // Seeing "dropped" in the trace is not enough: the button's event must be missing too, and it
    // must not turn up late once the game is back.
    EXPECT_EQ(out.find("event DEMO_BUTTON"), std::string::npos) << out;

    // The same tap in the foreground presses it.
    const std::string foreground = dir.write("foreground.txt", "1.0 tap 160 142\n");
    // The counter-check. Without it, a tap that simply missed the button would pass the first half
    // as well. The text is emptied so that nothing from the first run can answer for this one.
    out.clear();
    status = runToytown("--demo --headless --trace --seconds 3 --input " + foreground + " --data-dir " + dir.path() +
                            "data",
                        out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("event DEMO_BUTTON"), std::string::npos) << out;
}

// The game draws through PLUtil while the seed is set in the engine; equal draws after equal seeds
// show that the two are connected.
TEST(SeedTest, TheGamesRandomNumbersFollowTheProcessSeed)
{
    // Thirty-two numbers from a range of a million make it practically impossible for two
    // different seeds to give the same list by chance.
    auto draws = [] {
        std::vector<int> out;
        for (int i = 0; i < 32; ++i) out.push_back(PLUtil::randomInt(0, 1000000));
        return out;
    };
    engine::seedRandom(99);
    const std::vector<int> first = draws();
    engine::seedRandom(99);
    EXPECT_EQ(draws(), first);
    engine::seedRandom(100);
    EXPECT_NE(draws(), first);
}

TEST(HeadlessHostTest, TheRandomSeedIsTracedWhetherGivenOrTakenFromTheClock)
{
    testsupport::TempDir dir;
    std::string out;
    ASSERT_EQ(runToytown("--demo --headless --trace --seconds 0.1 --seed 1234 --data-dir " + dir.path(), out), 0);
    // The newline belongs to the search: it keeps a longer number that merely begins with 1234
    // from matching.
    EXPECT_NE(out.find("app random seed 1234\n"), std::string::npos) << out;
    out.clear();
    ASSERT_EQ(runToytown("--demo --headless --trace --seconds 0.1 --data-dir " + dir.path(), out), 0);
    // Without --seed the number cannot be known beforehand, so only the text before it is looked
    // for.
    EXPECT_NE(out.find("app random seed "), std::string::npos) << out;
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
    // The plain scene name above may come from the trace; with "name=" in front it has the form of
    // a line in the tree dump.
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
    // Asserted instead of skipped: a machine without a virtual display makes the test fail, so the
    // leak check cannot drop out unseen.
    ASSERT_TRUE(testsupport::canRunInWindow()) << "scripts/setup installs xvfb";
    testsupport::TempDir dir;
    // Four seconds give the title time to be ready for the tap, and the remaining two of the six
    // bring up the map before the window closes.
    const std::string script = dir.write("script.txt", "4.0 tap 160 227\n");
    std::string errors;
    const int status = testsupport::runToytownInWindow(
        "--frame 320x568 --seconds 6 --input '" + script + "' --data-dir '" + dir.file("data") + "'", errors);
    EXPECT_EQ(status, 0) << errors;
    // A run that had fallen back to no window would leave no leak either, so the window's own line
    // has to be there before the check below means anything.
    EXPECT_NE(errors.find("desktop: window"), std::string::npos) << "ran in a window, not headless:\n" << errors;
    EXPECT_EQ(errors.find("LeakSanitizer"), std::string::npos) << errors;
}
