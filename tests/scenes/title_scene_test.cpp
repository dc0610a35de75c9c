// The title scene on the generated assets, at the phone and tablet frame
// sizes: where everything stands (as nodes and as drawn pixels), the
// slide-up ad from the second visit on and the move out of its way, the
// music rules, the buttons, and the privacy page behind the parental gate.

#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "app/Util.h"
#include "dialogs/PLParentalGate.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/jni/DesktopJava.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/storage/UserDefault.h"
#include "platform/PLAdMobWrapper.h"
#include "scenes/ChooseScene.h"
#include "promotion/PLCollect.h"
#include "scenes/IntroScene.h"
#include "scenes/MenuClass.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using RA = RecordingAudioEngine;

namespace {

// One row of test parameters. The frame is in pixels and the width in points, and the height comes
// to 568 points for each row used here, so the width follows from the frame: 768 * 568 / 1024 =
// 426 for the tablet and 640 * 568 / 1136 = 320 for the phone.
struct Device {
    const char* name;
    Size frame;
    float width;         // visible width in points
    bool otherDevice;    // neither of the two device classes the title knows
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Device. Without it a failing case would be printed as raw bytes.
void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }

const Device kPhone{"Phone640x1136", Size(640, 1136), 320, false};
const Device kTablet{"Tablet768x1024", Size(768, 1024), 426, false};

// Common ground for the title tests. A derived fixture changes the screen by overriding device(),
// which both options() and SetUp() read.
class TitleTest : public testsupport::EngineTest {
protected:
    testsupport::HarnessOptions options() const override
    {
        testsupport::HarnessOptions o;
        o.frame = device().frame;
        return o;
    }
    virtual Device device() const { return kPhone; }

    void SetUp() override
    {
        EngineTest::SetUp();
        // The launch's device metrics: design size, content scale, flags.
        Util::SetupContentScaleFactor();
        // Has to come after the metrics are set up, since that step sets these flags itself. The
        // frame stays phone sized, so the layout differs through the flags alone.
        if (device().otherDevice) Util::_isiPad = Util::_isiPhone5 = false;
        UserDefault::getInstance()->setBoolForKey(PLKeys::kIsFirebaseEnabled, true);
    }

    // Each call builds a new title and so counts as one more visit. The first call in a test has
    // no running scene to replace and starts one; later calls replace the scene and run a frame,
    // so that the swap has happened before title() looks at the running scene.
    IntroScene* openTitle()
    {
        Director* director = Director::getInstance();
        if (!director->getRunningScene()) {
            h().runScene(IntroScene::scene());
        } else {
            director->replaceScene(IntroScene::scene());
            h().frame();
        }
        return title();
    }
    // Relies on the title layer being the first child of its scene. Gives null when nothing runs,
    // when the scene is empty, or when the first child is some other layer, which lets tests use
    // it to ask whether the title is still up.
    IntroScene* title()
    {
        Scene* running = h().runningScene();
        if (!running || running->getChildren().empty()) return nullptr;
        return dynamic_cast<IntroScene*>(running->getChildren()[0]);
    }
    Size visible() const { return Director::getInstance()->getVisibleSize(); }
    // Where a node's anchor point stands on screen.
    int privacyPageOpenings()
    {
        // Matches the whole traced call including the address, so opening a different page would
        // not be counted. The count runs from the start of the test.
        return h().countTrace(std::string("java EngineActivity.openURL(") + IntroScene::privacyPageURL() + ")");
    }
};

// Layout ----------------------------------------------------------------------

class TitleLayoutTest : public TitleTest, public ::testing::WithParamInterface<Device> {
protected:
    Device device() const override { return GetParam(); }
};

// The 0.01 point tolerance absorbs float rounding in products such as 0.73f * H. The label tells
// which element failed, as many are checked through this one function.
void expectNear(const Vec2& actual, const Vec2& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 0.01) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01) << what;
}

