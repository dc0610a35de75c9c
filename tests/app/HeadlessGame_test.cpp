// The real toytown binary running the game headless: launch, the loading
// scene and its fade after 3 simulated seconds, then a trip to the
// background and back from the input script, all in the trace. The assets
// are a small tree of our own, so the test does not hang on the generated
// ones.

#include "app/PLConfigDefaults.h"
#include "tests/app/TestPictures.h"
#include "tests/support/TempDir.h"

#include "tests/support/RunToytown.h"

#include <gtest/gtest.h>


#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using testsupport::runToytown;

namespace {

// The simulated time of the first trace line holding `text`, or -1.
double timeOf(const std::string& trace, const std::string& text)
{
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(text) != std::string::npos) return std::stod(line);
    return -1;
}

TEST(HeadlessGameTest, LaunchLoadingSceneFadeAndATripToTheBackground)
{
    testsupport::TempDir assets;
    assets.write(kConfigDefaultsFilename, R"(<plist version="1.0"><dict>
        <key>APP_TITLE</key><string>Toy Clinic</string>
        <key>NOTIFICATION_FIRST</key><string>One</string>
        <key>NOTIFICATION_SECOND</key><string>Two</string>
        <key>NOTIFICATION_THIRD</key><string>Three</string>
        <key>NOTIFICATION_FOURTH</key><string>Four</string>
        <key>ADMOB_APP_ID_ANDROID</key><string>ca-app-pub-1~2</string>
    </dict></plist>)");
    apptest::writePicture(assets, "ipad/androidLaunch.png", 64, 64);
    apptest::writePicture(assets, "ipad/pl_default_portrait_android_logo_isolated.png", 32, 32);
    testsupport::TempDir data;
    const std::string script = data.write("script.txt", "4 background\n4.5 foreground\n");

    std::string out;
    const int status = runToytown("--headless --seconds 5 --trace --assets " + assets.path() + " --data-dir " +
                                      data.path() + "store --input " + script,
                                  out);
    ASSERT_EQ(status, 0) << out;

    EXPECT_EQ(timeOf(out, "scene run PLLoadingScene"), 0) << out;
    EXPECT_GE(timeOf(out, "setupAdmob(ca-app-pub-1~2) - no implementation, ignored"), 0) << out;
    const double fade = timeOf(out, "scene replace PLLoadingScene -> TransitionFade");
    EXPECT_NEAR(fade, 3.0, 0.05) << out;
    EXPECT_NEAR(timeOf(out, "scene entered IntroScene"), fade + 0.5, 0.05) << out;

    // Background: the four reminders in the order of the table, then the analytics event.
    const std::vector<std::string> inOrder = {
        "java PLLocalNotification.registerNotification(One, Toy Clinic, 86400.0)",
        "java PLLocalNotification.registerNotification(Two, Toy Clinic, 259200.0)",
        "java PLLocalNotification.registerNotification(Three, Toy Clinic, 604800.0)",
        "java PLLocalNotification.registerNotification(Four, Toy Clinic, 1814400.0)",
        "java PLFirebaseHelper.logFirebaseEvent(AppEnteredBackground)",
        "event WILL_ENTER_BACKGROUND",
        "java PLLocalNotification.cancelNotifications()",
        "java PLFirebaseHelper.logFirebaseEvent(AppEnteredForeground)",
        "event WILL_ENTER_FOREGROUND",
    };
    std::size_t at = 0;
    for (const std::string& line : inOrder) {
        std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found;
    }
    EXPECT_NEAR(timeOf(out, "event WILL_ENTER_BACKGROUND"), 4.0, 0.02);
    EXPECT_NEAR(timeOf(out, "event WILL_ENTER_FOREGROUND"), 4.5, 0.02);
    // The title posts its scene change as it comes on screen; returning to
    // the foreground posts none before any level was played.
    std::size_t first = out.find("event PLCOLLECT_SCENE_CHANGE");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("event PLCOLLECT_SCENE_CHANGE", first + 1), std::string::npos) << out;
    EXPECT_NEAR(timeOf(out, "event PLCOLLECT_SCENE_CHANGE"), 3.5, 0.02);
    EXPECT_EQ(out.find("AnalyticXBridge"), std::string::npos) << "Flurry is off";

    const std::string stored = data.read("store/UserDefault.plist");
    EXPECT_NE(stored.find("APP_JUST_LAUNCHED"), std::string::npos) << stored;
    EXPECT_NE(stored.find("kIsFirebaseEnabledKey"), std::string::npos) << stored;
}

