// The real toytown binary playing tests/flows/scripts/title_map_stop.txt
// headless with the generated assets, for a player who has mended the
// teddy before: the run trace must show the whole path in order, from the
// launch to the title, the teddy's level, a drive to a stop, the levels and
// home again.

#include "tests/support/TempDir.h"

#include "tests/support/RunToytown.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using testsupport::runToytown;

namespace {

struct Line {
    double time;
    std::string text;
};

std::vector<Line> traceOf(const std::string& out)
{
    std::vector<Line> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double time;
        if (!(fields >> time)) continue;
        std::string rest;
        std::getline(fields, rest);
        lines.push_back({time, rest.empty() ? rest : rest.substr(1)});
    }
    return lines;
}

TEST(HeadlessScriptTest, TitleMapADriveToAStopAndHome)
{
    testsupport::TempDir data;
    // The teddy was mended on an earlier visit.
    const std::string store = data.path() + "store";
    ASSERT_EQ(std::system(("mkdir -p '" + store + "'").c_str()), 0);
    {
        std::ofstream settings(store + "/UserDefault.plist");
        settings << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>Progression</key><integer>2</integer>"
                    "<key>introSequenceDone</key><true/><key>hasPlayedBefore</key><true/>"
                    "</dict></plist>\n";
    }
    const std::string script = std::string(TOYTOWN_SOURCE_ROOT) + "/tests/flows/scripts/title_map_stop.txt";
    std::string out;
    const int status = runToytown("--headless --input " + script + " --trace --data-dir " + store, out);
    ASSERT_EQ(status, 0) << out;
    const std::vector<Line> trace = traceOf(out);
    ASSERT_FALSE(trace.empty()) << out;

    // The path, in this order (other lines in between).
    const std::vector<std::string> path = {
        "scene run PLLoadingScene",
        "scene entered IntroScene",
        "input tap (160.0,227.2)",
        "sound effect audio/UI_ButtonPush.mp3",
        "scene entered ChooseScene",
        "event PLCOLLECT_SCENE_CHANGE",
        "input tap (224.0,55.7)",
        "scene replace ChooseScene -> TransitionFade",
        "scene entered Level1",
        "event kReplaceSceneCalled",
        "scene replace Level1 -> TransitionFade",
        "scene entered ChooseScene",
        "input tap (115.2,34.1)",
        "sound effect audio/kw_map_ambulance_start.mp3",
        "sound effect audio/kw_map_ambulance_loop.wav",
        "sound effect audio/kw_map_ambulance_stop.mp3",
        "scene entered Level2",
        "event kReplaceSceneCalled",
        "scene replace Level2 -> TransitionFade",
        "scene entered ChooseScene",
        "event kReplaceSceneCalled",
        "scene replace ChooseScene -> TransitionFade",
        "scene entered IntroScene",
    };
    std::vector<double> at;
    std::size_t next = 0;
    for (const std::string& step : path) {
        while (next < trace.size() && trace[next].text.rfind(step, 0) != 0) ++next;
        ASSERT_LT(next, trace.size()) << "missing, or out of order: " << step << "\n" << out;
        at.push_back(trace[next].time);
        if (step.find("_loop.wav") != std::string::npos) {
            EXPECT_NE(trace[next].text.find(" loop"), std::string::npos) << trace[next].text;
        }
        ++next;
    }
    auto timeOf = [&](const std::string& step) {
        for (std::size_t i = 0; i < path.size(); ++i)
            if (path[i] == step) return at[i];
        return -1.0;
    };
    EXPECT_NEAR(timeOf("scene entered IntroScene"), 3.5, 0.05);
    // The teddy's stop is where the ambulance stands: no drive, a 1.5 s fade.
    EXPECT_NEAR(timeOf("scene entered Level1"), 6.0 + 1.5, 0.1);
    // The drive to the neighbouring stop takes the shortest drive: 1.8 s and a 0.3 s pause.
    const double drive =
        timeOf("sound effect audio/kw_map_ambulance_stop.mp3") - timeOf("sound effect audio/kw_map_ambulance_start.mp3");
    EXPECT_NEAR(drive, 1.8 + 0.3, 0.05);
    // The engine hums from 1.3 s after the start, on the map's own clock.
    EXPECT_NEAR(timeOf("sound effect audio/kw_map_ambulance_loop.wav") -
                    timeOf("sound effect audio/kw_map_ambulance_start.mp3"),
                1.3, 0.05);
    EXPECT_NEAR(timeOf("scene entered Level2"), timeOf("sound effect audio/kw_map_ambulance_stop.mp3") + 1.5, 0.1);
}

} // namespace
