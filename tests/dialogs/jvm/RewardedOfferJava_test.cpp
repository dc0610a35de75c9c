// The rewarded-video offer with the Android ad implementation installed and
// the Java side answering through the ad class's native callbacks, each
// called from a Java thread: whether a video is ready decides between the
// video and the "no video" notice, and the reward and the closing report
// reach the offer's client.

#include "app/PLEvents.h"
#include "dialogs/PLCloseOnTouchDarkLayer.h"
#include "dialogs/PLRewardAdDialogGeneric.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLAdMobWrapperRewardedDelegate.h"
#include "platform/PLAdMobWrapper_Android.h"
#include "tests/platform/JavaSide.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TouchProbe.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace engine;
using testsupport::TouchProbe;

namespace {

// A client of the offer: on accept it asks for the video, as the offer
// leaves to its client.
class VideoClient : public PLAdMobWrapperRewardedDelegate {
public:
    void rewardPlayerForWatching(int amount) override { rewards.push_back(amount); }
    std::vector<int> rewards;
};

class RewardedOfferJavaTest : public platformtest::JavaSideTest {
protected:
    void SetUp() override
    {
        JavaSideTest::SetUp();
        h().runScene(TouchProbe::sceneWith(&probe));
        ads = PLAdMobWrapper::sharedInstance();
        ads->setImplementation(std::make_unique<PLAdMobWrapper_Android>());
        ads->setupRewardedVideoAd("rv-unit");
        NotificationCenter::getInstance()->addObserver(this, PLEvents::kRewardedVideoAdClosed,
                                                       [this](Ref*) { ++closedEvents; });
    }
    void TearDown() override
    {
        NotificationCenter::getInstance()->removeAllObservers(this);
        JavaSideTest::TearDown();
    }
    // The offer opened, then its accept button tapped; what the client does next.
    bool acceptTheOffer()
    {
        ads->showVideoRewardDialogForItem(probe, &client);
        h().advance(0.8);
        PLRewardAdDialogGeneric* offer = PLRewardAdDialogGeneric::getInstanceIfExists();
        Node* accept = offer->getDialog()->getChildren().at(0)->getChildByTag(PLRewardAdDialogGeneric::kAcceptTag);
        h().tap(testsupport::worldCentre(accept));
        h().advance(0.8);
        return ads->showRewardedVideoAdOrNotice(probe);
    }
    static int countOf(const std::string& call)
    {
        const auto calls = recorded();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    TouchProbe* probe = nullptr;
    PLAdMobWrapper* ads = nullptr;
    VideoClient client;
    int closedEvents = 0;
};

TEST_F(RewardedOfferJavaTest, AReadyVideoIsShownAndItsRewardAndClosingReachTheClient)
{
    EXPECT_EQ(countOf("PLAdMobHelper.setupRewardedVideoOnMainThread(rv-unit)"), 1);
    reportFromJava("isRewardedVideoAdReady", 1);
    EXPECT_FALSE(ads->isRewardedVideoReady()) << "delivered on the main thread, at the next frame";
    h().frame();
    ASSERT_TRUE(ads->isRewardedVideoReady());

    EXPECT_TRUE(acceptTheOffer());
    EXPECT_EQ(countOf("PLAdMobHelper.showRewardedVideoAd()"), 1);
    EXPECT_EQ(testsupport::nodeNamed(probe, "noVideoNotice"), nullptr);

    reportFromJava("onRewardPlayerForWatching", 10);
    reportFromJava("onRewardedVideoAdClosed");
    h().frame();
    EXPECT_EQ(client.rewards, std::vector<int>{10});
    EXPECT_EQ(closedEvents, 1);
    EXPECT_EQ(bridgeFailures(), 0);
}

TEST_F(RewardedOfferJavaTest, WithNoVideoReadyTheClientGetsTheNoticeAndJavaIsNotAsked)
{
    reportFromJava("isRewardedVideoAdReady", 1);
    reportFromJava("isRewardedVideoAdReady", 0);
    h().frame();
    ASSERT_FALSE(ads->isRewardedVideoReady());
    clearRecorded();

    EXPECT_FALSE(acceptTheOffer());
    EXPECT_EQ(countOf("PLAdMobHelper.showRewardedVideoAd()"), 0);
    auto* notice = dynamic_cast<PLCloseOnTouchDarkLayer*>(testsupport::nodeNamed(probe, "noVideoNotice"));
    ASSERT_NE(notice, nullptr);
    h().tap(Vec2(4, 4));
    h().advance(0.8);
    EXPECT_EQ(testsupport::nodeNamed(probe, "noVideoNotice"), nullptr);
    EXPECT_EQ(probe->taps, 0) << "the tap closed the notice and went no further";
    EXPECT_TRUE(client.rewards.empty());
}

} // namespace
