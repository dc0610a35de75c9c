// The promotion document's background update against a real server on
// 127.0.0.1: the 30-second check and the 270-second limit on the manual
// clock, newer and older documents, the app-specific and default
// addresses, the stealth copy with its pictures and the swap, the picture
// cache across a restart, and the ways a server can fail.

#include "app/PLKeys.h"
#include "app/Util.h"
#include "promotion/PLAppItem.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/TextureCache.h"
#include "promotion/PLRequestManager.h"
#include "tests/promotion/promotion_fixture.h"

#include <algorithm>

using namespace promotest;
using Server = testsupport::HttpTestServer;

namespace {

// The shipped document's sections, as the screen lists them.
const std::vector<std::string> kShippedTitles = {"big_ad", "sliding_ad",   "menu_ad", "New Games",
                                                 "Learn and Play", "suggest", "mailing_list", "feedback"};
// Served documents are measured against this number. The tests expect 120, 100 and 0 to be refused
// as not newer, while 300, 500 and 600 are taken. It has to match the timestamp in the shipped
// document.
constexpr int kShippedTimestamp = 120;

// Builds the smallest useful document: one section with one app and an empty picture address, so
// it causes no picture traffic. Its single title cannot be mistaken for the eight shipped ones.
// The timestamp is text so that the fault test can also pass an empty or non-numeric one.
std::string freshDocument(const std::string& timestamp, const std::string& title = "Fresh Games")
{
    return documentXml(timestamp, {{title, "green", {{"Kite Club", "examplekite", "com.example.kite", ""}}}});
}

// Drives the shared PLCollect instance against the fixture's server. Routes are set first, then
// start() creates the instance and lets its first requests finish, and tick() moves the manual
// clock on. A test that looks at the state before any answer calls sharedInstance() itself instead
// of start().
class UpdateTest : public PromotionTest {
protected:
    testsupport::TempDir served;   // what the server hands out
    PLCollect* start()
    {
        PLCollect* collect = PLCollect::sharedInstance();
        // A non-fatal check, because gtest's ASSERT macros only compile in functions that return
        // void. The pointer is returned even if settling failed.
        EXPECT_TRUE(settle());
        return collect;
    }
    // A new run: the system and the decoded pictures go; the files stay.
    void restart()
    {
        PLCollect::destroyInstance();
        // Without this a restarted run could take a picture from memory, and the tests of the
        // files on disk would prove nothing.
        engine::TextureCache::getInstance()->removeAllTextures();
    }
    std::string stored(const char* key) const { return engine::UserDefault::getInstance()->getStringForKey(key); }
    // One 30-second tick of the update check, then the answers.
    void tick()
    {
        // One single frame that is 30 simulated seconds long, so no real time is spent waiting for
        // the check to fall due.
        h().frame(30.0);
        // A failure here returns from tick() only; the calling test carries on with its next line.
        ASSERT_TRUE(settle());
    }
    std::vector<std::string> documentRequests(const std::string& a, const std::string& b) const
    {
        // Keeps the order of arrival and drops all other paths, so a test can compare the exact
        // sequence of addresses tried.
        std::vector<std::string> out;
        for (const std::string& p : requestedPaths())
            if (p == a || p == b) out.push_back(p == a ? "app" : "default");
        return out;
    }
    // Only promotion files and pictures, never the settings' neighbours.
    void expectOnlyPromotionFiles()
    {
        for (const std::string& name : writableFiles()) {
            const bool promotion = name.rfind("plcollectv2_remote", 0) == 0;
            const bool settings = name == "UserDefault.plist";
            // A cached picture is named after the last part of its address. A name that maps to
            // itself is therefore one the picture cache could have written; any other name is
            // reported as a stray file.
            const bool picture = PLAppItem::cacheFileNameForUrl("https://h/" + name) == name;
            EXPECT_TRUE(promotion || settings || picture) << name;
        }
        // The temporary files are checked by their own names, since the loose prefix test above
        // could let them pass.
        EXPECT_FALSE(exists(PLCollect::kRemoteConfigTmp));
        EXPECT_FALSE(exists(PLCollect::kStealthConfigTmp));
    }
};

TEST_F(UpdateTest, ANewerDocumentReplacesTheRemoteCopyAndRebuildsTheModel)
{
    server.setRoute(kAppConfig, Server::ok(freshDocument("500")));
    // Not start(), which would settle at once: the shipped model has to be seen before the answer
    // is handled.
    PLCollect* collect = PLCollect::sharedInstance();
    // Built from the shipped copy before any answer.
    EXPECT_EQ(sectionTitles(), kShippedTitles);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sectionTitles(), std::vector<std::string>{"Fresh Games"});
    EXPECT_EQ(readFile(writable(PLCollect::kRemoteConfig)), freshDocument("500"));
    EXPECT_EQ(stored(PLKeys::kConfigTimeStamp), "500");
    EXPECT_TRUE(collect->isScreenBuilt());
    // The regular download carries a cache-busting number.
    const auto received = server.requests();
    // The path leaves out the query, so it still matches when a number has been added; the target
    // keeps the query, which is what the check below looks for.
    auto regular = std::find_if(received.begin(), received.end(), [](const auto& r) { return r.path == kAppConfig; });
    ASSERT_NE(regular, received.end());
    EXPECT_NE(regular->target.find('?'), std::string::npos);
    expectOnlyPromotionFiles();
}

