// The ad wrapper's own state rules, the Android implementation's calls as
// the Java stand-in records them, and the ten native entry points called
// from a Java thread and delivered on the main thread at the next frame.

#include "app/PLEvents.h"
#include "app/Util.h"
#include "engine/events/NotificationCenter.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLAdMobWrapperRewardedDelegate.h"
#include "platform/PLAdMobWrapper_Android.h"
#include "tests/platform/JavaSide.h"

#include <functional>
#include <thread>

using platformtest::JavaSideTest;

namespace {

// Fixture for the ad tests. Each test starts without a wrapper and with Util reset, and every
// reward or video-closed event is noted together with the thread that delivered it, so a test can
// check both that an event came and where it was handled.
class AdWrapperTest : public JavaSideTest {
protected:
    void SetUp() override
    {
        JavaSideTest::SetUp();
        // The wrapper is shared by the whole process, so flags, sizes or a delegate left by an
        // earlier test would show up here. Starting without one also lets a test look at the
        // behaviour before the wrapper exists.
        PLAdMobWrapper::destroyInstance();
        Util::reset();
        for (const char* name : {PLEvents::kRewardPlayerNotification, PLEvents::kRewardedVideoAdClosed})
            engine::NotificationCenter::getInstance()->addObserver(this, name, [this, name](engine::Ref*) {
                events.push_back(name);
                eventThreads.push_back(std::this_thread::get_id());
            });
    }
    void TearDown() override
    {
        // The observers write to this fixture's vectors through the captured this, so they have to
        // be gone before the fixture is. A later post would otherwise write to destroyed members.
        engine::NotificationCenter::getInstance()->removeAllObservers(this);
        PLAdMobWrapper::destroyInstance();
        Util::reset();
        JavaSideTest::TearDown();
    }
    // The wrapper with the Android implementation installed.
    PLAdMobWrapper* androidWrapper()
    {
        // The first call creates the wrapper. It has no implementation of its own at that point,
        // so a test that wants Java calls must come through here.
        PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
        auto impl = std::make_unique<PLAdMobWrapper_Android>();
        // The raw pointer is taken before the move, because impl is null once ownership has gone
        // to the wrapper.
        android = impl.get();
        ads->setImplementation(std::move(impl));
        return ads;
    }