// Found by a random-input soak on a fresh data folder: while the game is in
// the background the director is stopped, so a second scene change displaces
// the queued one, and the scene it displaced was freed with its observers
// still registered; the next post reached freed memory (fatal under the
// sanitizers). Both forms the soak found, played by the real binary.
TEST(HeadlessGameTest, SceneChangesWhileInTheBackgroundReachNoFreedScene)
{
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"title, map, a level, and home twice while away",
         "4.0 tap 160 227\n7.0 tap 160 134\n19.0 tap 224 56\n22.0 tap 288 525\n24.0 background\n"
         "24.5 tap 193 525\n25.0 tap 193 525\n26.0 foreground\n28.0 background\n29.0 foreground\n"},
        {"two level buttons while away, then the cog and home",
         "4.0 tap 160 227\n7.0 tap 160 134\n18.0 background\n18.5 tap 224 56\n19.0 tap 224 56\n"
         "20.0 foreground\n22.0 tap 288 525\n24.0 tap 193 525\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir data;
        const std::string script = data.write("script.txt", c.script);
        std::string out;
        const int status = runToytown("--headless --trace --data-dir " + data.path() + "store --input " + script, out,
                                      testsupport::Capture::StdoutAndStderr);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
        // The host now drops the taps made while away, as a device delivers
        // none, so these scripts no longer displace a change (the director's
        // own tests still do).
        EXPECT_NE(out.find("dropped: the game is in the background"), std::string::npos) << out;
    }
}

// The stored settings of a launch as a player starts it from a folder of
// their own: a relative data folder, twice, and a settings file of 4 GiB.
TEST(HeadlessGameTest, TheSettingsSurviveARelativeDataFolderAndAHugeFileIsSetAside)
{
    testsupport::TempDir folder;
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        std::string out;
        ASSERT_EQ(testsupport::runToytownIn(folder.path(), "--headless --seconds 5 --data-dir save", out,
                                            testsupport::Capture::StdoutAndStderr),
                  0)
            << out;
        EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
    }
    EXPECT_NE(folder.read("save/UserDefault.plist").find("APP_JUST_LAUNCHED"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.file("save/UserDefault.plist.damaged-1")));

    ASSERT_EQ(::truncate(folder.file("save/UserDefault.plist").c_str(), off_t{4} << 30), 0);
    std::string out;
    ASSERT_EQ(testsupport::runToytownIn(folder.path(), "--headless --seconds 1 --data-dir save", out,
                                        testsupport::Capture::StdoutAndStderr),
              0)
        << out;
    EXPECT_NE(out.find("too large to be settings"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(folder.file("save/UserDefault.plist.damaged-1")));
    EXPECT_NE(folder.read("save/UserDefault.plist").find("APP_JUST_LAUNCHED"), std::string::npos);
}

// A child at the screen for five simulated minutes: taps, drags and
// two-finger swipes anywhere, now and then off to the background and back,
// played by the real binary (fatal under the sanitizers on any fault). The
// game must keep changing scenes, so the play reached more than the title.
TEST(HeadlessGameTest, AChildPlayingAtRandomForFiveMinutesMeetsNoFault)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
        const double steps[] = {0.1, 0.25, 0.5, 0.5, 1.0, 1.5};
        std::ostringstream script;
        script.setf(std::ios::fixed);
        script.precision(2);
        // Trips to the background are short: touches made while away are
        // dropped, and the child comes back to play.
        double awayUntil = 0;
        for (double t = 3.5; t < 300;) {
            t += steps[random() % std::size(steps)];
            const double kind = pick(0, 1), x = pick(0, 320), y = pick(0, 568);
            if (kind < 0.06 && t > awayUntil) {
                awayUntil = t + pick(0.5, 3);
                script << t << " background\n" << awayUntil << " foreground\n";
            } else if (kind < 0.15) {
                script << t << " drag " << x << " " << y << " " << pick(0, 320) << " " << pick(0, 568) << " 0.5\n";
            } else if (kind < 0.2) {
                script << t << " pinch " << x << " " << y << "\n";
            } else {
                script << t << " tap " << x << " " << y << "\n";
            }
        }
        script << "301 foreground\n";
        testsupport::TempDir data;
        const std::string path = data.write("script.txt", script.str());
        std::string out;
        const int status = runToytown("--headless --trace --data-dir " + data.path() + "store --input " + path, out,
                                      testsupport::Capture::StdoutAndStderr);
        EXPECT_EQ(status, 0) << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
        EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos);
        // Places reached: scene changes, the more-games screen opening and
        // closing over the title or the map (a child can spend minutes in it
        // before finding its close button), and tools taken from the teddy's
        // tray (a child can spend minutes treating it).
        int placesReached = 0;
        for (const char* mark : {"scene replace", "analytics PLCollectShown", "analytics PLCollectClosed",
                                 "sound effect audio/kw_tray_click.mp3"})
            for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) ++placesReached;
        EXPECT_GE(placesReached, 5);
    }
}

} // namespace
