// The settings menu driven by taps: its layout on the map and in a
// treatment scene, the slide (a second cog tap mid-slide changes nothing),
// mute of the background music only, home (the scene being left hears
// "kReplaceSceneCalled" before it is replaced), the finale's cog, and the
// reference cycle between a scene and its menu.

#include "app/PLAudio.h"
#include "app/PLKeys.h"
#include "dialogs/PLParentalGate.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/base/Value.h"
#include "engine/storage/Plist.h"
#include "engine/storage/UserDefault.h"
#include "platform/PLAdMobWrapper.h"
#include "scenes/ChooseScene.h"
#include "scenes/IntroScene.h"
#include "scenes/MenuClass.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using RA = RecordingAudioEngine;

namespace {

// What a scene saw; kept by the test, so it outlives the scene.
struct Seen {
    // At most 1 for each host layer, since its handler removes its own observer on the first call.
    int replaceCalls = 0;
    // Means something only once replaceCalls is 1: the default false is also the value the tests
    // hope for.
    bool sceneWasPendingOnReplaceCall = false;
    bool destroyed = false;
};

// A treatment scene's part in the menu's life: it keeps the menu, cleans up
// on "kReplaceSceneCalled" and (unless told not to) lets go of the menu's
// hold on it in its clean-up.
class HostLayer : public Layer {
public:
    // The fields and the tag are set before init(), because init() registers the handler that uses
    // _seen and builds the menu, whose layout goes with the layer's tag. The destructor writes
    // through _seen as well, so it must be set even when init() fails and the release deletes the
    // layer.
    static HostLayer* create(Seen* seen, int tag, bool clearsMenu)
    {
        auto* layer = new HostLayer();
        layer->_seen = seen;
        layer->_clearsMenu = clearsMenu;
        layer->setTag(tag);
        if (!layer->init()) {
            layer->release();
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
    bool init() override
    {
        if (!Layer::init()) return false;
        // The pending scene is looked up inside the handler, at the moment of the call; asked
        // later, the director would already have been given the new scene.
        NotificationCenter::getInstance()->addObserver(this, MenuClass::kReplaceSceneCalled, [this](Ref*) {
            ++_seen->replaceCalls;
            _seen->sceneWasPendingOnReplaceCall = Director::getInstance()->hasPendingScene();
            doCleanup();
        });
        // From here the layer holds the menu and the menu holds the layer. Neither count can reach
        // zero until one side lets go, which clearCurrentLayer() does from the menu's side.
        menu = MenuClass::create();
        menu->createMenu(this, Director::getInstance()->getVisibleSize());
        return true;
    }
    void doCleanup()
    {
        // Runs on the replace call and again from cleanup(), so both steps have to bear being
        // repeated.
        NotificationCenter::getInstance()->removeAllObservers(this);
        if (_clearsMenu && menu) menu->clearCurrentLayer();
    }
    // Covers a layer that leaves without having heard the replace call, for example when a test
    // replaces the scene directly.
    void cleanup() override
    {
        doCleanup();
        Layer::cleanup();
    }

    RefPtr<MenuClass> menu;

protected:
    ~HostLayer() override
    {
        // The handler captures this layer's address, so no registration may outlive it, even if
        // cleanup() never ran.
        NotificationCenter::getInstance()->removeAllObservers(this);
        _seen->destroyed = true;
    }

private:
    Seen* _seen = nullptr;
    bool _clearsMenu = true;
};

class SettingsMenuTest : public testsupport::EngineTest {
protected:
    void TearDown() override
    {
        // The fixture registers a handler that captures a test's local variables by reference.
        // They are gone once the test body ends, so the handler is removed before the base class
        // takes the engine down.
        NotificationCenter::getInstance()->removeAllObservers(this);
        EngineTest::TearDown();
    }

    // A scene holding a host layer with its settings menu, run first.
    HostLayer* openHost(int tag = 7, bool clearsMenu = true)
    {
        Scene* scene = Scene::create();
        HostLayer* layer = HostLayer::create(&seen, tag, clearsMenu);
        scene->addChild(layer);
        h().runScene(scene);
        return layer;
    }
    Size visible() const { return Director::getInstance()->getVisibleSize(); }
    template <typename T>
    T* runningLayer()
    {
        Scene* running = h().runningScene();
        // Null while a fade is running, since the running scene is then the transition; callers
        // first advance past its end. Only the first child is looked at.
        if (!running || running->isTransition() || running->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(running->getChildren()[0]);
    }
    // The slide runs: the buttons show but take no taps until it ends.
    bool sliding()
    {
        MenuItem* mute = named<MenuItem>(h(), "mute");
        return mute && mute->isVisible() && !mute->isEnabled();
    }
    // Where mute and home rest with the side menu open: left of the cog by
    // fractions of the cog's and the mute button's unscaled widths.
    struct OutPositions {
        Vec2 mute, home;
    };
    OutPositions outPositions(bool onMap)
    {
        const MenuItem* cog = named<MenuItem>(h(), "cog");
        const MenuItem* mute = named<MenuItem>(h(), "mute");
        // In a treatment scene a = 0.9595 and b = 0.74025: with a cog 100 wide and a mute button
        // 80 wide, mute rests 95.95 left of the cog and home a further 59.22. The map's first
        // factors, 0.7125 and 0.4725, are three quarters of 0.95 and 0.63, in step with its
        // smaller buttons.
        const float a = onMap ? 0.7125f * 1.01f : 0.95f * 1.01f;
        const float b = onMap ? 0.4725f * 1.175f : 0.63f * 1.175f;
        const Vec2 muteOut = cog->getPosition() - Vec2(cog->getContentSize().width * a, 0);
        return {muteOut, muteOut - Vec2(mute->getContentSize().width * b, 0)};
    }
    static void expectAt(Node* node, const Vec2& p, const char* what)
    {
        EXPECT_NEAR(node->getPositionX(), p.x, 0.01) << what;
        EXPECT_NEAR(node->getPositionY(), p.y, 0.01) << what;
    }

    Seen seen;
};

// Layout ------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int layerTag;
    // In points; 0 leaves the ad wrapper untouched.
    int bannerHeight;
    bool soundDisabled;
    // The layout expected, not an input: it has to agree with layerTag, which is what the menu
    // gets to see.
    bool onMap;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class SettingsLayoutTest : public SettingsMenuTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SettingsLayoutTest, TheCogSitsTopRightWithMuteAndHomeHiddenUnderIt)
{
    const LayoutCase& c = GetParam();
    // The mute setting and the banner are in place before openHost(), because the menu is created
    // and laid out inside it.
    UserDefault::getInstance()->setBoolForKey(PLKeys::kSoundDisabled, c.soundDisabled);
    if (c.bannerHeight > 0) {
        PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
        ads->setIsBannerReady(true);
        ads->setWillShowBannerAd(true);
        ads->setBannerSize(640, static_cast<float>(c.bannerHeight));
        // Checks the set-up itself: were the banner not counted, the cog's expected place below
        // would be wrong for a reason outside the menu.
        ASSERT_EQ(PLAdMobWrapper::getBannerHeight(), c.bannerHeight);
    }
    HostLayer* layer = openHost(c.layerTag);
    MenuClass* menu = layer->menu.get();
    const float W = visible().width;
    const float H = visible().height;

    MenuItem* cog = named<MenuItem>(h(), "cog");
    MenuItem* mute = named<MenuItem>(h(), "mute");
    MenuItem* home = named<MenuItem>(h(), "home");
    ASSERT_TRUE(cog && mute && home);
    EXPECT_EQ(cog->getTag(), MenuClass::kCogTag);
    EXPECT_EQ(mute->getTag(), MenuClass::kMuteTag);
    EXPECT_EQ(home->getTag(), MenuClass::kHomeTag);

    Node* cogMenu = layer->getChildByTag(MenuClass::kCogMenuTag);
    Node* side = layer->getChildByTag(MenuClass::kSideMenuTag);
    ASSERT_TRUE(cogMenu && side);
    EXPECT_EQ(cog->getParent(), cogMenu);
    EXPECT_EQ(mute->getParent(), side);
    EXPECT_EQ(home->getParent(), side);
    EXPECT_EQ(side, menu->getSideSubMenu());
    // The cog's menu lies one step above the side menu, so the closed buttons are under the cog
    // and slide out from beneath it.
    EXPECT_EQ(cogMenu->getZOrder(), 499);
    EXPECT_EQ(side->getZOrder(), 498);
    EXPECT_EQ(cogMenu->getPosition(), Vec2(0, 0));
    EXPECT_EQ(side->getPosition(), Vec2(0, 0));

    // With 320 by 568 visible and a banner of 50, the cog stands at (288, 525.4 - 50 = 475.4) in a
    // treatment scene. On the map it stands at (296, 539.6), and the banner plays no part.
    const Vec2 cogAt = c.onMap ? Vec2(0.925f * W, 0.95f * H) : Vec2(0.9f * W, 0.925f * H - c.bannerHeight);
    expectAt(cog, cogAt, "cog");
    EXPECT_FLOAT_EQ(cog->getScale(), c.onMap ? 0.75f : 1.0f);
    EXPECT_FLOAT_EQ(mute->getScale(), c.onMap ? 0.45f : 0.6f);
    EXPECT_FLOAT_EQ(home->getScale(), c.onMap ? 0.45f : 0.6f);
    for (MenuItem* button : {mute, home}) {
        expectAt(button, cogAt, "closed at the cog");
        EXPECT_FALSE(button->isVisible());
        // With equal anchors, equal positions really put the buttons on the cog's spot, whatever
        // their sizes.
        EXPECT_EQ(button->getAnchorPoint(), cog->getAnchorPoint());
    }

    // Opened, they rest left of the cog.
    const OutPositions out = outPositions(c.onMap);
    tapOn(h(), cog);
    h().advance(0.7);
    expectAt(mute, out.mute, "mute open");
    expectAt(home, out.home, "home open");
    EXPECT_NEAR(out.home.y, cogAt.y, 0.01);

    // The stored setting shows as a grey tint on the mute button from the start, without a tap on
    // it.
    const Color3B tint = c.soundDisabled ? Color3B(100, 100, 100) : Color3B::WHITE;
    EXPECT_EQ(mute->getColor(), tint);
}

// The map case has a banner too, on purpose: it shows that the map's cog stays where it is, while
// the treatment cog moves down by 50.
INSTANTIATE_TEST_SUITE_P(Scenes, SettingsLayoutTest,
                         ::testing::Values(LayoutCase{"Treatment", 7, 0, false, false},
                                           LayoutCase{"TreatmentUnderABanner", 7, 50, false, false},
                                           LayoutCase{"TreatmentMuted", 7, 0, true, false},
                                           LayoutCase{"Map", MenuClass::kMapLayerTag, 50, false, true}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// The slide -------------------------------------------------------------------------

TEST_F(SettingsMenuTest, ASecondCogTapDuringTheSlideDoesNothing)
{
    ASSERT_NE(openHost(), nullptr);
    MenuItem* cog = named<MenuItem>(h(), "cog");
    MenuItem* mute = named<MenuItem>(h(), "mute");
    MenuItem* home = named<MenuItem>(h(), "home");
    const Vec2 cogAt = cog->getPosition();

    tapOn(h(), cog);
    EXPECT_TRUE(sliding());
    EXPECT_TRUE(mute->isVisible());
    EXPECT_FALSE(mute->isEnabled());
    h().advance(0.15);
    tapOn(h(), cog);           // mid-slide
    tapOn(h(), home);          // disabled while it slides
    EXPECT_EQ(seen.replaceCalls, 0);
    // Some 0.55 s after the first tap the slide must be over and the menu open; had the second tap
    // counted, the buttons would be on their way back to the cog.
    h().advance(0.4);

    EXPECT_FALSE(sliding());
    expectAt(mute, outPositions(false).mute, "mute open");
    expectAt(home, outPositions(false).home, "home open");
    EXPECT_TRUE(mute->isEnabled());
    EXPECT_TRUE(home->isVisible());
    // Two sounds for two taps: the tap that is ignored is still heard.
    EXPECT_EQ(h().audio().countOf(RA::Op::PlayEffect, "audio/Settings_Cog_Push.mp3"), 2u);

    // Closing: the same rule; then hidden at the cog.
    tapOn(h(), cog);
    EXPECT_TRUE(sliding());
    h().advance(0.1);
    tapOn(h(), cog);
    h().advance(0.35);
    EXPECT_FALSE(sliding());
    for (MenuItem* button : {mute, home}) {
        expectAt(button, cogAt, "closed");
        EXPECT_FALSE(button->isVisible());
        // Only a running slide disables the buttons. At rest they are enabled even while hidden,
        // and sliding() relies on that difference.
        EXPECT_TRUE(button->isEnabled());
    }

    // And it opens again.
    tapOn(h(), cog);
    h().advance(0.6);
    expectAt(mute, outPositions(false).mute, "open again");
}

TEST_F(SettingsMenuTest, ACogTapWhileTheSlideSwingsThroughItsRestDoesNotClose)
{
    ASSERT_NE(openHost(), nullptr);
    MenuItem* cog = named<MenuItem>(h(), "cog");
    MenuItem* mute = named<MenuItem>(h(), "mute");
    tapOn(h(), cog);

    // The elastic slide swings about its rest: lift a finger held on the
    // cog at a frame where mute stands at its rest while still sliding.
    const Vec2 at = cog->convertToWorldSpaceAR(Vec2());
    // The finger goes down before the search, so that only the lift, which completes the tap, has
    // to fall on the chosen frame.
    h().touchDown(0, at);
    bool atRest = false;
    for (int frame = 0; frame < 30 && !atRest; ++frame) {
        h().frame();
        // Positions are compared in whole points: 240.9 counts as resting at 240.3. A menu that
        // told open from closed by position alone would take this frame for a finished slide and
        // close.
        atRest = sliding() &&
                 std::floor(mute->getPositionX()) == std::floor(outPositions(false).mute.x);
    }
    // Without such a frame among the 30 the lift would prove nothing, so the test stops here.
    ASSERT_TRUE(atRest);
    h().touchUp(0, at);
    h().advance(0.6);
    EXPECT_TRUE(mute->isVisible());
    expectAt(mute, outPositions(false).mute, "still open");
}

// Mute ------------------------------------------------------------------------------

struct MusicCase {
    const char* name;
    bool endScene;
    bool titleOrMap;
    const char* music;
};

void PrintTo(const MusicCase& c, std::ostream* os) { *os << c.name; }

class SettingsMuteTest : public SettingsMenuTest, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(SettingsMuteTest, MuteStopsOnlyTheMusicAndUnmuteStartsTheSceneMusic)
{
    const MusicCase& c = GetParam();
    ASSERT_NE(openHost(), nullptr);
    RA& audio = h().audio();
    audio.playBackgroundMusic("audio/kw_themesong.mp3", true);
    // A looping effect, so it cannot end by itself: if it is silent after the mute tap, muting
    // stopped it.
    const unsigned int hum = audio.playEffect("audio/hum.mp3", true);

    tapOn(h(), named<MenuItem>(h(), "cog"));
    h().advance(0.6);
    tapOn(h(), named<MenuItem>(h(), "mute"));
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    EXPECT_TRUE(audio.isEffectPlaying(hum));
    EXPECT_EQ(named<MenuItem>(h(), "mute")->getColor(), Color3B(100, 100, 100));
    // Stored at once, on disk.
    const std::string path = UserDefault::getInstance()->getFilePath();
    // Parsed from the file, not asked of UserDefault, whose value in memory would be right even if
    // nothing had been written.
    const Value onDisk = parsePlistTyped(FileUtils::getInstance()->getStringFromFile(path));
    EXPECT_EQ(valueForKey(onDisk.asValueMap(), PLKeys::kSoundDisabled), Value(true));

    // Sound effects still play while muted.
    audio.clearCalls();
    // The recorded path has the folder in front: the name goes in bare and is counted under
    // "audio/".
    PLAudio::sharedInstance()->playEffectNoCheck("UI_ButtonPush.mp3");
    EXPECT_EQ(audio.countOf(RA::Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 1u);

    // The scene's flags choose the music (the finale's cog would not open
    // the menu, so they are set once it is open).
    MenuClass::_isEndScene = c.endScene;
    MenuClass::_isChooseSceneOrIntroScene = c.titleOrMap;
    tapOn(h(), named<MenuItem>(h(), "mute"));
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // The menu has to pick the track from the flags: the music played before muting was the
    // title's, so simply resuming it would fail in two of the three cases.
    EXPECT_EQ(audio.musicPath(), c.music);
    EXPECT_TRUE(audio.isMusicLooping());
    EXPECT_EQ(named<MenuItem>(h(), "mute")->getColor(), Color3B::WHITE);
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey(PLKeys::kSoundDisabled));
    // Nothing is waiting to be written, so unmuting is stored at once as well.
    EXPECT_FALSE(UserDefault::getInstance()->isDirty());
}

// The finale sets both flags and still expects the end music, so the end scene flag has to be
// looked at first.
INSTANTIATE_TEST_SUITE_P(
    Music, SettingsMuteTest,
    ::testing::Values(MusicCase{"TreatmentScene", false, false, "audio/kw_theme_music_loop_radio.mp3"},
                      MusicCase{"TitleOrMap", false, true, "audio/kw_themesong.mp3"},
                      MusicCase{"Finale", true, true, "audio/kw_end_music_loop.mp3"}),
    [](const ::testing::TestParamInfo<MusicCase>& info) { return std::string(info.param.name); });

// Home ------------------------------------------------------------------------------

TEST_F(SettingsMenuTest, HomeInATreatmentSceneGoesToTheMap)
{
    // Keeps the map that opens next from being a first visit.
    UserDefault::getInstance()->setBoolForKey(PLKeys::kIntroSequenceDone, true);
    ASSERT_NE(openHost(), nullptr);
    tapOn(h(), named<MenuItem>(h(), "cog"));
    h().advance(0.6);
    // Drops the sounds made by opening the menu, so that the count below belongs to the home tap
    // alone.
    h().audio().clearCalls();
    tapOn(h(), named<MenuItem>(h(), "home"));

    EXPECT_EQ(seen.replaceCalls, 1);
    EXPECT_FALSE(seen.sceneWasPendingOnReplaceCall);
    EXPECT_EQ(h().audio().countOf(RA::Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 1u);
    EXPECT_TRUE(h().runningScene()->isTransition());
    // Longer than the fade, after which the map is the running scene and the old scene has been
    // freed.
    h().advance(0.6);
    EXPECT_NE(runningLayer<ChooseScene>(), nullptr);
    EXPECT_TRUE(seen.destroyed);
}

TEST_F(SettingsMenuTest, HomeOnTheMapPostsTheReplaceCallFirstThenGoesToTheTitle)
{
    UserDefault* settings = UserDefault::getInstance();
    settings->setIntegerForKey(PLKeys::kProgression, 2);
    settings->setBoolForKey(PLKeys::kIntroSequenceDone, true);
    // The real map has no Seen to report to, so the test listens for the call itself, under its
    // own address.
    h().runScene(ChooseScene::scene());
    ChooseScene* map = runningLayer<ChooseScene>();
    ASSERT_NE(map, nullptr);
    Node* cog = h().nodeNamed("map/cogMenu/cog");
    Node* home = h().nodeNamed("map/sideMenu/home");
    ASSERT_TRUE(cog && home);
    EXPECT_FLOAT_EQ(cog->getScale(), 0.75f) << "laid out for the map";

    bool posted = false;
    // Starts as true, the wrong answer, so that a call that never comes cannot pass for one made
    // in time.
    bool pendingWhenPosted = true;
    NotificationCenter::getInstance()->addObserver(this, MenuClass::kReplaceSceneCalled, [&](Ref*) {
        posted = true;
        pendingWhenPosted = Director::getInstance()->hasPendingScene();
    });
    tapOn(h(), cog);
    h().advance(0.6);
    tapOn(h(), home);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(pendingWhenPosted);
    EXPECT_TRUE(h().runningScene()->isTransition());

    h().advance(0.6);
    EXPECT_NE(runningLayer<IntroScene>(), nullptr);
    EXPECT_EQ(h().countTrace("scene replace ChooseScene -> TransitionFade"), 1);
    EXPECT_EQ(h().countTrace("scene entered IntroScene"), 1);
}

TEST_F(SettingsMenuTest, InTheFinaleTheCogLeadsStraightToTheTitle)
{
    // Set before the tap, because in the finale the cog itself acts as the way home and the side
    // menu must stay closed.
    MenuClass::_isEndScene = true;
    ASSERT_NE(openHost(), nullptr);
    MenuItem* mute = named<MenuItem>(h(), "mute");
    ASSERT_NE(mute, nullptr);
    tapOn(h(), named<MenuItem>(h(), "cog"));

    EXPECT_FALSE(mute->isVisible());
    EXPECT_FALSE(sliding());
    EXPECT_EQ(seen.replaceCalls, 1);
    EXPECT_FALSE(seen.sceneWasPendingOnReplaceCall);
    EXPECT_EQ(h().audio().countOf(RA::Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 1u);
    // The cog sounds like an ordinary button here, and its own push sound must not be heard.
    EXPECT_EQ(h().audio().countOf(RA::Op::PlayEffect, "audio/Settings_Cog_Push.mp3"), 0u);
    h().advance(0.6);
    EXPECT_NE(runningLayer<IntroScene>(), nullptr);
}

TEST_F(SettingsMenuTest, AnUnknownSenderChangesNothing)
{
    HostLayer* layer = openHost();
    MenuItem* stranger = MenuItem::create(nullptr);
    // A tag that belongs to none of the menu's three buttons; the null sender after it has no tag
    // to read at all.
    stranger->setTag(12345);
    layer->menu->menuButtonPressed(stranger);
    layer->menu->menuButtonPressed(nullptr);
    // A scene change asked for by mistake would show only after a frame, so one is run before
    // looking.
    h().frame();
    EXPECT_EQ(seen.replaceCalls, 0);
    EXPECT_FALSE(sliding());
    EXPECT_FALSE(h().runningScene()->isTransition());
}

// Ownership -----------------------------------------------------------------------

TEST_F(SettingsMenuTest, AReplacedSceneIsFreedEvenIfItNeverLetGoOfItsMenu)
{
    HostLayer* layer = openHost(7, false);
    // Confirms that the cycle exists before the scene is replaced; otherwise its release would
    // show nothing.
    EXPECT_EQ(layer->menu->getCurrentLayer(), layer);
    Director::getInstance()->replaceScene(Scene::create());
    h().frame();
    h().frame();
    // The layer was told not to clear the menu's hold, so the cycle has to be broken from outside
    // its own clean-up.
    EXPECT_TRUE(seen.destroyed);
}

TEST_F(SettingsMenuTest, ASceneBuiltAndDroppedUnseenIsFreed)
{
    // Another scene has to be running first, so that the next one is only pending and never
    // entered.
    h().runScene(Scene::create());
    {
        Scene* unseen = Scene::create();
        unseen->addChild(HostLayer::create(&seen, 7, false));
        // As a scene change asked for and then dropped would leave it.
        Director::getInstance()->replaceScene(TransitionFade::create(0.5f, unseen, Color3B::WHITE));
    }
    // No frame has run since the replacement was asked for. The reset has to let go of the pending
    // fade, the scene inside it and the layer, whose cycle with its menu is again left uncut by
    // the layer.
    Director::resetInstance();
    EXPECT_TRUE(seen.destroyed);
}

} // namespace
