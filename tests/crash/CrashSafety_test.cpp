// Crash safety of what the game stores: the real binary, killed with
// SIGKILL at random moments while it writes its settings (progress through
// the stops under --autoplay, counters, flags) and its promotion files
// (documents fetched from a real server on 127.0.0.1, their cached
// pictures). After every kill the folder is checked against what the
// completed writes promised (their trace lines), and the next launch must
// read it without calling anything damaged.
//
// TOYTOWN_KILLS=N sets the number of kills (30 by default);
// TOYTOWN_KILL_SEED=N replays the kill moments of a run (the seed is
// printed).

#include "tests/crash/StoredFilesLedger.h"

#include "engine/storage/Plist.h"
#include "tests/promotion/promotion_fixture.h"
#include "tests/support/DriverClient.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using crashtest::Figures;
using crashtest::StoredFilesLedger;
using Server = testsupport::HttpTestServer;

// A whole number from the environment, or the fallback when it is unset or
// not a number from 0 to `largest`.
unsigned long environmentNumber(const char* name, unsigned long fallback, unsigned long largest)
{
    const char* text = std::getenv(name);
    if (!text || !*text || *text == '-') return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return (*end == '\0' && value <= largest) ? value : fallback;
}

// A picture large enough that writing it takes a while: noise does not
// compress.
std::string noisePng(int side, std::mt19937& random)
{
    std::vector<std::uint8_t> rgba(std::size_t(side) * side * 4);
    for (auto& byte : rgba) byte = std::uint8_t(random());
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    std::vector<std::uint8_t> out;
    engine::Image::encodePNG(side, side, rgba.data(), out);
    return std::string(out.begin(), out.end());
}

// Lines of the game's log that mean it found a stored file damaged.
std::vector<std::string> damageLines(const std::string& errors)
{
    std::vector<std::string> found;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        if (line.find("damaged") != std::string::npos || line.find("is not valid") != std::string::npos ||
            line.find("does not decode") != std::string::npos)
            found.push_back(line);
    return found;
}

// The promotion server: each round publishes newer documents whose items
// name pictures of their own, so every launch downloads and stores again.
class PromotionServer {
public:
    PromotionServer() { _server.serveFolder(_pictures.path()); }
    bool running() const { return _server.running(); }
    std::string base() const { return _server.url("/"); }

    void publishRound(int round, std::mt19937& random)
    {
        const std::string tag = std::to_string(round);
        auto apps = [&](const std::string& kind) {
            std::vector<promotest::App> list;
            for (int i = 0; i < 3; ++i) {
                const std::string name = "crash_" + kind + tag + "_" + std::to_string(i) + ".png";
                _pictures.write(name, noisePng(96 + 32 * i, random));
                const std::string id = "example" + kind + tag + "x" + std::to_string(i);
                list.push_back({"App " + id, id, "com.example." + id, _server.url("/" + name)});
            }
            return list;
        };
        const auto regular = apps("r");
        const auto stealth = apps("s");
        _server.setRoute(promotest::kAppConfig,
                         Server::ok(promotest::documentXml(std::to_string(1000 + 2 * round),
                                                           {{"Kill Games", "green", regular, ""}}),
                                    "text/xml"));
        promotest::Section stealthSection{"big_ad", "", stealth, ""};
        _server.setRoute(promotest::kAppStealth,
                         Server::ok(promotest::documentXml(std::to_string(1001 + 2 * round), {stealthSection}),
                                    "text/xml"));
    }

private:
    testsupport::TempDir _pictures;
    Server _server;
};

