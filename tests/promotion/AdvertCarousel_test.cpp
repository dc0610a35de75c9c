// The advert carousel, which no game scene opens, as a host opens it over
// a screen: found and touched through the node tree. Paging by arrows
// (not within 0.5 s of a page change), by drags that settle on the nearest
// page and by quick flicks; the dots follow; a page opens its app's store
// page; a tap outside the pages closes it; the document's switch turns it
// off; its pages come from the document's big-ad section, without this
// app, and the preferred app's page comes first; and a child playing with
// it for minutes leaves nothing behind.

#include "app/PLKeys.h"
#include "dialogs/PLMenuItemImage.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "promotion/PLAdvertSystem.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLScrollViewWithMenu.h"
#include "tests/promotion/promotion_fixture.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TouchProbe.h"

#include <cmath>

using namespace promotest;
using namespace engine;

namespace {

class CarouselTest : public PromotionTest {
protected:
    void SetUp() override
    {
        PromotionTest::SetUp();
        h().runScene(testsupport::TouchProbe::sceneWith(&probe));
    }
    PLAdvertSystem* carousel() { return PLAdvertSystem::sharedInstance(); }
    Node* named(const std::string& name) { return testsupport::nodeNamed(h().runningScene(), name); }
    void tapOn(const std::string& name)
    {
        Node* node = named(name);
        ASSERT_NE(node, nullptr) << name;
        h().tap(testsupport::worldCentre(node));
    }
    // The page the strip stands on, from where it stands.
    int stripPage()
    {
        const float pw = carousel()->getPageRect().size.width;
        return static_cast<int>(std::lround(-carousel()->getScrollView()->getContentOffset().x / pw));
    }
    int dotPage()
    {
        Node* dots = named("carouselDots");
        Node* current = named("carouselCurrentDot");
        int index = 0, found = -1;
        for (Node* dot : dots->getChildren()) {
            if (dot == current) continue;
            if (dot->getPosition().distance(current->getPosition()) < 0.01f) found = index;
            ++index;
        }
        return found;
    }
    void expectPage(int page, const char* what)
    {
        EXPECT_EQ(carousel()->getCurrentPage(), page) << what;
        EXPECT_EQ(stripPage(), page) << what;
        EXPECT_EQ(dotPage(), page) << what;
    }
    Size visible() const { return Director::getInstance()->getVisibleSize(); }
    Vec2 centre() const { return Vec2(visible().width / 2, visible().height / 2); }
    // A promotion document newer than the shipped one, with `rootExtra`
    // after its mode.
    void writeDocument(const std::vector<Section>& sections, const std::string& rootExtra = "")
    {
        std::string doc = documentXml("500", sections);
        doc.replace(doc.find("</mode>") + 7, 0, rootExtra);
        writeFile(writable(PLCollect::kRemoteConfig), doc);
    }
    static App bigAd(const std::string& name, const std::string& localId, const std::string& bundleId)
    {
        return {name, localId, bundleId, "https://promo.example.com/plcollect_bigad_" + localId + ".jpg", "big_ad"};
    }

    testsupport::TouchProbe* probe = nullptr;
};

TEST_F(CarouselTest, ArrowsDragsAndFlicksPageTheStripAndTheDotsFollow)
{
    carousel()->setStartingPageAndShow(probe);
    ASSERT_TRUE(carousel()->getIsShowing());
    ASSERT_EQ(carousel()->getPageCount(), 4) << "the built-in pages, with no document";
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey(PLKeys::kHasSeenPLAdvertBefore));
    h().advance(0.2);
    expectPage(0, "the first opening ever");

    tapOn("carouselRight");
    h().advance(0.2);
    tapOn("carouselRight");   // within 0.5 s of the change: nothing
    h().advance(0.5);
    expectPage(1, "one arrow step");
    tapOn("carouselRight");
    h().advance(0.6);
    expectPage(2, "a later arrow step");
    tapOn("carouselLeft");
    h().advance(0.6);
    expectPage(1, "back");

    const float pw = carousel()->getPageRect().size.width;
    // A slow drag most of a page to the left settles on the next page.
    h().drag(centre() + Vec2(0.35f * pw, 0), centre() - Vec2(0.35f * pw, 0), 0.8);
    h().advance(0.7);
    expectPage(2, "drag");
    // A quick flick of 60 points to the right rounds back to the same
    // place, and still moves one page back.
    h().drag(centre(), centre() + Vec2(60, 0), 0.05);
    h().advance(0.7);
    expectPage(1, "flick");
    // A short drag of 30 points is no flick.
    h().drag(centre(), centre() - Vec2(30, 0), 0.05);
    h().advance(0.7);
    expectPage(1, "short drag");
}

TEST_F(CarouselTest, APageOpensItsStorePageAndATapOutsideCloses)
{
    carousel()->setStartingPageAndShow(probe);
    h().advance(0.2);
    tapOn("carouselRight");
    h().advance(0.6);
    h().tap(centre());
    EXPECT_EQ(h().countTrace("java EngineActivity.openURL(https://play.google.com/store/apps/details?id=com.example.moongarden)"),
              1);
    tapOn("carouselPlay");   // the play button opens the page shown
    EXPECT_EQ(h().countTrace("java EngineActivity.openURL(https://play.google.com/store/apps/details?id=com.example.moongarden)"),
              2);
    EXPECT_EQ(probe->taps, 0) << "nothing got past it";

    h().tap(Vec2(5, 5));
    h().advance(0.1);
    EXPECT_TRUE(carousel()->isAnimating()) << "closing";
    EXPECT_LT(carousel()->getScale(), 1);
    h().advance(0.4);
    EXPECT_FALSE(carousel()->getIsShowing());
    EXPECT_EQ(carousel()->getParent(), nullptr);
    h().tap(Vec2(5, 5));
    EXPECT_EQ(probe->taps, 1) << "the screen has its touches back";
}

