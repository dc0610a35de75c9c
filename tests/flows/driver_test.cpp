// The real toytown binary with --driver 0, played and prodded over its
// socket by a C++ client: the whole path by nodes found in the tree, bad
// input of every kind, clients that leave or crowd in, the background,
// lock-step determinism, and no socket at all without the flag.

#include "tests/support/DriverClient.h"
#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using nlohmann::json;
using testsupport::DriverClient;
using testsupport::TempDir;
using testsupport::ToytownProcess;

namespace {

constexpr const char* kPlay = "kw_intro_new_btn_play.png";
constexpr const char* kIntroPanel = "Checklist/kw_diagnosis_opening.png";
constexpr const char* kContinue = "Checklist/kw_btn_continue.png";

// A game on its own data folder with the driver on, and a client connected.
struct DrivenGame {
    TempDir data;
    ToytownProcess process;
    DriverClient client;
    int port = -1;

    explicit DrivenGame(const std::string& more = "--seed 11")
    {
        EXPECT_TRUE(process.start("--headless --driver 0 --data-dir " + data.path() + "save " + more));
        port = process.driverPort();
        EXPECT_GT(port, 0) << process.errors();
        EXPECT_TRUE(client.connect(port));
    }

    // Through the title to the map, its introduction dismissed.
    void toTheMap()
    {
        ASSERT_TRUE(client.waitForScene("IntroScene")) << client.scene();
        client.tapNode(client.waitForPicture(kPlay));
        ASSERT_TRUE(client.waitForScene("ChooseScene")) << client.scene();
        json button;
        for (double t = 0; t < 10 && button.is_null(); t += 0.1) {
            json panel = client.findShown(kIntroPanel);
            json next = client.findShown(kContinue);
            if (!panel.is_null() && !next.is_null() && panel["scale"] == json({1, 1}) && next["scale"] == json({1, 1}))
                button = next;
            else
                client.step(0.1);
        }
        ASSERT_FALSE(button.is_null()) << "the map's introduction did not open";
        client.tapNode(button);
        for (double t = 0; t < 5 && !client.findShown(kIntroPanel).is_null(); t += 0.1) client.step(0.1);
        ASSERT_TRUE(client.findShown(kIntroPanel).is_null()) << "the introduction did not close";
    }

