// The collection tray, which no game scene opens, from the engine demo: the
// real binary plays a tap on the demo's tray button and dumps the tree.

#include "tests/support/RunToytown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

TEST(DemoTrayTest, TheDemosTrayButtonOpensTheCollectionTray)
{
    testsupport::TempDir dir;
    // The tray button sits right of the demo's main button (640x1136: 320x568 points).
    const std::string script = dir.write("script.txt", "0.5 tap 256 142\n");
    std::string out;
    const int status = testsupport::runToytown(
        "--demo --headless --dump-tree --seconds 2 --input " + script + " --data-dir " + dir.path() + "data", out);
    ASSERT_EQ(status, 0) << out;
    const std::size_t tray = out.find("PLCollection");
    ASSERT_NE(tray, std::string::npos) << out;
    // The tray's own line of the dump ("... name=tray ... visible=1 ...").
    const std::size_t name = out.find(" name=tray ", tray);
    ASSERT_NE(name, std::string::npos) << out;
    const std::size_t lineStart = out.rfind('\n', name) + 1;
    const std::string line = out.substr(lineStart, out.find('\n', name) - lineStart);
    EXPECT_NE(line.find(" visible=1 "), std::string::npos) << line;
    for (const char* app : {"name=app8", "name=app13", "name=app7"}) EXPECT_NE(out.find(app, tray), std::string::npos) << app;
}