TEST_F(UpdateTest, AnOlderOrEqualDocumentChangesNothing)
{
    // Equal, lower and zero. Equal matters most: "newer" is strict, so 120 against 120 is no
    // update.
    for (const std::string timestamp : {std::to_string(kShippedTimestamp), std::string("100"), std::string("0")}) {
        server.setRoute(kAppConfig, Server::ok(freshDocument(timestamp)));
        start();
        EXPECT_EQ(sectionTitles(), kShippedTitles) << timestamp;
        EXPECT_FALSE(exists(PLCollect::kRemoteConfig)) << timestamp;
        EXPECT_EQ(stored(PLKeys::kConfigTimeStamp), std::to_string(kShippedTimestamp));
        // The next round's start() must build a new instance, or it would just hand back this one
        // with its check already made.
        PLCollect::destroyInstance();
    }
    expectOnlyPromotionFiles();
}

TEST_F(UpdateTest, TheCheckRunsEvery30SecondsAndDownloadsOnlyAfter270)
{
    server.setRoute(kAppConfig, Server::ok(freshDocument("120")));   // never newer: the time stays
    start();
    ASSERT_EQ(requestsTo(kAppConfig), 1);
    // Nine ticks, up to and including 270 s. Elapsed time must exceed the limit, so 270 itself
    // still sends nothing and 300 is the first tick that does.
    for (int t = 30; t <= 270; t += 30) {
        tick();
        EXPECT_EQ(requestsTo(kAppConfig), 1) << "at " << t << " s";
    }
    tick();   // 300 s
    EXPECT_EQ(requestsTo(kAppConfig), 2);
    // Nothing is set up at the stealth addresses, so the first round costs two requests, app then
    // default. The round at 300 s starts on the default address and costs one, which makes three.
    EXPECT_EQ(requestsTo(kAppStealth) + requestsTo(kDefaultStealth), 3);   // the stealth one fell back too
    tick();   // an unchanged document does not move the time: asked again
    EXPECT_EQ(requestsTo(kAppConfig), 3);

    // A newer one does: the next download waits another 270 s.
    server.setRoute(kAppConfig, Server::ok(freshDocument("600")));
    tick();
    EXPECT_EQ(requestsTo(kAppConfig), 4);
    EXPECT_EQ(sectionTitles(), std::vector<std::string>{"Fresh Games"});
    // The newer document was taken at 360 s. Nine ticks lead to 630 s, exactly 270 later and still
    // too early; the tenth, at 660 s, sends request five.
    for (int i = 0; i < 9; ++i) tick();
    EXPECT_EQ(requestsTo(kAppConfig), 4);
    tick();
    EXPECT_EQ(requestsTo(kAppConfig), 5);
}

TEST_F(UpdateTest, AStoredCheckTimeInTheFutureDoesNotHoldUpdatesOff)
{
    server.setRoute(kAppConfig, Server::ok(freshDocument("120")));
    start();
    // Plain subtraction would give a negative elapsed time that never passes 270 s. The very next
    // tick is expected to ask, without waiting for 300 s.
    engine::UserDefault::getInstance()->setStringForKey(PLKeys::kLastUpdateCheckTime, "99999999999");
    tick();
    EXPECT_EQ(requestsTo(kAppConfig), 2);
}