struct SwitchCase {
    const char* element;
    bool opens;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << (c.element[0] ? c.element : "(absent)"); }

class CarouselSwitchTest : public CarouselTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CarouselSwitchTest, TheDocumentsSwitchDecidesWhetherItOpens)
{
    writeDocument({{"big_ad", "", {bigAd("Moon Garden", "examplegarden", "com.example.moongarden")}}}, GetParam().element);
    PLCollect::sharedInstance();
    carousel()->setStartingPageAndShow(probe);
    EXPECT_EQ(carousel()->getIsShowing(), GetParam().opens);
    EXPECT_EQ(carousel()->getParent() != nullptr, GetParam().opens);
    carousel()->hide(true);
    carousel()->showOnAppReturnsWithRunningScene(0, true);
    EXPECT_EQ(carousel()->getIsShowing(), GetParam().opens);
    EXPECT_EQ(carousel()->getParent() != nullptr, GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(Switch, CarouselSwitchTest,
                         ::testing::Values(SwitchCase{"", true},
                                           SwitchCase{"<pladvert_enabled>true</pladvert_enabled>", true},
                                           SwitchCase{"<pladvert_enabled>yes</pladvert_enabled>", false},
                                           SwitchCase{"<pladvert_enabled>false</pladvert_enabled>", false}));

TEST_F(CarouselTest, PagesComeFromTheBigAdSectionWithoutThisAppAndThePreferredAppFirst)
{
    writeDocument({{"big_ad", "",
                    {bigAd("Moon Garden", "examplegarden", "com.example.moongarden"),
                     bigAd("Tiny Train Yard", "exampletrains", "com.example.tinytrainyard"),
                     {"Toytown Clinic", "com.example.toytownclinic", "com.example.toytownclinic",
                      "https://promo.example.com/icon_toytownclinic.png", "big_ad"},
                     bigAd("Bakery Buddies", "examplebakery", "com.example.bakerybuddies")}}});
    PLCollect::sharedInstance();
    ASSERT_EQ(carousel()->getPageCount(), 3);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(carousel()->itemForPage(i)->getAppName());
    EXPECT_EQ(names, (std::vector<std::string>{"Moon Garden", "Tiny Train Yard", "Bakery Buddies"}));
    // Each page is a button of its own: the pressed look is a darkened copy.
    auto* page = dynamic_cast<PLMenuItemImage*>(named("carouselPage0"));
    if (!page) {
        carousel()->setStartingPageAndShow(probe);
        page = dynamic_cast<PLMenuItemImage*>(named("carouselPage0"));
    }
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->getSelectedImage(), nullptr);
    EXPECT_NE(page->getSelectedImage(), page->getNormalImage());
    EXPECT_EQ(page->getSelectedImage()->getColor(), Color3B(125, 125, 125));
    // The more-games screen keeps its own frames for these apps.
    for (int i = 0; i < 3; ++i)
        if (Sprite* frame = carousel()->itemForPage(i)->getAppFrameSprite())
            EXPECT_EQ(dynamic_cast<MenuItem*>(frame->getParent()), nullptr);

    // A later opening would be random; the preferred app's page wins.
    UserDefault::getInstance()->setBoolForKey(PLKeys::kHasSeenPLAdvertBefore, true);
    carousel()->hide(true);
    for (int i = 0; i < 5; ++i) {
        carousel()->setStartingPageAndShow(probe);
        EXPECT_EQ(carousel()->getCurrentPage(), 2);
        carousel()->hide(true);
    }
}

// A child with the open carousel: random taps, drags and several fingers,
// trips to the background, for five simulated minutes.
TEST_F(CarouselTest, AChildPlayingWithItForMinutesLeavesNothingBehind)
{
    engine::seedRandom(4242);
    const Size v = visible();
    auto point = [&] { return Vec2(engine::random01() * v.width, engine::random01() * v.height); };
    for (double t = 0; t < 300;) {
        if (!carousel()->getIsShowing()) carousel()->setStartingPageAndShow(probe);
        const int what = engine::randomInt(0, 9);
        if (what < 4) {
            h().tap(point());
        } else if (what < 7) {
            h().drag(point(), point(), 0.05 + engine::random01() * 0.5);
        } else if (what < 9) {
            const Vec2 a = point(), b = point();
            h().touchDown(0, a);
            h().touchDown(1, b);
            h().frame();
            h().touchMove(0, point());
            h().touchMove(1, point());
            h().frame();
            h().touchUp(1, b);
            h().touchUp(0, a);
        } else {
            Director::getInstance()->stopAnimation();
            h().advance(1);
            Director::getInstance()->startAnimation();
        }
        const double pause = 0.1 + engine::random01();
        h().advance(pause);
        t += pause + 0.3;
        const int page = carousel()->getCurrentPage();
        ASSERT_GE(page, 0);
        ASSERT_LT(page, carousel()->getPageCount());
    }
    carousel()->hide(true);
    EXPECT_EQ(carousel()->getParent(), nullptr);
    const int before = probe->taps;
    h().tap(Vec2(5, 5));
    EXPECT_EQ(probe->taps, before + 1) << "no pop-up left taking touches";
}

} // namespace
