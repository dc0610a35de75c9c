// The more-games screen as a child and a parent meet it: opened from the
// title and from the map by their buttons, found and touched only through
// the node tree. It slides up over a still picture of the scene, scrolls,
// shows badges, follows the document's prune and collection modes, opens
// apps and store pages, sends the mail and sign-up items through the
// parental gate, opens the rate prompt, and survives being played with.

#include "app/GameApplication.h"
#include "app/PLKeys.h"
#include "dialogs/PLParentalGate.h"
#include "dialogs/PLRateAppDialog.h"
#include "engine/base/Random.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "hosts/common/Screenshots.h"
#include "platform/IOSWrapper.h"
#include "promotion/PLAppItem.h"
#include "scenes/ChooseScene.h"
#include "scenes/IntroScene.h"
#include "tests/promotion/game_launch.h"
#include "tests/support/GameTestHelpers.h"

#include <memory>

using namespace promotest;
using namespace engine;

namespace {

enum class From { Title, Map };

class MoreGamesTest : public GameLaunchTest {
protected:
    void launch(From from = From::Title)
    {
        GameLaunchTest::launch();
        if (HasFatalFailure() || from == From::Title) return;
        toTheMap();
    }

    static Size visible() { return Director::getInstance()->getVisibleSize(); }
    bool onScreen(const Node* node) const
    {
        const Vec2 c = testsupport::worldCentre(node);
        return c.y > 60 && c.y < visible().height - 60;
    }

    // The opening button of the scene on screen.
    void openScreen(From from)
    {
        testsupport::tapOn(h(), h().findByTag(from == From::Title ? IntroScene::kMoreGamesTag : ChooseScene::kMakerButtonTag));
        h().advance(2.2);   // slide up, then the first scroll to the top
    }
    Node* content() { return h().findByTag(PLCollect::kContainerLayerTag); }
    std::vector<Node*> holders()
    {
        std::vector<Node*> out;
        if (Node* c = content())
            for (Node* child : c->getChildren())
                if (child->getTag() == PLCollect::kIconHolderTag) out.push_back(child);
        return out;
    }
    // The frame of the item called `name` in the document.
    Node* frameOf(const std::string& title) const
    {
        for (const auto& section : PLCollect::sharedInstance()->getSections())
            for (const auto& item : section->mergedItems())
                if (item->getAppTitle() == title && item->getAppFrameSprite()) return item->getAppFrameSprite();
        return nullptr;
    }
    // Drags the list until the node is on screen.
    void scrollTo(const Node* node)
    {
        ASSERT_NE(node, nullptr);
        for (int i = 0; i < 12 && !onScreen(node); ++i) {
            const float x = visible().width / 2;
            const bool below = testsupport::worldCentre(node).y < visible().height / 2;
            h().drag(Vec2(x, below ? 150 : 400), Vec2(x, below ? 400 : 150), 0.4);
            h().advance(1.5);
        }
        ASSERT_TRUE(onScreen(node));
    }
    int badgeShown(Node* holder) const
    {
        for (int tag : {PLAppItem::kInstalledBadgeTag, PLAppItem::kFanBadgeTag, PLAppItem::kFreeBadgeTag,
                        PLAppItem::kNewBadgeTag})
            if (Node* b = holder->getChildByTag(tag); b && b->isVisible()) return tag;
        return 0;
    }
    std::string headerText(const std::string& prefix)
    {
        std::string found;
        std::function<void(Node*)> walk = [&](Node* n) {
            if (auto* l = dynamic_cast<Label*>(n); l && l->getString().rfind(prefix, 0) == 0) found = l->getString();
            for (Node* c : n->getChildren()) walk(c);
        };
        if (content()) walk(content());
        return found;
    }
    PLRateAppDialog* rateDialog()
    {
        for (Node* n : h().runningScene()->getChildren())
            if (auto* d = dynamic_cast<PLRateAppDialog*>(n)) return d;
        return nullptr;
    }
    int javaCalls(const std::string& fragment) const
    {
        int n = 0;
        for (const std::string& call : DesktopJava::instance().calls()) n += call.find(fragment) != std::string::npos;
        return n;
    }
    void writeRemoteDocument(const std::string& mode)
    {
        std::string doc = readFile(std::string(TOYTOWN_SOURCE_ROOT) + "/assets/root/plcollectv2_android.xml");
        doc.replace(doc.find("<timestamp>120"), 14, "<timestamp>130");
        doc.replace(doc.find("<mode>normal"), 12, "<mode>" + mode);
        writeFile(writable(PLCollect::kRemoteConfig), doc);
    }
};

class FromBothScenes : public MoreGamesTest, public ::testing::WithParamInterface<From> {};

TEST_P(FromBothScenes, OpensOverAStillSceneScrollsAndCloses)
{
    launch(GetParam());
    Node* sceneLayer = h().runningScene()->getChildren()[0];
    openScreen(GetParam());
    PLCollect* collect = PLCollect::sharedInstance();
    ASSERT_TRUE(collect->isVisible());
    EXPECT_FALSE(sceneLayer->isVisible());
    EXPECT_NE(h().findByTag(PLCollect::kScreenshotTag), nullptr);
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey(PLKeys::kHasPressedPLCollect));
    // Shipped document: three new games, four of the five others (this app is left out).
    EXPECT_EQ(holders().size(), 7u);
    // The list starts at its top: the big ad just under the title bar.
    Node* banner = h().findByTag(PLCollect::kBigAdDefaultTag);
    ASSERT_NE(banner, nullptr);
    const Rect box = banner->getParent()->nodeToWorldTransform().applyToRect(banner->getBoundingBox());
    EXPECT_NEAR(box.getMaxY(), visible().height - 56, 1.0);
    ASSERT_NE(collect->getChosenBigAd(), nullptr);

