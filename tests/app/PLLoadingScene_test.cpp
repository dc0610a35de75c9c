// The loading scene: its pictures, the set-up it runs 1/30 s after it is
// on screen, and how long it holds before fading to the title scene,
// measured on the manual engine clock.

#include "app/PLConfigDefaults.h"
#include "app/PLKeys.h"
#include "app/PLLoadingScene.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"
#include "engine/storage/UserDefault.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLAdMobWrapperImpl.h"
#include "scenes/IntroScene.h"
#include "tests/app/TestPictures.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Notes the calls that reach an ad implementation; the real Android one
// is checked against the Java VM in the platform tests.
class NotingAdImpl : public PLAdMobWrapperImpl {
public:
    // The list belongs to the test. This object only appends to it and does not free it.
    explicit NotingAdImpl(std::vector<std::string>* calls) : _calls(calls) {}
    void setupAdmob(const std::string& id) override { note("setupAdmob " + id); }
    void enableAdMobAds(bool) override { note("enableAdMobAds"); }
    void setupInterstitial(const std::string& id) override { note("setupInterstitial " + id); }
    void loadInterstitial() override { note("loadInterstitial"); }
    void showInterstitialAd() override { note("showInterstitialAd"); }
    // The questions answer that no ad is showing and leave no note. Together with the silent
    // setters below, this keeps the list to real requests, so a test can compare it as a whole.
    bool isInterstitialShowing() override { return false; }
    void setupBannerAd(const std::string& id) override { note("setupBannerAd " + id); }
    void loadBannerAd() override { note("loadBannerAd"); }
    void showBannerAd() override { note("showBannerAd"); }
    bool isBannerAdShowing() override { return false; }
    void hideBannerAd() override { note("hideBannerAd"); }
    void positionBannerBottom() override { note("positionBannerBottom"); }
    void positionBannerTop() override { note("positionBannerTop"); }
    void setupRewardedVideoAd(const std::string& id) override { note("setupRewardedVideoAd " + id); }
    void loadRewardedVideoAd() override { note("loadRewardedVideoAd"); }
    void showRewardedVideoAd() override { note("showRewardedVideoAd"); }
    bool isRewardedVideoAdShowing() override { return false; }
    void rewardPlayerForWatching(int) override { note("rewardPlayerForWatching"); }
    void setIsBannerShowing(bool) override {}
    void setIsInterstitialShowing(bool) override {}
    void setIsRewardedVideoShowing(bool) override {}
    void checkIfInterstitialIsLoaded() override { note("checkIfInterstitialIsLoaded"); }

private:
    // Appends in call order, so comparing the list with the expected one checks the order as well
    // as the calls.
    void note(const std::string& call) { _calls->push_back(call); }
    std::vector<std::string>* _calls;
};

// Builds a plist whose values are all strings. Nothing is escaped, so keys and values must not
// contain characters such as & or <. An empty list gives an empty dictionary, and an empty value
// gives a key that is present with empty text.
std::string configWith(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string xml = "<plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : entries) xml += "<key>" + key + "</key><string>" + value + "</string>";
    return xml + "</dict></plist>";
}

// Prepares pictures, a configuration and fresh shared objects, but runs no scene. A test may
// therefore replace or remove files first and then call runLoadingScene.
class LoadingSceneTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The configuration and the ad wrapper are shared objects that outlive a test, so an old
        // title or an old ad implementation could otherwise reach this one.
        PLConfigDefaults::destroyInstance();
        PLAdMobWrapper::destroyInstance();
        FileUtils::getInstance()->setSearchPaths({folder.path()});
        FileUtils::getInstance()->setSearchResolutionsOrder({});
        // 2x pictures: 100 x 200 pixels are 50 x 100 points.
        apptest::writePicture(folder, "androidLaunch.png", 100, 200);
        apptest::writePicture(folder, "pl_default_portrait_android_logo_isolated.png", 60, 40);
        // A default that the ad tests overwrite before they run the scene. It has no ad ids.
        folder.write(kConfigDefaultsFilename, configWith({{"APP_TITLE", "Toy Clinic"}}));
    }
    void TearDown() override
    {
        // The engine is taken down before the configuration and the ad wrapper that its scenes
        // use.
        EngineTest::TearDown();
        PLConfigDefaults::destroyInstance();
        PLAdMobWrapper::destroyInstance();
    }

    // Runs a fresh loading scene; returns its layer.
    PLLoadingScene* runLoadingScene()
    {
        // The layer is the first child of the scene returned here. The scene holds the layer, so
        // the raw pointer handed back is good only while that scene lives; a test that looks at
        // the layer after the fade keeps a RefPtr.
        Scene* scene = PLLoadingScene::scene();
        auto* layer = dynamic_cast<PLLoadingScene*>(scene->getChildren().at(0));
        h().runScene(scene);
        return layer;
    }
    static bool fadeStarted(PLLoadingScene* layer)
    {
        Director* director = Director::getInstance();
        // A replacement scene is first pending and becomes the running one on the next frame.
        // Checking both catches the fade at either stage, so the answer does not depend on where
        // the frame fell.
        return director->hasPendingScene() || director->getRunningScene() != layer->getParent();
    }

    testsupport::TempDir folder;
};

