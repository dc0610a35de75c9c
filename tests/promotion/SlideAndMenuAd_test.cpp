// The slide-up ad and the menu ad as the game meets them: the real launch,
// the title, the map and home again, found and touched through the node
// tree. The slide-up ad rises on the title from its second visit on and
// opens a store page or the more-games screen; it waits for an open
// carousel and stays away while the more-games screen is up. The map asks
// the menu ad for its button (once, twice after the introduction), which
// advances its rotation; the button exists only once its picture does.

#include "app/GameApplication.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "engine/base/Random.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "promotion/PLAdvertSystem.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLMenuAd.h"
#include "promotion/PLSlide.h"
#include "scenes/ChooseScene.h"
#include "scenes/IntroScene.h"
#include "scenes/MenuClass.h"
#include "tests/promotion/game_launch.h"
#include "tests/support/NodeSearch.h"

#include <memory>

using namespace promotest;
using namespace engine;

namespace {

class SlideAndMenuAdTest : public GameLaunchTest {
protected:
    // Title -> map -> home -> title: one more title visit, by touches.
    void throughTheMapAndHome()
    {
        toTheMap();
        homeToTheTitle();
    }
    engine::Node* banner() { return named("slideBanner"); }
    // The shown banner's picture is the app's own (its file in the item).
    std::string bannerApp() const
    {
        PLAppItem* item = PLSlide::sharedInstance()->getSelectedAdItem();
        return item ? item->getAppName() : "";
    }
};

TEST_F(SlideAndMenuAdTest, TheSlideUpAdRisesOnlyFromTheSecondTitleVisitAndTakesTurns)
{
    launch();
    h().advance(1.5);
    EXPECT_EQ(banner(), nullptr) << "first visit: no ad";
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kSlideAdCounter), 0);

    const Size visible = Director::getInstance()->getVisibleSize();
    std::vector<std::string> apps;
    for (int visit = 2; visit <= 3; ++visit) {
        throughTheMapAndHome();
        Node* shown = banner();
        ASSERT_NE(shown, nullptr) << "visit " << visit;
        EXPECT_LE(box(shown).getMaxY(), 0.5f) << "starts below the edge";
        h().advance(1.0);
        ASSERT_TRUE(testsupport::shownOnScreen(shown));
        EXPECT_NEAR(box(shown).getMinY(), 0, 0.5f);
        EXPECT_NEAR(box(shown).size.width, visible.width, 0.5f) << "widened to the screen";
        EXPECT_NE(testsupport::nodeNamed(h().runningScene(), "slideIcon"), nullptr);
        // The title moved its bottom row out of the ad's way.
        EXPECT_NEAR(h().findByTag(IntroScene::kPlayTag)->getPositionY(), 0.4f * visible.height, 0.5f);
        apps.push_back(bannerApp());
    }
    EXPECT_EQ(apps, (std::vector<std::string>{"Bakery Buddies", "Moon Garden"}));
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kSlideAdCounter), 2);
}

TEST_F(SlideAndMenuAdTest, TheBannerOpensTheStorePageOrTheMoreGamesScreenWithItsApp)
{
    launch();
    throughTheMapAndHome();   // Bakery Buddies: open mode "plcollect", its big ad is shipped
    h().advance(1.0);
    tapOn(banner());
    h().advance(1.5);
    PLCollect* collect = PLCollect::sharedInstance();
    ASSERT_TRUE(collect->isVisible());
    ASSERT_NE(collect->getChosenBigAd(), nullptr);
    EXPECT_EQ(collect->getChosenBigAd()->getLocalAppIdentifier(), "examplebakery");
    EXPECT_EQ(storeOpenings("com.example.bakerybuddies"), 0);
    tapOn(h().findByTag(PLCollect::kCloseButtonTag));
    h().advance(1.0);

    throughTheMapAndHome();   // Moon Garden: the store page
    h().advance(1.0);
    Node* shown = banner();
    ASSERT_NE(shown, nullptr);
    // Down on the banner, out and back, up on it: still a press.
    const Rect b = box(shown);
    const Vec2 on(b.getMidX(), b.getMidY());
    h().touchDown(0, on);
    h().frame();
    EXPECT_EQ(static_cast<Sprite*>(shown)->getColor(), Color3B(100, 100, 100));
    h().touchMove(0, Vec2(on.x, 300));
    h().frame();
    EXPECT_EQ(static_cast<Sprite*>(shown)->getColor(), Color3B(255, 255, 255));
    h().touchMove(0, on);
    h().touchUp(0, on);
    h().frame();
    EXPECT_EQ(storeOpenings("com.example.moongarden"), 1);
    EXPECT_FALSE(collect->isVisible());

    // A finger that went down elsewhere and lifts on the banner opens nothing.
    h().touchDown(0, Vec2(on.x, 300));
    h().touchMove(0, on);
    h().touchUp(0, on);
    h().frame();
    EXPECT_EQ(storeOpenings("com.example.moongarden"), 1);
}

