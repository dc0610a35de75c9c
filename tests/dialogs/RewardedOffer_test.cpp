// The rewarded-video offer as the ad wrapper opens it, played by touches:
// what it takes from the scene below and for how long, where it goes when
// shown again, and the "no video" notice on the dark layer.

#include "dialogs/PLCloseOnTouchDarkLayer.h"
#include "dialogs/PLRewardAdDialogGeneric.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/jni/DesktopJava.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLAdMobWrapperRewardedDelegate.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TouchProbe.h"

#include <gtest/gtest.h>

using namespace engine;
using testsupport::TouchProbe;
using testsupport::worldCentre;

namespace {

// Opens the rewarded-video offer through the ad wrapper over a probe layer that counts the taps
// reaching it, then steps the clock and taps the screen to find out who gets the touches. The
// delegate counts reward calls. The fixture supplies the scene, the lookups for the offer and its
// buttons, and a corner tap whose effect on the probe's count shows whether the offer is
// swallowing input. Timing matters throughout: the dialog hides first, and touches go back to the
// scene 0.7 s after closing began.
class Rewarded : public PLAdMobWrapperRewardedDelegate {
public:
    void rewardPlayerForWatching(int amount) override { ++rewards; }
    int rewards = 0;
};

class RewardedOfferTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        h().runScene(TouchProbe::sceneWith(&probe));
    }
    PLRewardAdDialogGeneric* offer() const { return PLRewardAdDialogGeneric::getInstanceIfExists(); }
    // The buttons are found by tag under the dialog's first child, so a change to that nesting
    // breaks this lookup. The offer must exist before this is called.
    Node* button(int tag) const { return offer()->getDialog()->getChildren().at(0)->getChildByTag(tag); }
    // A tap on the screen's corner, away from the dialog: did it get through?
    bool cornerTapGetsThrough()
    {
        // The count builds up over a test, so the tap is judged by its increase and not by its
        // value.
        const int before = probe->taps;
        h().tap(Vec2(4, 4));
        return probe->taps > before;
    }
    // Null until SetUp() hands its address to sceneWith(). Most tests also use this layer as the
    // offer's parent.
    TouchProbe* probe = nullptr;
    Rewarded delegate;
};

TEST_F(RewardedOfferTest, EitherButtonClosesTheOfferAndTheSceneGetsItsTouchesBack)
{
    // The second pass opens the offer while it is still a hidden child of the same layer, so it
    // also checks that a closed offer opens again.
    for (int tag : {PLRewardAdDialogGeneric::kAcceptTag, PLRewardAdDialogGeneric::kDeclineTag}) {
        PLAdMobWrapper::sharedInstance()->showVideoRewardDialogForItem(probe, &delegate);
        ASSERT_NE(offer(), nullptr);
        EXPECT_EQ(offer()->getParent(), probe);
        EXPECT_EQ(offer()->getZOrder(), PLRewardAdDialogGeneric::kZOrder);
        EXPECT_EQ(PLAdMobWrapper::sharedInstance()->getRewardedDelegate(), &delegate);
        h().advance(0.75);
        EXPECT_EQ(offer()->getBackdrop()->getOpacity(), PLRewardAdDialogGeneric::kBackdropOpacity);
        EXPECT_FLOAT_EQ(offer()->getDialog()->getScale(), 1);
        EXPECT_FALSE(cornerTapGetsThrough());

        h().tap(worldCentre(button(tag)));
        // 0.5 s falls between the two closing steps: the dialog is already hidden, but the touches
        // are still held. The further 0.2 s below reaches the 0.7 s mark.
        h().advance(0.5);
        EXPECT_FALSE(offer()->getDialog()->isVisible());
        EXPECT_FALSE(cornerTapGetsThrough()) << "still swallowed until 0.7 s after closing began";
        h().advance(0.2);
        EXPECT_TRUE(cornerTapGetsThrough());
        EXPECT_EQ(offer()->getParent(), probe) << "it stays on its layer, hidden";
    }
    EXPECT_EQ(delegate.rewards, 0) << "the buttons only close the offer";
    EXPECT_TRUE(DesktopJava::instance().calls().empty());
}

