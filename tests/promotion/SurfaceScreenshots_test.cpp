// Every pop-up of this part of the library drawn by the software renderer
// on a tall phone (640x1136) and a tablet (768x1024), written as PNG under
// the build folder (screenshots/surface_<name>_<screen>.png) for a person
// to look at; each shot must show the surface's own pixels where it
// stands (they change when the surface is hidden).

#include "dialogs/PLAlertDialog.h"
#include "dialogs/PLCloseOnTouchDarkLayer.h"
#include "dialogs/PLMenuItemImage.h"
#include "dialogs/PLModalMenu.h"
#include "dialogs/PLRewardAdDialogGeneric.h"
#include "engine/director/Director.h"
#include "engine/jni/DesktopJava.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Keyboard.h"
#include "hosts/common/Screenshots.h"
#include "platform/PLAdMobWrapper.h"
#include "promotion/PLAdvertSystem.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLCollect.h"
#include "promotion/PLCollection.h"
#include "promotion/PLMenuAd.h"
#include "promotion/PLPushNotification.h"
#include "promotion/PLSlide.h"
#include "promotion/PLSubscribe.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/ScreenCases.h"
#include "tests/support/TouchProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

using testsupport::ScreenCase;

// Each test opens one pop-up on a running scene, advances the harness until it has settled, and
// passes it to shoot(). That draws a frame, writes it as a PNG, draws again with the surface
// hidden and compares one pixel at the centre of the chosen node. SetUp() has to run the scene
// first, because the tests hang their pop-ups on `probe` and shoot() draws whatever scene is
// running. The suite runs once for each screen, so positions come from the visible size or from
// the nodes themselves.
class SurfaceScreenshotTest : public testsupport::EngineTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    testsupport::HarnessOptions options() const override { return testsupport::optionsFor(GetParam()); }
    void SetUp() override
    {
        EngineTest::SetUp();
        // sceneWith() fills `probe` through the pointer, so the tests have a parent for their
        // pop-ups from here on.
        Scene* scene = testsupport::TouchProbe::sceneWith(&probe);
        // A sky-blue screen under the pop-ups, as a game screen would be.
        scene->addChild(LayerColor::create(Color4B(120, 190, 240, 255)), -10);
        h().runScene(scene);
    }
    // Writes the shot and checks that `surface` shows where it stands.
    void shoot(const std::string& name, Node* surface, Node* shown)
    {
        host::FrameRenderer frame;
        Scene* scene = h().runningScene();
        // The picture is written from this first draw, before anything is hidden, so the PNG shows
        // the surface.
        const SoftwareRenderer* canvas = frame.draw(scene);
        const std::string path =
            std::string(TOYTOWN_BINARY_ROOT) + "/screenshots/surface_" + name + "_" + GetParam().name + ".png";
        // A failed ASSERT leaves only shoot(), not the test that called it, so code after a
        // shoot() call still runs.
        ASSERT_TRUE(frame.write(path)) << path;
        // The pixels are copied out, four bytes each, because the second draw goes through the
        // same renderer and `canvas` only points at its result.
        const std::vector<std::uint8_t> with(canvas->getPixels(),
                                             canvas->getPixels() + canvas->getWidth() * canvas->getHeight() * 4);
        // Hidden for one draw only and then shown again, so the test gets its surface back as it
        // was.
        surface->setVisible(false);
        canvas = frame.draw(scene);
        surface->setVisible(true);
        // `shown` must be the surface or a node inside it. Otherwise hiding the surface would
        // leave this pixel as it was and the check would fail.
        const Vec2 p = canvas->pointToPixel(testsupport::worldCentre(shown));
        // These bounds come before the index is worked out: a centre off the screen would read
        // outside both pixel buffers.
        ASSERT_GE(p.x, 0);
        ASSERT_GE(p.y, 0);
        ASSERT_LT(p.x, canvas->getWidth());
        ASSERT_LT(p.y, canvas->getHeight());
        // Rows lie one after another: on a canvas 640 wide, pixel (320, 568) starts at byte (568 *
        // 640 + 320) * 4 = 1455360.
        const std::size_t at = (static_cast<std::size_t>(p.y) * canvas->getWidth() + static_cast<std::size_t>(p.x)) * 4;
        // A difference in one of the four bytes is enough. A node whose centre has the same colour
        // as what lies behind it would fail even when drawn, so pass one with a distinct centre.
        EXPECT_NE(std::memcmp(&with[at], canvas->getPixels() + at, 4), 0) << name << ": nothing of it at its centre";
    }
    testsupport::TouchProbe* probe = nullptr;
};

TEST_P(SurfaceScreenshotTest, AlertDialog)
{
    PLAlertDialog* dialog = PLAlertDialog::createFromFile(PLAlertDialog::kThreeButtonFile);
    ASSERT_NE(dialog, nullptr);
    probe->addChild(dialog, 10);
    dialog->setText("Would you like to hear the doctor's song again?", "Encore?");
    dialog->show(0.3f);
    // The wait is well beyond the 0.3 given to show(), so the shot is not taken halfway through
    // the opening.
    h().advance(1.2);
    shoot("alert", dialog, testsupport::nodeNamed(dialog, "card"));
}