TEST_P(TitleLayoutTest, EveryElementStandsWhereTheTitlePlacesIt)
{
    IntroScene* layer = openTitle();
    ASSERT_NE(layer, nullptr);
    const float W = visible().width;
    const float H = visible().height;
    EXPECT_FLOAT_EQ(W, GetParam().width);
    EXPECT_FLOAT_EQ(H, 568);

    Sprite* heading = named<Sprite>(h(), "intro/title");
    ASSERT_NE(heading, nullptr);
    // With both device flags off the title is smaller and lower: 0.73 * 568 = 414.64 points up
    // instead of 0.75 * 568 = 426.
    if (GetParam().otherDevice) {
        expectNear(heading->getPosition(), Vec2(W / 2, 0.73f * H), "title");
        EXPECT_FLOAT_EQ(heading->getScale(), 0.8f);
    } else {
        expectNear(heading->getPosition(), Vec2(W / 2, 0.75f * H), "title");
        EXPECT_FLOAT_EQ(heading->getScale(), 0.85f);
    }

    Menu* menu = named<Menu>(h(), "intro/menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getTag(), IntroScene::kMenuTag);
    EXPECT_EQ(menu->getPosition(), Vec2(0, 0));
    // The buttons in their menu order.
    std::vector<MenuItem*> expectedOrder = {named<MenuItem>(h(), "intro/menu/play"), named<MenuItem>(h(), "intro/menu/more"), named<MenuItem>(h(), "intro/menu/bear"),
                                            named<MenuItem>(h(), "intro/menu/maker"), named<MenuItem>(h(), "intro/menu/forParents")};
    // Fatal on purpose: the loop below indexes the children by the expected order and would read
    // past the end of a shorter list.
    ASSERT_EQ(menu->getChildrenCount(), 5u);
    for (std::size_t i = 0; i < expectedOrder.size(); ++i) EXPECT_EQ(menu->getChildren()[i], expectedOrder[i]);

    struct Placed {
        MenuItem* item;
        int tag;
        Vec2 position;
        float scale;
        const char* what;
    };
    MenuItem* parents = named<MenuItem>(h(), "intro/menu/forParents");
    // The button's own size is needed because its place is measured from the top right corner:
    // half its size plus 10 points. With a centred anchor, a button 40 wide on a 320 wide screen
    // stands at x = 290 and ends at 310, leaving a margin of 10.
    const Size p = parents->getContentSize();
    // Three of the buttons share one tag, so they are looked up by name; a search by tag could not
    // tell them apart.
    const std::vector<Placed> placed = {
        {named<MenuItem>(h(), "intro/menu/play"), IntroScene::kPlayTag, Vec2(W / 2, 0.4f * H), 1.0f, "play"},
        {named<MenuItem>(h(), "intro/menu/more"), IntroScene::kMoreGamesTag, Vec2(0.8f * W, 0.11f * H), 0.85f, "more"},
        {named<MenuItem>(h(), "intro/menu/bear"), IntroScene::kMoreGamesTag, Vec2(0.2f * W, 0.11f * H), 0.85f, "bear"},
        {named<MenuItem>(h(), "intro/menu/maker"), IntroScene::kMoreGamesTag, Vec2(0, H), 1.15f, "maker"},
        {parents, IntroScene::kForParentsTag, Vec2(W - (p.width / 2 + 10), H - (p.height / 2 + 10)), 1.0f, "parents"},
    };
    for (const Placed& e : placed) {
        // Checked before anything reads the item. Being fatal, it ends the test at the first
        // button that is not found.
        ASSERT_NE(e.item, nullptr) << e.what;
        EXPECT_EQ(e.item->getTag(), e.tag) << e.what;
        expectNear(e.item->getPosition(), e.position, e.what);
        // (The play button's pulse has just begun.)
        EXPECT_NEAR(e.item->getScale(), e.scale, 0.01) << e.what;
    }
    // The maker button's position is the very corner of the screen, so it is this top-left anchor
    // that makes it hang inward instead of lying partly off screen.
    EXPECT_EQ(named<MenuItem>(h(), "intro/menu/maker")->getAnchorPoint(), Vec2(0, 1));

    // The gate waits on this layer, above everything.
    PLParentalGate* gate = PLParentalGate::getInstanceIfExists();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->getParent(), layer);
    EXPECT_EQ(gate->getZOrder(), PLParentalGate::kZOrder);
    // The gate already exists before any button is pressed, but shows nothing yet.
    EXPECT_FALSE(gate->isPromptShowing());
}