TEST_F(RewardedOfferTest, ShowingAgainClosesItAndShowingOnAnotherLayerMovesIt)
{
    PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
    ads->showVideoRewardDialogForItem(probe, &delegate);
    h().advance(0.8);
    // A second call with the layer the offer is already open on works as a toggle and closes it.
    // The 0.8 s that follow cover the whole closing.
    ads->showVideoRewardDialogForItem(probe, &delegate);
    h().advance(0.8);
    EXPECT_FALSE(offer()->getDialog()->isVisible());
    EXPECT_TRUE(cornerTapGetsThrough());

    Layer* other = Layer::create();
    probe->addChild(other, 5);
    ads->showVideoRewardDialogForItem(other, &delegate);
    EXPECT_EQ(offer()->getParent(), other);
    EXPECT_EQ(offer()->getParentLayer(), other);
    // The old layer must have let go of the offer, or it would be a child of two parents.
    for (Node* child : probe->getChildren()) EXPECT_NE(child, offer());
    h().advance(0.8);
    EXPECT_TRUE(offer()->getDialog()->isVisible());
    EXPECT_FALSE(cornerTapGetsThrough());
    ads->showVideoRewardDialogForItem(nullptr, &delegate);
    EXPECT_TRUE(offer()->getDialog()->isVisible()) << "a none layer is ignored";
}

TEST_F(RewardedOfferTest, OpeningAgainWhileItClosesKeepsTheTouches)
{
    PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
    ads->showVideoRewardDialogForItem(probe, &delegate);
    h().advance(0.8);
    offer()->dismissDialog();
    h().advance(0.55);   // the dialog has hidden; the touches go back at 0.7 s
    // The first closing still has its hand-back of touches due about 0.15 s from here. The 1.0 s
    // below runs past that moment, so a leftover hand-back would show up as a tap getting through.
    ads->showVideoRewardDialogForItem(probe, &delegate);
    h().advance(1.0);
    EXPECT_TRUE(offer()->getDialog()->isVisible());
    EXPECT_TRUE(offer()->isTakingTouches());
    EXPECT_FALSE(cornerTapGetsThrough());
}

TEST_F(RewardedOfferTest, AnOfferLeftOnAReplacedSceneDoesNotTakeTheNextScenesTouches)
{
    PLAdMobWrapper::sharedInstance()->showVideoRewardDialogForItem(probe, &delegate);
    h().advance(0.8);
    TouchProbe* next = nullptr;
    Director::getInstance()->replaceScene(TransitionFade::create(0.2f, TouchProbe::sceneWith(&next)));
    // Longer than the 0.2 s fade, so the old scene has been replaced by the time the touches are
    // checked.
    h().advance(0.5);
    EXPECT_FALSE(offer()->isTakingTouches());
    h().tap(Vec2(4, 4));
    EXPECT_EQ(next->taps, 1);
}

// Pictures live in the resolution folders; with none searched there are none.
class OfferWithoutPicturesTest : public testsupport::EngineTest {
protected:
    testsupport::HarnessOptions options() const override
    {
        testsupport::HarnessOptions o;
        o.resolutionFolder = "";
        return o;
    }
};

TEST_F(OfferWithoutPicturesTest, GivesNoOfferAndTheWrapperCallDoesNothing)
{
    TouchProbe* probe = nullptr;
    h().runScene(TouchProbe::sceneWith(&probe));
    EXPECT_EQ(PLRewardAdDialogGeneric::sharedInstance(), nullptr);
    // Counted before the wrapper call, so the single line belongs to the direct request above.
    EXPECT_EQ(h().countLog("the offer could not be built"), 1);
    PLAdMobWrapper::sharedInstance()->showVideoRewardDialogForItem(probe, nullptr);
    h().tap(Vec2(4, 4));
    EXPECT_EQ(probe->taps, 1);
}

TEST_F(RewardedOfferTest, TheNoVideoNoticeSitsOnADarkLayerThatATapCloses)
{
    PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
    EXPECT_FALSE(ads->showRewardedVideoAdOrNotice(probe)) << "no implementation: no video";
    // The cast gives null both when no node has the name and when it is of another type, so one
    // assertion covers both.
    auto* notice = dynamic_cast<PLCloseOnTouchDarkLayer*>(testsupport::nodeNamed(probe, "noVideoNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(testsupport::nodeNamed(notice, "card"), nullptr);
    h().advance(0.4);
    EXPECT_EQ(notice->getOpacity(), PLAdMobWrapper::kNoVideoNoticeOpacity);
    // Closing takes the notice off its parent, which could destroy it. This reference keeps it
    // alive for the getParent() check below.
    RefPtr<PLCloseOnTouchDarkLayer> keep(notice);
    // This tap is both the check and the trigger: it is swallowed, and it starts the closing that
    // the next 0.75 s completes.
    EXPECT_FALSE(cornerTapGetsThrough());
    h().advance(0.75);
    EXPECT_EQ(notice->getParent(), nullptr);
    EXPECT_TRUE(cornerTapGetsThrough());
    EXPECT_EQ(ads->showNoRewardedVideoNotice(nullptr), nullptr);
}

} // namespace
