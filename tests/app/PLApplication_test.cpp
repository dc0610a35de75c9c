// The application's launch and its background/foreground handling: the
// stored flags (in memory and on disk), the reminders it sets up, the
// events it posts, the director's animation and the sound.
// (What reaches the Java side is checked against the Java VM in the
// platform tests.)

#include "app/GameApplication.h"
#include "app/PLConfigDefaults.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "app/PLLoadingScene.h"
#include "app/Util.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/RefValues.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"
#include "engine/storage/UserDefault.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLLocalNotificationManager.h"
#include "tests/app/TestPictures.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameTestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Gives the launch a title and four reminder texts. SetUp writes it into the temporary folder
// before any launch, and the launch test expects exactly this title and one reminder for each
// NOTIFICATION_ entry.
const char* kConfig = R"(<plist version="1.0"><dict>
  <key>APP_TITLE</key><string>Toy Clinic</string>
  <key>NOTIFICATION_FIRST</key><string>The teddy misses you</string>
  <key>NOTIFICATION_SECOND</key><string>The doll needs a stitch</string>
  <key>NOTIFICATION_THIRD</key><string>Dino has a toothache</string>
  <key>NOTIFICATION_FOURTH</key><string>The robot lost an arm</string>
</dict></plist>)";

// Every event the application posts, with what came with it.
struct PostedEvent {
    std::string name;
    // True only when the event came with a Bool that holds true. No object, an object of another
    // type and a false Bool all give false.
    bool hasBoolTrue;
};

// Starts each test with a folder holding only the configuration and the launch picture, and with
// observers already listening. The test then calls launch() itself, so it can change the files
// first.
class ApplicationTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The temporary folder replaces the search paths instead of joining them, so a
        // configuration in the asset tree cannot stand in for a file that a test removed.
        FileUtils::getInstance()->setSearchPaths({folder.path()});
        FileUtils::getInstance()->setSearchResolutionsOrder({});
        folder.write(kConfigDefaultsFilename, kConfig);
        apptest::writePicture(folder, "androidLaunch.png", 64, 64);
        // Observing starts before launch(), so events posted during the launch are recorded too.
        // Tests that count events must clear the list first.
        for (const char* name : {PLEvents::kWillEnterBackground, PLEvents::kWillEnterForeground,
                                 PLEvents::kPLCollectSceneChange}) {
            NotificationCenter::getInstance()->addObserver(this, name, [this, name](Ref* object) {
                // A dynamic_cast of a null pointer gives null, so an event posted without an
                // object is recorded as false rather than failing here.
                auto* flag = dynamic_cast<Bool*>(object);
                posted.push_back({name, flag && flag->getValue()});
            });
        }
    }
    void TearDown() override
    {
        // The callbacks capture this fixture and write to its list, so they are removed before the
        // application and then the engine go away.
        NotificationCenter::getInstance()->removeAllObservers(this);
        app.reset();
        EngineTest::TearDown();
    }
    void launch()
    {
        app = testsupport::launchGame(h());
        ASSERT_NE(app, nullptr);
    }
    // Parses the settings file afresh at each call instead of asking UserDefault, so a value that
    // was changed in memory but not flushed does not show here. Parsing with types keeps booleans
    // comparable to Value(true) and Value(false).
    ValueMap storedOnDisk() const
    {
        const std::string path = UserDefault::getInstance()->getFilePath();
        return parsePlistTyped(FileUtils::getInstance()->getStringFromFile(path)).asValueMap();
    }
    int postedCount(const std::string& name) const
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const PostedEvent& e : posted) n += e.name == name;
        return n;
    }

    testsupport::TempDir folder;
    std::unique_ptr<GameApplication> app;
    std::vector<PostedEvent> posted;
};

TEST_F(ApplicationTest, LaunchSetsUpMetricsFlagsRemindersAndTheLoadingScene)
{
    launch();
    EXPECT_EQ(engine::Application::getInstance(), app.get());
    EXPECT_EQ(Util::sResolutionDirectory, "ipad");
    EXPECT_EQ(Director::getInstance()->getWinSize(), Size(320, 568));
    EXPECT_DOUBLE_EQ(Director::getInstance()->getAnimationInterval(), 1.0 / 60);

    const ValueMap onDisk = storedOnDisk();
    EXPECT_EQ(valueForKey(onDisk, PLKeys::kAppInBackground), Value(false));
    EXPECT_EQ(valueForKey(onDisk, PLKeys::kAppJustLaunched), Value(true));

    PLLocalNotificationManager* reminders = PLLocalNotificationManager::sharedInstance();
    EXPECT_EQ(reminders->getDefaultTitle(), "Toy Clinic");
    ASSERT_EQ(reminders->getNotifications().size(), 4u);

    Scene* running = h().runningScene();
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(running->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<PLLoadingScene*>(running->getChildren()[0]), nullptr);
}

