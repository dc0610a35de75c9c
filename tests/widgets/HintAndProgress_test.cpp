// The instruction hint and the progress bar: their shown flags keep
// repeated calls from restarting the animations, and a caller's sequence
// replaces the default one.

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "tests/support/LevelTest.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLProgressTimer.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

constexpr const char* kEye = "Instructions/kw_instruction_teddy_eye.png";
constexpr const char* kStitch = "Instructions/kw_instruction_teddy_stitch.png";

// Gives each test a fresh hint and bar in a running layer. Time moves when a test calls
// h().advance(), so the checks can look at exact moments inside an animation.
class HintTest : public testsupport::LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // The sheets come before the widgets, because create() returns null for a picture it can't
        // find.
        loadTreatmentSheets();
        hint = PLInstructionManager::create(kEye, Vec2(200, 80));
        bar = PLProgressTimer::create("kw_work_progress_bar_green.png", "kw_work_progress_bar_frame.png", Vec2(176, 15));
        // A failed ASSERT leaves SetUp here, so a null widget never reaches addChild().
        ASSERT_NE(hint, nullptr);
        ASSERT_NE(bar, nullptr);
        Layer* layer = Layer::create();
        layer->addChild(hint);
        layer->addChild(bar);
        runLayer(layer);
    }
    SpriteFrame* frame(const char* name) const { return SpriteFrameCache::getInstance()->findSpriteFrame(name); }

    PLInstructionManager* hint = nullptr;
    PLProgressTimer* bar = nullptr;
};

TEST_F(HintTest, HintPopsInOnceAndHidesOnlyWhenShown)
{
    EXPECT_EQ(hint->getScale(), 0);
    EXPECT_FALSE(hint->isShown());
    hint->hide();   // never shown: nothing
    h().advance(0.5);
    EXPECT_FALSE(hint->isShown());
    EXPECT_EQ(hint->getNumberOfRunningActions(), 0u);

    hint->appear();
    EXPECT_TRUE(hint->isShown());
    h().advance(0.24);
    EXPECT_EQ(hint->getScale(), 0) << "the default waits 0.25 s";
    // With the 0.24 s before it this makes 2.14 s, enough for the wait and the whole pop-in to end
    // at exactly 1.
    h().advance(1.9);
    EXPECT_EQ(hint->getScale(), 1);
    hint->appear();   // fully shown: nothing starts
    EXPECT_EQ(hint->getNumberOfRunningActions(), 0u);

    hint->hide();
    h().advance(0.2);
    EXPECT_TRUE(hint->isShown()) << "the flag drops when the shrink ends";
    hint->appear();   // mid-hide: the scale is below 1, so it pops in again
    h().advance(2.1);
    EXPECT_EQ(hint->getScale(), 1);
    EXPECT_TRUE(hint->isShown());

    hint->hide();
    h().advance(0.5);
    EXPECT_EQ(hint->getScale(), 0);
    EXPECT_FALSE(hint->isShown());
}

TEST_F(HintTest, HideDuringTheAppearanceWins)
{
    // A task done while its hint is still popping in: the hint must go.
    hint->appear();
    bar->appear();
    // 0.4 s is past the hint's 0.25 s wait and the bar's 0.3 s wait, so both are hidden in the
    // middle of their movement.
    h().advance(0.4);
    hint->hide();
    bar->hide();
    // Longer than a full appearance, so one that was still running would have brought the hint
    // back to scale 1 by now.
    h().advance(2.5);
    EXPECT_EQ(hint->getScale(), 0);
    EXPECT_FALSE(hint->isShown());
    EXPECT_EQ(bar->getPositionY(), -0.6f * bar->getFrame()->getContentSize().height);
    EXPECT_FALSE(bar->isShown());
    hint->appear();
    bar->appear();
    h().advance(2.5);
    EXPECT_EQ(hint->getScale(), 1) << "and it can come back";
    EXPECT_EQ(bar->getPosition(), Vec2(176, 15));
}