    // A drag up moves the list up; it comes to rest inside its bounds.
    const float before = collect->getScrollView()->getContentOffset().y;
    h().drag(Vec2(160, 120), Vec2(160, 420), 0.3);
    EXPECT_GT(collect->getScrollView()->getContentOffset().y, before + 100);
    h().advance(3);
    const float rest = collect->getScrollView()->getContentOffset().y;
    EXPECT_LE(rest, collect->getScrollView()->maxContainerOffset().y + 0.5f);
    EXPECT_GE(rest, collect->getScrollView()->minContainerOffset().y - 0.5f);
    // Pulling past the top springs back.
    for (int i = 0; i < 4; ++i) h().drag(Vec2(160, 500), Vec2(160, 60), 0.2);
    h().advance(3);
    EXPECT_NEAR(collect->getScrollView()->getContentOffset().y, collect->getScrollView()->minContainerOffset().y, 1.0);

    // Close; a tap on the opening button within half a second does not reopen.
    testsupport::tapOn(h(), h().findByTag(PLCollect::kCloseButtonTag));
    h().advance(0.1);
    const Node* opener =
        h().findByTag(GetParam() == From::Title ? IntroScene::kMoreGamesTag : ChooseScene::kMakerButtonTag);
    testsupport::tapOn(h(), opener);
    h().advance(0.6);
    EXPECT_FALSE(collect->isVisible());
    EXPECT_TRUE(sceneLayer->isVisible());
    EXPECT_EQ(h().findByTag(PLCollect::kScreenshotTag), nullptr);
    openScreen(GetParam());
    EXPECT_TRUE(collect->isVisible());
}

INSTANTIATE_TEST_SUITE_P(MoreGames, FromBothScenes, ::testing::Values(From::Title, From::Map),
                         [](const auto& info) { return info.param == From::Title ? "Title" : "Map"; });

