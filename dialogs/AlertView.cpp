/*
 * Builds a pop-up with a title, a message and three buttons over a darkened backdrop, and animates
 * it in and out. init() assembles the nodes and ends by calling show(), which needs the pop-up,
 * the buttons and the bounce action to exist. A pressed button goes through menuCloseCallback(),
 * which passes its tag on to buttonPressedWithTag(). hide() shrinks the pop-up but leaves the view
 * in its parent; cleanUpCallback() is what removes it.
 */
#include "dialogs/AlertView.h"

#include "app/PLUtil.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"

using namespace engine;

// On failure the reference from new is released and null returned. On success that reference
// passes to the autorelease pool, so the caller must add the view to a parent or retain it.
AlertView* AlertView::create(const std::string& title, const std::string& message, const std::string& text0,
                             const std::string& text1, const std::string& text2)
{
    auto* view = new AlertView();
    if (!view->init(title, message, text0, text1, text2)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

AlertView::~AlertView()
{
    // Drops callbacks still queued in a show or hide sequence. The pop-up can be null when init()
    // failed early.
    if (_popup) _popup->stopAllActions();
}

bool AlertView::init(const std::string& title, const std::string& message, const std::string& text0,
                     const std::string& text1, const std::string& text2)
{
    if (!Layer::init()) return false;
    const Size win = Director::getInstance()->getWinSize();
    setPosition(win.width / 2, win.height / 2);

    // The backdrop is optional, while a missing pop-up or button picture makes init() fail. It
    // fades to 150 of 255, about 59 percent black.
    if (Sprite* backdrop = Sprite::create(kBackdropPicture)) {
        backdrop->setTextureRect(Rect(0, 0, win.width, win.height));
        backdrop->setColor(Color3B(0, 0, 0));
        backdrop->setOpacity(0);
        backdrop->setScale(2.0f);
        addChild(backdrop, 1000);
        backdrop->runAction(FadeTo::create(0.1f, 150));
    }
    _popup = Sprite::create(kPopupPicture);
    if (!_popup) {
        log("AlertView: no pop-up picture %s", kPopupPicture);
        return false;
    }
    // Starts at nothing so that show() can grow it to full size.
    _popup->setScale(0);
    addChild(_popup, 1001);
    const Size popup = _popup->getContentSize();

    const char* pictures[3] = {kRateButtonPicture, kOtherButtonPicture, kOtherButtonPicture};
    const std::string* texts[3] = {&text0, &text1, &text2};
    std::vector<MenuItem*> items;
    for (int tag = 0; tag < 3; ++tag) {
        MenuItem* button = PLUtil::createMenuItemWithImage(pictures[tag], [this](Ref* sender) { menuCloseCallback(sender); });
        if (!button) {
            log("AlertView: no button picture %s", pictures[tag]);
            return false;
        }
        button->setTag(tag);
        button->setOpacity(180);
        if (Label* label = Label::create(*texts[tag], kFont, 15.5f)) {
            label->setPosition(button->getContentSize().width / 2, button->getContentSize().height / 2);
            button->addChild(label, 1);
        }
        _buttons[tag] = button;
        items.push_back(button);
    }
    _menu = Menu::createWithArray(items);
    _menu->alignItemsVertically(3);
    // The height follows the first button: one 40 points high puts the menu at 1.5 * 40 + 41 =
    // 101.
    _menu->setPosition(popup.width * 0.5f, 1.5f * _buttons[0]->getContentSize().height + 41);
    _menu->setTouchEnabled(false);   // the view hands it its touches
    _popup->addChild(_menu, 2);

    if (Label* label = Label::create(title, kFont, 17)) {
        label->setColor(Color3B(27, 148, 210));
        label->setPosition(popup.width * 0.5f, popup.height - 20);
        _popup->addChild(label, 1);
    }
    // The box leaves 30 points free on each side and, centred at 0.55, spans from 0.3 to 0.8 of
    // the pop-up's height.
    if (Label* label = Label::create(message, kFont, 13, Size(popup.width - 60, popup.height * 0.5f),
                                     TextHAlignment::Center, TextVAlignment::Center)) {
        label->setColor(Color3B(60, 60, 60));
        label->setPosition(popup.width * 0.5f, popup.height * 0.55f);
        _popup->addChild(label, 1);
    }

    // 1.1 * 0.909091 is almost exactly 1, so the bounce ends at the scale it began with. It serves
    // as a template, and show() and hide() run clones of it.
    _bounce = Sequence::create({ScaleBy::create(0.1f, 1.1f), ScaleBy::create(0.05f, 0.909091f)});
    show(nullptr);
    return true;
}

MenuItem* AlertView::getButton(int tag) const { return tag >= 0 && tag < 3 ? _buttons[tag] : nullptr; }

void AlertView::show(std::function<void()> callback)
{
    // The callback comes last, after 0.2 + 0.15 = 0.35 seconds, but the buttons are enabled at
    // once.
    std::vector<FiniteTimeAction*> steps = {ScaleTo::create(0.2f, 1.0f), _bounce->clone()};
    if (callback) steps.push_back(CallFunc::create(std::move(callback)));
    _popup->runAction(Sequence::create(steps));
    for (int tag = 0; tag < 3; ++tag) {
        if (tag > 0) _buttons[tag]->unselected();
        _buttons[tag]->setEnabled(true);
    }
}

void AlertView::hide(std::function<void()> callback)
{
    // Disabled first so that no second press arrives while the pop-up is closing.
    for (MenuItem* button : _buttons) {
        button->unselected();
        button->setEnabled(false);
    }
    // Cuts off an unfinished show(), including its callback if that has not run yet.
    _popup->stopAllActions();
    std::vector<FiniteTimeAction*> steps = {DelayTime::create(0.3f), _bounce->clone(), ScaleTo::create(0.2f, 0.0f)};
    if (callback) steps.push_back(CallFunc::create(std::move(callback)));
    _popup->runAction(Sequence::create(steps));
    // Posted immediately, while the closing sequence still has about 0.65 seconds to run before
    // its callback.
    NotificationCenter::getInstance()->postNotification(kRateAppDialogDismissedEvent);
}

void AlertView::menuCloseCallback(Ref* sender)
{
    // A sender that is null or not a menu item is ignored.
    if (auto* item = dynamic_cast<MenuItem*>(sender)) buttonPressedWithTag(item->getTag());
}

// This may drop the last reference to the view, so nothing should use it afterwards.
void AlertView::cleanUpCallback() { removeFromParentAndCleanup(true); }
