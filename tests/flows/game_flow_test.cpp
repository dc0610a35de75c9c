// The whole game as a child plays it, driven only by taps on the screen:
// the launch and its loading scene, the title after the hold, play, the
// map on a fresh install with its introduction, a level and home again,
// finished levels that drive on by themselves, and the rate prompt on the
// map visits that ask for it.

#include "app/GameApplication.h"
#include "app/PLAudio.h"
#include "app/PLConfigDefaults.h"
#include "app/Util.h"
#include "dialogs/PLParentalGate.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "levels/TreatmentScene.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLLocalNotificationManager.h"
#include "scenes/ChooseScene.h"
#include "scenes/IntroScene.h"
#include "scenes/MenuClass.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/CandyTeddyPlayer.h"
#include "tests/support/DinoPlayer.h"
#include "tests/support/DollyPlayer.h"
#include "tests/support/FireEnginePlayer.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/LensCreaturePlayer.h"
#include "tests/support/RobotPlayer.h"
#include "tests/support/TeddyPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using Op = RecordingAudioEngine::Op;

namespace {

class GameFlowTest : public testsupport::EngineTest {
protected:
    void TearDown() override
    {
        app.reset();
        EngineTest::TearDown();
    }

    void launch()
    {
        app = launchGame(h());
        ASSERT_NE(app, nullptr);
    }

    // What the run trace calls the running scene.
    std::string scene() const
    {
        Scene* s = harness->runningScene();
        if (!s) return "none";
        if (!s->getName().empty()) return s->getName();
        if (s->isTransition()) return s->getDescription();
        return s->getChildren().empty() ? s->getDescription() : s->getChildren().front()->getDescription();
    }

    // Frames until `name` is on screen (and no longer fading in); false after `limit` seconds.
    bool waitFor(const std::string& name, double limit)
    {
        for (double t = 0; t < limit; t += testsupport::EngineHarness::kFrame) {
            if (scene() == name) return true;
            h().frame();
        }
        return scene() == name;
    }

    void tapTag(int tag) { tapOn(h(), h().findByTag(tag)); }

    ChooseScene* map() const
    {
        Scene* s = harness->runningScene();
        return s ? dynamic_cast<ChooseScene*>(s->getChildByTag(ChooseScene::kLayerTag)) : nullptr;
    }

    // Cog, then home once the side menu has slid out.
    void goHome()
    {
        tapTag(MenuClass::kCogTag);
        h().advance(0.7);
        tapTag(MenuClass::kHomeTag);
    }

    // Launch, the loading scene's hold, the title, play: the map.
    void playToTheMap()
    {
        launch();
        EXPECT_EQ(scene(), "PLLoadingScene");
        ASSERT_TRUE(waitFor("IntroScene", 4.0));
        h().advance(0.5);
        tapTag(IntroScene::kPlayTag);
        ASSERT_TRUE(waitFor("ChooseScene", 1.0));
    }

    // The first visit's introduction: wait for the panel, press continue.
    void finishIntroduction()
    {
        ChooseScene* m = map();
        ASSERT_NE(m, nullptr);
        ASSERT_NE(named<MenuItem>(h(), "introContinue"), nullptr);
        h().advance(2.2);
        tapOn(h(), named<MenuItem>(h(), "introContinue"));
        h().advance(0.5);
    }

    // Leaves the running level as finished: each patient (stops 1 to 7) is
    // treated by touches to its next button.
    void finishLevel(int level)
    {
        if (level == 1) {
            ASSERT_TRUE(testsupport::teddy::playToTheEnd(h()));
            return;
        }
        if (level == 2) {
            ASSERT_TRUE(testsupport::dolly::playToTheEnd(h()));
            return;
        }
        if (level == 3) {
            ASSERT_TRUE(testsupport::dino::playToTheEnd(h()));
            return;
        }
        if (level == 4) {
            ASSERT_TRUE(testsupport::robot::playToTheEnd(h()));
            return;
        }
        if (level == 5) {
            ASSERT_TRUE(testsupport::candy::playToTheEnd(h()));
            return;
        }
        if (level == 6) {
            ASSERT_TRUE(testsupport::fireengine::playToTheEnd(h()));
            return;
        }
        if (level == 7) {
            ASSERT_TRUE(testsupport::lens::playToTheEnd(h()));
            return;
        }
        FAIL() << "no player for level " << level;
    }

    // Index of the first trace line holding `text` from `from` on; -1 when none.
    int traceIndex(const std::string& text, int from = 0) const
    {
        const auto& lines = harness->traceLines();
        for (int i = from; i < static_cast<int>(lines.size()); ++i)
            if (lines[i].find(text) != std::string::npos) return i;
        return -1;
    }

    static UserDefault* store() { return UserDefault::getInstance(); }

