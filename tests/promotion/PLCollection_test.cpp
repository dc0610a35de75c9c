// The app collection tray played by touches: what each host app is offered,
// opening and closing, the touches it takes, and the store page behind the
// parental gate.

#include "dialogs/PLParentalGate.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/jni/DesktopJava.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "promotion/PLCollection.h"
#include "tests/promotion/TrayScreen.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/Gestures.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TouchProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using testsupport::nodeNamed;
using testsupport::TouchProbe;
using testsupport::worldCentre;

namespace {

// Plays the shared app tray through taps and stepped time, and checks what it shows, which touches
// get past it and which store addresses go out. The tray sits on a TouchProbe whose growing tap
// count tells whether a touch came through, while store openings are counted in the harness's call
// trace. A tap on an app button leads to the shared parental gate, and only its swipe leads on to
// the store. The tray outlives a single use, so it has to be destroyed before another host is
// tried from scratch.
class TrayTest : public testsupport::EngineTest {
protected:
    PLCollection* openTray(int host) { return traytest::openTrayScreen(h(), probe, host); }
    int storeOpenings(const std::string& package)
    {
        // The closing bracket is part of the match, so a longer package name with the same
        // beginning is not counted.
        return h().countTrace(std::string("java EngineActivity.openURL(") + PLCollection::kStorePrefix + package + ")");
    }
    bool cornerTapGetsThrough()
    {
        const int before = probe->taps;
        h().tap(Vec2(3, 3));
        return probe->taps > before;
    }
    TouchProbe* probe = nullptr;
};

TEST_F(TrayTest, EachHostIsOfferedTheOtherThreeAppsTopToBottom)
{
    struct Case {
        int host;
        int top, middle, bottom;
    };
    // Every row is the sequence 8, 13, 7, 6 with the host itself left out; host 7, for example,
    // leaves 8, 13, 6.
    for (const Case& c : {Case{6, 8, 13, 7}, Case{7, 8, 13, 6}, Case{8, 13, 7, 6}, Case{13, 8, 7, 6}}) {
        PLCollection* tray = openTray(c.host);
        Sprite* picture = tray->getTray();
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->isVisible());
        EXPECT_FLOAT_EQ(picture->getScale(), 0);
        EXPECT_EQ(tray->getParent(), probe);
        const Size t = picture->getContentSize();
        const int order[3] = {c.top, c.middle, c.bottom};
        // Fractions of the picture's own height, measured from its bottom edge, so 0.79 is the top
        // button and the steps are 0.28.
        const float heights[3] = {0.79f, 0.51f, 0.23f};
        for (int i = 0; i < 3; ++i) {
            Node* button = nodeNamed(tray, "app" + std::to_string(order[i]));
            ASSERT_NE(button, nullptr) << "host " << c.host << " app " << order[i];
            EXPECT_EQ(button->getTag(), order[i]);
            EXPECT_EQ(button->getPosition(), Vec2(0.5f * t.width, heights[i] * t.height));
        }
        EXPECT_EQ(nodeNamed(tray, "app" + std::to_string(c.host)), nullptr) << "its own app is not offered";
        ASSERT_NE(nodeNamed(tray, "close"), nullptr);
        EXPECT_EQ(nodeNamed(tray, "close")->getPosition(), Vec2(0.93f * t.width, 0.965f * t.height));
        PLCollection::destroyInstance();
    }
    // Host 5 leaves the tray without a picture, so show() has to cope with a null one and stay
    // closed.
    PLCollection* tray = openTray(5);
    EXPECT_EQ(tray->getTray(), nullptr) << "an id outside the family builds nothing";
    tray->show();
    EXPECT_FALSE(tray->isOpen());
}