TEST_F(LoadingSceneTest, ShowsTheLaunchPictureUnderTheCentredLogo)
{
    PLLoadingScene* layer = runLoadingScene();
    ASSERT_NE(layer, nullptr);
    const Size visible = Director::getInstance()->getVisibleSize();
    ASSERT_EQ(layer->getChildrenCount(), 2u);
    Node* launch = layer->getChildren()[0];
    Node* logo = layer->getChildren()[1];
    EXPECT_EQ(launch->getZOrder(), PLLoadingScene::kLaunchPictureZ);
    EXPECT_EQ(logo->getZOrder(), PLLoadingScene::kLogoZ);
    EXPECT_EQ(launch->getPosition(), Vec2(visible.width / 2, visible.height / 2));
    EXPECT_EQ(logo->getPosition(), Vec2(visible.width / 2, visible.height / 2));
    EXPECT_EQ(launch->getContentSize(), Size(50, 100));
    // Stretched to the screen on each axis on its own; the logo keeps its size.
    EXPECT_FLOAT_EQ(launch->getScaleX(), visible.width / 50);
    // On the 320 x 568 screen this means 320 / 50 = 6.4 across and 568 / 100 = 5.68 up, so the
    // picture's proportions are not kept.
    EXPECT_FLOAT_EQ(launch->getScaleY(), visible.height / 100);
    EXPECT_FLOAT_EQ(logo->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(logo->getScaleY(), 1.0f);
}

TEST_F(LoadingSceneTest, ALaunchPictureLargerThanTheScreenIsNotShrunk)
{
    apptest::writePicture(folder, "androidLaunch.png", 800, 1000);   // 400 x 500 points on 320 x 568
    PLLoadingScene* layer = runLoadingScene();
    Node* launch = layer->getChildren().at(0);
    // Fitting the width would need 320 / 400 = 0.8, but the scale does not go below 1. The height
    // is judged separately: 500 points are less than 568, so that axis is still stretched, to
    // 1.136.
    EXPECT_FLOAT_EQ(launch->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(launch->getScaleY(), 568.0f / 500);
}

TEST_F(LoadingSceneTest, MissingPicturesStillGiveAWorkingScene)
{
    FileUtils::getInstance()->removeFile(folder.file("androidLaunch.png"));
    FileUtils::getInstance()->removeFile(folder.file("pl_default_portrait_android_logo_isolated.png"));
    PLLoadingScene* layer = runLoadingScene();
    ASSERT_NE(layer, nullptr);
    // A missing picture adds no empty node in its place.
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    // Covers the 3 s hold and the 0.5 s fade, so the title scene is running by itself and its
    // layer can be looked up directly.
    h().advance(3.6);
    EXPECT_NE(dynamic_cast<IntroScene*>(h().runningScene()->getChildren().at(0)), nullptr);
}

// The configuration entries and the exact ad calls they should lead to, in order. The closing
// hideBannerAd is made by the title scene and so appears in every case, even without any id.
struct SetupCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> config;
    std::vector<std::string> adCalls;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class LoadingSceneSetupTest : public LoadingSceneTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(LoadingSceneSetupTest, OneThirtiethOfASecondInItSetsUpFlagsAdsAndSound)
{
    // Must happen before anything asks for the configuration, since a loaded file is not read
    // again.
    folder.write(kConfigDefaultsFilename, configWith(GetParam().config));
    std::vector<std::string> adCalls;
    // Put in place before the scene runs, because the wrapper ignores set-up calls while it has no
    // implementation.
    PLAdMobWrapper::sharedInstance()->setImplementation(std::make_unique<NotingAdImpl>(&adCalls));
    UserDefault* settings = UserDefault::getInstance();
    // Both flags start at the opposite of what the set-up leaves behind, so the checks below can
    // see that it changed them.
    settings->setBoolForKey(PLKeys::kFlurryEnabled, true);
    settings->setBoolForKey(PLKeys::kAppInBackground, true);

    // Runs the first frame only, which is still too early for the set-up step.
    runLoadingScene();   // one frame
    EXPECT_TRUE(adCalls.empty());
    EXPECT_TRUE(settings->getBoolForKey(PLKeys::kFlurryEnabled)) << "not before 1/30 s";

    h().frame();
    // The set-up calls, then the title scene (built ahead) hides the banner.
    EXPECT_EQ(adCalls, GetParam().adCalls);
    EXPECT_FALSE(settings->getBoolForKey(PLKeys::kFlurryEnabled));
    EXPECT_TRUE(settings->getBoolForKey(PLKeys::kIsFirebaseEnabled));
    EXPECT_FALSE(settings->getBoolForKey(PLKeys::kAppInBackground));
    // The analytics switches are flushed; the background flag is not.
    const ValueMap onDisk = parsePlistTyped(FileUtils::getInstance()->getStringFromFile(settings->getFilePath()))
                                .asValueMap();
    EXPECT_EQ(valueForKey(onDisk, PLKeys::kFlurryEnabled), Value(false));
    EXPECT_EQ(valueForKey(onDisk, PLKeys::kIsFirebaseEnabled), Value(true));
    // The true set at the start of the test reached the disk with a flush, and the scene cleared
    // it in memory after that. Clearing it before the last flush would show false here.
    EXPECT_EQ(valueForKey(onDisk, PLKeys::kAppInBackground), Value(true)) << "as it was when last flushed";
    EXPECT_TRUE(h().audio().isPreloaded("audio/UI_ButtonPush.mp3"));
}

// AppAndInterstitial gives the banner an empty id while OnlyBanner leaves the other two keys out.
// Both ways of having no id skip the call.
INSTANTIATE_TEST_SUITE_P(
    AdIds, LoadingSceneSetupTest,
    ::testing::Values(
        SetupCase{"AllThree",
                  {{"ADMOB_APP_ID_ANDROID", "app~1"}, {"ADMOB_INTERSTITIAL_ANDROID", "int/2"}, {"ADMOB_BANNER_ANDROID", "ban/3"}},
                  {"setupAdmob app~1", "setupInterstitial int/2", "setupBannerAd ban/3", "hideBannerAd"}},
        // Each test stands alone: an empty id skips only its own set-up.
        SetupCase{"OnlyBanner", {{"ADMOB_BANNER_ANDROID", "ban/3"}}, {"setupBannerAd ban/3", "hideBannerAd"}},
        SetupCase{"AppAndInterstitial",
                  {{"ADMOB_APP_ID_ANDROID", "app~1"}, {"ADMOB_INTERSTITIAL_ANDROID", "int/2"}, {"ADMOB_BANNER_ANDROID", ""}},
                  {"setupAdmob app~1", "setupInterstitial int/2", "hideBannerAd"}},
        SetupCase{"None", {}, {"hideBannerAd"}}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST_F(LoadingSceneTest, WithoutAnAdImplementationTheSetUpCallsAreIgnored)
{
    folder.write(kConfigDefaultsFilename,
                 configWith({{"ADMOB_APP_ID_ANDROID", "app~1"}, {"ADMOB_BANNER_ANDROID", "ban/3"}}));
    runLoadingScene();
    h().frame();
    // No test code installed an implementation, and the scene does not create one either. The
    // calls end in the wrapper, which only traces them.
    EXPECT_EQ(PLAdMobWrapper::sharedInstance()->getImplementation(), nullptr);
    EXPECT_EQ(h().countTrace("setupAdmob(app~1) - no implementation, ignored"), 1);
    EXPECT_EQ(h().countTrace("setupBannerAd(ban/3) - no implementation, ignored"), 1);
    EXPECT_EQ(PLAdMobWrapper::getBannerHeight(), 0);
}

// The expected hold is 3 s less the time already used. A remainder below 0.1 s counts as none, and
// it can never be more than 3 s.
struct HoldCase {
    const char* name;
    double readyAfter;   // seconds between construction and the title scene being ready
    double wait;         // expected hold before the fade starts (0: at once)
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class LoadingSceneHoldTest : public LoadingSceneTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(LoadingSceneHoldTest, HoldsUntilThreeSecondsAfterConstruction)
{
    const HoldCase& c = GetParam();
    PLLoadingScene* layer = runLoadingScene();
    // Otherwise the scene would run this step by itself as well, and the log counts below would no
    // longer be 1.
    layer->stopAllActions();   // drive the title-scene step by hand
    const std::int64_t built = layer->getStartTime();
    // Set relative to the construction time and not to the present, so the frame already run does
    // not count. For 1.2 s the clock stands 1,200,000 microseconds after construction, which
    // leaves a hold of 1.8 s.
    h().clock().setMicros(built + static_cast<std::int64_t>(c.readyAfter * 1e6));

    layer->loadIntroScene();
    ASSERT_NE(layer->getNextScene(), nullptr) << "the title scene is built and held";
    if (c.wait == 0) {
        // The fade is requested within the call itself, but it is only pending until the next
        // frame.
        EXPECT_TRUE(Director::getInstance()->hasPendingScene());
        EXPECT_EQ(h().countLog("Not delaying"), 1);
    } else {
        EXPECT_EQ(h().countLog(" - Delaying"), 1);
        // Stops two frames short of the expected end. The three frames after the check go one
        // frame past it, so the start of the fade is pinned to a narrow window that allows for
        // rounding to whole frames.
        h().advance(c.wait - 2 * testsupport::EngineHarness::kFrame);
        EXPECT_FALSE(fadeStarted(layer)) << "still holding";
        h().advance(3 * testsupport::EngineHarness::kFrame);
        EXPECT_TRUE(fadeStarted(layer));
    }
    // Makes a pending fade the running scene. If it is running already, one more frame is far too
    // short to finish its 0.5 s.
    h().frame();
    auto* fade = dynamic_cast<TransitionFade*>(h().runningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 0.5f);
    EXPECT_EQ(fade->getColor(), Color3B(255, 255, 255));
}

// After 4.0 s the remainder is -1, so there is no wait. With the clock an hour back the plain sum
// would be 3 + 3600 = 3603 s, which is cut to 3.
INSTANTIATE_TEST_SUITE_P(
    ReadyAfter, LoadingSceneHoldTest,
    ::testing::Values(HoldCase{"TwoPointNineFive", 2.95, 0},   // 0.05 s left: below 0.1, fade now
                      HoldCase{"OnePointTwo", 1.2, 1.8},
                      HoldCase{"TwoPointEightNine", 2.89, 0.11},  // just above the 0.1 s threshold
                      HoldCase{"PastThreeSeconds", 4.0, 0},
                      HoldCase{"AtOnce", 0.0, 3.0},
                      // The wall clock was set back an hour meanwhile: never more than the 3 s.
                      HoldCase{"ClockSteppedBackAnHour", -3600.0, 3.0}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

TEST_F(LoadingSceneTest, RemainingTimeIsLoggedToTheMillisecond)
{
    PLLoadingScene* layer = runLoadingScene();
    layer->stopAllActions();
    // The 999 microseconds are dropped before subtracting, so the log shows 3 - 1.2 = 1.800000.
    // Without that it would read 1.799001.
    h().clock().setMicros(layer->getStartTime() + 1'200'999);   // truncated to 1.200 s
    layer->loadIntroScene();
    EXPECT_EQ(h().countLog("PLLoadingScene::loadIntroScene  -  1.800000 seconds - Delaying"), 1);
}

TEST_F(LoadingSceneTest, FadesThroughWhiteToTheTitleSceneAndLetsGoOfIt)
{
    // Keeps the layer alive once its scene has been replaced, so that its state can be checked at
    // the end.
    RefPtr<PLLoadingScene> layer = runLoadingScene();
    h().advance(2.9);
    EXPECT_EQ(h().runningScene(), layer->getParent());
    // The title scene is already built while the loading scene is still showing, and the layer
    // holds it until the fade.
    EXPECT_NE(layer->getNextScene(), nullptr);
    // Brings the total to 3.1 s, just past the hold and well inside the fade.
    h().advance(0.2);
    auto* fade = dynamic_cast<TransitionFade*>(h().runningScene());
    ASSERT_NE(fade, nullptr);
    // Matching only "3.0" accepts any logged time from 3.00 up to just under 3.10 s, so the exact
    // frame does not matter.
    EXPECT_EQ(h().countLog("PLLoadingScene::FullyLoaded  -  3.0"), 1);
    // Slightly more than the 0.5 s of the fade, so the title scene itself is running and no longer
    // the transition around it.
    h().advance(0.55);
    Scene* title = h().runningScene();
    ASSERT_FALSE(title->isTransition());
    ASSERT_EQ(title->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<IntroScene*>(title->getChildren()[0]), nullptr);
    EXPECT_EQ(h().countLog("PLLoadingScene::cleanup"), 1);
    EXPECT_EQ(h().countTrace("scene entered IntroScene"), 1);

    // Its clean-up let go of the title scene, and nothing but this test holds the layer now.
    h().frame();
    EXPECT_EQ(layer->getNextScene(), nullptr);
    EXPECT_EQ(layer->getParent(), nullptr);
    // The one reference left is the RefPtr of this test. A higher count would mean that a scene,
    // an action or a callback still holds the layer.
    EXPECT_EQ(layer->getReferenceCount(), 1u);
}

} // namespace
