/*
 * Follows touches from the dispatcher to its delegates, and from there through menus to their
 * items. Recorder delegates write each callback into a log shared by the test, so one comparison
 * shows order, claiming and swallowing together. The dispatcher tests feed touches in directly by
 * finger id, while the menu tests go through the harness with a running scene, so that node
 * transforms and visibility take part. Two tests change the delegates or the scene from inside a
 * callback, when the dispatcher is still at work.
 */
#include "engine/director/Director.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;
using testsupport::EngineTest;

namespace {

// The log belongs to the test and must outlive the recorder. `claims` is read afresh at each
// began, so a test can change the answer between two fingers.
struct Recorder : TouchDelegate {
    Recorder(std::vector<std::string>* log, std::string name, bool claims = true)
        : log(log), name(std::move(name)), claims(claims) {}
    bool onTouchBegan(Touch* t) override
    {
        // Logged before the hook runs, so a delegate that removes itself in the hook still shows
        // its own began.
        log->push_back(name + ".began" + std::to_string(t->getId()));
        if (onBegan) onBegan();
        return claims;
    }
    void onTouchMoved(Touch* t) override { log->push_back(name + ".moved" + std::to_string(t->getId())); }
    void onTouchEnded(Touch* t) override { log->push_back(name + ".ended" + std::to_string(t->getId())); }
    void onTouchCancelled(Touch* t) override { log->push_back(name + ".cancelled" + std::to_string(t->getId())); }
    void onTouchesBegan(const std::vector<Touch*>&) override { log->push_back(name + ".all-began"); }
    void onTouchesEnded(const std::vector<Touch*>&) override { log->push_back(name + ".all-ended"); }
    std::vector<std::string>* log;
    std::string name;
    bool claims;
    std::function<void()> onBegan;
};

TouchDispatcher& dispatcher() { return *Director::getInstance()->getTouchDispatcher(); }

Sprite* square(float side)
{
    // `side` is in points and the texture in pixels: at a scale factor of 2, a side of 40 needs 80
    // pixels. Each pixel takes four bytes, all 255, which is opaque white.
    int px = static_cast<int>(side * Director::getInstance()->getContentScaleFactor());
    return Sprite::createWithTexture(Texture2D::createWithPremultipliedRGBA(
        px, px, std::vector<std::uint8_t>(static_cast<std::size_t>(px) * px * 4, 255)));
}

} // namespace

TEST_F(EngineTest, TargetedDelegatesGoFirstByPriorityAndSwallowedTouchesStop)
{
    std::vector<std::string> log;
    Recorder late(&log, "late"), early(&log, "early", false), swallower(&log, "swallower"), standard(&log, "std");
    // Even -1000 does not put a standard delegate ahead of the targeted ones; they are all asked
    // first.
    dispatcher().addStandardDelegate(&standard, -1000);
    dispatcher().addTargetedDelegate(&late, 0, false);
    dispatcher().addTargetedDelegate(&early, -200, true);   // does not claim: no swallow
    dispatcher().touchBegan(0, Vec2(1, 1));
    // Only `late` claimed the touch, so `early` hears neither the move nor the end. The standard
    // recorder has no override for moves, hence no "std" line for this one.
    dispatcher().touchMoved(0, Vec2(2, 2));
    dispatcher().touchEnded(0, Vec2(2, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"early.began0", "late.began0", "std.all-began", "late.moved0",
                                             "late.ended0", "std.all-ended"}));

    log.clear();
    // At -150 it sits between `early` (-200) and `late` (0). It claims and swallows the touch, so
    // neither `late` nor the standard delegate hears anything of finger 1.
    dispatcher().addTargetedDelegate(&swallower, -150, true);
    dispatcher().touchBegan(1, Vec2(1, 1));
    dispatcher().touchEnded(1, Vec2(1, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"early.began1", "swallower.began1", "swallower.ended1"}));
}

TEST_F(EngineTest, EachFingerGoesToTheDelegateThatClaimedIt)
{
    std::vector<std::string> log;
    Recorder first(&log, "first"), second(&log, "second");
    dispatcher().addTargetedDelegate(&first, -10, true);
    dispatcher().addTargetedDelegate(&second, 0, true);
    dispatcher().touchBegan(0, Vec2(0, 0));
    first.claims = false;   // the second finger falls through to `second`
    dispatcher().touchBegan(1, Vec2(5, 5));
    dispatcher().touchMoved(1, Vec2(6, 6));
    // The claim was settled when finger 0 began, so `first` still gets its moves although it now
    // declines new touches.
    dispatcher().touchMoved(0, Vec2(1, 1));
    dispatcher().touchEnded(0, Vec2(1, 1));
    // Finger 0 has already ended, so only finger 1 is still open and gets a cancel.
    dispatcher().cancelAllTouches();
    EXPECT_EQ(log, (std::vector<std::string>{"first.began0", "first.began1", "second.began1", "second.moved1",
                                             "first.moved0", "first.ended0", "second.cancelled1"}));
    EXPECT_EQ(dispatcher().activeTouchCount(), 0u);
}