TEST_F(UpdateTest, AFailedAppAddressFallsBackAndEveryFifthResponseReturns)
{
    server.setRoute(kAppConfig, Server::status(404, "no such app"));
    // The default address answers with the shipped timestamp, so the check time does not move and
    // every tick from 300 s on sends a request.
    server.setRoute(kDefaultConfig, Server::ok(freshDocument("120")));
    PLCollect* collect = start();
    EXPECT_FALSE(collect->getUsingAppConfigUrl());
    EXPECT_EQ(collect->getConfigURL(), server.url(kDefaultConfig));
    // Responses 3, 4, 5 on the default address; the fifth switches back
    // before it is handled, so the sixth request tries the app again.
    for (int i = 0; i < 10; ++i) tick();   // to 300 s
    for (int i = 0; i < 3; ++i) tick();
    // By time: app and default at the start, default at 300, 330 and 360 s, then app and default
    // again at 390 s. The answer at 360 s is the fifth and switches back to the app address.
    EXPECT_EQ(documentRequests(kAppConfig, kDefaultConfig),
              (std::vector<std::string>{"app", "default", "default", "default", "default", "app", "default"}));
    EXPECT_EQ(sectionTitles(), kShippedTitles);
    expectOnlyPromotionFiles();
}

TEST_F(UpdateTest, TheStealthCopyFetchesItsPicturesAheadAndSwapsIn)
{
    const std::string picA = server.url("/pics/promo_stealth_a.png"), picB = server.url("/pics/promo_stealth_b.jpg");
    const std::string pictures = served.path();
    writeFile(pictures + "/pics/promo_stealth_a.png", pngBytes(8, 8, 200, 40, 40));
    writeFile(pictures + "/pics/promo_stealth_b.jpg", pngBytes(8, 8, 40, 200, 40));   // decoded by content
    server.serveFolder(pictures);
    // Both pictures are named only in this document, so a request for either one can only come
    // from reading the stealth copy.
    const std::string stealthDoc =
        documentXml("300", {{"big_ad", "", {{"Pushed", "examplepushed", "com.example.pushed", picA, "big_ad"}}},
                            {"Games", "", {{"Other", "exampleother", "com.example.other", picB}}}});
    server.setRoute(kAppStealth, Server::ok(stealthDoc));
    PLCollect* collect = start();
    EXPECT_EQ(readFile(writable(PLCollect::kStealthConfig)), stealthDoc);
    EXPECT_EQ(stored(PLKeys::kStealthConfigTimeStamp), "300");
    EXPECT_EQ(requestsTo("/pics/promo_stealth_a.png"), 1);
    EXPECT_EQ(requestsTo("/pics/promo_stealth_b.jpg"), 1);
    EXPECT_TRUE(exists("promo_stealth_a.png"));
    EXPECT_TRUE(exists("promo_stealth_b.jpg"));
    // Never shown: the model is still the shipped one.
    EXPECT_EQ(sectionTitles(), kShippedTitles);
    // The same stealth copy again is not read twice.
    EXPECT_FALSE(collect->parseXmlConfig(true));

    // The swap has to come before the parse: parseXmlConfig(false) reads the remote copy, which
    // holds the stealth document only once the swap is done.
    ASSERT_TRUE(collect->replaceRemoteConfigWithStealthConfig());
    EXPECT_EQ(readFile(writable(PLCollect::kRemoteConfig)), stealthDoc);
    EXPECT_FALSE(exists(PLCollect::kStealthConfig));
    EXPECT_TRUE(collect->parseXmlConfig(false));
    EXPECT_EQ(sectionTitles(), (std::vector<std::string>{"big_ad", "Games"}));
    EXPECT_FALSE(collect->replaceRemoteConfigWithStealthConfig());   // nothing left to swap
    expectOnlyPromotionFiles();
}

TEST_F(UpdateTest, TheSwapKeepsTheStealthCopyWhenTheRemoteCopyCannotBeWritten)
{
    const std::string stealthDoc = freshDocument("300", "Stealth");
    server.setRoute(kAppStealth, Server::ok(stealthDoc));
    PLCollect* collect = start();
    ASSERT_TRUE(exists(PLCollect::kStealthConfig));
    // A directory with the file's name makes writing there fail on any platform, without touching
    // permissions. It stays empty, so the plain remove() below can clear it.
    std::filesystem::create_directories(writable(PLCollect::kRemoteConfig));   // in the way
    EXPECT_FALSE(collect->replaceRemoteConfigWithStealthConfig());
    EXPECT_EQ(readFile(writable(PLCollect::kStealthConfig)), stealthDoc);
    std::filesystem::remove(writable(PLCollect::kRemoteConfig));
    // The retry works only because the failed swap left the stealth copy in place; deleting it
    // before the write succeeded would lose the document.
    EXPECT_TRUE(collect->replaceRemoteConfigWithStealthConfig());
}