TEST_F(MoreGamesTest, AppsOpenTheirStorePageOrThemselvesWithBadgesToMatch)
{
    launch();
    openScreen(From::Title);
    std::vector<int> badges;
    for (Node* holder : holders()) badges.push_back(badgeShown(holder));
    const std::vector<int> expected = {PLAppItem::kNewBadgeTag, PLAppItem::kNewBadgeTag, PLAppItem::kFreeBadgeTag,
                                       PLAppItem::kFanBadgeTag, PLAppItem::kFreeBadgeTag, PLAppItem::kNewBadgeTag,
                                       PLAppItem::kFanBadgeTag};
    EXPECT_EQ(badges, expected);

    DesktopJava::instance().clearCalls();
    testsupport::tapOn(h(), holders()[0]);
    EXPECT_EQ(javaCalls("openURL(https://apps.example.com/store/details?id=com.example.bakerybuddies)"), 1);
    EXPECT_EQ(h().countTrace("analytics PLCollectItem_examplebakery"), 1);

    // Installed apps show the installed badge and open themselves.
    DesktopJava::instance().setBooleanAnswer("EngineActivity.canOpenURL", true);
    PLCollect::sharedInstance()->reloadThumbs();
    for (Node* holder : holders()) EXPECT_EQ(badgeShown(holder), PLAppItem::kInstalledBadgeTag);
    DesktopJava::instance().clearCalls();
    testsupport::tapOn(h(), holders()[1]);
    EXPECT_EQ(javaCalls("openURL(examplegarden://)"), 1);

    // A drag that starts on an icon does not open it.
    DesktopJava::instance().clearCalls();
    const Vec2 c = testsupport::worldCentre(holders()[2]);
    ASSERT_TRUE(onScreen(holders()[2]));
    h().drag(c, c + Vec2(0, 40), 0.3);
    h().advance(1);
    EXPECT_EQ(javaCalls("openURL"), 0) << ::testing::PrintToString(DesktopJava::instance().calls());
}

struct ModeCase {
    const char* name;
    const char* mode;
    bool installed;   // every promoted app installed
    std::size_t holders;
    const char* newGames;
    const char* learnAndPlay;
};

class Modes : public MoreGamesTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, PruneAndCollectionFollowTheDocument)
{
    const ModeCase& c = GetParam();
    DesktopJava::instance().setBooleanAnswer("EngineActivity.canOpenURL", c.installed);
    writeRemoteDocument(c.mode);
    launch();
    openScreen(From::Title);
    EXPECT_EQ(PLCollect::sharedInstance()->getMode(), c.mode);
    EXPECT_EQ(holders().size(), c.holders);
    EXPECT_EQ(headerText("New Games"), c.newGames);
    EXPECT_EQ(headerText("Learn and Play"), c.learnAndPlay);
}