TEST_F(EngineTest, DelegatesRemovedDuringDispatchAreNotCalledAgain)
{
    std::vector<std::string> log;
    Recorder remover(&log, "remover", false), victim(&log, "victim"), self(&log, "self", false);
    // The victim comes right after the remover in the same pass (-10 after -20), so it must be
    // skipped in the very touch that removes it. On the second touch the hook removes it again,
    // which has no effect.
    remover.onBegan = [&] { dispatcher().removeDelegate(&victim); };
    self.onBegan = [&] { dispatcher().removeDelegate(&self); };
    dispatcher().addTargetedDelegate(&self, -30, false);
    dispatcher().addTargetedDelegate(&remover, -20, false);
    dispatcher().addTargetedDelegate(&victim, -10, false);
    dispatcher().touchBegan(0, Vec2());
    dispatcher().touchEnded(0, Vec2());
    dispatcher().touchBegan(1, Vec2());
    EXPECT_EQ(log, (std::vector<std::string>{"self.began0", "remover.began0", "remover.began1"}));
    EXPECT_FALSE(dispatcher().hasDelegate(&victim));
}

TEST_F(EngineTest, MenuHitsVisibleEnabledItemsThroughTheWorldTransform)
{
    Scene* scene = Scene::create();
    int activated = 0;
    Ref* sender = nullptr;
    MenuItemSprite* item = MenuItemSprite::create(square(40), square(40), [&](Ref* s) {
        ++activated;
        sender = s;
    });
    item->setPosition(100, 100);
    Menu* menu = Menu::create({item});
    menu->setPosition(Vec2(0, 0));
    Node* holder = Node::create();
    holder->setScale(2);   // the item covers (160..240, 160..240) on screen
    holder->addChild(menu);
    scene->addChild(holder);
    h().runScene(scene);

    // The item spans 80 to 120 in the holder's space and twice that on screen. 150 misses the
    // scaled area, while 230 hits it and would miss the unscaled one, so both taps depend on the
    // transform.
    h().tap(Vec2(150, 150));
    EXPECT_EQ(activated, 0);
    h().tap(Vec2(230, 230));
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(sender, item);

    // Pressed, dragged off and released elsewhere: nothing happens.
    h().touchDown(0, Vec2(200, 200));
    EXPECT_TRUE(item->isSelected());
    // Selection follows the finger: leaving the item clears it, and a release outside does not
    // activate.
    h().touchMove(0, Vec2(10, 10));
    EXPECT_FALSE(item->isSelected());
    h().touchUp(0, Vec2(10, 10));
    EXPECT_EQ(activated, 1);

    item->setEnabled(false);
    h().tap(Vec2(200, 200));
    item->setEnabled(true);
    // Hides an ancestor, not the item or its menu; that alone must keep the tap from activating.
    holder->setVisible(false);
    h().tap(Vec2(200, 200));
    EXPECT_EQ(activated, 1);
    holder->setVisible(true);

    menu->setTouchEnabled(false);
    h().tap(Vec2(200, 200));
    EXPECT_EQ(activated, 1);
    // A handler that forwards touches learns whether an item was hit.
    Touch* miss = Touch::create(5, Vec2(10, 10));
    // Touches handed to the menu directly are still hit-tested, although it no longer reacts to
    // taps from the screen.
    EXPECT_FALSE(menu->onTouchBegan(miss));
    Touch* hit = Touch::create(6, Vec2(200, 200));
    EXPECT_TRUE(menu->onTouchBegan(hit));
    // Began and ended must both be forwarded, since the item is activated at the end of the touch.
    menu->onTouchEnded(hit);
    EXPECT_EQ(activated, 2);
}

TEST_F(EngineTest, MenuCallbackMayReplaceTheSceneAndRemoveTheMenu)
{
    Scene* scene = Scene::create();
    MenuItemSprite* item = MenuItemSprite::create(square(40), nullptr, [&](Ref*) {
        // Removes the very menu whose callback is running, then replaces the scene. Item and menu
        // must stay usable until the callback has returned.
        scene->removeAllChildren();
        Director::getInstance()->replaceScene(Scene::create());
    });
    item->setPosition(50, 50);
    Menu* menu = Menu::create({item});
    menu->setPosition(Vec2());
    scene->addChild(menu);
    h().runScene(scene);
    h().tap(Vec2(50, 50));
    EXPECT_NE(h().runningScene(), scene);
    // Neither the removed menu nor its old scene may leave a delegate registered.
    EXPECT_EQ(dispatcher().delegateCount(), 0u);
}