TEST_F(SlideAndMenuAdTest, TheBannerWaitsForTheCarouselAndStaysAwayFromTheMoreGamesScreen)
{
    launch();
    Layer* title = dynamic_cast<Layer*>(h().runningScene()->getChildren()[0]);
    ASSERT_NE(title, nullptr);
    int rises = 0;
    NotificationCenter::getInstance()->addObserver(static_cast<const void*>(this), PLEvents::kPLSlideWillShow, [&](Ref*) { ++rises; });

    PLAdvertSystem::sharedInstance()->setStartingPageAndShow(title);
    ASSERT_TRUE(PLAdvertSystem::sharedInstance()->getIsShowing());
    PLSlide::sharedInstance()->show(title);
    h().advance(1.5);
    ASSERT_NE(banner(), nullptr);
    EXPECT_TRUE(PLSlide::sharedInstance()->getHasAdReady());
    EXPECT_LE(box(banner()).getMaxY(), 0.5f) << "waits below the edge";
    EXPECT_EQ(rises, 0);
    // A tap outside the pages closes the carousel; the banner rises.
    h().tap(Vec2(5, 5));
    h().advance(1.5);
    EXPECT_EQ(rises, 1);
    EXPECT_FALSE(PLSlide::sharedInstance()->getHasAdReady());
    EXPECT_NEAR(box(banner()).getMinY(), 0, 0.5f);

    tapOn(h().findByTag(IntroScene::kMoreGamesTag));
    h().advance(1.5);
    ASSERT_TRUE(PLCollect::sharedInstance()->isVisible());
    const int counter = UserDefault::getInstance()->getIntegerForKey(PLKeys::kSlideAdCounter);
    PLSlide::sharedInstance()->show(title);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kSlideAdCounter), counter) << "nothing chosen";
    EXPECT_EQ(rises, 1);
    NotificationCenter::getInstance()->removeAllObservers(static_cast<const void*>(this));
}

// The menu ad ------------------------------------------------------------------

TEST_F(SlideAndMenuAdTest, TheMapAsksForTheMenuAdOnceOrTwiceAfterTheIntroduction)
{
    // A newer document whose menu ad takes turns (the shipped one restarts).
    const std::string doc = documentXml(
        "500", {{"big_ad", "", {{"Bakery Buddies", "examplebakery", "com.example.bakerybuddies",
                                 "https://promo.example.com/plcollect_bigad_examplebakery.jpg", "big_ad"}}},
                {"menu_ad", "",
                 {{"Tiny Train Yard", "exampletrains", "com.example.tinytrainyard",
                   "https://promo.example.com/plmenuad_exampletrains.png", "menu_ad", ""},
                  {"Zippy Zoo", "examplezoo", "com.example.zippyzoo", "https://promo.example.com/plmenuad_examplezoo.png",
                   "menu_ad", ""}},
                 "<menu_ad_mode>cycle</menu_ad_mode>"}});
    writeFile(writable(PLCollect::kRemoteConfig), doc);
    launch(false);
    tapOn(h().findByTag(IntroScene::kPlayTag));
    ASSERT_TRUE(waitFor("ChooseScene", 2));
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kMenuAdCounter), 1);
    EXPECT_EQ(testsupport::nodeNamed(h().runningScene(), "menuAdButton"), nullptr) << "not placed on the map";

    UserDefault::getInstance()->setBoolForKey(PLKeys::kIntroSequenceDone, true);
    h().advance(0.5);
    tapOn(h().findByTag(MenuClass::kCogTag));
    h().advance(0.7);
    tapOn(h().findByTag(MenuClass::kHomeTag));
    ASSERT_TRUE(waitFor("IntroScene", 2));
    h().advance(0.5);
    tapOn(h().findByTag(IntroScene::kPlayTag));
    ASSERT_TRUE(waitFor("ChooseScene", 2));
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey(PLKeys::kMenuAdCounter), 3);
}