    // Not owned: it points into the implementation held by the wrapper, is null until
    // androidWrapper() has run, and must not be used after the wrapper is destroyed.
    PLAdMobWrapper_Android* android = nullptr;
    std::vector<std::string> events;
    // Runs parallel to events: the entry at index i is the thread on which event i was delivered.
    std::vector<std::thread::id> eventThreads;
};

// Keeps the amounts in the order they arrive. The tests create it on the stack and hand the
// wrapper a bare pointer, so they take it back before the object goes out of scope.
class Rewarded : public PLAdMobWrapperRewardedDelegate {
public:
    void rewardPlayerForWatching(int amount) override { amounts.push_back(amount); }
    std::vector<int> amounts;
};

// --- without an implementation ----------------------------------------------------

TEST_F(AdWrapperTest, WithoutAnImplementationEveryCallIsInert)
{
    // Has to come before sharedInstance(), which creates the wrapper. The static getter must cope
    // with there being none and answer 0.
    EXPECT_EQ(PLAdMobWrapper::getBannerHeight(), 0) << "before the wrapper exists";
    PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
    ads->setupAdmob("app");
    ads->setupInterstitial("int");
    ads->setupBannerAd("ban");
    ads->setupRewardedVideoAd("rv");
    ads->setIsBannerReady(true);
    ads->setWillShowBannerAd(true);
    ads->setBannerSize(640, 100);
    ads->showBannerAd(PLAdMobWrapper::kBannerPositionBottom);
    ads->hideBannerAd();
    ads->showInterstitialAd();
    // Readiness alone is not enough: with no implementation to show the video, the call still
    // returns false.
    ads->setIsRewardedVideoReady(true);
    EXPECT_FALSE(ads->showRewardedVideoAd());
    // With the Android implementation installed and no delegate, this same call posts the reward
    // event. Here the event list must stay empty.
    ads->rewardPlayerForWatching(3);
    ads->onRewardedVideoAdClosed();
    ads->enableAdMobAds(true);
    EXPECT_TRUE(recorded().empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(PLAdMobWrapper::getBannerHeight(), 0);
}

// Readiness is checked when the will-show flag is set, not afterwards. Setting up a new banner
// clears readiness but leaves an already raised flag alone, so the size getter has to look at
// readiness as well.
TEST_F(AdWrapperTest, WillShowBannerNeedsAReadyBanner)
{
    PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
    ads->setWillShowBannerAd(true);
    EXPECT_FALSE(ads->getWillShowBannerAd()) << "not ready yet";

    ads->setIsBannerReady(true);
    ads->setWillShowBannerAd(true);
    EXPECT_TRUE(ads->getWillShowBannerAd());

    ads->setupBannerAd("ban");   // a new banner is not ready
    EXPECT_FALSE(ads->isBannerReady());
    EXPECT_TRUE(ads->getWillShowBannerAd()) << "the flag itself stays";
    EXPECT_EQ(ads->getBannerAdSize(), engine::Size()) << "but there is nothing to size";
}

TEST_F(AdWrapperTest, BannerSizeInPointsAndItsSideEffects)
{
    // With a multiplier of 2, the reported 640 x 101 becomes 640 / 2 = 320 wide and 101 / 2 = 50.5
    // high. getBannerHeight() returns an integer and cuts that to 50.
    Util::sFrameSizeMultiplier = 2.0f;
    PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
    ads->setIsBannerReady(true);
    ads->setWillShowBannerAd(true);

    // A reported (0, 0) clears the will-show flag on the next read.
    EXPECT_EQ(ads->getBannerAdSize(), engine::Size());
    // Reading the size is not free of side effects: asking while the size is still (0, 0) lowers
    // the flag.
    EXPECT_FALSE(ads->getWillShowBannerAd());

    // The flag must be raised again, since the read above lowered it. Without this the size below
    // would come back empty.
    ads->setWillShowBannerAd(true);
    ads->setBannerSize(640, 101);   // width halved, height / multiplier
    EXPECT_EQ(ads->getBannerAdSize(), engine::Size(320, 50.5f));
    EXPECT_EQ(PLAdMobWrapper::getBannerHeight(), 50) << "truncated";

    // Disabling lowers the flag and brings the height to 0 at once, although a valid size had been
    // reported.
    ads->enableAdMobAds(false);
    EXPECT_FALSE(ads->getWillShowBannerAd());
    EXPECT_EQ(PLAdMobWrapper::getBannerHeight(), 0);
    ads->setBannerSize(640, 100);   // banners are off for this run
    // Enabling the ads again and raising the flag does not bring the banner back: the size remains
    // empty even though one was reported in between.
    ads->enableAdMobAds(true);
    ads->setWillShowBannerAd(true);
    EXPECT_EQ(ads->getBannerAdSize(), engine::Size());
}

// --- the Android implementation ------------------------------------------------------------

struct JavaCallCase {
    // Also becomes the last part of the gtest name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(PLAdMobWrapper_Android&)> setUp;   // before the recorder is cleared
    std::function<void(PLAdMobWrapper_Android&)> act;
    std::vector<std::string> calls;                        // as the stand-ins record them
};

// gtest finds this by argument type and uses it to print the parameter. Without it a failure
// message would show the raw bytes of the struct.
void PrintTo(const JavaCallCase& c, std::ostream* os) { *os << c.name; }

class AndroidAdCallTest : public AdWrapperTest, public ::testing::WithParamInterface<JavaCallCase> {};

// Drives the implementation directly, with no wrapper in between, so only its own guards decide
// what reaches Java.
TEST_P(AndroidAdCallTest, ReachesTheAdClassWithItsExactSignature)
{
    PLAdMobWrapper_Android impl;
    // Rows that need no preparation pass nullptr, and calling an empty std::function would throw,
    // hence the test first.
    if (GetParam().setUp) GetParam().setUp(impl);
    // Drops the calls made by the set-up, so that the comparison below covers act alone.
    clearRecorded();
    GetParam().act(impl);
    EXPECT_EQ(recorded(), GetParam().calls);
    // Matters most for rows that expect no calls: a failed method lookup would also leave the
    // recorder empty, and only the log tells that apart from a call held back on purpose.
    EXPECT_EQ(bridgeFailures(), 0) << "no lookup failed";
}

// Makes the three set-up calls that the show, hide, load and position calls depend on. setupAdmob
// is not among them, so those calls work without it.
void setUpAll(PLAdMobWrapper_Android& a)
{
    a.setupInterstitial("int");
    a.setupBannerAd("ban");
    a.setupRewardedVideoAd("rv");
}

// Each row gives a name, an optional set-up, the action and the exact lines expected in order.
// setupAdmob is the one call that goes to the activity class; the others go to the helper class.
INSTANTIATE_TEST_SUITE_P(
    Calls, AndroidAdCallTest,
    ::testing::Values(
        JavaCallCase{"SetupAdmobGoesToTheActivity", nullptr, [](auto& a) { a.setupAdmob("ca-app-pub-1~2"); },
                     {"EngineActivity.setupAdmob(ca-app-pub-1~2)"}},
        JavaCallCase{"SetupInterstitial", nullptr, [](auto& a) { a.setupInterstitial("ca/int"); },
                     {"PLAdMobHelper.setupInterstitialOnMainThread(ca/int)"}},
        JavaCallCase{"SetupBanner", nullptr, [](auto& a) { a.setupBannerAd("ca/ban"); },
                     {"PLAdMobHelper.setupBannerOnMainThread(ca/ban)"}},
        JavaCallCase{"SetupRewardedVideo", nullptr, [](auto& a) { a.setupRewardedVideoAd("ca/rv"); },
                     {"PLAdMobHelper.setupRewardedVideoOnMainThread(ca/rv)"}},
        JavaCallCase{"CheckInterstitialAlways", nullptr, [](auto& a) { a.checkIfInterstitialIsLoaded(); },
                     {"PLAdMobHelper.checkIfInterstitialIsLoaded()"}},
        JavaCallCase{"NothingBeforeSetUp", nullptr,
                     [](auto& a) {
                         // None of these seven may reach Java while its ad type has not been set
                         // up. The next row makes the same calls after setUpAll, so the set-up is
                         // the only difference between the two.
                         a.showInterstitialAd();
                         a.loadBannerAd();
                         a.showBannerAd();
                         a.hideBannerAd();
                         a.positionBannerBottom();
                         a.positionBannerTop();
                         a.showRewardedVideoAd();
                     },
                     {}},
        JavaCallCase{"EachAfterItsSetUp", setUpAll,
                     [](auto& a) {
                         // Now each call produces exactly one Java call, in the order made here.
                         a.showInterstitialAd();
                         a.loadBannerAd();
                         a.showBannerAd();
                         a.hideBannerAd();
                         a.positionBannerBottom();
                         a.positionBannerTop();
                         a.showRewardedVideoAd();
                     },
                     {"PLAdMobHelper.showInterstitialAd()", "PLAdMobHelper.loadBannerAdOnMainThread()",
                      "PLAdMobHelper.showAdmobBanner()", "PLAdMobHelper.hideAdmobBanner()",
                      "PLAdMobHelper.showBannerBottom()", "PLAdMobHelper.showBannerTop()",
                      "PLAdMobHelper.showRewardedVideoAd()"}},
        JavaCallCase{"LoadsThatDoNothing", setUpAll,
                     [](auto& a) {
                         // Even after set-up these two leave no record, unlike loadBannerAd in the
                         // row above.
                         a.loadInterstitial();
                         a.loadRewardedVideoAd();
                         a.enableAdMobAds(false);   // no banner showing: nothing to hide
                     },
                     {}},
        JavaCallCase{"DisablingHidesAShowingBanner",
                     [](auto& a) {
                         // Hiding needs a banner that has been set up, and disabling hides only
                         // one marked as showing. The mark is set by hand here; in the native
                         // tests below it comes from Java through isBannerAdShowing.
                         a.setupBannerAd("ban");
                         a.setIsBannerShowing(true);
                     },
                     [](auto& a) { a.enableAdMobAds(false); }, {"PLAdMobHelper.hideAdmobBanner()"}}),
    [](const ::testing::TestParamInfo<JavaCallCase>& info) { return std::string(info.param.name); });

// The implementation posts the event by itself, with no wrapper created and no Java call. The
// observer ignores its argument, so the amount of 4 is not checked.
TEST_F(AdWrapperTest, AndroidRewardPostsTheRewardEvent)
{
    PLAdMobWrapper_Android impl;
    impl.rewardPlayerForWatching(4);
    EXPECT_EQ(events, std::vector<std::string>{PLEvents::kRewardPlayerNotification});
    EXPECT_TRUE(recorded().empty());
}

struct BannerShowCase {
    const char* name;
    int position;
    // Decides the last call: a ready banner is shown, one that is not ready is loaded instead.
    bool ready;
    std::vector<std::string> calls;
};

void PrintTo(const BannerShowCase& c, std::ostream* os) { *os << c.name; }

class BannerShowTest : public AdWrapperTest, public ::testing::WithParamInterface<BannerShowCase> {};

// Checks that the position call comes before the show or load call.
TEST_P(BannerShowTest, PositionsThenShowsOrLoads)
{
    PLAdMobWrapper* ads = androidWrapper();
    ads->setupBannerAd("ban");
    // Must follow setupBannerAd, which clears readiness; the other way round every row would run
    // as not ready.
    ads->setIsBannerReady(GetParam().ready);
    // In the NotReadyLoads row the wrapper refuses this flag, yet showBannerAd still positions and
    // loads the banner.
    ads->setWillShowBannerAd(true);
    clearRecorded();
    ads->showBannerAd(GetParam().position);
    EXPECT_EQ(recorded(), GetParam().calls);
}

// The codes are the raw values passed to showBannerAd. One that matches neither position, such as
// 12345, skips the position call but still shows the banner.
INSTANTIATE_TEST_SUITE_P(
    Positions, BannerShowTest,
    ::testing::Values(BannerShowCase{"Bottom", 73435, true, {"PLAdMobHelper.showBannerBottom()", "PLAdMobHelper.showAdmobBanner()"}},
                      BannerShowCase{"Top", 174895, true, {"PLAdMobHelper.showBannerTop()", "PLAdMobHelper.showAdmobBanner()"}},
                      BannerShowCase{"OtherCodeKeepsThePosition", 12345, true, {"PLAdMobHelper.showAdmobBanner()"}},
                      BannerShowCase{"NotReadyLoads", 73435, false,
                                     {"PLAdMobHelper.showBannerBottom()", "PLAdMobHelper.loadBannerAdOnMainThread()"}}),
    [](const ::testing::TestParamInfo<BannerShowCase>& info) { return std::string(info.param.name); });

// The implementation's own showInterstitialAd does reach Java after set-up, as the call table
// shows. The wrapper's method of the same name does not, even with the interstitial set up.
TEST_F(AdWrapperTest, WrapperForwardsSetUpButNeverShowsAnInterstitial)
{
    PLAdMobWrapper* ads = androidWrapper();
    ads->setupAdmob("app");
    ads->setupInterstitial("int");
    ads->showInterstitialAd();
    ads->hideBannerAd();   // banner never set up: no Java call
    EXPECT_EQ(recorded(), (std::vector<std::string>{"EngineActivity.setupAdmob(app)",
                                                    "PLAdMobHelper.setupInterstitialOnMainThread(int)"}));
}

TEST_F(AdWrapperTest, RewardedVideoShowsOnlyWhenReadyAndHidesTheBannerFirst)
{
    PLAdMobWrapper* ads = androidWrapper();
    ads->setupBannerAd("ban");
    ads->setupRewardedVideoAd("rv");
    ads->setIsBannerReady(true);
    ads->setWillShowBannerAd(true);
    clearRecorded();
    // Not ready yet: the call returns false and leaves no trace in Java, so the banner is not
    // disturbed either.
    EXPECT_FALSE(ads->showRewardedVideoAd());
    EXPECT_TRUE(recorded().empty());

    ads->setIsRewardedVideoReady(true);
    EXPECT_TRUE(ads->showRewardedVideoAd());
    // Showing the video also lowers the will-show flag, and the hide call is recorded ahead of the
    // video call.
    EXPECT_FALSE(ads->getWillShowBannerAd());
    EXPECT_EQ(recorded(), (std::vector<std::string>{"PLAdMobHelper.loadBannerAdOnMainThread()",
                                                    "PLAdMobHelper.hideAdmobBanner()",
                                                    "PLAdMobHelper.showRewardedVideoAd()"}));
}

// A reward takes one of two routes. Without a delegate it is posted as an event; with one, the
// amount goes to the delegate and no event is posted, so the count stays at 1 after the second
// reward.
TEST_F(AdWrapperTest, RewardGoesToTheDelegateWhenOneIsSet)
{
    PLAdMobWrapper* ads = androidWrapper();
    ads->rewardPlayerForWatching(2);
    EXPECT_EQ(events, std::vector<std::string>{PLEvents::kRewardPlayerNotification});

    Rewarded delegate;
    // The effect checked here is that the delegate passed in is stored; the item may be null.
    ads->showVideoRewardDialogForItem(nullptr, &delegate);
    EXPECT_EQ(ads->getRewardedDelegate(), &delegate);
    ads->rewardPlayerForWatching(7);
    EXPECT_EQ(delegate.amounts, std::vector<int>{7});
    EXPECT_EQ(events.size(), 1u);
    // The delegate is a local, while the wrapper lives until TearDown. Clearing the pointer keeps
    // the wrapper from holding the address of a dead object.
    ads->setRewardedDelegate(nullptr);
}

// --- native entry points -------------------------------------------------------------------------

class NativeEntryTest;

// One native method to call by name, and a check that runs twice, before and after the frame. The
// check takes the fixture by reference, which is why NativeEntryTest is declared ahead of this
// struct.
struct NativeCase {
    const char* name;
    // Passed on as the two integers of reportFromJava. Rows that switch a state on use 1 for a,
    // and unused values are 0.
    int a, b;
    // Checks the state the entry point changes; `after` false: checked before the frame.
    std::function<void(NativeEntryTest&, PLAdMobWrapper&, PLAdMobWrapper_Android&, bool after)> check;
};

void PrintTo(const NativeCase& c, std::ostream* os) { *os << c.name; }

// The checks are lambdas outside the class and cannot reach the protected vectors of
// AdWrapperTest, so public accessors hand them out.
class NativeEntryTest : public AdWrapperTest, public ::testing::WithParamInterface<NativeCase> {
public:
    std::vector<std::string>& postedEvents() { return events; }
    std::vector<std::thread::id>& postedThreads() { return eventThreads; }
};

TEST_P(NativeEntryTest, CalledFromAJavaThreadActsOnTheMainThreadAtTheNextFrame)
{
    // Needed by the setAdMobBannerSize row, where a height of 100 has to come out as 50.
    Util::sFrameSizeMultiplier = 2.0f;
    PLAdMobWrapper* ads = androidWrapper();
    const NativeCase& c = GetParam();

    // Returns only after the Java thread's call has finished, so the check before the frame is no
    // race: whatever the native method queued is there but has not been run.
    reportFromJava(c.name, c.a, c.b);
    for (const std::string& line : recorded())
        EXPECT_EQ(line.find("reportFailed"), std::string::npos) << line;   // e.g. an unlinked native
    // Proves that nothing changed on the Java thread. The frame that follows runs the queued work,
    // and the second check expects the new state.
    c.check(*this, *ads, *android, false);
    h().frame();
    c.check(*this, *ads, *android, true);
}

// Most checks compare a getter with after, so a single line expects false before the frame and
// true once it has run.
INSTANTIATE_TEST_SUITE_P(
    Natives, NativeEntryTest,
    ::testing::Values(
        NativeCase{"isInterstitialAdShowing", 1, 0,
                   [](auto&, auto&, auto& impl, bool after) { EXPECT_EQ(impl.isInterstitialShowing(), after); }},
        NativeCase{"isRewardedVideoAdShowing", 1, 0,
                   [](auto&, auto&, auto& impl, bool after) { EXPECT_EQ(impl.isRewardedVideoAdShowing(), after); }},
        NativeCase{"isBannerAdShowing", 1, 0,
                   [](auto&, auto&, auto& impl, bool after) { EXPECT_EQ(impl.isBannerAdShowing(), after); }},
        NativeCase{"setIsBannerReady", 1, 0,
                   [](auto&, auto& ads, auto&, bool after) { EXPECT_EQ(ads.isBannerReady(), after); }},
        NativeCase{"isRewardedVideoAdReady", 1, 0,
                   [](auto&, auto& ads, auto&, bool after) { EXPECT_EQ(ads.isRewardedVideoReady(), after); }},
        NativeCase{"setAdMobBannerSize", 640, 100,
                   [](auto&, auto& ads, auto&, bool after) {
                       // The size getter answers empty unless the banner is ready and flagged.
                       // Both are set on each pass, because reading the empty size before the
                       // frame lowers the flag again. Afterwards 640 x 100 gives 320 x 50.
                       ads.setIsBannerReady(true);
                       ads.setWillShowBannerAd(true);
                       EXPECT_EQ(ads.getBannerAdSize(), after ? engine::Size(320, 50) : engine::Size());
                       ads.setIsBannerReady(false);
                   }},
        NativeCase{"isInterstitialAdReady", 1, 0,
                   [](auto& t, auto& ads, auto& impl, bool) {
                       // This report changes none of the states looked at, either before or after
                       // the frame, so the last parameter is ignored.
                       EXPECT_FALSE(impl.isInterstitialShowing());
                       EXPECT_FALSE(ads.isBannerReady());
                       EXPECT_TRUE(t.postedEvents().empty());
                   }},
        NativeCase{"onRewardPlayerForWatching", 5, 0,
                   [](auto& t, auto&, auto&, bool after) {
                       EXPECT_EQ(t.postedEvents().size(), after ? 1u : 0u);
                       if (after) {
                           EXPECT_EQ(t.postedEvents()[0], PLEvents::kRewardPlayerNotification);
                           // The check runs on the test's own thread, so equal ids show that the
                           // frame delivered the event and not the Java thread.
                           EXPECT_EQ(t.postedThreads()[0], std::this_thread::get_id());
                       }
                   }},
        NativeCase{"onRewardedVideoAdClosed", 0, 0,
                   [](auto& t, auto&, auto&, bool after) {
                       EXPECT_EQ(t.postedEvents().size(), after ? 1u : 0u);
                       if (after) {
                           EXPECT_EQ(t.postedEvents()[0], PLEvents::kRewardedVideoAdClosed);
                           EXPECT_EQ(t.postedThreads()[0], std::this_thread::get_id());
                       }
                   }}),
    [](const ::testing::TestParamInfo<NativeCase>& info) { return std::string(info.param.name); });

// The Java side needs the return value at once, so this entry point cannot wait for a frame. No
// frame() is run between the report and the check.
TEST_F(AdWrapperTest, GetIsBannerReadyAnswersTheJavaThreadAtOnce)
{
    reportFromJava("getIsBannerReady");
    EXPECT_EQ(recorded().back(), "PLAdMobHelper.getIsBannerReady(false)") << "no wrapper yet";

    PLAdMobWrapper::sharedInstance()->setIsBannerReady(true);
    reportFromJava("getIsBannerReady");
    EXPECT_EQ(recorded().back(), "PLAdMobHelper.getIsBannerReady(true)");
}

// The amount of 9 waits for the frame like any other report, then goes to the delegate in place of
// the event.
TEST_F(AdWrapperTest, DelegateGetsTheAmountFromJava)
{
    PLAdMobWrapper* ads = androidWrapper();
    Rewarded delegate;
    ads->setRewardedDelegate(&delegate);
    reportFromJava("onRewardPlayerForWatching", 9);
    EXPECT_TRUE(delegate.amounts.empty());
    h().frame();
    EXPECT_EQ(delegate.amounts, std::vector<int>{9});
    EXPECT_TRUE(events.empty());
    ads->setRewardedDelegate(nullptr);
}

} // namespace