TEST_F(HintTest, CallerSequencesReplaceTheDefaultsAndLeaveTheFlag)
{
    hint->appear(ScaleTo::create(0.1f, 0.5f));
    // 0.2 s is shorter than the default's 0.25 s wait: had the default run as well or instead, the
    // scale could not be 0.5 yet.
    h().advance(0.2);
    EXPECT_FLOAT_EQ(hint->getScale(), 0.5f);
    hint->hide(ScaleTo::create(0.1f, 0.2f));
    h().advance(0.2);
    EXPECT_FLOAT_EQ(hint->getScale(), 0.2f);
    EXPECT_TRUE(hint->isShown()) << "a caller's hide leaves the flag set";
}

TEST_F(HintTest, ChangeShowsAFrameOrThePendingOne)
{
    hint->change(kStitch);
    EXPECT_EQ(hint->getSpriteFrame(), frame(kStitch));
    hint->appear();
    h().advance(2.1);
    // Names the next picture without showing it. The hint first swells above scale 1, and the swap
    // falls between 0.25 s and 0.55 s after this call.
    hint->additionalInstructionSeq(kEye);
    h().advance(0.25);
    EXPECT_GT(hint->getScale(), 1.0f);
    EXPECT_EQ(hint->getSpriteFrame(), frame(kStitch)) << "swapped only at the peak";
    h().advance(0.3);
    EXPECT_EQ(hint->getSpriteFrame(), frame(kEye));
    h().advance(0.6);
    EXPECT_EQ(hint->getScale(), 1);
    EXPECT_EQ(hint->getNumberOfRunningActions(), 0u) << "the closing appear changes nothing";
    // The earlier pending name has been used up, so the picture passed here is shown and not kEye
    // again.
    hint->change(kStitch);
    EXPECT_EQ(hint->getSpriteFrame(), frame(kStitch)) << "nothing pending any more";
}

TEST_F(HintTest, BarSlidesInFromBelowAndIgnoresAppearWhileShownOrLeaving)
{
    // 0.55 * 320 is 176, the x of the resting place (176, 15), so the slide is purely vertical.
    // The y puts the bar below the screen by 0.6 of its frame's height.
    const Vec2 start(0.55f * 320, -0.6f * bar->getFrame()->getContentSize().height);
    EXPECT_EQ(bar->getPosition(), start);
    EXPECT_EQ(bar->getMidpoint(), Vec2(0, 0));
    // A change rate of (1, 0) varies the width alone, which is why 40 percent at the end of this
    // test reads as a width of 0.4.
    EXPECT_EQ(bar->getBarChangeRate(), Vec2(1, 0));
    EXPECT_EQ(bar->getPercentage(), 0);
    EXPECT_EQ(bar->getFrame()->getParent(), bar);

    bar->appear();
    h().advance(0.3);
    EXPECT_EQ(bar->getPosition(), start) << "0.3 s before it moves";
    h().advance(0.35);
    EXPECT_EQ(bar->getPosition(), Vec2(176, 15));
    bar->appear();
    EXPECT_EQ(bar->getNumberOfRunningActions(), 0u);

    bar->hide();
    h().advance(0.4);
    // This differs from the hint, which pops in again when asked during its hide. The bar finishes
    // leaving, so 0.8 s after hide() it is back at the start with its flag down.
    bar->appear();   // still sliding out: ignored
    h().advance(0.4);
    EXPECT_EQ(bar->getPosition(), start);
    EXPECT_FALSE(bar->isShown());
    bar->hide();   // hidden: nothing
    EXPECT_EQ(bar->getNumberOfRunningActions(), 0u);

    bar->setPercentage(40);
    EXPECT_FLOAT_EQ(bar->getShownFraction().size.width, 0.4f);
}

// The bar needs two pictures, so each is left out in turn while the other one exists.
TEST_F(HintTest, MissingPicturesGiveNoWidget)
{
    EXPECT_EQ(PLInstructionManager::create("Instructions/none.png", Vec2()), nullptr);
    EXPECT_EQ(PLProgressTimer::create("none.png", "kw_work_progress_bar_frame.png", Vec2()), nullptr);
    EXPECT_EQ(PLProgressTimer::create("kw_work_progress_bar_green.png", "none.png", Vec2()), nullptr);
}

} // namespace