// A child at the settings while the game is killed: over the driver it
// taps play, the cog and mute (each mute tap is a flush), sends the game to
// the background and back (a flush) and taps at random, until the game is
// gone or `stop` is set.
void playWithTheSettings(int port, unsigned seed, const std::atomic<bool>& stop)
{
    testsupport::DriverClient driver;
    if (!driver.connect(port)) return;
    std::mt19937 random(seed);
    const char* const names[] = {"play", "cog", "mute", "mute", "mute"};
    while (!stop) {
        const unsigned action = random() % 8;
        nlohmann::json reply;
        if (action < 5) {
            reply = driver.request({{"cmd", "find"}, {"name", names[action]}, {"shown", true}});
            if (reply.is_null()) return;
            const auto& nodes = reply.value("nodes", nlohmann::json::array());
            if (!nodes.empty()) {
                const auto& box = nodes.back()["box"];
                reply = driver.request({{"cmd", "tap"},
                                        {"x", box["x"].get<double>() + box["w"].get<double>() / 2},
                                        {"y", box["y"].get<double>() + box["h"].get<double>() / 2}});
            }
        } else if (action == 5) {
            reply = driver.request({{"cmd", "background"}});
            if (!reply.is_null()) reply = driver.request({{"cmd", "step"}, {"seconds", 0.2}});
            if (!reply.is_null()) reply = driver.request({{"cmd", "foreground"}});
        } else {
            reply = driver.request({{"cmd", "tap"}, {"x", double(random() % 640)}, {"y", double(random() % 960)}});
        }
        if (reply.is_null()) return;
        if (driver.request({{"cmd", "step"}, {"seconds", 0.05 + double(random() % 40) / 100.0}}).is_null()) return;
    }
}

struct RunOutcome {
    bool killed = false;
    bool autoplayStopped = false;   // the player gave up (a screen it does not know), no fault
    int storageLines = 0;
    std::string errors;
    std::string autoplayLine;       // its last "autoplay:" line
};

// One launch of the game, killed at a moment drawn from `random`. Every
// line it printed before it died goes to the ledger.
// With `driven`, the game runs under the driver (--driver 0 among the
// arguments) and a child plays with its settings meanwhile.
RunOutcome launchAndKill(const std::string& arguments, bool driven, int maxLines, StoredFilesLedger& ledger,
                         std::mt19937& random)
{
    RunOutcome outcome;
    testsupport::ToytownProcess game;
    if (!game.start(arguments)) {
        ADD_FAILURE() << "cannot start toytown " << arguments;
        return outcome;
    }
    std::atomic<bool> stopPlaying{false};
    std::thread child;
    std::string line;
    if (driven) {
        const std::string prefix = "driver: listening on 127.0.0.1:";
        while (game.readLine(line, 60)) {
            ledger.takeTraceLine(line);
            if (line.rfind(prefix, 0) == 0) {
                child = std::thread(playWithTheSettings, std::atoi(line.c_str() + prefix.size()), unsigned(random()),
                                    std::cref(stopPlaying));
                break;
            }
        }
    }
    // The moment: just after the k-th storage line (a flush announces its
    // values before it writes, so this lands inside writes), just after a
    // stealth swap, or at a random time; a run that never gets there is
    // killed after half a minute anyway.
    enum class Anchor { StorageLine, Swap, Time };
    const unsigned draw = random() % 10;
    const Anchor anchor = draw < 3 ? Anchor::Time : (driven && draw >= 6) ? Anchor::Swap : Anchor::StorageLine;
    const int k = 1 + int(random() % unsigned(maxLines));
    const unsigned spread = random() % 3;
    const auto pause = std::chrono::microseconds(spread == 0 ? 0 : random() % (spread == 1 ? 300 : 4000));
    const double seconds = anchor == Anchor::Time ? 0.05 + double(random() % 3000) / 1000.0 : 30.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);

    bool kill = false;
    while (!kill) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (!game.readLine(line, std::max(left, 0.0))) {
            // The moment came, or its output ended (it exited or crashed).
            kill = std::chrono::steady_clock::now() >= deadline;
            break;
        }
        ledger.takeTraceLine(line);
        if (line.rfind("autoplay:", 0) == 0) outcome.autoplayLine = line;
        if (line.find(" storage ") == std::string::npos) continue;
        ++outcome.storageLines;
        if ((anchor == Anchor::StorageLine && outcome.storageLines >= k) ||
            (anchor == Anchor::Swap && line.find("from the stealth copy") != std::string::npos)) {
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
            kill = true;
        }
    }
    if (kill) ::kill(game.pid(), SIGKILL);
    // What it printed up to its end still counts.
    while (game.readLine(line, 60)) {
        ledger.takeTraceLine(line);
        if (line.rfind("autoplay:", 0) == 0) outcome.autoplayLine = line;
        if (line.find(" storage ") != std::string::npos) ++outcome.storageLines;
    }
    stopPlaying = true;
    if (child.joinable()) child.join();
    const int status = game.wait(60);
    outcome.killed = kill && status == -1;
    outcome.errors = game.errors();
    // The player stops with status 1 where a screen it does not know (the
    // push offer a driven launch left for the next scene change) covers
    // its way; any other end without a kill is a fault.
    const bool sanitizerReport = outcome.errors.find("Sanitizer") != std::string::npos ||
                                 outcome.errors.find("runtime error") != std::string::npos;
    outcome.autoplayStopped = !kill && status == 1 && !sanitizerReport &&
                              outcome.autoplayLine.rfind("autoplay: failed", 0) == 0;
    if (!kill && status != 0 && !outcome.autoplayStopped)
        ADD_FAILURE() << "toytown ended by itself with status " << status << ":\n" << outcome.errors;
    return outcome;
}