// Share of the pixels in the node's box on screen that are near `colour`.
double shareNear(const SoftwareRenderer& canvas, Node* node, Color3B colour)
{
    const Size size = node->getContentSize();
    // Two opposite corners describe the box, which holds for nodes that are not rotated. Going
    // through world space takes in the scale and position of the node and its parents.
    const Vec2 a = canvas.pointToPixel(node->convertToWorldSpace(Vec2(0, 0)));
    const Vec2 b = canvas.pointToPixel(node->convertToWorldSpace(Vec2(size.width, size.height)));
    // Pixel rows may run the other way from points, so the corners are sorted before the loops use
    // them. The upper bounds are exclusive.
    const int x0 = static_cast<int>(std::min(a.x, b.x)), x1 = static_cast<int>(std::max(a.x, b.x));
    const int y0 = static_cast<int>(std::min(a.y, b.y)), y1 = static_cast<int>(std::max(a.y, b.y));
    int near = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Color4B c = canvas.colorAt(x, y);
            ++all;
            // The distance is the sum of the three channel differences. For the title's (255, 206,
            // 58), a pixel of (235, 190, 40) differs by 20 + 16 + 18 = 54 and counts as near;
            // alpha is not looked at.
            if (std::abs(c.r - colour.r) + std::abs(c.g - colour.g) + std::abs(c.b - colour.b) < 90) ++near;
        }
    // A box without pixels gives 0 instead of a division by zero, so a picture with no size fails
    // the "greater than" checks.
    return all ? static_cast<double>(near) / all : 0.0;
}

TEST_P(TitleLayoutTest, TheDrawnScreenShowsEachPictureInItsPlace)
{
    IntroScene* layer = openTitle();
    ASSERT_NE(layer, nullptr);
    const Size frame = Director::getInstance()->getFrameSize();
    SoftwareRenderer canvas(static_cast<int>(frame.width), static_cast<int>(frame.height));
    // The canvas has the size of the frame and takes over the Director's mapping before drawing,
    // so the pixels drawn and the boxes worked out in shareNear() agree.
    canvas.useDirectorMapping();
    canvas.drawTree(h().runningScene());

    // The placeholder art: each picture is a shape in its own colour.
    struct Painted {
        Node* node;
        Color3B colour;
        const char* what;
    };
    const std::vector<Painted> painted = {
        {named<Sprite>(h(), "intro/title"), Color3B(0xff, 0xce, 0x3a), "title"},
        {named<MenuItem>(h(), "intro/menu/play"), Color3B(0x39, 0xb5, 0x4a), "play"},
        {named<MenuItem>(h(), "intro/menu/more"), Color3B(0x2f, 0x80, 0xed), "more"},
        {named<MenuItem>(h(), "intro/menu/bear"), Color3B(0xb5, 0x79, 0x3f), "bear"},
        {named<MenuItem>(h(), "intro/menu/maker"), Color3B(0xff, 0x8c, 0x42), "maker"},
        {named<MenuItem>(h(), "intro/menu/forParents"), Color3B(0x6c, 0x5c, 0xe7), "for parents"},
    };
    // A shape leaves the corners of its box to the background, and other nodes may overlap it, so
    // 40 percent in its own colour is enough.
    for (const Painted& p : painted) EXPECT_GT(shareNear(canvas, p.node, p.colour), 0.4) << p.what;

    // The blurred background reaches the top of the screen (sky blue); the
    // gate's cream picture waits unseen (the light lettering of the
    // background is all of that colour there is in its box).
    const Color4B top = canvas.colorAt(static_cast<int>(frame.width / 2), 8);
    // A plain test for sky blue: blue has to exceed red by more than 60 steps. The sample is in
    // the middle column, 8 pixels from the edge.
    EXPECT_GT(top.b, top.r + 60);
    Sprite* gatePicture = PLParentalGate::getInstanceIfExists()->getParentalGate();
    EXPECT_LT(shareNear(canvas, gatePicture, Color3B(0xff, 0xf4, 0xd6)), 0.3);

    // Asked for the privacy page, the instruction covers the middle and
    // the screen around it is dimmed.
    layer->forParentsButtonPressed();
    // Drawn again without advancing the clock, so the prompt and the dimming have to be there
    // right after the button's handler returns.
    canvas.drawTree(h().runningScene());
    EXPECT_GT(shareNear(canvas, gatePicture, Color3B(0xff, 0xf4, 0xd6)), 0.6);
    const Color4B dimmed = canvas.colorAt(static_cast<int>(frame.width / 2), 8);
    // Compares brightness as the sum of the channels, at the same pixel as before. If that pixel
    // summed to 600, it now has to be below 400.
    EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, (top.r + top.g + top.b) * 2 / 3);
}

// The third row has the phone's frame with the device flags cleared. The names become part of the
// test names, so they have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Devices, TitleLayoutTest,
                         ::testing::Values(kPhone, kTablet, Device{"OtherDevice", Size(640, 1136), 320, true}),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