INSTANTIATE_TEST_SUITE_P(
    MoreGames, Modes,
    ::testing::Values(ModeCase{"PruneHidesInstalledApps", "prune", true, 0, "New Games", "Learn and Play"},
                      ModeCase{"PruneKeepsTheOthers", "prune", false, 7, "New Games", "Learn and Play"},
                      ModeCase{"CollectionCountsInstalled", "collection", true, 7, "New Games (3/3)",
                               "Learn and Play (4/4)"},
                      ModeCase{"CollectionWithNoneInstalled", "collection", false, 7, "New Games (0/3)",
                               "Learn and Play (0/4)"},
                      ModeCase{"NormalHasPlainTitles", "normal", true, 7, "New Games", "Learn and Play"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MoreGamesTest, ServiceButtonsGoThroughTheGateWhereTheyMust)
{
    launch();
    openScreen(From::Title);
    PLParentalGate* gate = PLParentalGate::sharedInstance();

    // The mail button asks an adult first.
    Node* mail = frameOf("feedback");
    scrollTo(mail);
    testsupport::tapOn(h(), mail);
    EXPECT_TRUE(gate->isPromptShowing());
    EXPECT_EQ(h().countTrace("showMailComposer Game Feedback"), 0);
    testsupport::twoFingerSwipeDown(h());
    EXPECT_EQ(h().countTrace("showMailComposer Game Feedback"), 1);

    // The suggest button too; a tap beside the instruction cancels it.
    Node* suggest = frameOf("suggest_mail");
    scrollTo(suggest);
    testsupport::tapOn(h(), suggest);
    EXPECT_TRUE(gate->isPromptShowing());
    h().advance(PLParentalGate::kPromptSettleTime);   // not the second tap of a double tap
    h().tap(Vec2(10, 10));
    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_EQ(h().countTrace("showMailComposer Game Suggestion"), 0);

    // The fan page opens as it is.
    DesktopJava::instance().clearCalls();
    Node* fans = frameOf("facebook");
    scrollTo(fans);
    testsupport::tapOn(h(), fans);
    EXPECT_EQ(javaCalls("openURL(" + IOSWrapper::sharedInstance()->getFanPageURL() + ")"), 1);

    // Rate opens the rate prompt over the screen, even after "never".
    UserDefault::getInstance()->setBoolForKey(PLKeys::kNeverShowRateAppDialogAgain, true);
    Node* rate = frameOf("rate");
    scrollTo(rate);
    testsupport::tapOn(h(), rate);
    ASSERT_NE(rateDialog(), nullptr);
    h().advance(0.5);
    testsupport::tapOn(h(), rateDialog()->getButton(1));   // later
    h().advance(0.8);
    EXPECT_EQ(rateDialog(), nullptr);
    EXPECT_TRUE(PLCollect::sharedInstance()->isVisible());
}

TEST_F(MoreGamesTest, ScreenshotsAtBothSizesShowTheList)
{
    for (Size frame : {Size(640, 1136), Size(768, 1024)}) {
        const std::string size = std::to_string(int(frame.width)) + "x" + std::to_string(int(frame.height));
        SCOPED_TRACE(size);
        app.reset();
        PLCollect::destroyInstance();
        harness.reset();
        testsupport::HarnessOptions o;
        o.frame = frame;
        harness = std::make_unique<testsupport::EngineHarness>(o);
        PLCollect::setServerBaseURLOverride(server.url("/"));
        launch();
        openScreen(From::Title);
        const std::string dir = std::string(TOYTOWN_BINARY_ROOT) + "/screenshots/";
        ASSERT_TRUE(host::writeScreenshot(dir + "more_games_" + size + ".png"));
        Node* rate = frameOf("rate");
        scrollTo(rate);
        testsupport::tapOn(h(), rate);
        h().advance(0.5);
        ASSERT_NE(rateDialog(), nullptr);
        ASSERT_TRUE(host::writeScreenshot(dir + "rate_prompt_" + size + ".png"));
        // The prompt is drawn: its pop-up is on screen at full size.
        EXPECT_FLOAT_EQ(rateDialog()->getPopup()->getScale(), 1.0f);
    }
}

TEST_F(MoreGamesTest, PlayedWithLikeAChildItStaysWhole)
{
    launch(From::Map);
    engine::seedRandom(1234);
    std::uint32_t state = 99;
    auto next = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    const Size v = visible();
    auto somewhere = [&] { return Vec2(float(next(int(v.width))), float(next(int(v.height)))); };
    for (int round = 0; round < 900; ++round) {
        switch (next(10)) {
        case 0:
            if (Node* opener = h().findByTag(ChooseScene::kMakerButtonTag); opener && !PLCollect::sharedInstance()->isVisible())
                testsupport::tapOn(h(), opener);
            break;
        case 1: h().drag(somewhere(), somewhere(), 0.1 + next(5) * 0.1); break;
        case 2: {   // several fingers at once
            const int fingers = 2 + int(next(3));
            for (int f = 0; f < fingers; ++f) h().touchDown(f, somewhere());
            h().frame();
            for (int f = 0; f < fingers; ++f) h().touchMove(f, somewhere());
            h().frame();
            for (int f = fingers - 1; f >= 0; --f) h().touchUp(f, somewhere());
            break;
        }
        case 3:
            app->applicationDidEnterBackground();
            Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
            h().advance(0.5);
            app->applicationWillEnterForeground();
            break;
        default: h().tap(somewhere()); break;
        }
        h().advance(0.05 + next(10) * 0.05);
        // A rate prompt or a gate opened by the play is answered now and then.
        if (next(6) == 0) h().tap(somewhere());
    }
    // Still usable: wherever play ended, the screen can be closed and the
    // scene under it takes touches again.
    h().advance(12);   // any gate prompt times out
    if (PLParentalGate::sharedInstance()->isPromptShowing()) h().tap(Vec2(5, 5));
    while (PLRateAppDialog* d = rateDialog()) {
        testsupport::tapOn(h(), d->getButton(1));
        h().advance(1);
    }
    if (PLCollect::sharedInstance()->isVisible()) {
        testsupport::tapOn(h(), h().findByTag(PLCollect::kCloseButtonTag));
        h().advance(1);
    }
    EXPECT_FALSE(PLCollect::sharedInstance()->isVisible());
    EXPECT_EQ(Director::getInstance()->getTouchDispatcher()->hasDelegate(PLCollect::sharedInstance()), false);
}

} // namespace
