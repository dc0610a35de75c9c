// The push offer as the game meets it: push data in the stored settings
// (as the platform's push receiver leaves it), the real launch against a
// real server on 127.0.0.1, scene changes made by touches. The offer opens
// the more-games screen with the pushed app as the big ad and raises its
// panel; it is shown once; a push received while the app is active waits
// for the next scene change; a stealth copy swapped in makes the pushed app
// showable at once; the pushed app's id goes into a picture address only
// when it is a plain identifier.

#include "app/PLEvents.h"
#include "engine/events/NotificationCenter.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLPushNotification.h"
#include "tests/promotion/game_launch.h"
#include "tests/support/Gestures.h"

using namespace promotest;
using namespace engine;

namespace {

class PushOfferTest : public GameLaunchTest {
protected:
    static void storePush(const std::string& localId, const std::string& type, bool fetchNow = false)
    {
        UserDefault* store = UserDefault::getInstance();
        store->setStringForKey(PLKeys::kPushLocalAppId, localId);
        store->setStringForKey(PLKeys::kPushPushType, type);
        store->setBoolForKey(PLKeys::kPushFetchPushDataImmediately, fetchNow);
        store->flush();
    }
    static void pushArrives() { NotificationCenter::getInstance()->postNotification(PLEvents::kPushNotification); }
    static bool stored(const char* key) { return UserDefault::getInstance()->getBoolForKey(key, false); }
    PLCollect* collect() { return PLCollect::sharedInstance(); }
    std::string bigAd()
    {
        PLAppItem* item = collect()->getChosenBigAd();
        return item ? item->getLocalAppIdentifier() : "";
    }
    // The panel's top edge stands just under the big ad.
    void expectPanelUnderTheBigAd()
    {
        Node* panel = named("pushPanel");
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(testsupport::shownOnScreen(panel));
        Node* banner = h().findByTag(PLCollect::kBigAdDefaultTag);
        ASSERT_NE(banner, nullptr);
        EXPECT_NEAR(box(panel).getMaxY(), box(banner).getMinY(), 1.0f);
    }
};

TEST_F(PushOfferTest, AnActivePushWaitsForTheNextSceneChangeAndIsShownOnce)
{
    storePush("examplegarden", PLPushNotification::kActiveType);
    launch();
    pushArrives();
    h().advance(1.5);
    EXPECT_FALSE(collect()->isVisible()) << "not at once while active";
    EXPECT_TRUE(stored(PLKeys::kPushShowPushOnNextSceneChange));
    EXPECT_TRUE(stored(PLKeys::kPushConfigIsReady));
    EXPECT_TRUE(stored(PLKeys::kPushImageIsReady)) << "the app's big ad ships with the game";

    toTheMap();   // the map's entry is the next scene change
    h().advance(2.0);
    ASSERT_TRUE(collect()->isVisible());
    EXPECT_EQ(bigAd(), "examplegarden");
    EXPECT_TRUE(stored(PLKeys::kPushHasBeenViewed));
    expectPanelUnderTheBigAd();

    // Later: the panel goes, the screen stays.
    tapOn(named("pushLater"));
    h().advance(0.6);
    EXPECT_TRUE(collect()->isVisible());
    EXPECT_LE(box(named("pushPanel")).getMaxY(), 0.5f);

    tapOn(h().findByTag(PLCollect::kCloseButtonTag));
    h().advance(1.0);
    ASSERT_FALSE(collect()->isVisible());
    // Further scene changes show nothing.
    homeToTheTitle();
    h().advance(2.0);
    EXPECT_FALSE(collect()->isVisible());
    toTheMap();
    h().advance(2.0);
    EXPECT_FALSE(collect()->isVisible());
}

TEST_F(PushOfferTest, TheGetItButtonOpensThePushedAppsStorePage)
{
    storePush("examplegarden", PLPushNotification::kLaunchedType);
    launch();
    pushArrives();   // launched and ready: at once
    h().advance(2.5);
    ASSERT_TRUE(collect()->isVisible());
    EXPECT_EQ(bigAd(), "examplegarden");
    tapOn(named("pushGetIt"));
    h().advance(0.5);
    EXPECT_EQ(storeOpenings("com.example.moongarden"), 0) << "an adult passes the gate first";
    testsupport::twoFingerSwipeDown(h());
    h().advance(0.5);
    EXPECT_EQ(storeOpenings("com.example.moongarden"), 1);
    EXPECT_LE(box(named("pushPanel")).getMaxY(), 0.5f) << "the panel went down";
}

TEST_F(PushOfferTest, AStealthCopyIsSwappedInSoThePushedAppShowsAtOnce)
{
    const std::string stealth = documentXml(
        "300", {{"big_ad", "",
                 {{"Zippy Zoo", "examplezoo", "com.example.zippyzoo", server.url("/pics/bigad_examplezoo.png"), "big_ad"}}}});
    server.setRoute(kAppStealth, testsupport::HttpTestServer::ok(stealth, "text/xml"));
    for (const char* path : {"/pics/bigad_examplezoo.png", "/pics/bigad_examplezoo-sd.png"})
        server.setRoute(path, testsupport::HttpTestServer::ok(pngBytes(320, 150, 30, 160, 90), "image/png"));
    storePush("examplezoo", PLPushNotification::kLaunchedType);
    launch();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(exists(PLCollect::kStealthConfig));
    ASSERT_TRUE(exists("bigad_examplezoo.png") || exists("bigad_examplezoo-sd.png")) << "fetched ahead";

    pushArrives();
    h().advance(2.5);
    EXPECT_FALSE(exists(PLCollect::kStealthConfig));
    EXPECT_EQ(readFile(writable(PLCollect::kRemoteConfig)), stealth);
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey(PLKeys::kConfigTimeStamp, ""), "300");
    ASSERT_TRUE(collect()->isVisible());
    EXPECT_EQ(bigAd(), "examplezoo");
    EXPECT_TRUE(stored(PLKeys::kPushHasBeenViewed));
}