TEST_F(TitleTest, TheTitleBobsAndThePlayButtonPulses)
{
    ASSERT_NE(openTitle(), nullptr);
    const float startY = named<Sprite>(h(), "intro/title")->getPositionY();
    h().advance(0.9);
    // After 0.9 seconds the title is near the low end of its bob, 7 points under its start; at
    // 1.85 seconds in total it is back. The half point of tolerance allows for the frames not
    // landing exactly on the turning points.
    EXPECT_NEAR(named<Sprite>(h(), "intro/title")->getPositionY(), startY - 7, 0.5);
    h().advance(0.95);
    EXPECT_NEAR(named<Sprite>(h(), "intro/title")->getPositionY(), startY, 0.5);

    // At 1.85 seconds the button is past its peak of 1.3, reached at 1.0 seconds, and shrinks by
    // 0.2 a second: 1.3 - 0.85 * 0.2 = 1.13.
    EXPECT_NEAR(named<MenuItem>(h(), "intro/menu/play")->getScale(), 1.3f - (1.85f - 1.0f) * 0.2f, 0.02);
}

TEST_F(TitleTest, EveryBuildStartsTheMapOverFromItsFirstStop)
{
    // Values other than the expected 1 and 0, so that the reset can be seen.
    UserDefault::getInstance()->setIntegerForKey(PLKeys::kPreviewNumber, 5);
    UserDefault::getInstance()->setIntegerForKey(PLKeys::kAmbulancePosition, 12);
    // The scene is built but not run, which shows that the reset belongs to building the title and
    // does not wait for it to come on screen.
    IntroScene::scene();
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kPreviewNumber), 1);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kAmbulancePosition), 0);
}

// The slide-up ad -------------------------------------------------------------

TEST_F(TitleTest, TheSlideUpAdIsAskedForOnlyFromTheSecondVisit)
{
    // The log count adds up over the whole test, so after n visits it should be n - 1: none after
    // the first, one after the second, two after the third.
    openTitle();
    EXPECT_EQ(h().countLog("PLSlide::show"), 0);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kIntroSceneEnteredCount), 1);

    openTitle();
    EXPECT_EQ(h().countLog("PLSlide::show"), 1);
    openTitle();
    EXPECT_EQ(h().countLog("PLSlide::show"), 2);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kIntroSceneEnteredCount), 3);
}

TEST_F(TitleTest, TheVisitCounterStopsAtTheLargestInteger)
{
    const int largest = std::numeric_limits<int>::max();
    // One more than this would overflow a signed int, and a counter that turned negative would
    // look like a first visit again. The count has to stay put while the ad is still asked for at
    // each visit.
    UserDefault::getInstance()->setIntegerForKey(PLKeys::kIntroSceneEnteredCount, largest);
    openTitle();
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kIntroSceneEnteredCount), largest);
    EXPECT_EQ(h().countLog("PLSlide::show"), 1);
    openTitle();
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kIntroSceneEnteredCount), largest);
    EXPECT_EQ(h().countLog("PLSlide::show"), 2);
}

class TitleSlideUpTest : public TitleTest, public ::testing::WithParamInterface<Device> {
protected:
    Device device() const override { return GetParam(); }
};

