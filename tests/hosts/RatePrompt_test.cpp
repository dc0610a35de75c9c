// The rate prompt in the real binary: a player with four stops done enters
// the map (its stored counter at 0, no level just finished), and the map
// asks for a rating. The prompt needs the app's package name, which the
// platform answers; on Linux the host answers with the configured app id.

#include "tests/support/DriverClient.h"
#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testsupport::DriverClient;
using testsupport::TempDir;
using testsupport::ToytownProcess;

namespace {

TEST(HostRatePromptTest, TheMapAsksAReturningPlayerForARating)
{
    TempDir data;
    data.write("UserDefault.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>Progression</key><integer>5</integer>\n"
               "<key>introSequenceDone</key><true/>\n</dict>\n</plist>\n");
    ToytownProcess process;
    ASSERT_TRUE(process.start("--headless --driver 0 --seed 4 --data-dir " + data.path()));
    DriverClient client;
    ASSERT_TRUE(client.connect(process.driverPort())) << process.errors();
    ASSERT_TRUE(client.waitForScene("IntroScene")) << client.scene();
    client.tapNode(client.waitForPicture("kw_intro_new_btn_play.png"));
    ASSERT_TRUE(client.waitForScene("ChooseScene")) << client.scene();
    client.step(1.5);

    const json dialogs = client.request({{"cmd", "find"}, {"class", "PLRateAppDialog"}, {"shown", true}});
    ASSERT_TRUE(dialogs.value("ok", false)) << dialogs.dump();
    EXPECT_EQ(dialogs["nodes"].size(), 1u) << process.errors();
    // Its buttons are there to press.
    const json buttons = client.request({{"cmd", "find"}, {"picture", "AlertView/popup_rate_btn_rate.png"}, {"shown", true}});
    EXPECT_FALSE(buttons["nodes"].empty());

    EXPECT_TRUE(client.request({{"cmd", "quit"}}).value("ok", false));
    EXPECT_EQ(process.wait(), 0) << process.errors();
}

} // namespace
