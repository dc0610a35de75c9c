// The collection tray's installed and not-installed apps as the Java side
// reports them through the platform wrapper (EngineActivity.canOpenURL),
// and the store page it opens through EngineActivity.openURL.

#include "dialogs/PLParentalGate.h"
#include "promotion/PLCollection.h"
#include "tests/promotion/TrayScreen.h"
#include "tests/platform/JavaSide.h"
#include "tests/support/Gestures.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TouchProbe.h"

#include <algorithm>
#include <string>

using namespace engine;
using testsupport::nodeNamed;
using testsupport::TouchProbe;

namespace {

// The tray is opened over the Java bridge with prepared answers, and the tests then read two
// things: the calls the Java side recorded and the badge nodes in the tray. Answers must be set
// before the call that asks for them, since building the tray already queries the apps. Each test
// ends by checking that the bridge counted no failures.
class TrayJavaTest : public platformtest::JavaSideTest {
protected:
    PLCollection* openTray(int host) { return traytest::openTrayScreen(h(), probe, host); }
    static bool asked(const std::string& package)
    {
        const auto calls = recorded();
        // The whole call text has to match, so a package that merely begins with the same letters
        // does not count.
        return std::find(calls.begin(), calls.end(), "EngineActivity.canOpenURL(" + package + ")") != calls.end();
    }
    TouchProbe* probe = nullptr;
};

TEST_F(TrayJavaTest, InstalledAppsWearTheBadgeAndTheStatesAreAskedAgainOnOpening)
{
    setAnswer("EngineActivity.canOpenURL", "false");
    PLCollection* tray = openTray(6);
    for (const char* package : {"com.example.tinytrainyard", "com.example.drumparade", "com.example.moongarden"})
        EXPECT_TRUE(asked(package)) << package;
    EXPECT_FALSE(asked("com.example.bakerybuddies")) << "the host's own app is not shown, so not asked";
    // A missing badge means no such node at all, not a hidden one.
    for (int app : {8, 13, 7}) EXPECT_EQ(nodeNamed(nodeNamed(tray, "app" + std::to_string(app)), "installed"), nullptr);

    // Installed meanwhile: the next opening shows it.
    setAnswer("EngineActivity.canOpenURL", "true");
    tray->show();
    for (int app : {8, 13, 7}) {
        Node* badge = nodeNamed(nodeNamed(tray, "app" + std::to_string(app)), "installed");
        ASSERT_NE(badge, nullptr) << app;
        EXPECT_TRUE(badge->isVisible());
    }
    h().advance(0.5);
    tray->show();
    h().advance(0.3);
    // No frame runs between the last show() and the check, so the badges must be gone by the time
    // show() returns.
    setAnswer("EngineActivity.canOpenURL", "false");
    tray->show();
    for (int app : {8, 13, 7}) EXPECT_EQ(nodeNamed(nodeNamed(tray, "app" + std::to_string(app)), "installed"), nullptr);
    EXPECT_EQ(bridgeFailures(), 0);
}

TEST_F(TrayJavaTest, TheStorePageGoesToTheJavaSideOncePastTheGate)
{
    setAnswer("EngineActivity.canOpenURL", "false");
    // Host 13 leaves app 7 in the tray to be tapped.
    PLCollection* tray = openTray(13);
    tray->show();
    h().advance(0.5);
    // Forget the calls made while building and opening, so that the count below covers only the
    // tap and the gate.
    clearRecorded();
    h().tap(testsupport::worldCentre(nodeNamed(tray, "app7")));
    // The swipe with two fingers is what gets past the gate that the tap brings up.
    testsupport::twoFingerSwipeDown(h());
    h().advance(0.12);
    const auto calls = recorded();
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         std::string("EngineActivity.openURL(") + PLCollection::kStorePrefix + "com.example.moongarden)"),
              1);
    EXPECT_EQ(bridgeFailures(), 0);
}

} // namespace
