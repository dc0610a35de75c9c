// The real binary against a real promotion server: the headless host runs
// simulated time far ahead of the network, so it holds time while
// requests are in flight and a short run still sees a slow server's answer.

#include "tests/promotion/promotion_fixture.h"
#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <filesystem>

using namespace promotest;
using Server = testsupport::HttpTestServer;

namespace {

TEST(HeadlessHostPromotion, ASlowServersNewerDocumentArrivesWithinAShortRun)
{
    Server server;
    ASSERT_TRUE(server.running());
    const std::string fresh =
        documentXml("700", {{"Fresh Games", "green", {{"Kite Club", "examplekite", "com.example.kite", ""}}}});
    server.setRoute(kAppConfig, Server::slowStart(std::chrono::milliseconds(1500), fresh));
    testsupport::TempDir data;
    std::string out;
    const int status = testsupport::runToytown("--headless --seconds 4 --data-dir " + data.path() +
                                                   " --promotion-server " + server.url("/") + " --trace",
                                               out, testsupport::Capture::StdoutAndStderr);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(server.requestCount(kAppConfig), 1);
    EXPECT_EQ(readFile(data.path() + "/plcollectv2_remote.xml"), fresh);
    EXPECT_NE(out.find("PLCOLLECT:: received updated config notifcation"), std::string::npos);
}

TEST(HeadlessHostPromotion, TheFlagIsOptionalAndItsValueRequired)
{
    std::string out;
    EXPECT_NE(testsupport::runToytown("--headless --promotion-server", out, testsupport::Capture::StdoutAndStderr), 0);
    EXPECT_NE(out.find("--promotion-server"), std::string::npos) << out;
}

} // namespace