TEST_P(SurfaceScreenshotTest, ModalMenuWithAPressedButton)
{
    const Size visible = Director::getInstance()->getVisibleSize();
    std::vector<MenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        PLMenuItemImage* item = PLMenuItemImage::create("AlertView/pl_alert_btn.png", nullptr);
        // The three buttons stand at 0.6, 0.5 and 0.4 of the visible height, one below the other.
        item->setPosition(visible.width / 2, visible.height * (0.6f - 0.1f * i));
        if (Label* text = Label::create(i == 0 ? "Pressed" : "Button", "Arial-BoldMT", 16)) {
            // The label is a child of the button, so half the button's content size puts it in the
            // middle of the button, wherever that stands.
            text->setPosition(item->getContentSize().width / 2, item->getContentSize().height / 2);
            item->addChild(text, 1);
        }
        items.push_back(item);
    }
    PLModalMenu* menu = PLModalMenu::create({items[0], items[1], items[2]});
    // With the menu at the origin, the item positions worked out from the visible size hold
    // unchanged inside the probe.
    menu->setPosition(0, 0);
    probe->addChild(menu, 10);
    h().touchDown(0, testsupport::worldCentre(items[0]));   // held: the darkened copy shows
    h().frame();
    shoot("modalmenu", menu, items[0]);
    // The finger is lifted in the corner, away from the button, so no touch is left down when the
    // test ends.
    h().touchUp(0, Vec2(1, 1));
}

TEST_P(SurfaceScreenshotTest, MailingListSignUp)
{
    PLSubscribe* signUp = PLSubscribe::create();
    signUp->setParentLayer(probe);
    signUp->show();
    h().advance(0.6);
    // The test does not open the edit box itself, so the typed text arrives only if show() has
    // left the box taking input.
    Keyboard::typeText("parent@example.com");
    h().frame();
    shoot("signup", signUp, signUp->getEditBox());
}

TEST_P(SurfaceScreenshotTest, RewardedOffer)
{
    PLAdMobWrapper::sharedInstance()->showVideoRewardDialogForItem(probe, nullptr);
    h().advance(1.0);
    // The wrapper does not hand the dialog back, so it is looked up afterwards, and null here
    // means that none was opened.
    PLRewardAdDialogGeneric* offer = PLRewardAdDialogGeneric::getInstanceIfExists();
    ASSERT_NE(offer, nullptr);
    shoot("rewarded", offer, offer->getDialog());
}

TEST_P(SurfaceScreenshotTest, NoVideoNotice)
{
    Node* notice = PLAdMobWrapper::sharedInstance()->showNoRewardedVideoNotice(probe);
    ASSERT_NE(notice, nullptr);
    h().advance(0.5);
    shoot("novideo", notice, testsupport::nodeNamed(notice, "card"));
}

TEST_P(SurfaceScreenshotTest, CollectionTray)
{
    // The platform reports every app installed: the badges show.
    DesktopJava::instance().setBooleanAnswer("EngineActivity.canOpenURL", true);
    PLCollection* tray = PLCollection::sharedInstance();
    tray->setParentLayer(probe);
    tray->addScreen(6);
    tray->show();
    h().advance(0.6);
    shoot("tray", tray, tray->getTray());
}

// The promotion surfaces below read the shipped promotion document.

TEST_P(SurfaceScreenshotTest, SlideUpAd)
{
    // Called for the instance it brings up; the slide is asked for only after it.
    PLCollect::sharedInstance();
    PLSlide* slide = PLSlide::sharedInstance();
    slide->show(probe);
    h().advance(1.2);
    ASSERT_NE(slide->getBanner(), nullptr);
    shoot("slideup", slide, slide->getBanner());
}

TEST_P(SurfaceScreenshotTest, MenuAd)
{
    PLCollect::sharedInstance();
    PLMenuAd* ad = PLMenuAd::sharedInstance();
    ad->show();
    h().advance(1.2);
    // Checked before the next line calls through the pointer to reach the frame sprite.
    ASSERT_NE(ad->getSelectedAdItem(), nullptr);
    shoot("menuad", ad, ad->getSelectedAdItem()->getAppFrameSprite());
}

TEST_P(SurfaceScreenshotTest, PushOffer)
{
    PLCollect* collect = PLCollect::sharedInstance();
    PLPushNotification* push = PLPushNotification::sharedInstance();
    push->setLocalAppId("examplegarden");
    push->setPushType(PLPushNotification::kLaunchedType);
    // Both ready flags are set by hand, before showPush(), so the test does not wait for a
    // configuration or a picture to arrive.
    push->setPushConfigIsReady(true);
    push->setPushImageIsReady(true);
    collect->showPush(nullptr);
    h().advance(2.5);
    ASSERT_TRUE(collect->isVisible());
    shoot("push", collect->getPushPanel(), collect->getPushPanel());
}

TEST_P(SurfaceScreenshotTest, AdvertCarousel)
{
    PLAdvertSystem* carousel = PLAdvertSystem::sharedInstance();
    carousel->setStartingPageAndShow(probe);
    h().advance(0.5);
    shoot("carousel", carousel, testsupport::nodeNamed(carousel, "carouselPage0"));
}

// The suffix depends on the first character of the screen's name: 6 gives Phone, anything else
// Tablet. A third screen needs a suffix of its own, since gtest refuses two tests with the same
// name.
INSTANTIATE_TEST_SUITE_P(Screens, SurfaceScreenshotTest,
                         ::testing::Values(testsupport::kPhoneScreen, testsupport::kTabletScreen),
                         [](const auto& info) { return std::string(info.param.name[0] == '6' ? "Phone" : "Tablet"); });

} // namespace