    std::unique_ptr<GameApplication> app;
};

TEST_F(GameFlowTest, FreshInstallFromLaunchToTheFirstPatientAndHomeAgain)
{
    launch();
    EXPECT_EQ(scene(), "PLLoadingScene");
    h().advance(2.9);
    EXPECT_EQ(scene(), "PLLoadingScene") << "the loading scene holds for 3 s";
    ASSERT_TRUE(waitFor("IntroScene", 1.0));
    h().advance(0.5);
    tapTag(IntroScene::kPlayTag);
    ASSERT_TRUE(waitFor("ChooseScene", 1.0));

    // Fresh install: point 0, preview 1, seven locks, the introduction.
    ChooseScene* m = map();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mapAmbulance(h())->getTag(), 0);
    EXPECT_EQ(mapAmbulance(h())->getPosition(), m->pathPoint(0));
    EXPECT_TRUE(mapPreview(h(), 1)->isVisible());
    for (int level = 2; level <= 8; ++level) EXPECT_FALSE(mapPreview(h(), level)->isVisible()) << level;
    EXPECT_EQ(mapLocks(h()).size(), 7u);
    ASSERT_NE(named<Sprite>(h(), "introOpening"), nullptr);
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 1);

    finishIntroduction();
    EXPECT_TRUE(named<Sprite>(h(), "tutorialHand")->isVisible());
    h().advance(1.0);
    EXPECT_NE(h().nodeNamed("spotlight"), nullptr);

    // The ambulance stands at the teddy's stop: its button opens the level at once.
    tapOn(h(), mapLevelButton(h(), 1));
    ASSERT_TRUE(waitFor("Level1", 2.0));
    EXPECT_TRUE(store()->getBoolForKey("introSequenceDone"));

    // Home from the level: the map, without the introduction now.
    goHome();
    ASSERT_TRUE(waitFor("ChooseScene", 1.0));
    EXPECT_EQ(named<Sprite>(h(), "introOpening"), nullptr);
    EXPECT_TRUE(named<Menu>(h(), "map/levels")->isTouchEnabled());

    // Home from the map: the title, the map told to clean up first.
    h().advance(0.5);
    const int before = static_cast<int>(h().traceLines().size());
    goHome();
    ASSERT_TRUE(waitFor("IntroScene", 1.0));
    const int event = traceIndex("event kReplaceSceneCalled", before);
    const int replace = traceIndex("scene replace ChooseScene -> TransitionFade", before);
    ASSERT_GE(event, 0);
    ASSERT_GE(replace, 0);
    EXPECT_LT(event, replace);
    EXPECT_EQ(store()->getIntegerForKey("AmbulancePosition"), 0) << "the title starts the map over";
}

TEST_F(GameFlowTest, FinishedLevelsDriveOnByThemselvesAndTapsWaitForTheDrive)
{
    playToTheMap();
    finishIntroduction();
    tapOn(h(), mapLevelButton(h(), 1));
    ASSERT_TRUE(waitFor("Level1", 2.0));

    // Each next button: the map shows the next preview and drives there.
    const int stops[] = {0, 2, 6, 10, 12, 16, 20, 24};
    for (int level = 1; level <= 7; ++level) {
        finishLevel(level);
        ASSERT_TRUE(waitFor("ChooseScene", 1.0)) << level;
        ChooseScene* m = map();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(mapPreview(h(), level + 1)->isVisible()) << level;
        EXPECT_TRUE(mapDriving(h())) << level;
        EXPECT_EQ(mapAmbulance(h())->getTag(), stops[level]) << level;
        EXPECT_EQ(store()->getIntegerForKey("Progression"), level + 1);
        EXPECT_EQ(mapLocks(h()).size(), static_cast<std::size_t>(7 - level)) << level;

        // Taps wait for the drive.
        h().audio().clearCalls();
        tapOn(h(), mapLevelButton(h(), 1));
        tapOn(h(), mapLevelButton(h(), level + 1));
        EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 0u) << level;
        EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), level + 1) << level;

        ASSERT_TRUE(waitFor("Level" + std::to_string(level + 1), 8.0)) << level;
        EXPECT_EQ(store()->getIntegerForKey("AmbulancePosition"), stops[level]);
        EXPECT_FALSE(store()->getBoolForKey("NextLevel")) << "the level cleared it when it was built";
    }
    // The toy store: the whole game is done; no next button, and its cog
    // leads straight to the title, whose map then starts over unlocked.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 9);
    EXPECT_EQ(h().findByTag(TreatmentScene::kNextButtonTag), nullptr);
    tapTag(MenuClass::kCogTag);
    ASSERT_TRUE(waitFor("IntroScene", 1.0));
    h().advance(0.5);
    tapTag(IntroScene::kPlayTag);
    ASSERT_TRUE(waitFor("ChooseScene", 1.0));
    EXPECT_EQ(mapAmbulance(h())->getTag(), 0);
    EXPECT_TRUE(mapLocks(h()).empty());
}