TEST_F(PushOfferTest, APushForAnAppNotInTheDocumentFetchesBothCopiesAndShowsNothing)
{
    storePush("examplenowhere", PLPushNotification::kLaunchedType);
    launch();
    ASSERT_TRUE(settle());
    auto documentRequests = [&] {
        return requestsTo(kAppConfig) + requestsTo(kAppStealth) + requestsTo(kDefaultConfig) + requestsTo(kDefaultStealth);
    };
    const int before = documentRequests();
    pushArrives();
    ASSERT_TRUE(settle());
    h().advance(1.5);
    EXPECT_GE(documentRequests(), before + 2) << "both copies asked for again";
    EXPECT_FALSE(stored(PLKeys::kPushConfigIsReady));
    EXPECT_FALSE(collect()->isVisible());
    EXPECT_FALSE(stored(PLKeys::kPushHasBeenViewed));
}

// The pushed app's id goes into the picture's address only as a plain
// identifier; with the picture fetched at start the offer becomes ready.
struct FetchCase {
    const char* localId;
    bool fetched;
};
void PrintTo(const FetchCase& c, std::ostream* os) { *os << '"' << c.localId << '"'; }

class PushPictureTest : public PushOfferTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(PushPictureTest, ThePushedAppsPictureIsFetchedAtStartOnlyForAPlainIdentifier)
{
    const FetchCase& c = GetParam();
    for (const char* path : {"/plcollect/plcollect_bigad_examplezoo.jpg", "/plcollect/plcollect_bigad_examplezoo-sd.jpg"})
        server.setRoute(path, testsupport::HttpTestServer::ok(pngBytes(320, 150, 30, 160, 90), "image/png"));
    storePush(c.localId, PLPushNotification::kLaunchedType, true);
    launch();
    ASSERT_TRUE(settle());
    h().frame();
    int pictureRequests = 0;
    for (const std::string& path : requestedPaths())
        if (path.find("plcollect_bigad") != std::string::npos) ++pictureRequests;
    EXPECT_EQ(pictureRequests, c.fetched ? 1 : 0);
    EXPECT_EQ(stored(PLKeys::kPushImageIsReady), c.fetched);
    EXPECT_FALSE(stored(PLKeys::kPushFetchPushDataImmediately)) << "asked once";
    EXPECT_EQ(requestsTo(kAppConfig), 0) << "only the stealth copy is fetched at once";
    EXPECT_GE(requestsTo(kAppStealth), 1);
}

INSTANTIATE_TEST_SUITE_P(Ids, PushPictureTest,
                         ::testing::Values(FetchCase{"examplezoo", true}, FetchCase{"../../etc/x", false},
                                           FetchCase{"zoo?x=1", false}, FetchCase{"zoo/../y", false},
                                           FetchCase{"", false}));

} // namespace