TEST_F(SlideAndMenuAdTest, TheMenuAdButtonExistsOnlyOnceItsPictureHasArrived)
{
    // Late enough that the launch is over before it arrives.
    testsupport::HttpTestServer::Route late =
        testsupport::HttpTestServer::slowStart(std::chrono::milliseconds(1500), pngBytes(200, 60, 200, 40, 40));
    late.contentType = "image/png";
    server.setRoute("/pics/plmenuad_fresh.png", late);
    server.setRoute("/pics/plmenuad_fresh-sd.png", late);
    const std::string doc = documentXml(
        "500", {{"menu_ad", "",
                 {{"Fresh Game", "examplefresh", "com.example.fresh", server.url("/pics/plmenuad_fresh.png"), "menu_ad", ""}},
                 "<menu_ad_mode>single</menu_ad_mode>"}});
    writeFile(writable(PLCollect::kRemoteConfig), doc);
    launch();
    PLMenuAd* ad = PLMenuAd::sharedInstance();
    EXPECT_EQ(ad->getMenuItem(), nullptr) << "no picture yet";
    ASSERT_TRUE(settle());
    EXPECT_GE(requestsTo("/pics/plmenuad_fresh.png") + requestsTo("/pics/plmenuad_fresh-sd.png"), 1);
    MenuItem* button = ad->getMenuItem();
    ASSERT_NE(button, nullptr) << "the picture is cached now";
    auto* item = dynamic_cast<MenuItemSprite*>(button);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->getNormalImage(), nullptr);
    ASSERT_NE(item->getSelectedImage(), nullptr);
    EXPECT_NE(item->getNormalImage(), item->getSelectedImage());
    EXPECT_EQ(item->getSelectedImage()->getColor(), Color3B(64, 64, 64));
    EXPECT_EQ(item->getNormalImage()->getContentSize(), Size(100, 30)) << "its picture";

    // Its open mode is the store: a press opens the store page.
    item->activate();
    EXPECT_EQ(storeOpenings("com.example.fresh"), 1);
}

} // namespace

namespace {

// A child on the title with the ad up: random taps (the banner, the
// buttons, the more-games screen that opens), drags, two fingers, trips to
// the background and back, for five simulated minutes.
TEST_F(SlideAndMenuAdTest, AChildPlayingOnTheTitleWithTheAdUpMeetsNoFault)
{
    launch();
    throughTheMapAndHome();
    h().advance(1.0);
    ASSERT_NE(banner(), nullptr);
    engine::seedRandom(1717);
    const Size v = Director::getInstance()->getVisibleSize();
    auto point = [&] { return Vec2(engine::random01() * v.width, engine::random01() * v.height); };
    for (double t = 0; t < 300;) {
        const int what = engine::randomInt(0, 19);
        if (what < 6) {
            h().tap(point());
        } else if (what < 9 && banner()) {
            h().tap(testsupport::worldCentre(banner()));
        } else if (what < 13) {
            h().drag(point(), point(), 0.05 + engine::random01() * 0.5);
        } else if (what < 17) {
            const Vec2 a = point(), b = point();
            h().touchDown(0, a);
            h().touchDown(1, b);
            h().frame();
            h().touchMove(1, point());
            h().frame();
            h().touchUp(0, a);
            h().touchUp(1, b);
        } else if (what < 19) {
            app->applicationDidEnterBackground();
            h().advance(0.5);
            app->applicationWillEnterForeground();
        } else if (!PLCollect::sharedInstance()->isVisible()) {
            // Back to the title through the map now and then.
            Scene* s = h().runningScene();
            if (s && !s->getChildren().empty() && std::string(s->getChildren()[0]->getDescription()) == "IntroScene")
                throughTheMapAndHome();
        }
        const double pause = 0.1 + engine::random01();
        h().advance(pause);
        t += pause + 0.3;
    }
    // Whatever is open, the game still answers: the title comes back.
    h().advance(3.0);
    ASSERT_NE(h().runningScene(), nullptr);
}

} // namespace
