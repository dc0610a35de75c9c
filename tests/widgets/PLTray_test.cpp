// The tool tray: its layout, the task stars and what asks about them, the
// button pictures while a tool is out, and the celebration star's flight.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "tests/support/LevelTest.h"
#include "tests/support/TreeQuery.h"
#include "widgets/PLTray.h"

#include <gtest/gtest.h>

using namespace engine;
using Op = RecordingAudioEngine::Op;

namespace {

// A button's index here is its task number minus 1; replaceTexture() also brings a button back to
// the picture at its index.
const std::vector<std::string> kIcons = {"Buttons/kw_work_btn_teddy_eye.png", "Buttons/kw_map_btn_patch.png",
                                         "Buttons/kw_work_btn_glove.png", "Buttons/kw_work_btn_sponge.png",
                                         "Buttons/kw_work_btn_xray_teddy.png"};

class TrayTest : public testsupport::LevelTest {
protected:
    // Loads the sheets, then puts a tray into a running layer at (38, 14), an offset the
    // celebration test counts on. Null means the tray was refused, so callers assert before they
    // use it.
    PLTray* makeTray(int count = 5)
    {
        loadTreatmentSheets();
        PLTray* tray = PLTray::create(kIcons, count);
        if (!tray) return nullptr;
        Layer* layer = Layer::create();
        layer->addChild(tray, 2);
        tray->setPosition(Vec2(38, 14));
        runLayer(layer);
        return tray;
    }
};

TEST_F(TrayTest, ButtonsStepDownTheLeftEdgeWithTagsFromOne)
{
    PLTray* tray = makeTray();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->getContentSize(), Size(84.5f, 376));
    ASSERT_EQ(tray->getButtonCount(), 5);
    for (int i = 0; i < 5; ++i) {
        Sprite* button = tray->getButton(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getTag(), i + 1);
        EXPECT_EQ(button->getZOrder(), 10);
        EXPECT_EQ(button->getSpriteFrame(), SpriteFrameCache::getInstance()->findSpriteFrame(kIcons[i]));
        // The tray's height is divided by 6.16 to get one step, about 61.04. Button 0 starts from
        // 376 and button 1 from about 314.96; each then hangs 0.39 of its own height below that
        // line.
        const float top = 376 - 376 / 6.16f * static_cast<float>(i);
        EXPECT_FLOAT_EQ(button->getPositionX(), 0);
        EXPECT_NEAR(button->getPositionY(), top - 0.39f * button->getContentSize().height, 1e-3) << i;
        Node* star = button->getChildByTag(PLTray::kCompletionStarTag);
        ASSERT_NE(star, nullptr);
        EXPECT_FALSE(star->isVisible());
        EXPECT_EQ(star->getPosition(), Vec2(0.95f * button->getContentSize().width, 0.05f * button->getContentSize().height));
    }
    // An index outside 0 to 4 gives null, on either side of the range.
    EXPECT_EQ(tray->getButton(5), nullptr);
    EXPECT_EQ(tray->getButton(-1), nullptr);
    EXPECT_FALSE(tray->getBigStar()->isVisible());
}

TEST_F(TrayTest, StarsAnswerWhichTasksAreDone)
{
    PLTray* tray = makeTray();
    ASSERT_NE(tray, nullptr);
    struct Ask {
        int task;
        bool done;
    };
    // Asks about several tasks at once; `when` goes into the failure text, since the same task is
    // asked about at different stages. Tasks 0 and 6 lie outside 1 to 5 and must read as not done.
    auto check = [&](std::initializer_list<Ask> asks, const char* when) {
        for (const Ask& a : asks) EXPECT_EQ(tray->isTaskComplete(a.task), a.done) << when << " task " << a.task;
    };
    check({{0, false}, {1, false}, {5, false}, {6, false}}, "fresh");
    EXPECT_FALSE(tray->isAllTasksComplete());

    tray->taskComplete(3);
    check({{2, false}, {3, true}, {4, false}, {6, false}}, "after 3");
    tray->taskComplete(3);   // again: the star stays and the celebration plays again
    EXPECT_TRUE(tray->isTaskComplete(3));
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/kw_twinkle_1.mp3"), 2u);

    // Together with task 3 this makes four of five, the last state in which the tray must still
    // say no.
    for (int task : {1, 2, 4}) tray->taskComplete(task);
    EXPECT_FALSE(tray->isAllTasksComplete()) << "one star is still hidden";
    tray->taskComplete(5);
    EXPECT_TRUE(tray->isAllTasksComplete());
    tray->taskComplete(6);   // no such task: nothing breaks
    EXPECT_FALSE(tray->isTaskComplete(6));
}