    int quit()
    {
        const json reply = client.request({{"cmd", "quit"}});
        EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
        return process.wait();
    }
};

bool ok(const json& reply) { return reply.is_object() && reply.value("ok", false); }

TEST(DriverTest, PlaysTitleMapStopOneAndHomeByNodesFoundInTheTree)
{
    DrivenGame game;
    game.toTheMap();
    game.client.tapNode(game.client.waitForPicture("kw_map_btn_1.png"));
    ASSERT_TRUE(game.client.waitForScene("Level1")) << game.client.scene();
    const json level = game.client.tree();
    EXPECT_EQ(level["name"], "Level1");
    EXPECT_EQ(level["children"][0]["class"], "Level1");

    // Home from the settings menu: the cog, then home once it has slid out.
    game.client.tapNode(game.client.waitForPicture("kw_btn_cog.png"));
    game.client.step(0.8);
    game.client.tapNode(game.client.waitForPicture("kw_choose_btn_home.png"));
    ASSERT_TRUE(game.client.waitForScene("ChooseScene")) << game.client.scene();
    // The visit was recorded as a treatment scene records it when built.
    const json settings = game.client.request({{"cmd", "settings"}});
    ASSERT_TRUE(ok(settings)) << settings.dump();
    EXPECT_EQ(settings["settings"]["NextLevel"], false) << settings.dump();
    EXPECT_EQ(settings["settings"]["hasPlayedBefore"], true) << settings.dump();

    // The trace saw the way, and the next call starts after it.
    const json trace = game.client.request({{"cmd", "trace"}});
    ASSERT_TRUE(ok(trace));
    std::string lines;
    for (const json& line : trace["lines"]) lines += line.get<std::string>() + "\n";
    EXPECT_NE(lines.find("scene entered Level1"), std::string::npos) << lines;
    EXPECT_NE(lines.find("sound effect audio/UI_ButtonPush.mp3"), std::string::npos) << lines;
    const json again = game.client.request({{"cmd", "trace"}});
    EXPECT_EQ(again["lines"].size(), 0u) << again.dump();

    const std::string shot = game.data.file("map.png");
    EXPECT_TRUE(ok(game.client.request({{"cmd", "screenshot"}, {"path", shot}})));
    EXPECT_GT(std::ifstream(shot, std::ios::binary | std::ios::ate).tellg(), 1000);
    EXPECT_EQ(game.quit(), 0) << game.process.errors();
}

TEST(DriverTest, BadRequestsGetAnErrorReplyAndTheGameRunsOn)
{
    DrivenGame game;
    const struct {
        std::string line;
        const char* error;
    } cases[] = {
        {"hello there", "not a JSON object"},
        {"{\"cmd\":\"step\",", "not a JSON object"},
        {"\xff\xfe{}", "not a JSON object"},
        {"[1,2,3]", "a request is a JSON object"},
        {"{}", "names its command in \"cmd\""},
        {"{\"cmd\":7}", "names its command in \"cmd\""},
        {"{\"cmd\":\"fly\"}", "unknown command \"fly\""},
        {"{\"cmd\":\"step\"}", "step: needs \"seconds\""},
        {"{\"cmd\":\"step\",\"seconds\":\"1\"}", "step: \"seconds\" wants a number"},
        {"{\"cmd\":\"step\",\"seconds\":1e308}", "step: \"seconds\" must be from 0 to 3600"},
        {"{\"cmd\":\"step\",\"seconds\":-1}", "step: \"seconds\" must be from 0 to 3600"},
        {"{\"cmd\":\"tree\",\"depth\":2}", "tree: unknown field \"depth\""},
        {"{\"cmd\":\"tap\",\"x\":10}", "tap: needs \"y\""},
        {"{\"cmd\":\"tap\",\"x\":1e300,\"y\":1}", "tap: \"x\" must be from"},
        {"{\"cmd\":\"drag\",\"from\":[1],\"to\":[1,2],\"seconds\":1}", "drag: \"from\" wants [x, y]"},
        {"{\"cmd\":\"drag\",\"from\":[1,2],\"to\":[1,2],\"seconds\":1,\"fingers\":9}", "drag: \"fingers\" must be"},
        {"{\"cmd\":\"touch\",\"phase\":\"moved\",\"id\":3,\"x\":1,\"y\":1}", "touch: finger 3 is not down"},
        {"{\"cmd\":\"touch\",\"phase\":\"wiggle\",\"id\":3,\"x\":1,\"y\":1}", "touch: \"phase\" is one of"},
        {"{\"cmd\":\"touch\",\"phase\":\"began\",\"id\":5000,\"x\":1,\"y\":1}", "touch: \"id\" must be from 0 to 999"},
        {"{\"cmd\":\"touch\",\"phase\":\"began\",\"id\":1.5,\"x\":1,\"y\":1}", "touch: \"id\" wants a whole number"},
        {"{\"cmd\":\"find\",\"tag\":\"x\"}", "find: \"tag\" wants a whole number"},
        {"{\"cmd\":\"find\",\"colour\":\"red\"}", "find: unknown field \"colour\""},
        {"{\"cmd\":\"type\",\"text\":5}", "type: \"text\" wants a string"},
        {"{\"cmd\":\"screenshot\",\"path\":\"\"}", "screenshot: \"path\" is empty"},
        // Nesting deep enough to overflow a recursive reader, unfinished and finished.
        {std::string(1000000, '['), "not a JSON object"},
        {std::string(500000, '[') + std::string(500000, ']'), "a request is a JSON object"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(game.client.sendRaw(c.line + "\n"));
        std::string line;
        ASSERT_TRUE(game.client.readLine(line)) << "no reply to " << c.line;
        const json reply = json::parse(line, nullptr, false);
        ASSERT_FALSE(reply.is_discarded()) << line;
        EXPECT_EQ(reply.value("ok", true), false) << c.line;
        EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos) << c.line << " -> " << line;
    }

    // A line over 1 MiB: one error reply, then the next request is served.
    const std::string huge = "{\"cmd\":\"type\",\"text\":\"" + std::string(1100000, 'a') + "\"}\n";
    ASSERT_TRUE(game.client.sendRaw(huge + "{\"cmd\":\"scene\"}\n"));
    std::string line;
    ASSERT_TRUE(game.client.readLine(line));
    EXPECT_NE(line.find("longer than 1 MiB"), std::string::npos) << line.substr(0, 200);
    ASSERT_TRUE(game.client.readLine(line));
    EXPECT_TRUE(ok(json::parse(line, nullptr, false))) << line;

    // The game still runs: it steps and reaches its title.
    EXPECT_NEAR(game.client.step(0.5), 0.5, 1e-9);
    EXPECT_TRUE(game.client.waitForScene("IntroScene"));
    EXPECT_EQ(game.quit(), 0) << game.process.errors();
}

TEST(DriverTest, ASecondClientIsRefusedAndTheFirstKeepsItsConnection)
{
    DrivenGame game;
    DriverClient second;
    ASSERT_TRUE(second.connect(game.port));
    std::string line;
    ASSERT_TRUE(second.readLine(line, 10));
    EXPECT_NE(line.find("another client is connected"), std::string::npos) << line;
    EXPECT_FALSE(second.readLine(line, 2)) << "the refused client was not closed";
    EXPECT_NEAR(game.client.step(0.25), 0.25, 1e-9);

    // Once the first has gone, the next one is served.
    game.client.close();
    DriverClient third;
    ASSERT_TRUE(third.connect(game.port));
    EXPECT_NEAR(third.step(0.25), 0.5, 1e-9);
    EXPECT_TRUE(ok(third.request({{"cmd", "quit"}})));
    EXPECT_EQ(game.process.wait(), 0) << game.process.errors();
}

TEST(DriverTest, AClientThatLeavesMidDragLiftsItsFingersAsCancelled)
{
    DrivenGame game;
    ASSERT_TRUE(game.client.waitForScene("IntroScene"));
    const json play = game.client.waitForPicture(kPlay);
    ASSERT_FALSE(play.is_null());
    const json& box = play["box"];
    const json at = {box["x"].get<double>() + box["w"].get<double>() / 2,
                     box["y"].get<double>() + box["h"].get<double>() / 2};
    // A finger held on Play for two seconds presses it when it lifts...
    auto hold = [&](DriverClient& client) {
        const json reply = client.request({{"cmd", "drag"}, {"from", at}, {"to", at}, {"seconds", 2.0}});
        EXPECT_TRUE(ok(reply)) << reply.dump();
    };
    hold(game.client);
    game.client.step(0.5);
    // ...and one left by a client that goes away (with a raw finger too) never does.
    EXPECT_TRUE(ok(game.client.request(
        {{"cmd", "touch"}, {"phase", "began"}, {"id", 4}, {"x", at[0]}, {"y", at[1]}})));
    game.client.close();

    DriverClient next;
    ASSERT_TRUE(next.connect(game.port));
    next.step(3);
    EXPECT_EQ(next.scene(), "IntroScene");
    // The finger the last client had down is free again.
    EXPECT_TRUE(ok(next.request({{"cmd", "touch"}, {"phase", "began"}, {"id", 4}, {"x", 5}, {"y", 5}})));
    EXPECT_TRUE(ok(next.request({{"cmd", "touch"}, {"phase", "cancelled"}, {"id", 4}, {"x", 5}, {"y", 5}})));

    // The same hold played to its end opens the map: the cancel is what kept the title.
    hold(next);
    next.step(2.2);
    EXPECT_TRUE(next.waitForScene("ChooseScene")) << next.scene();
    EXPECT_TRUE(ok(next.request({{"cmd", "quit"}})));
    EXPECT_EQ(game.process.wait(), 0) << game.process.errors();
}

TEST(DriverTest, TheBackgroundRefusesTouchesAndTheForegroundTakesThemAgain)
{
    DrivenGame game;
    ASSERT_TRUE(game.client.waitForScene("IntroScene"));
    const json play = game.client.waitForPicture(kPlay);
    const json background = game.client.request({{"cmd", "background"}});
    ASSERT_TRUE(ok(background));
    EXPECT_EQ(background["background"], true);
    const double x = play["box"]["x"].get<double>() + play["box"]["w"].get<double>() / 2;
    const double y = play["box"]["y"].get<double>() + play["box"]["h"].get<double>() / 2;
    for (const json& request : {json{{"cmd", "tap"}, {"x", x}, {"y", y}},
                                json{{"cmd", "drag"}, {"from", {x, y}}, {"to", {x, y}}, {"seconds", 0.2}},
                                json{{"cmd", "touch"}, {"phase", "began"}, {"id", 1}, {"x", x}, {"y", y}}}) {
        const json reply = game.client.request(request);
        EXPECT_FALSE(ok(reply)) << request.dump();
        EXPECT_NE(reply.value("error", "").find("in the background"), std::string::npos) << reply.dump();
    }
    game.client.step(1);
    EXPECT_EQ(game.client.scene(), "IntroScene");
    EXPECT_TRUE(ok(game.client.request({{"cmd", "foreground"}})));
    game.client.tapNode(game.client.waitForPicture(kPlay));
    EXPECT_TRUE(game.client.waitForScene("ChooseScene")) << game.client.scene();
    EXPECT_EQ(game.quit(), 0);
}

TEST(DriverTest, AChildPlayingAtRandomForFiveMinutesNeverStopsTheGame)
{
    // Taps, drags and two-finger swipes anywhere, raw fingers left down,
    // trips to the background with touches on the way: every request is
    // answered, and the game (under the sanitizers in the test build) ends
    // cleanly when asked.
    DrivenGame game("--seed 21");
    std::mt19937 random(2024);
    auto coordinate = [&](double high) { return std::uniform_real_distribution<double>(-10, high)(random); };
    int refusedInBackground = 0;
    bool background = false;
    for (double played = 0; played < 300; played += 0.25) {
        json request;
        switch (random() % 10) {
        case 0: case 1: case 2: case 3:
            request = {{"cmd", "tap"}, {"x", coordinate(330)}, {"y", coordinate(578)}};
            break;
        case 4: case 5:
            request = {{"cmd", "drag"}, {"from", {coordinate(330), coordinate(578)}},
                       {"to", {coordinate(330), coordinate(578)}}, {"seconds", 0.1 + (random() % 10) / 10.0},
                       {"fingers", 1 + int(random() % 3)}};
            break;
        case 6:
            request = {{"cmd", "touch"}, {"phase", random() % 2 ? "began" : "ended"}, {"id", int(random() % 4)},
                       {"x", coordinate(330)}, {"y", coordinate(578)}};
            break;
        case 7:
            request = {{"cmd", background ? "foreground" : "background"}};
            background = !background;
            break;
        case 8: request = {{"cmd", "find"}, {"shown", true}, {"class", "MenuItemImage"}}; break;
        default: request = {{"cmd", "type"}, {"text", "hello"}}; break;
        }
        const json reply = game.client.request(request);
        ASSERT_TRUE(reply.is_object()) << "no reply to " << request.dump() << "\n" << game.process.errors();
        if (!ok(reply)) {
            const std::string error = reply.value("error", "");
            // The only refusals: touches in the background, fingers not (or already) down.
            const bool expected = error.find("in the background") != std::string::npos ||
                                  error.find("is not down") != std::string::npos ||
                                  error.find("is already down") != std::string::npos;
            EXPECT_TRUE(expected) << request.dump() << " -> " << error;
            refusedInBackground += error.find("in the background") != std::string::npos;
        }
        game.client.step(0.25);
    }
    EXPECT_GT(refusedInBackground, 0) << "the background was never tried with a touch";
    if (background) {
        EXPECT_TRUE(ok(game.client.request({{"cmd", "foreground"}})));
    }
    EXPECT_FALSE(game.client.scene().empty());
    EXPECT_EQ(game.quit(), 0) << game.process.errors();
}

// The trees of the map every half second, for the same requests.
std::string playedTrees(const std::string& seed, std::vector<double>& times)
{
    // Promotion downloads to a closed port on this machine fail at once: the
    // frames hold simulated time only for young requests, so an answer that
    // takes the machine's resolver seconds would land at another moment.
    DrivenGame game("--seed " + seed + " --promotion-server http://127.0.0.1:1/");
    game.toTheMap();
    // The map's idle animations (fish, trees) run on random intervals.
    std::string trees;
    for (int i = 0; i < 20; ++i) {
        game.client.step(0.5);
        trees += game.client.tree().dump() + "\n";
    }
    times.push_back(game.client.step(0));
    game.quit();
    return trees;
}

TEST(DriverTest, LockStepRunsWithTheSameSeedAndRequestsGiveTheSameTree)
{
    std::vector<double> times;
    const std::string first = playedTrees("5", times);
    const std::string second = playedTrees("5", times);
    EXPECT_TRUE(first == second) << "two runs with seed 5 differ";
    EXPECT_DOUBLE_EQ(times[0], times[1]);
    // The seed reaches the game: another one moves the map's fish elsewhere.
    EXPECT_FALSE(playedTrees("6", times) == first) << "seeds 5 and 6 gave the same map";

    // Time moves only when the client steps it.
    DrivenGame game;
    const double before = game.client.request({{"cmd", "scene"}})["time"].get<double>();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(game.client.request({{"cmd", "scene"}})["time"].get<double>(), before);
    EXPECT_EQ(game.quit(), 0);
}

TEST(DriverTest, TheWindowRunsInRealTimeAndAStepWaitsForItsFrames)
{
    ASSERT_TRUE(testsupport::canRunInWindow()) << "scripts/setup installs xvfb";
    TempDir data;
    ToytownProcess window;
    ASSERT_TRUE(window.start("--driver 0 --frame 320x568 --data-dir " + data.path(), testsupport::windowLauncher()));
    const int port = window.driverPort(120);
    ASSERT_GT(port, 0) << window.errors();
    DriverClient client;
    ASSERT_TRUE(client.connect(port));
    using Clock = std::chrono::steady_clock;
    const double first = client.request({{"cmd", "scene"}})["time"].get<double>();
    const Clock::time_point before = Clock::now();
    const double after = client.step(0.5);
    const double waited = std::chrono::duration<double>(Clock::now() - before).count();
    // Thirty frames at 60 a second cannot pass in less real time than that.
    EXPECT_GE(waited, 0.45);
    EXPECT_GE(after - first, 0.5 - 1e-9);
    // And the game moves on between requests, as a window does.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(client.request({{"cmd", "scene"}})["time"].get<double>(), after);
    EXPECT_TRUE(client.waitForScene("IntroScene", 30)) << client.scene();
    EXPECT_TRUE(ok(client.request({{"cmd", "quit"}})));
    EXPECT_EQ(window.wait(60), 0) << window.errors();
    EXPECT_NE(window.errors().find("desktop: window"), std::string::npos) << window.errors();
}

// The inodes of the sockets the process listens on (from /proc).
std::set<std::string> listeningSockets(int pid)
{
    std::set<std::string> own;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = opendir(fdDir.c_str())) {
        while (dirent* entry = readdir(dir)) {
            char target[256];
            const ssize_t n = readlink((fdDir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string link(target, std::size_t(n));
            if (link.rfind("socket:[", 0) == 0) own.insert(link.substr(8, link.size() - 9));
        }
        closedir(dir);
    }
    std::set<std::string> listening;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmit, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmit >> uid >> timeout >> inode;
            if (state == "0A" && own.count(inode)) listening.insert(local);
        }
    }
    return listening;
}

TEST(DriverTest, ListensOnTheLoopbackOnlyAndNotAtAllWithoutTheFlag)
{
    {
        DrivenGame game;
        const std::set<std::string> sockets = listeningSockets(game.process.pid());
        ASSERT_EQ(sockets.size(), 1u);
        char loopback[32];
        std::snprintf(loopback, sizeof loopback, "0100007F:%04X", game.port);
        EXPECT_EQ(*sockets.begin(), loopback);
        EXPECT_EQ(game.quit(), 0);
    }
    // Without --driver: a long run, looked at while it plays.
    TempDir data;
    ToytownProcess plain;
    ASSERT_TRUE(plain.start("--headless --trace --seconds 3000 --data-dir " + data.path()));
    std::string line;
    while (line.find("app launched") == std::string::npos) ASSERT_TRUE(plain.readLine(line)) << plain.errors();
    EXPECT_TRUE(listeningSockets(plain.pid()).empty());
    EXPECT_EQ(kill(plain.pid(), 0), 0) << "looked at a game that had already ended";
}

} // namespace