TEST_F(ApplicationTest, LaunchWithoutAConfigurationFileStillStarts)
{
    // SetUp has already written the file, so it has to go before the launch reads it.
    FileUtils::getInstance()->removeFile(folder.file(kConfigDefaultsFilename));
    launch();
    EXPECT_EQ(PLLocalNotificationManager::sharedInstance()->getDefaultTitle(), "");
    EXPECT_TRUE(PLLocalNotificationManager::sharedInstance()->getNotifications().empty());
    EXPECT_EQ(h().countLog("configuration.plist not found"), 1);
    // Long enough for the 3 s hold of the loading scene and its 0.5 s fade, with 0.1 s to spare.
    h().advance(3.6);
    EXPECT_FALSE(h().runningScene()->isTransition());
    EXPECT_EQ(h().countTrace("scene entered IntroScene"), 1);
}

// The two flags act separately on the return to the foreground: muted decides whether the music
// resumes, playedBefore whether a second event is posted. The four cases cover every combination.
struct ForegroundCase {
    const char* name;
    bool muted;
    bool playedBefore;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ForegroundCase& c, std::ostream* os) { *os << c.name; }

class ApplicationLifecycleTest : public ApplicationTest, public ::testing::WithParamInterface<ForegroundCase> {};

TEST_P(ApplicationLifecycleTest, BackgroundThenForeground)
{
    const ForegroundCase& c = GetParam();
    launch();
    UserDefault* settings = UserDefault::getInstance();
    settings->setBoolForKey(PLKeys::kAppMuted, c.muted);
    settings->setBoolForKey(PLKeys::kHasPlayedBefore, c.playedBefore);
    RecordingAudioEngine& audio = h().audio();
    audio.playBackgroundMusic("audio/Theme.mp3", true);
    // A looping effect does not end by itself, so whether it is paused or playing later depends on
    // the application's handling and not on the length of the sound.
    const unsigned int loop = audio.playEffect("audio/Hum.mp3", true);
    // Drops what the launch posted, so that the size and the first entry checked below belong to
    // the background call alone.
    posted.clear();

    app->applicationDidEnterBackground();
    EXPECT_FALSE(Director::getInstance()->isAnimating());
    EXPECT_TRUE(settings->getBoolForKey(PLKeys::kAppInBackground));
    EXPECT_EQ(valueForKey(storedOnDisk(), PLKeys::kAppInBackground), Value(true)) << "flushed";
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, PLEvents::kWillEnterBackground);
    EXPECT_TRUE(posted[0].hasBoolTrue);
    EXPECT_TRUE(audio.isBackgroundMusicPaused());
    EXPECT_TRUE(audio.isEffectPaused(loop));

    // While stopped, frames do nothing: the loading scene does not move on.
    Scene* loading = h().runningScene();
    // Five seconds is more than the 3 s hold and the 0.5 s fade together, so a director that was
    // still running would have reached the title scene by now.
    h().advance(5.0);
    EXPECT_EQ(h().runningScene(), loading);

    posted.clear();
    app->applicationWillEnterForeground();
    EXPECT_TRUE(Director::getInstance()->isAnimating());
    EXPECT_FALSE(settings->getBoolForKey(PLKeys::kAppInBackground));
    EXPECT_EQ(valueForKey(storedOnDisk(), PLKeys::kAppInBackground), Value(false)) << "flushed";
    // Only a lower bound, because a second event follows when the game was played before. The
    // foreground event must come first in both cases.
    ASSERT_GE(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, PLEvents::kWillEnterForeground);
    EXPECT_TRUE(posted[0].hasBoolTrue);
    EXPECT_EQ(audio.isBackgroundMusicPaused(), c.muted) << "music follows APP_MUTED";
    EXPECT_TRUE(audio.isEffectPlaying(loop)) << "effects resume in either case";
    EXPECT_EQ(postedCount(PLEvents::kPLCollectSceneChange), c.playedBefore ? 1 : 0);
    if (c.playedBefore) {
        // The order matters too: the scene change is posted after the foreground event, as the
        // last of the two.
        EXPECT_EQ(posted.back().name, PLEvents::kPLCollectSceneChange);
        EXPECT_TRUE(posted.back().hasBoolTrue);
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, ApplicationLifecycleTest,
                         ::testing::Values(ForegroundCase{"FreshInstall", false, false},
                                           ForegroundCase{"Muted", true, false},
                                           ForegroundCase{"PlayedBefore", false, true},
                                           ForegroundCase{"MutedAndPlayedBefore", true, true}),
                         [](const ::testing::TestParamInfo<ForegroundCase>& info) {
                             // GoogleTest builds the test name from this, so the names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