TEST_P(TitleSlideUpTest, TheBottomRowMovesUpOutOfTheAdsWay)
{
    ASSERT_NE(openTitle(), nullptr);
    const float W = visible().width;
    const float H = visible().height;
    // Posting the event directly runs the title's reaction without an ad. This is a first visit,
    // so the title has not asked for one itself.
    NotificationCenter::getInstance()->postNotification(PLEvents::kPLSlideWillShow);
    h().advance(0.45);
    // Mid-way (exponential in-out): about half the rise.
    EXPECT_GT(named<MenuItem>(h(), "intro/menu/bear")->getPositionY(), 0.2f * H);
    // The bear button rises from 0.11 H to 0.4 H, so the halfway point is 0.255 H. The bounds are
    // wide because the curve is steepest in the middle, where one frame more or less moves the
    // button a long way.
    EXPECT_LT(named<MenuItem>(h(), "intro/menu/bear")->getPositionY(), 0.35f * H);
    // 0.95 seconds in total, just past the end of the move, so the exact end positions can be
    // compared.
    h().advance(0.5);

    // The three buttons now share one row at 0.4 H. Play was there already; on a 320 point screen
    // the bear ends at x = 51.2 and more at 268.8, with play between them at 160.
    expectNear(named<MenuItem>(h(), "intro/menu/play")->getPosition(), Vec2(0.5f * W, 0.4f * H), "play");
    expectNear(named<MenuItem>(h(), "intro/menu/bear")->getPosition(), Vec2(0.16f * W, 0.4f * H), "bear");
    expectNear(named<MenuItem>(h(), "intro/menu/more")->getPosition(), Vec2(0.84f * W, 0.4f * H), "more");
    // The wider screen keeps the side buttons a little larger: 0.75 at 426 points, 0.7 at 320.
    const float lower = W > 320 ? 0.75f : 0.7f;
    EXPECT_FLOAT_EQ(named<MenuItem>(h(), "intro/menu/bear")->getScale(), lower);
    EXPECT_FLOAT_EQ(named<MenuItem>(h(), "intro/menu/more")->getScale(), lower);
    EXPECT_FLOAT_EQ(named<Sprite>(h(), "intro/title")->getScale(), 0.8f);

    // The title arrived and bobs again from its new place.
    const float arrivedY = 0.73f * H;
    // Only an upper bound, because the bob may already have taken the title slightly below its
    // arrival point.
    EXPECT_LE(named<Sprite>(h(), "intro/title")->getPositionY(), arrivedY + 0.01f);
    // A single action means that the move is over and the earlier bob was stopped. Two bobs at
    // once would both change the position and pull the title away from its place.
    EXPECT_EQ(named<Sprite>(h(), "intro/title")->getNumberOfRunningActions(), 1u);
    // Brings the total to 1.8 seconds, about 0.9 after the arrival, which is again the low end of
    // the bob.
    h().advance(0.85);
    EXPECT_NEAR(named<Sprite>(h(), "intro/title")->getPositionY(), arrivedY - 7, 0.5);
    EXPECT_NEAR(named<Sprite>(h(), "intro/title")->getPositionX(), 0.5f * W, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Widths, TitleSlideUpTest, ::testing::Values(kPhone, kTablet),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

// Music -----------------------------------------------------------------------

struct MusicCase {
    const char* name;
    bool soundDisabled;
    const char* playingBefore;  // "" for silence
    bool startsTheme;
    bool setsVolume;
};

void PrintTo(const MusicCase& c, std::ostream* os) { *os << c.name; }

class TitleMusicTest : public TitleTest, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(TitleMusicTest, FollowsTheSoundSettingAndKeepsARunningTheme)
{
    const MusicCase& c = GetParam();
    UserDefault::getInstance()->setBoolForKey(PLKeys::kSoundDisabled, c.soundDisabled);
    RA& audio = h().audio();
    if (*c.playingBefore) audio.playBackgroundMusic(c.playingBefore, true);
    // Forgets the music started just above, so that the counts below hold only what the title
    // itself asked for.
    audio.clearCalls();

    openTitle();
    EXPECT_EQ(audio.countOf(RA::Op::PlayMusic), c.startsTheme ? 1u : 0u);
    if (c.startsTheme) {
        EXPECT_EQ(audio.lastCall(RA::Op::PlayMusic)->path, "audio/kw_themesong.mp3");
        EXPECT_TRUE(audio.isMusicLooping());
    }
    EXPECT_EQ(audio.countOf(RA::Op::SetMusicVolume), c.setsVolume ? 1u : 0u);
    if (c.setsVolume) {
        EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.7f);
    }
    // Music that was running must still be the current track, also when sound is disabled: the
    // title then starts nothing but does not stop anything either.
    if (*c.playingBefore) {
        EXPECT_EQ(audio.musicPath(), c.playingBefore);
    }
    // Expected in all four cases, so the flag must not depend on the sound setting.
    EXPECT_TRUE(MenuClass::_isChooseSceneOrIntroScene);
}

// With sound on, the volume is set whether or not the theme has to be started. With sound off,
// neither call is made.
INSTANTIATE_TEST_SUITE_P(
    Music, TitleMusicTest,
    ::testing::Values(MusicCase{"SilenceStartsTheTheme", false, "", true, true},
                      MusicCase{"ARunningThemeCarriesOn", false, "audio/kw_themesong.mp3", false, true},
                      MusicCase{"SoundDisabledStartsNothing", true, "", false, false},
                      MusicCase{"SoundDisabledLeavesTheVolume", true, "audio/kw_themesong.mp3", false, false}),
    [](const ::testing::TestParamInfo<MusicCase>& info) { return std::string(info.param.name); });

// Buttons ---------------------------------------------------------------------

TEST_F(TitleTest, PlayCleansUpAndFadesToTheMap)
{
    IntroScene* layer = openTitle();
    h().advance(0.1);
    // Drops the calls made while the title opened, leaving the effect of the tap to be counted
    // alone.
    h().audio().clearCalls();
    NotificationCenter* events = NotificationCenter::getInstance();
    // Makes sure the layer was observing at all; otherwise the checks for its absence after the
    // tap would pass without proving anything.
    EXPECT_TRUE(events->hasObserver(layer, PLEvents::kPLSlideWillShow));

    tapOn(h(), named<MenuItem>(h(), "intro/menu/play"));
    EXPECT_EQ(h().audio().countOf(RA::Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 1u);
    // The clean-up has to happen at the tap and not at the end of the fade, so that the outgoing
    // title no longer reacts to events.
    EXPECT_EQ(h().countLog("IntroScene :: DOCLEANUP"), 1);
    EXPECT_FALSE(events->hasObserver(layer, PLEvents::kPLSlideWillShow));
    EXPECT_FALSE(events->hasObserver(layer, PLEvents::kWillEnterForeground));
    // Read from the title layer itself: the fade to the map is running.
    EXPECT_FALSE(dynamic_cast<Menu*>(testsupport::nodeNamed(layer, "menu"))->isTouchEnabled());
    EXPECT_TRUE(h().runningScene()->isTransition());

    // Long enough for the fade to finish; until then the running scene is the transition and not
    // the map.
    h().advance(0.6);
    Scene* running = h().runningScene();
    ASSERT_FALSE(running->isTransition());
    ASSERT_FALSE(running->getChildren().empty());
    EXPECT_NE(dynamic_cast<ChooseScene*>(running->getChildren()[0]), nullptr);
    EXPECT_EQ(h().countTrace("scene replace IntroScene -> TransitionFade"), 1);
}

TEST_F(TitleTest, TheThreeMoreGamesButtonsOpenTheMoreGamesScreen)
{
    IntroScene* layer = openTitle();
    h().audio().clearCalls();
    // The pointers stay good through the loop because the title is neither replaced nor rebuilt
    // while the other screen is open.
    for (MenuItem* button : {named<MenuItem>(h(), "intro/menu/more"), named<MenuItem>(h(), "intro/menu/bear"), named<MenuItem>(h(), "intro/menu/maker")}) {
        // The maker button hangs from its top-left corner.
        const Vec2 at = button == named<MenuItem>(h(), "intro/menu/maker")
                            ? button->convertToWorldSpace(Vec2(20, -20) + Vec2(0, button->getContentSize().height))
                            : worldCentre(button);
        // For the maker button the point lies 20 points in from its top-left corner in its own
        // space. At its scale of 1.15 that is 23 points from the left and top edges of the screen.
        h().tap(at);
        // The screen slides up over the title; its close button takes it away.
        h().advance(1.5);
        Node* screen = h().findByTag(PLCollect::kContainerLayerTag);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(PLCollect::sharedInstance()->isVisible());
        tapOn(h(), h().findByTag(PLCollect::kCloseButtonTag));
        h().advance(0.6);
        EXPECT_FALSE(PLCollect::sharedInstance()->isVisible());
    }
    EXPECT_EQ(h().countLog("PLCollect::show"), 6);   // three openings, three closings
    // Three and not six: closing the screen does not play this sound.
    EXPECT_EQ(h().audio().countOf(RA::Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 3u);
    // The very same layer is still there, so the screen was laid over the title and no scene
    // change took place.
    EXPECT_EQ(h().runningScene()->getChildren()[0], layer);
    EXPECT_TRUE(layer->isVisible());
}

TEST_F(TitleTest, ThePrivacyPageOpensOnlyPastTheParentalGate)
{
    IntroScene* layer = openTitle();
    tapOn(h(), named<MenuItem>(h(), "intro/menu/forParents"));
    PLParentalGate* gate = PLParentalGate::getInstanceIfExists();
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->isPromptShowing());
    // The gate carries the button's tag as its item id and hands it back to the layer's
    // gotValidSwipe(), which opens the page for this id alone.
    EXPECT_EQ(gate->getItemId(), IntroScene::kForParentsTag);
    EXPECT_EQ(gate->getDelegate(), static_cast<PLParentalGateDelegate*>(layer));
    EXPECT_EQ(privacyPageOpenings(), 0);

    // A tap outside the instruction closes it; nothing opens, and the bear
    // button under the tap did not get it.
    h().advance(PLParentalGate::kPromptSettleTime);
    tapOn(h(), named<MenuItem>(h(), "intro/menu/bear"));
    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_EQ(privacyPageOpenings(), 0);
    EXPECT_EQ(h().countLog("PLCollect::show"), 0);

    tapOn(h(), named<MenuItem>(h(), "intro/menu/forParents"));
    twoFingerSwipeDown(h());
    EXPECT_EQ(privacyPageOpenings(), 1);
    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_EQ(h().countTrace("analytics ParentalGate_Valid_Swipe"), 1);
}

TEST_F(TitleTest, ADoubleTapOnForParentsLeavesThePromptOpen)
{
    ASSERT_NE(openTitle(), nullptr);
    tapOn(h(), named<MenuItem>(h(), "intro/menu/forParents"));
    // Follows the first tap without waiting for the settle time, so it must count neither as a tap
    // outside the prompt nor as a second request.
    tapOn(h(), named<MenuItem>(h(), "intro/menu/forParents"));
    PLParentalGate* gate = PLParentalGate::getInstanceIfExists();
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->isPromptShowing());
    twoFingerSwipeDown(h());
    EXPECT_EQ(privacyPageOpenings(), 1);
}

TEST_F(TitleTest, AChildPlayingWithThePromptNeverOpensThePrivacyPage)
{
    // Minutes of taps, drags and fingers that are not two swiping down,
    // with the prompt asked for again and again and the game sent away now
    // and then. The privacy page stays shut and the title stays up.
    openTitle();
    // A fixed seed, so that a failing round comes up again when the test is run again.
    std::mt19937 random(7);
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const Size size = visible();
    auto anywhere = [&] { return Vec2(uniform(0, size.width), uniform(0, size.height)); };
    // Draws points until one lies more than 90 points from the play button's centre, since a tap
    // on play would rightly leave the title. On a 320 by 568 screen that circle covers about 14
    // percent, so few draws are repeated.
    auto awayFromPlay = [&] {
        for (;;) {
            const Vec2 p = anywhere();
            if (p.distance(Vec2(size.width / 2, 0.4f * size.height)) > 90) return p;
        }
    };
    int prompts = 0;
    for (int round = 0; round < 400; ++round) {
        PLParentalGate* gate = PLParentalGate::getInstanceIfExists();
        // Asks again in every third round, and only while the prompt is closed, so the gestures
        // meet both an open prompt and the bare title.
        if (gate && !gate->isPromptShowing() && round % 3 == 0) {
            tapOn(h(), named<MenuItem>(h(), "intro/menu/forParents"));
            ++prompts;
        }
        switch (random() % 6) {
        case 0: h().tap(awayFromPlay()); break;
        // Only the start is kept away from the play button; the drag may end on it.
        case 1: h().drag(awayFromPlay(), anywhere(), uniform(0.05f, 1.0f)); break;
        case 2: {   // one or three fingers swiping down
            const int fingers = random() % 2 ? 1 : 3;
            std::vector<Vec2> starts, travels;
            for (int f = 0; f < fingers; ++f) {
                starts.push_back(Vec2(uniform(60, 260), uniform(300, 400)));
                // Points count upwards, so a negative y is a downward swipe.
                travels.push_back(Vec2(0, -120));
            }
            swipe(h(), starts, travels);
            break;
        }
        case 3: {   // two fingers any way but down
            // The last entry is two fingers that go down and lift without moving.
            const Vec2 ways[] = {Vec2(0, 120), Vec2(120, 0), Vec2(-120, 0), Vec2(0, 0)};
            const Vec2 way = ways[random() % 4];
            swipe(h(), {Vec2(130, 300), Vec2(190, 300)}, {way, way});
            break;
        }
        case 4: {   // two fingers down while a third rests
            // Two of the fingers do exactly what the gate asks for, but the third touch has to
            // spoil the gesture.
            swipe(h(), {Vec2(130, 350), Vec2(190, 350), Vec2(160, 100)}, {Vec2(0, -120), Vec2(0, -120), Vec2(0, 0)});
            break;
        }
        default:
            Director::getInstance()->stopAnimation();
            // Time passes while the animation is stopped, as it does when the game is away, and
            // again after it is resumed.
            h().advance(uniform(0, 2));
            Director::getInstance()->startAnimation();
            h().advance(uniform(0, 3));
            break;
        }
        // Checked in each round, so that a failure names the round in which the title was lost.
        ASSERT_NE(title(), nullptr) << "round " << round;
    }
    // Guards the result below: if the prompt had hardly ever been open, a page that stayed shut
    // would prove little.
    EXPECT_GT(prompts, 20) << "the prompt was asked for and closed again and again";
    EXPECT_GT(Director::getInstance()->getTotalTime(), 120.0) << "minutes of play";
    EXPECT_EQ(privacyPageOpenings(), 0);
    // Stricter than the count of openings: the gate itself must not have accepted a swipe,
    // whatever the title would have done with it.
    EXPECT_EQ(h().countLog("GOT VALID SWIPE"), 0);
}

TEST_F(TitleTest, TheGatesAnswerForAnotherItemIsIgnored)
{
    IntroScene* layer = openTitle();
    // Calls the delegate method directly, leaving out the gate and its gestures, to test the check
    // of the item id alone.
    layer->gotValidSwipe(IntroScene::kMoreGamesTag);
    layer->gotValidSwipe(0);
    EXPECT_EQ(privacyPageOpenings(), 0);
    // No Java call of any kind, so a page with another address would be noticed too.
    EXPECT_EQ(engine::DesktopJava::instance().calls().size(), 0u);
    layer->gotValidSwipe(IntroScene::kForParentsTag);
    // The same layer answers to the right id, so the earlier calls were turned down because of
    // their ids.
    EXPECT_EQ(privacyPageOpenings(), 1);
}

// Events and clean-up ---------------------------------------------------------

struct ReloadCase {
    const char* name;
    const char* event;
    bool inBackground;
};

void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.name; }