TEST_F(TrayTest, ButtonPicturesSwapWhileAToolIsOut)
{
    PLTray* tray = makeTray();
    ASSERT_NE(tray, nullptr);
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    // The 2 is a button index counted from 0, so it means the third button, which is task 3 in
    // taskComplete().
    tray->changeTexture("Buttons/kw_work_btn_blank.png", 2);
    EXPECT_EQ(tray->getButton(2)->getSpriteFrame(), frames->findSpriteFrame("Buttons/kw_work_btn_blank.png"));
    tray->replaceTexture(-1);
    EXPECT_EQ(tray->getButton(2)->getSpriteFrame(), frames->findSpriteFrame("Buttons/kw_work_btn_blank.png"))
        << "-1 (no tool) leaves every button as it is";
    // The swap must stay with the one button, so the other four are checked against their own
    // icons.
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(tray->getButton(i)->getSpriteFrame(), frames->findSpriteFrame(kIcons[i]));
    tray->replaceTexture(2);
    EXPECT_EQ(tray->getButton(2)->getSpriteFrame(), frames->findSpriteFrame(kIcons[2]));
}

TEST_F(TrayTest, CelebrationStarPopsNearTheMiddleSpinsAndLandsOnTheButtonStar)
{
    PLTray* tray = makeTray();
    ASSERT_NE(tray, nullptr);
    // Task 2 belongs to button 1, whose small star is the landing point looked up further down.
    tray->taskComplete(2);
    Sprite* star = tray->getBigStar();
    EXPECT_TRUE(star->isVisible());
    EXPECT_EQ(star->getScale(), 0);
    // The pop has two halves: up to scale 1 at 0.1 s, then back to 0.8 at 0.2 s, where the star's
    // place is measured before it flies off.
    h().advance(0.1);
    EXPECT_NEAR(star->getScale(), 1, 0.02);
    h().advance(0.1);
    EXPECT_NEAR(star->getScale(), 0.8f, 0.02);
    const Vec2 popped = testsupport::worldPosition(star);
    EXPECT_NEAR(popped.x, 160 + 38, 0.5);   // the middle of the screen in the tray's space
    EXPECT_NEAR(popped.y, 284 + 14, 0.5);
    // This brings the total to 0.9 s, by which time the flight is over and the big star has shrunk
    // to 0 on top of the small one.
    h().advance(0.7);
    Node* small = tray->getButton(1)->getChildByTag(PLTray::kCompletionStarTag);
    EXPECT_TRUE(small->isVisible());
    EXPECT_LT(testsupport::worldPosition(star).distance(testsupport::worldPosition(small)), 0.5f);
    EXPECT_EQ(star->getScale(), 0);
    // The angle is not wrapped at 360: 1375 is three full turns plus 295 degrees.
    EXPECT_NEAR(star->getRotation(), 1375, 0.01);
    EXPECT_TRUE(star->isVisible()) << "it stays, at scale 0, until the next celebration";
}

TEST_F(TrayTest, AppearSlidesToThePointInAQuarterSecond)
{
    PLTray* tray = makeTray();
    ASSERT_NE(tray, nullptr);
    tray->setPosition(Vec2(-400, 14));
    tray->appear(Vec2(38, 14));
    // Two steps pin the duration down: at 0.15 s the tray is still on its way, and at 0.25 s it is
    // exactly on the point.
    h().advance(0.15);
    EXPECT_LT(tray->getPositionX(), 38);
    h().advance(0.1);
    EXPECT_EQ(tray->getPosition(), Vec2(38, 14));
}

TEST_F(TrayTest, MissingButtonPictureRefusesTheTray)
{
    loadTreatmentSheets();
    EXPECT_EQ(PLTray::create({"Buttons/no_such_button.png"}, 1), nullptr);
    EXPECT_GE(h().countLog("no_such_button"), 1);
    // The count may be smaller than the icon list. The tray then has three buttons, and task 4 is
    // treated like any number without a button: not done.
    PLTray* few = PLTray::create(kIcons, 3);
    ASSERT_NE(few, nullptr);
    EXPECT_EQ(few->getButtonCount(), 3);
    EXPECT_FALSE(few->isTaskComplete(4));
}

} // namespace
