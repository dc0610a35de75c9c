// --autoplay with the real binary: the whole game by touches found in the
// tree, a progress line a stop, status 0; a step not done names the stop
// and the step and ends the run with status 1.

#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using testsupport::runToytown;

namespace {

// Stops whose treatment is played to the end: every task of the tray shows its star.
constexpr int kTreatedStops = 7;

void expectEveryStop(const std::string& out)
{
    std::size_t at = 0;
    for (int stop = 1; stop <= 8; ++stop) {
        const std::string line = "autoplay: stop " + std::to_string(stop) + " (Level" + std::to_string(stop) + ") done at ";
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "stop " << stop << " missing or out of order:\n" << out;
        at = found + line.size();
        const std::string rest = out.substr(at, out.find('\n', at) - at);
        // "117.6 s: rag doll, 5 tasks done"
        EXPECT_NE(rest.find(" s: "), std::string::npos) << rest;
        if (stop <= kTreatedStops) {
            EXPECT_NE(rest.find(", 5 tasks done"), std::string::npos) << rest;
        }
    }
    EXPECT_NE(out.find("autoplay: all 8 stops played in ", at), std::string::npos) << out;
}

// The engine objects alive back on the title after each round, from the
// lines closing the rounds ("...; live objects 353 at the first title, 739 back at the title").
std::vector<long long> liveBackAtTheTitle(const std::string& out)
{
    std::vector<long long> counts;
    const std::string mark = " at the first title, ";
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
        counts.push_back(std::stoll(out.substr(at + mark.size())));
    return counts;
}

TEST(AutoplayTest, PlaysTheTitleTheMapAndEveryStopThenEndsWithStatusZero)
{
    testsupport::TempDir data;
    const std::string flags = "--headless --autoplay --seed 3 --data-dir " + data.path() + "save";
    std::string out;
    // A first visit: the map's introduction is dismissed and the map drives on after each stop.
    ASSERT_EQ(runToytown(flags + " --trace", out), 0) << out;
    expectEveryStop(out);
    EXPECT_NE(out.find("scene entered Level8"), std::string::npos) << out;
    EXPECT_EQ(out.find("autoplay: failed"), std::string::npos) << out;

    // A later visit: no introduction, stop 1 opened by its button, the map's
    // rate prompt answered; then the finished game once more in the same
    // process, which must end with as many live objects as the first round did
    // (the leak checker at exit sees the rest: the status would not be 0).
    out.clear();
    ASSERT_EQ(runToytown(flags + " --rounds 2", out), 0) << out;
    expectEveryStop(out);
    EXPECT_NE(out.find(" (round 2); live objects "), std::string::npos) << out;
    const std::vector<long long> live = liveBackAtTheTitle(out);
    ASSERT_EQ(live.size(), 2u) << out;
    EXPECT_EQ(live[0], live[1]) << "a round left engine objects behind";
}

TEST(AutoplayTest, APushOfferLeftWaitingIsClosedAndThePlayGoesOn)
{
    // What the platform's push receiver leaves for a returning player: the
    // offer opens the more-games screen on the first scene change.
    testsupport::TempDir data;
    std::ofstream(data.path() + "UserDefault.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Progression</key><integer>8</integer><key>introSequenceDone</key><true/>"
           "<key>PLPushNotificationLocalAppId</key><string>examplegarden</string>"
           "<key>PLPushNotificationPushType</key><string>APP_ACTIVE_TYPE</string>"
           "<key>PLPushNotificationShowPushOnNextSceneChange</key><true/>"
           "<key>PLPushNotificationPushConfigIsReady</key><true/>"
           "<key>PLPushNotificationPushImageIsReady</key><true/></dict></plist>\n";
    std::string out;
    ASSERT_EQ(runToytown("--headless --autoplay --seed 3 --data-dir " + data.path(), out), 0) << out;
    EXPECT_NE(out.find("autoplay: closed the more-games screen at "), std::string::npos) << out;
    expectEveryStop(out);
}

TEST(AutoplayTest, AStepNotDoneInItsTimeNamesTheStopAndTheStep)
{
    testsupport::TempDir data;
    struct Case {
        std::string flags;
        std::vector<std::string> failure;   // in this order on the failure line
    } cases[] = {
        // The run ends before the player does (with this seed the teddy takes
        // about 70 s, the rag doll until about 118 s, the eight stops about 390 s).
        {"--seed 3 --seconds 85",
         {"autoplay: stop 1 (Level1) done", "\nautoplay: failed at stop ", " (Level", "), step \"",
          "\": the run ended (--seconds) first\n"}},
        // No title to find: the engine's demo scene instead of the game.
        {"--demo", {"\nautoplay: failed at stop 1 (Level1), step \"wait for the title\": not done within 15 s\n"}},
    };
    for (const Case& c : cases) {
        std::string out = "\n";
        EXPECT_EQ(runToytown("--headless --autoplay --data-dir " + data.path() + " " + c.flags, out), 1) << out;
        std::size_t at = 0;
        for (const std::string& part : c.failure) {
            at = out.find(part, at);
            ASSERT_NE(at, std::string::npos) << c.flags << ": no \"" << part << "\" in\n" << out;
        }
    }
}

} // namespace