class TitleReloadTest : public TitleTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(TitleReloadTest, ReAddsItsSheetUnlessInTheBackground)
{
    const ReloadCase& c = GetParam();
    openTitle();
    SpriteFrameCache::getInstance()->removeSpriteFramesFromFile("intro.plist");
    // Makes sure that the sheet is really gone; otherwise finding it loaded afterwards would say
    // nothing about the handler.
    ASSERT_FALSE(SpriteFrameCache::getInstance()->isSheetLoaded("intro.plist"));
    // Set before the event is posted, because the handler decides by this flag whether to load the
    // sheet.
    UserDefault::getInstance()->setBoolForKey(PLKeys::kAppInBackground, c.inBackground);

    NotificationCenter::getInstance()->postNotification(c.event);
    EXPECT_EQ(SpriteFrameCache::getInstance()->isSheetLoaded("intro.plist"), !c.inBackground);
    // Exactly one of the two messages is expected in each case, so a handler that ran twice or
    // took both paths would fail.
    EXPECT_EQ(h().countLog("RELOAD TEXTURES CALLED BUT IN BACKGROUND!!"), c.inBackground ? 1 : 0);
    EXPECT_EQ(h().countLog("RELOADING SPRITE CACHE AFTER PURGE CLEAN UP!!"), c.inBackground ? 0 : 1);
}

