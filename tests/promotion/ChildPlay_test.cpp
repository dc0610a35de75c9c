// Every pop-up of this part of the library played as a small child plays:
// for ten simulated minutes, random taps, drags and several fingers at
// once, the app sent to the background and back, while the pop-ups open
// again and again (sanitizers watch the memory). Afterwards, with every
// pop-up closed, a tap must reach the screen again: nothing is left
// swallowing touches, and the keyboard is down.

#include "dialogs/PLAlertDialog.h"
#include "dialogs/PLAlertDialogDelegate.h"
#include "dialogs/PLCloseOnTouchDarkLayer.h"
#include "dialogs/PLMenuItemImage.h"
#include "dialogs/PLModalMenu.h"
#include "dialogs/PLParentalGate.h"
#include "dialogs/PLRewardAdDialogGeneric.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Keyboard.h"
#include "platform/PLAdMobWrapper.h"
#include "promotion/PLCollection.h"
#include "promotion/PLSubscribe.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TouchProbe.h"

#include <gtest/gtest.h>

#include <random>

using namespace engine;

namespace {

class Screen : public testsupport::TouchProbe, public PLAlertDialogDelegate {
public:
    static Screen* create() { return createWithInit<Screen>(); }
    void alertDialogFirstButtonPressed(PLAlertDialog*) override { ++answers; }
    void alertDialogSecondButtonPressed(PLAlertDialog*) override { ++answers; }
    void alertDialogThirdButtonPressed(PLAlertDialog*) override { ++answers; }
    int answers = 0;
};

// What a child sees to press: the shown buttons and text fields.
void collectPressable(Node* node, std::vector<Node*>& out)
{
    for (Node* child : node->getChildren()) {
        if (!child->isVisible()) continue;
        if (dynamic_cast<MenuItem*>(child) || dynamic_cast<EditBox*>(child)) out.push_back(child);
        collectPressable(child, out);
    }
}

bool hasSignUp(Node* screen)
{
    for (Node* child : screen->getChildren())
        if (dynamic_cast<PLSubscribe*>(child)) return true;
    return false;
}

class ChildPlayTest : public testsupport::EngineTest {};

TEST_F(ChildPlayTest, TenMinutesOfRandomPlayLeaveNothingStuck)
{
    Scene* scene = Scene::create();
    Screen* screen = Screen::create();
    scene->addChild(screen);
    h().runScene(scene);
    const Size visible = Director::getInstance()->getVisibleSize();

    PLAlertDialog* alert = PLAlertDialog::createFromFile(PLAlertDialog::kThreeButtonFile);
    ASSERT_NE(alert, nullptr);
    screen->addChild(alert, 20);
    PLCollection* tray = PLCollection::sharedInstance();
    tray->setParentLayer(screen);
    tray->addScreen(7);
    PLModalMenu* menu = PLModalMenu::create({PLMenuItemImage::create("AlertView/pl_alert_btn.png", nullptr)});
    menu->getChildren()[0]->setPosition(visible.width / 2, visible.height * 0.2f);
    menu->setPosition(0, 0);
    screen->addChild(menu, 5);

    std::mt19937 random(17);
    auto anywhere = [&] {
        return Vec2(std::uniform_real_distribution<float>(0, visible.width)(random),
                    std::uniform_real_distribution<float>(0, visible.height)(random));
    };
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    // Half the time a child aims at something that looks pressable.
    auto aim = [&] {
        std::vector<Node*> pressable;
        collectPressable(h().runningScene(), pressable);
        if (pressable.empty() || chance(50)) return anywhere();
        Node* target = pressable[std::uniform_int_distribution<std::size_t>(0, pressable.size() - 1)(random)];
        return testsupport::worldCentre(target);
    };

    const int seconds = 600;
    bool background = false;
    for (int second = 0; second < seconds; ++second) {
        // Something opens now and then.
        switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0: alert->show(0.3f); break;
        case 1: {
            if (hasSignUp(screen)) break;
            PLSubscribe* signUp = PLSubscribe::create();
            signUp->setParentLayer(screen);
            signUp->show();
            break;
        }
        case 2: PLAdMobWrapper::sharedInstance()->showVideoRewardDialogForItem(screen, nullptr); break;
        case 3: tray->show(); break;
        case 4: PLAdMobWrapper::sharedInstance()->showRewardedVideoAdOrNotice(screen); break;
        case 5: Keyboard::typeText("kid@example.com"); break;
        default: break;
        }
        for (int frame = 0; frame < 60; frame += 6) {
            if (background) {
                if (chance(30)) {
                    background = false;
                    Director::getInstance()->startAnimation();
                }
                h().advance(0.1);
                continue;
            }
            const int fingers = chance(20) ? 3 : chance(30) ? 2 : 1;
            Vec2 at[3];
            for (int f = 0; f < fingers; ++f) h().touchDown(f, at[f] = f == 0 ? aim() : anywhere());
            h().frame();
            for (int step = 0; step < 3; ++step) {
                for (int f = 0; f < fingers; ++f) {
                    if (!chance(60)) continue;
                    // A wobbling finger, or a drag across the screen.
                    at[f] = chance(70) ? at[f] + Vec2(std::uniform_real_distribution<float>(-4, 4)(random),
                                                      std::uniform_real_distribution<float>(-4, 4)(random))
                                       : anywhere();
                    h().touchMove(f, at[f]);
                }
                h().frame();
            }
            if (chance(3)) {
                // Off to the background with fingers down.
                background = true;
                Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
                Keyboard::dismissedByPlatform();
                Director::getInstance()->stopAnimation();
            } else {
                for (int f = 0; f < fingers; ++f) h().touchUp(f, at[f]);
            }
            h().frame();
            h().frame();
        }
    }
    if (background) Director::getInstance()->startAnimation();

    // Everything closed by its own means, then a tap must reach the screen.
    if (alert->isVisible()) alert->hide(0.1f);
    if (tray->isOpen()) {
        h().advance(0.5);
        tray->show();
    }
    if (PLRewardAdDialogGeneric* offer = PLRewardAdDialogGeneric::getInstanceIfExists())
        if (offer->getDialog()->isVisible()) offer->dismissDialog();
    PLParentalGate* gate = PLParentalGate::getInstanceIfExists();
    if (gate && gate->isPromptShowing()) gate->promptCanceled();
    h().advance(1.0);
    for (Node* child : std::vector<Node*>(screen->getChildren())) {
        if (auto* signUp = dynamic_cast<PLSubscribe*>(child)) {
            signUp->getEditBox()->endEditing();
            signUp->close();
        }
        if (auto* dark = dynamic_cast<PLCloseOnTouchDarkLayer*>(child)) dark->closeAndRemoveFromParentOnTouch();
    }
    h().advance(2.0);
    // A sign-up still opening when asked to close is closed now.
    for (Node* child : std::vector<Node*>(screen->getChildren()))
        if (auto* signUp = dynamic_cast<PLSubscribe*>(child)) signUp->close();
    h().advance(1.0);
    AutoreleasePool::current().clear();

    const int before = screen->taps;
    h().tap(Vec2(2, visible.height - 2));
    EXPECT_EQ(screen->taps, before + 1) << "a pop-up was left taking touches";
    EXPECT_FALSE(Keyboard::isOpen());
    // The child got somewhere: alert buttons pressed, the field typed in.
    EXPECT_GT(screen->answers, 0);
    EXPECT_GT(h().countTrace("KEYBOARD_DISPLAYED"), 0);
}

} // namespace