TEST_F(GameFlowTest, ProgressionFiveBackFromTheTitleStartsAtPointZero)
{
    playToTheMap();
    finishIntroduction();
    tapOn(h(), mapLevelButton(h(), 1));
    ASSERT_TRUE(waitFor("Level1", 2.0));
    for (int level = 1; level <= 4; ++level) {
        finishLevel(level);
        ASSERT_TRUE(waitFor("Level" + std::to_string(level + 1), 8.0)) << level;
    }
    ASSERT_EQ(store()->getIntegerForKey("Progression"), 5);

    // Level 5 -> map -> title -> play: the map starts over at point 0.
    auto backToTheMapFromTheTitle = [&] {
        goHome();
        ASSERT_TRUE(waitFor("ChooseScene", 1.0));
        h().advance(0.3);
        goHome();
        ASSERT_TRUE(waitFor("IntroScene", 1.0));
        h().advance(0.5);
        tapTag(IntroScene::kPlayTag);
        ASSERT_TRUE(waitFor("ChooseScene", 1.0));
        h().advance(0.3);
    };
    backToTheMapFromTheTitle();
    ChooseScene* m = map();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mapAmbulance(h())->getTag(), 0);
    EXPECT_TRUE(mapPreview(h(), 1)->isVisible());
    EXPECT_EQ(mapLocks(h()).size(), 3u);

    // Button 3 only shows preview 3; preview 3 drives to point 6 and opens level 3.
    tapOn(h(), mapLevelButton(h(), 3));
    h().advance(0.5);
    EXPECT_FALSE(mapDriving(h()));
    EXPECT_TRUE(mapPreview(h(), 3)->isVisible());
    EXPECT_FALSE(mapPreview(h(), 1)->isVisible());
    tapOn(h(), mapPreview(h(), 3));
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_EQ(mapAmbulance(h())->getTag(), 6);
    ASSERT_TRUE(waitFor("Level3", 6.0));
    EXPECT_EQ(store()->getIntegerForKey("AmbulancePosition"), 6);

    // Button 5 drives to point 12 and opens level 5.
    backToTheMapFromTheTitle();
    m = map();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mapAmbulance(h())->getTag(), 0);
    tapOn(h(), mapLevelButton(h(), 5));
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_EQ(mapAmbulance(h())->getTag(), 12);
    ASSERT_TRUE(waitFor("Level5", 8.0));
    EXPECT_EQ(store()->getIntegerForKey("AmbulancePosition"), 12);
}

TEST_F(GameFlowTest, ShortestDriveStillTakesTheMinimum)
{
    playToTheMap();
    finishIntroduction();
    tapOn(h(), mapLevelButton(h(), 1));
    ASSERT_TRUE(waitFor("Level1", 2.0));
    finishLevel(1);   // on to the neighbouring stop

    // From the tap: 0.5 s fade in while driving; 1.8 s drive, 0.3 s pause, then the fade to the level.
    int frames = 1;
    while (scene() != "Level2" && frames < 600) {
        if (ChooseScene* m = map(); m && !mapDriving(h())) break;
        h().frame();
        ++frames;
    }
    EXPECT_NEAR(frames * testsupport::EngineHarness::kFrame, 1.8 + 0.3, 0.05);
    ASSERT_TRUE(waitFor("Level2", 2.0));
}

TEST_F(GameFlowTest, RatePromptOnTheVisitsWhereTheCounterReachesAMultipleOfFive)
{
    playToTheMap();
    finishIntroduction();
    tapOn(h(), mapLevelButton(h(), 1));
    ASSERT_TRUE(waitFor("Level1", 2.0));
    for (int level = 1; level <= 3; ++level) {
        finishLevel(level);
        ASSERT_TRUE(waitFor("Level" + std::to_string(level + 1), 6.0));
    }
    // Back from level 3's next button was the first visit with "Progression" 4:
    // the counter was 0 but the map drove on, so no prompt.
    EXPECT_EQ(store()->getIntegerForKey("chooseSceneCounter"), 1);
    EXPECT_EQ(h().countLog("PLRateAppDialog::show"), 0);

    // Home and back into level 4, ten times: the visits with counter 5 and 10 ask.
    std::vector<int> asked;
    for (int visit = 1; visit <= 10; ++visit) {
        goHome();
        ASSERT_TRUE(waitFor("ChooseScene", 1.0)) << visit;
        const int before = h().countLog("PLRateAppDialog::show");
        h().advance(0.5);
        if (h().countLog("PLRateAppDialog::show") > before) asked.push_back(visit);
        tapOn(h(), mapLevelButton(h(), 4));
        ASSERT_TRUE(waitFor("Level4", 2.0)) << visit;
    }
    EXPECT_EQ(asked, (std::vector<int>{5, 10}));
}

} // namespace