TEST_F(TrayTest, OpensGrowingTakesEveryTouchAndClosesOnlyOnceOpen)
{
    PLCollection* tray = openTray(7);
    tray->show();
    EXPECT_EQ(h().audio().countOf(RecordingAudioEngine::Op::PlayEffect, "audio/UI_ButtonPush.mp3.wav"), 1u);
    // isOpen() is true from show() on, while the picture still grows, so it does not mean that the
    // close button already works.
    EXPECT_TRUE(tray->isOpen());
    h().advance(0.1);
    // The close button, tapped while the tray still grows, does nothing.
    h().tap(worldCentre(nodeNamed(tray, "close")));
    h().advance(0.4);
    EXPECT_TRUE(tray->isOpen());
    EXPECT_FLOAT_EQ(tray->getTray()->getScale(), 1);
    EXPECT_EQ(tray->getDimmer()->getOpacity(), PLCollection::kDimmerOpacity);
    EXPECT_FALSE(cornerTapGetsThrough()) << "the open tray swallows the screen";
    EXPECT_EQ(PLParentalGate::sharedInstance()->getParent(), tray) << "the open tray holds the gate";

    h().tap(worldCentre(nodeNamed(tray, "close")));
    h().advance(0.3);
    EXPECT_FALSE(tray->isOpen());
    EXPECT_FLOAT_EQ(tray->getTray()->getScale(), 0);
    // Closing by the button leaves the dimmer visible at opacity 0, whereas
    // removeFromParentLayer() hides it.
    EXPECT_TRUE(tray->getDimmer()->isVisible());
    EXPECT_EQ(tray->getDimmer()->getOpacity(), 0);
    // The gate is shared, so closing has to let go of it.
    EXPECT_EQ(PLParentalGate::sharedInstance()->getParent(), nullptr);
    EXPECT_TRUE(cornerTapGetsThrough());
}

TEST_F(TrayTest, AnAppButtonOpensItsStorePageOnlyPastTheParentalGate)
{
    PLCollection* tray = openTray(8);
    tray->show();
    h().advance(0.5);
    h().tap(worldCentre(nodeNamed(tray, "app13")));
    h().advance(0.3);
    PLParentalGate* gate = PLParentalGate::sharedInstance();
    EXPECT_TRUE(gate->isPromptShowing());
    EXPECT_EQ(gate->getItemId(), 13);
    EXPECT_EQ(storeOpenings("com.example.drumparade"), 0) << "a child's tap opens nothing";

    // A tap that is not the swipe closes the prompt; still nothing opens.
    h().advance(PLParentalGate::kPromptSettleTime);
    h().tap(Vec2(3, 3));
    EXPECT_FALSE(gate->isPromptShowing());
    h().advance(0.3);
    EXPECT_EQ(storeOpenings("com.example.drumparade"), 0);

    h().tap(worldCentre(nodeNamed(tray, "app13")));
    testsupport::twoFingerSwipeDown(h());
    EXPECT_EQ(storeOpenings("com.example.drumparade"), 0) << "0.1 s later";
    // The store opens 0.1 s after the swipe; 0.12 s steps just past that delay.
    h().advance(0.12);
    EXPECT_EQ(storeOpenings("com.example.drumparade"), 1);
    EXPECT_TRUE(tray->isOpen()) << "the tray stays open behind the store";
    EXPECT_EQ(storeOpenings("com.example.moongarden") + storeOpenings("com.example.bakerybuddies"), 0);

    // Calls the gate's callback directly with an id no button carries. The count covers every
    // address, so it must stay at the one opening made above.
    tray->gotValidSwipe(99);
    h().advance(0.2);
    EXPECT_EQ(h().countTrace("java EngineActivity.openURL("), 1) << "an id it did not issue opens nothing";
}

TEST_F(TrayTest, RemovingFromTheParentLayerHidesItAndWithoutAParentDoesNothing)
{
    // The scene is built by hand because the first half needs a tray that has its apps but no
    // parent layer.
    h().runScene(TouchProbe::sceneWith(&probe));
    PLCollection* tray = PLCollection::sharedInstance();
    tray->addScreen(6);
    tray->removeFromParentLayer();
    EXPECT_EQ(tray->getParent(), nullptr);
    EXPECT_TRUE(tray->getDimmer()->isVisible()) << "without a parent nothing changes";

    tray->setParentLayer(probe);
    tray->show();
    h().advance(0.5);
    tray->removeFromParentLayer();
    // No time passes after the removal, so hiding and the return to scale 0 must happen at once,
    // not by the closing animation.
    EXPECT_EQ(tray->getParent(), nullptr);
    EXPECT_FALSE(tray->getTray()->isVisible());
    EXPECT_FALSE(tray->getDimmer()->isVisible());
    EXPECT_FLOAT_EQ(tray->getTray()->getScale(), 0);
    EXPECT_TRUE(cornerTapGetsThrough());
}

} // namespace
