// The diagnosis checklist: ticks for the tray's done tasks, the delegate
// told before the card closes, its buttons, the dimming and the chime's
// limiter.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "tests/support/LevelTest.h"
#include "tests/support/TreeQuery.h"
#include "widgets/PLChecklist.h"
#include "widgets/PLChecklistDelegate.h"
#include "widgets/PLTray.h"

#include <gtest/gtest.h>

using namespace engine;
using Op = RecordingAudioEngine::Op;

namespace {

// The order sets the task numbers: the tray and the checklist get the same list, and the icon at
// index i stands for task i + 1.
const std::vector<std::string> kIcons = {"Buttons/kw_work_btn_teddy_eye.png", "Buttons/kw_map_btn_patch.png",
                                         "Buttons/kw_work_btn_glove.png", "Buttons/kw_work_btn_sponge.png",
                                         "Buttons/kw_work_btn_xray_teddy.png"};

// Notes how large the card is at the moment of the call. A recorded 1 means the card was still
// fully open; a smaller value would mean it had begun to close before the delegate was told.
// `checklist` has to be set before a button is tapped, since the callback reads the card through
// it.
struct RecordingDelegate : PLChecklistDelegate {
    PLChecklist* checklist = nullptr;
    std::vector<float> cardScaleAtCall;
    void checklistButtonPressed(int button) override
    {
        EXPECT_EQ(button, 0);
        cardScaleAtCall.push_back(checklist->getCard()->getScale());
    }
};

class ChecklistTest : public testsupport::LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        loadTreatmentSheets();
        // The tray is made first because the checklist is given it and takes the done tasks from
        // it. The higher z order, 10 against 2, draws the card and its dimming over the tray.
        tray = PLTray::create(kIcons, 5);
        checklist = PLChecklist::create(tray, kIcons, 5);
        ASSERT_NE(checklist, nullptr);
        Layer* layer = Layer::create();
        layer->addChild(tray, 2);
        layer->addChild(checklist, 10);
        runLayer(layer);
    }
    // The tick visibility in row order, so a test can compare all five rows at once.
    std::vector<bool> ticks() const
    {
        std::vector<bool> shown;
        for (int i = 0; i < 5; ++i) shown.push_back(checklist->getTick(i)->isVisible());
        return shown;
    }

    PLTray* tray = nullptr;
    PLChecklist* checklist = nullptr;
};

TEST_F(ChecklistTest, OpensOverADimmedSceneWithTicksForTheDoneTasksOnly)
{
    EXPECT_FALSE(checklist->getCard()->isVisible());
    EXPECT_EQ(checklist->getCard()->getScale(), 0);
    EXPECT_EQ(checklist->getDimLayer()->getOpacity(), 0);
    checklist->showChecklist();
    // Checked before any time passes: the ticks are already settled when showChecklist() returns,
    // not at the end of the opening animation.
    EXPECT_EQ(ticks(), std::vector<bool>(5, false));
    h().advance(1.0);
    EXPECT_EQ(checklist->getCard()->getScale(), 1);
    EXPECT_EQ(checklist->getTitle()->getScale(), 1);
    EXPECT_EQ(checklist->getDimLayer()->getOpacity(), 150);
    EXPECT_TRUE(testsupport::isShown(checklist->getContinueButton()));

    checklist->hideChecklist();
    h().advance(0.4);
    EXPECT_FALSE(checklist->getCard()->isVisible());
    EXPECT_EQ(checklist->getDimLayer()->getOpacity(), 0);

    // Tasks count from 1 and ticks from 0, so tasks 1 and 3 light ticks 0 and 2. The checklist is
    // closed here; the next opening picks the change up.
    tray->taskComplete(1);
    tray->taskComplete(3);
    checklist->showChecklist();
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(ChecklistTest, RowsAndBoxesStepDownTheCard)
{
    Sprite* card = checklist->getCard();
    const Size cs = card->getContentSize();
    EXPECT_EQ(card->getPosition(), Vec2(160, 284)) << "no banner ad: the centre";
    std::vector<float> boxY;
    for (int i = 0; i < 5; ++i) {
        Node* box = checklist->getTick(i)->getParent();
        ASSERT_EQ(box->getParent(), card);
        EXPECT_FLOAT_EQ(box->getPositionX(), 0.65f * cs.width);
        boxY.push_back(box->getPositionY());
    }
    // One row is the card's height / 6.16 * 1.05: a card 616 high would step by 105. Y grows
    // upwards, so the earlier box has the larger value.
    for (int i = 1; i < 5; ++i) EXPECT_NEAR(boxY[i - 1] - boxY[i], cs.height / 6.16f * 1.05f, 1e-3);
    EXPECT_GT(boxY.back(), checklist->getContinueButton()->getPositionY()) << "the last row sits above continue";
    EXPECT_EQ(checklist->getTitle()->getPosition(), Vec2(0.5f * cs.width, 1.04f * cs.height));
}

TEST_F(ChecklistTest, DelegateHearsBeforeTheCardShrinksAndEitherButtonCloses)
{
    RecordingDelegate delegate;
    delegate.checklist = checklist;
    checklist->setDelegate(&delegate);
    for (MenuItem* button : {checklist->getContinueButton(), checklist->getCloseButton()}) {
        checklist->showChecklist();
        // The card has to be fully open before the tap, or the scale recorded by the delegate
        // would not be 1.
        h().advance(1.0);
        testsupport::tapNode(h(), button);
        h().advance(0.4);
        EXPECT_FALSE(checklist->getCard()->isVisible());
    }
    EXPECT_EQ(delegate.cardScaleAtCall, (std::vector<float>{1, 1}));

    // Covers closing without a delegate. It also drops the checklist's pointer to `delegate`, a
    // local that is gone when this test body ends.
    checklist->setDelegate(nullptr);
    checklist->showChecklist();
    h().advance(1.0);
    checklist->hideChecklist();
    h().advance(0.4);
    EXPECT_FALSE(checklist->getCard()->isVisible());
    EXPECT_EQ(delegate.cardScaleAtCall.size(), 2u);
}

TEST_F(ChecklistTest, SecondOpeningWithinTheLimiterOpensSilently)
{
    // The three calls come with no time between them. The second opening must replace the hide
    // just started, so the card is growing 0.3 s later, while the chime has played once.
    checklist->showChecklist();
    checklist->hideChecklist();
    checklist->showChecklist();
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/kw_checklist_open.mp3"), 1u);
    h().advance(0.3);
    EXPECT_TRUE(checklist->getCard()->isVisible());
    EXPECT_GT(checklist->getCard()->getScale(), 0.5f);
}

} // namespace