// One folder killed into again and again, with its own server, ledger and
// random stream; the long form runs a few side by side.
struct Series {
    Figures figures;
    int launches = 0, saves = 0, documents = 0, pictures = 0, swaps = 0, leftovers = 0, autoplayStops = 0;
};

Series killSeries(int kills, unsigned seed, int autoplayLines)
{
    Series series;
    std::mt19937 random(seed);
    PromotionServer server;
    if (!server.running()) {
        ADD_FAILURE() << "the promotion server did not start";
        return series;
    }
    testsupport::TempDir data;
    StoredFilesLedger ledger(data.path());
    testsupport::TempDir scripts;
    Figures& total = series.figures;
    int round = 0;
    for (; total.kills < kills && round < kills * 3; ++round) {
        server.publishRound(round, random);
        ledger.startRun();
        // Two launches in three play the stops; the others play with the
        // settings while pushes arrive (each may swap the stealth copy in).
        const bool driven = round % 3 == 2;
        // A push for the round's stealth big ad, again and again (the first
        // one after the stealth copy arrived swaps it in).
        std::string pushScript;
        for (int second = 1; second <= 60; ++second)
            pushScript += std::to_string(second) + " push examples" + std::to_string(round) + "x0\n";
        const std::string pushes = scripts.write("pushes.txt", pushScript);
        std::string arguments = "--headless --trace --seed " + std::to_string(random() % 100000) + " --data-dir " +
                                data.path() + " --promotion-server " + server.base();
        if (driven)
            arguments += " --driver 0 --input " + pushes;
        else
            arguments += " --autoplay";
        const RunOutcome run = launchAndKill(arguments, driven, driven ? 30 : autoplayLines, ledger, random);
        Figures figures = ledger.check();
        // This launch read what the last kill left: nothing it read may
        // have looked damaged.
        for (const std::string& line : damageLines(run.errors)) {
            ++figures.unreadable;
            figures.findings.push_back(line);
        }
        const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) + ": ";
        for (std::string& finding : figures.findings) finding = where + finding;
        figures.kills = run.killed ? 1 : 0;
        if (run.autoplayStopped) ++series.autoplayStops;
        total.add(figures);
    }

    // A last launch that runs to its end reads everything the kills left.
    ledger.startRun();
    std::string out;
    const int status = testsupport::runToytown("--headless --seconds 3 --trace --data-dir " + data.path() +
                                                   " --promotion-server " + server.base(),
                                               out, testsupport::Capture::StdoutAndStderr);
    EXPECT_EQ(status, 0) << out;
    for (const std::string& line : damageLines(out)) {
        ++total.unreadable;
        total.findings.push_back("seed " + std::to_string(seed) + " last launch: " + line);
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) ledger.takeTraceLine(line);
    total.add(ledger.check());

    for (const auto& entry : std::filesystem::directory_iterator(data.path()))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++series.leftovers;
    series.launches = round + 1;
    series.saves = ledger.settingsSaves();
    series.documents = ledger.documentsStored();
    series.pictures = ledger.picturesStored();
    series.swaps = ledger.swaps();
    return series;
}