TEST_F(UpdateTest, PicturesAreFetchedOnceAndFoundAgainAfterARestart)
{
    writeFile(served.path() + "/pics/icon_kite.png", pngBytes(16, 16, 30, 90, 200));
    server.serveFolder(served.path());
    const std::string pic = server.url("/pics/icon_kite.png");
    // Both items share one address on purpose: the second must join the request already under way
    // and still get its picture when that ends.
    server.setRoute(kAppConfig, Server::ok(documentXml(
                                    "500", {{"Fresh Games", "green",
                                             {{"Kite Club", "examplekite", "com.example.kite", pic},
                                              {"Kite Club Again", "examplekite2", "com.example.kite2", pic}}}})));
    PLCollect* collect = start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsTo("/pics/icon_kite.png"), 1);   // two items, one request
    ASSERT_TRUE(exists("icon_kite.png"));
    const auto& apps = collect->getSections()[0]->getAppItems();
    ASSERT_EQ(apps.size(), 2u);
    for (const auto& item : apps) {
        EXPECT_TRUE(item->getThumbLoaded()) << item->getAppName();
        ASSERT_NE(item->getAppFrameSprite(), nullptr);
        EXPECT_NE(item->getAppFrameSprite()->getChildByTag(PLAppItem::kPictureTag), nullptr);
    }
    EXPECT_TRUE(PLRequestManager::sharedRequestList().empty());

    // A new run reads the remote copy and finds the picture in the cache.
    restart();
    collect = start();
    ASSERT_EQ(sectionTitles(), std::vector<std::string>{"Fresh Games"});
    // True means the picture was there without a download; the unchanged request count on the next
    // line confirms it.
    EXPECT_TRUE(collect->getSections()[0]->getAppItems()[0]->downloadThumb());
    EXPECT_EQ(requestsTo("/pics/icon_kite.png"), 1);

    // A cached copy damaged by someone else is dropped and fetched again.
    writeFile(writable("icon_kite.png"), "not a picture any more");
    restart();
    start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsTo("/pics/icon_kite.png"), 2);
    EXPECT_EQ(readFile(writable("icon_kite.png")), readFile(served.path() + "/pics/icon_kite.png"));
}

TEST_F(UpdateTest, ALowResolutionDeviceAsksForTheSdPictureBeforeItsExtension)
{
    // Set before start(), so the item's address is worked out under the low-resolution setting.
    // Only the -sd file is served, so asking for the plain name would bring no picture.
    Util::kHighResAssets = false;
    writeFile(served.path() + "/pics/lowres-sd.png", pngBytes(8, 8, 9, 9, 9));
    server.serveFolder(served.path());
    server.setRoute(kAppConfig, Server::ok(documentXml(
                                    "500", {{"Games", "", {{"Low", "examplelow", "com.example.low",
                                                            server.url("/pics/lowres.png?v=2")}}}})));
    start();
    ASSERT_TRUE(settle());
    const auto received = server.requests();
    auto picture = std::find_if(received.begin(), received.end(),
                                [](const auto& r) { return r.path.rfind("/pics/", 0) == 0; });
    ASSERT_NE(picture, received.end());
    EXPECT_EQ(picture->target, "/pics/lowres-sd.png?v=2");   // the query stays after the name
    EXPECT_TRUE(exists("lowres.png"));                       // kept under the name it was asked for
}

// The name is more than a label: the loop compares it to find the stalling case, so renaming that
// entry would silently skip its check.
struct Fault {
    const char* name;
    Server::Route route;
};