// Both events are tried in both states, as the title is expected to treat them alike.
INSTANTIATE_TEST_SUITE_P(Events, TitleReloadTest,
                         ::testing::Values(ReloadCase{"ForegroundReloads", PLEvents::kWillEnterForeground, false},
                                           ReloadCase{"PurgeReloads", PLEvents::kTextureCachePurged, false},
                                           ReloadCase{"ForegroundInBackground", PLEvents::kWillEnterForeground, true},
                                           ReloadCase{"PurgeInBackground", PLEvents::kTextureCachePurged, true}),
                         [](const ::testing::TestParamInfo<ReloadCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TitleTest, ATitleBuiltAndDroppedUnseenStopsObserving)
{
    openTitle();
    // Taken as a baseline, so the test does not depend on how many others observe the event.
    const std::size_t observers = NotificationCenter::getInstance()->observerCount(PLEvents::kPLSlideWillShow);
    {
        Scene* unseen = IntroScene::scene();
        (void)unseen;
    }
    // A title observes from the moment it is built, even if it never runs, and the autorelease
    // pool is what still keeps it alive here.
    EXPECT_EQ(NotificationCenter::getInstance()->observerCount(PLEvents::kPLSlideWillShow), observers + 1);
    // Emptying the pool drops the last reference to the unseen scene. Its layer has to remove its
    // observer as it goes, or the next post would call into a destroyed object.
    AutoreleasePool::current().clear();
    EXPECT_EQ(NotificationCenter::getInstance()->observerCount(PLEvents::kPLSlideWillShow), observers);
    // The event reaches only the title on screen.
    NotificationCenter::getInstance()->postNotification(PLEvents::kPLSlideWillShow);
    h().advance(1.0);
    // The title on screen still reacts as usual, with the bear button ending at 0.4 * 568 = 227.2
    // points.
    EXPECT_NEAR(named<MenuItem>(h(), "intro/menu/bear")->getPositionY(), 0.4f * visible().height, 0.01);
}

} // namespace