TEST(CrashSafety, KilledAtRandomWhileStoringNothingIsLostOrHalfWritten)
{
    const int kills = int(environmentNumber("TOYTOWN_KILLS", 30, 1'000'000));
    const auto seed = unsigned(environmentNumber("TOYTOWN_KILL_SEED", std::random_device{}(), 0xFFFFFFFFul));
    std::printf("crash-safety: seed %u (TOYTOWN_KILL_SEED=%u replays the kill moments)\n", seed, seed);
    // The short form kills within the first stops (seconds of processor
    // time a launch), in one folder; the long one anywhere in the eight stops,
    // in four folders at once.
    const bool longForm = kills > 30;
    const int autoplayLines = longForm ? 110 : 18;
    const int seriesCount = longForm ? 4 : 1;
    std::vector<Series> results(static_cast<std::size_t>(seriesCount));
    std::vector<std::thread> workers;
    for (int i = 0; i < seriesCount; ++i) {
        const int share = kills / seriesCount + (i < kills % seriesCount ? 1 : 0);
        workers.emplace_back([&results, i, share, seed, autoplayLines] {
            results[std::size_t(i)] = killSeries(share, seed + unsigned(i), autoplayLines);
        });
    }
    for (auto& worker : workers) worker.join();

    Series all;
    for (const Series& s : results) {
        all.figures.add(s.figures);
        all.launches += s.launches;
        all.saves += s.saves;
        all.documents += s.documents;
        all.pictures += s.pictures;
        all.swaps += s.swaps;
        all.leftovers += s.leftovers;
        all.autoplayStops += s.autoplayStops;
    }
    const Figures& total = all.figures;
    std::printf("crash-safety: %d kills, %d unreadable files, %d lost flushed values, %d half-written files kept\n",
                total.kills, total.unreadable, total.lost, total.halfWritten);
    std::printf("crash-safety: %d launches; the kills came among %d settings saves, %d documents and %d pictures "
                "stored, %d stealth swaps; %d temporary files left after the last launches; %d autoplay runs "
                "stopped by a screen they do not know\n",
                all.launches, all.saves, all.documents, all.pictures, all.swaps, all.leftovers, all.autoplayStops);
    std::string findings;
    for (const std::string& finding : total.findings) findings += finding + "\n";
    EXPECT_EQ(total.kills, kills) << "the game ended by itself too often to be killed " << kills << " times";
    EXPECT_EQ(total.unreadable, 0) << findings;
    EXPECT_EQ(total.lost, 0) << findings;
    EXPECT_EQ(total.halfWritten, 0) << findings;
    // The kills landed among real writes of every kind.
    EXPECT_GT(all.saves, kills);
    EXPECT_GT(all.documents, 0);
    EXPECT_GT(all.pictures, 0);
    EXPECT_GT(all.swaps, 0);
    // Writes the kills cut short left their temporary files; the launch
    // after them removed every one.
    EXPECT_EQ(all.leftovers, 0);
}

TEST(CrashSafety, TheNextLaunchRemovesTemporaryFilesOfWritersThatEnded)
{
    // A writer that ended: a child that has exited (and was reaped).
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string gone = std::to_string(ended);
    const std::string running = std::to_string(::getpid());   // this test: a writer still at work

    testsupport::TempDir data;
    data.write("UserDefault.plist", engine::writePlist(engine::Value(engine::ValueMap{{"Progression", engine::Value(4)}})));
    const std::vector<std::string> leftByTheEnded = {"UserDefault.plist.tmp-" + gone + "-7",
                                                     "crash_r1_0.png.tmp-" + gone + "-12",
                                                     "plcollectv2_remote_tmp.xml.tmp-" + gone + "-3"};
    const std::vector<std::string> kept = {"UserDefault.plist.tmp-" + running + "-1", "notes.tmp-draft",
                                           "photo.tmp-12-", "plcollectv2_remote_tmp.xml"};
    for (const auto& name : leftByTheEnded) data.write(name, "<?xml version=\"1.0\"?><plist><dict><key>Prog");
    for (const auto& name : kept) data.write(name, "kept");
    std::filesystem::create_directory(data.file("folder.tmp-" + gone + "-9"));

    std::string out;
    ASSERT_EQ(testsupport::runToytown("--headless --seconds 1 --data-dir " + data.path() +
                                          " --promotion-server http://127.0.0.1:9/",
                                      out, testsupport::Capture::StdoutAndStderr),
              0)
        << out;
    for (const auto& name : leftByTheEnded) EXPECT_FALSE(std::filesystem::exists(data.file(name))) << name;
    for (const auto& name : kept) EXPECT_EQ(data.read(name), "kept") << name;
    EXPECT_TRUE(std::filesystem::is_directory(data.file("folder.tmp-" + gone + "-9")));
    const auto settings = crashtest::readSettings(data.file("UserDefault.plist"));
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->at("Progression").asInt(), 4);
}

} // namespace