TEST_F(UpdateTest, NoServerFaultCrashesBlocksOrWritesAnything)
{
    const std::string html = "<!DOCTYPE html><html><body><h1>Welcome</h1></body></html>";
    // Where a body is a document with a usable number, it says 900, newer than 120, so wrongly
    // accepting it would show in the titles. The garbage string gives its length, 19, because it
    // contains a zero byte that would otherwise end it after 12.
    const std::vector<Fault> faults = {
        {"500", Server::status(500, freshDocument("900"))},
        {"half body", Server::truncated(freshDocument("900"), 400)},
        {"stall past the time-out", Server::slowStart(std::chrono::milliseconds(3500), freshDocument("900"))},
        {"50 MB body", Server::oversizedChunked(50u << 20)},
        {"50 MB with length", Server::oversized(50u << 20)},
        {"garbage", Server::ok(std::string("\x89\x01\xff garbage \x00 bytes", 19))},
        {"HTML", Server::ok(html, "text/html")},
        {"no timestamp", Server::ok(freshDocument(""))},
        {"non-numeric timestamp", Server::ok(freshDocument("tomorrow"))},
        {"huge timestamp", Server::ok(freshDocument("99999999999"))},
        {"negative timestamp", Server::ok(freshDocument("-7"))},
        {"closed without answer", Server::closeWithoutAnswer()},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // All four addresses get the fault; otherwise the fallback to a default address would meet
        // a different answer.
        for (const std::string& path : {kAppConfig, kDefaultConfig, kAppStealth, kDefaultStealth})
            server.setRoute(path, fault.route);
        PLCollect::sharedInstance();
        // Frames go on while the server takes its time.
        for (int i = 0; i < 5; ++i) h().frame();
        // Only the stalled answer is sure to be outstanding after five frames; the other faults
        // may already have been handled by then.
        if (std::string(fault.name) == "stall past the time-out")
            EXPECT_GT(engine::HttpClient::getInstance()->getPendingCount(), 0u);
        ASSERT_TRUE(settle(8));
        EXPECT_EQ(sectionTitles(), kShippedTitles);
        EXPECT_FALSE(exists(PLCollect::kRemoteConfig));
        EXPECT_FALSE(exists(PLCollect::kStealthConfig));
        // The stored number must stay as well, or it would no longer describe the document in use.
        EXPECT_EQ(stored(PLKeys::kConfigTimeStamp), std::to_string(kShippedTimestamp));
        expectOnlyPromotionFiles();
        PLCollect::destroyInstance();
    }
}

TEST_F(UpdateTest, ARefusedConnectionChangesNothing)
{
    // Stopped before start(), so even the first request is refused. Both addresses are on this
    // server, so the default one fails too.
    server.stop();   // nothing listens on its port any more
    PLCollect* collect = start();
    EXPECT_FALSE(collect->getUsingAppConfigUrl());   // one failure: the default address next
    EXPECT_EQ(sectionTitles(), kShippedTitles);
    EXPECT_FALSE(exists(PLCollect::kRemoteConfig));
    expectOnlyPromotionFiles();
}

TEST_F(UpdateTest, APictureThatDoesNotDecodeIsNotCached)
{
    const std::string badPic = server.url("/pics/broken.png");
    const std::string htmlPic = server.url("/pics/page.png");
    const std::string halfPic = server.url("/pics/half.png");
    server.setRoute("/pics/broken.png", Server::ok("definitely not a PNG", "image/png"));
    server.setRoute("/pics/page.png", Server::ok("<html>moved</html>", "text/html"));
    // Sixty bytes cover the PNG signature (8) and the header chunk (25) but not the whole image,
    // so a look at the first bytes alone would take it for a good picture.
    server.setRoute("/pics/half.png", Server::truncated(pngBytes(32, 32, 1, 2, 3).substr(0, 60), 500));
    server.setRoute(kAppConfig, Server::ok(documentXml("500", {{"Games", "", {{"A", "a1", "com.a1", badPic},
                                                                             {"B", "b1", "com.b1", htmlPic},
                                                                             {"C", "c1", "com.c1", halfPic}}}})));
    PLCollect* collect = start();
    ASSERT_TRUE(settle());
    for (const char* name : {"broken.png", "page.png", "half.png"}) EXPECT_FALSE(exists(name)) << name;
    for (const auto& item : collect->getSections()[0]->getAppItems()) EXPECT_FALSE(item->getThumbLoaded());
    // Failed requests must leave the list just as finished ones do.
    EXPECT_TRUE(PLRequestManager::sharedRequestList().empty());
    expectOnlyPromotionFiles();
}

TEST_F(UpdateTest, AWritableCopyDamagedBetweenRunsFallsBackToTheShippedOne)
{
    // Written before the instance exists, because the copy is read when the model is first built.
    writeFile(writable(PLCollect::kRemoteConfig), "<plcollect><timestamp>9");   // cut short
    start();
    EXPECT_EQ(sectionTitles(), kShippedTitles);
    // This one is well formed, but its number is beyond a 32-bit integer, whose limit is
    // 2147483647. It must be refused, not wrapped or clamped into a very new timestamp.
    writeFile(writable(PLCollect::kRemoteConfig), freshDocument("99999999999"));
    PLCollect::destroyInstance();
    start();
    EXPECT_EQ(sectionTitles(), kShippedTitles);
}

} // namespace
