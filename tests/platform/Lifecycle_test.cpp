// The whole launch, background and foreground of the game as the Java side
// sees them: nothing reaches the ad classes at start-up, the four
// reminders are registered in the order of the table and then cancelled,
// the lifecycle events reach Firebase, and Flurry stays silent.

#include "app/GameApplication.h"
#include "app/PLConfigDefaults.h"
#include "app/Util.h"
#include "engine/storage/FileUtils.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLLocalNotificationManager.h"
#include "tests/platform/JavaSide.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/TempDir.h"

using platformtest::JavaSideTest;

namespace {

const char* kConfig = R"(<plist version="1.0"><dict>
  <key>APP_TITLE</key><string>Toy Clinic</string>
  <key>NOTIFICATION_FIRST</key><string>The teddy misses you</string>
  <key>NOTIFICATION_SECOND</key><string>The doll needs a stitch</string>
  <key>NOTIFICATION_THIRD</key><string>Dino has a toothache</string>
  <key>NOTIFICATION_FOURTH</key><string>The robot lost an arm</string>
  <key>ADMOB_APP_ID_ANDROID</key><string>ca-app-pub-1~2</string>
  <key>ADMOB_INTERSTITIAL_ANDROID</key><string>ca-app-pub-1/3</string>
  <key>ADMOB_BANNER_ANDROID</key><string>ca-app-pub-1/4</string>
</dict></plist>)";

class LifecycleTest : public JavaSideTest {
protected:
    void SetUp() override
    {
        JavaSideTest::SetUp();
        engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
        folder.write(kConfigDefaultsFilename, kConfig);
    }
    void TearDown() override
    {
        app.reset();
        JavaSideTest::TearDown();
    }

    testsupport::TempDir folder;
    std::unique_ptr<GameApplication> app;
};

const std::vector<std::string> kRegistered = {
    "PLLocalNotification.registerNotification(The teddy misses you, Toy Clinic, 86400.0)",
    "PLLocalNotification.registerNotification(The doll needs a stitch, Toy Clinic, 259200.0)",
    "PLLocalNotification.registerNotification(Dino has a toothache, Toy Clinic, 604800.0)",
    "PLLocalNotification.registerNotification(The robot lost an arm, Toy Clinic, 1814400.0)",
};

TEST_F(LifecycleTest, BackgroundRegistersTheRemindersAndForegroundCancelsThem)
{
    app = testsupport::launchGame(h());
    ASSERT_NE(app, nullptr);
    h().advance(0.1);   // past the loading scene's set-up
    EXPECT_TRUE(recorded().empty()) << "no ad implementation is installed: the ad ids reach no Java class";

    app->applicationDidEnterBackground();
    std::vector<std::string> expected = kRegistered;
    expected.push_back("PLFirebaseHelper.logFirebaseEvent(AppEnteredBackground)");
    EXPECT_EQ(recorded(), expected) << "and no Flurry call: it was switched off at launch";

    clearRecorded();
    app->applicationWillEnterForeground();
    EXPECT_EQ(recorded(), (std::vector<std::string>{"PLLocalNotification.cancelNotifications()",
                                                    "PLFirebaseHelper.logFirebaseEvent(AppEnteredForeground)"}));

    // A second trip registers the same four again.
    clearRecorded();
    app->applicationDidEnterBackground();
    app->applicationWillEnterForeground();
    std::vector<std::string> again = kRegistered;
    again.push_back("PLFirebaseHelper.logFirebaseEvent(AppEnteredBackground)");
    again.push_back("PLLocalNotification.cancelNotifications()");
    again.push_back("PLFirebaseHelper.logFirebaseEvent(AppEnteredForeground)");
    EXPECT_EQ(recorded(), again);
    EXPECT_EQ(h().countTrace("java PLLocalNotification.registerNotification("), 8);
}

TEST_F(LifecycleTest, GoingAwayBeforeTheLoadingSceneSetUpSendsNoAnalytics)
{
    // A fresh install: Firebase is switched on by the loading scene's set-up, 1/30 s in.
    app = std::make_unique<GameApplication>();
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    app->applicationDidEnterBackground();
    EXPECT_EQ(recorded(), kRegistered);
}

} // namespace
