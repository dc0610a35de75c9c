/*
 * Lets one finger both scroll the content and press a menu item inside it. The handlers run the
 * base scroll step first, then forward the touch to the menu as long as _tracking says the menu
 * took it. The delegate hears of the begin and of either ending, whether or not an item was
 * pressed.
 */
#include "promotion/PLScrollViewWithMenu.h"

#include "engine/input/Touch.h"
#include "engine/nodes/Menu.h"
#include "promotion/PLScrollViewWithMenuDelegate.h"

using namespace engine;

PLScrollViewWithMenu* PLScrollViewWithMenu::createSV(const Size& viewSize, Node* container)
{
    auto* view = new PLScrollViewWithMenu();
    if (!view->initWithViewSize(viewSize, container)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

void PLScrollViewWithMenu::setup()
{
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
}

bool PLScrollViewWithMenu::onTouchBegan(Touch* touch)
{
    PLScrollView::onTouchBegan(touch);
    if (_menu) {
        _tracking = _menu->onTouchBegan(touch);
        _startPoint = touch->getStartLocation();
    }
    if (_menuDelegate) _menuDelegate->scrollingBegan();
    // Claims the touch whatever the menu answered, so the moves and the end arrive here even when
    // no item was hit.
    return true;
}

void PLScrollViewWithMenu::onTouchMoved(Touch* touch)
{
    PLScrollView::onTouchMoved(touch);
    // Strictly more than the limit: a finger moved by (6, 8) is exactly 10 points away and keeps
    // the press, while (7, 8) is about 10.6 and cancels it. With _tracking cleared, the menu hears
    // nothing more of this touch.
    if (_tracking && touch->getLocation().distance(_startPoint) > kCancelDistance) {
        _startPoint = Vec2(0, 0);
        _tracking = false;
        _menu->onTouchCancelled(touch);
    }
}

void PLScrollViewWithMenu::onTouchEnded(Touch* touch)
{
    PLScrollView::onTouchEnded(touch);
    if (_tracking) {
        _tracking = false;
        _menu->onTouchEnded(touch);
    }
    if (_menuDelegate) _menuDelegate->scrollingEnded();
}

void PLScrollViewWithMenu::onTouchCancelled(Touch* touch)
{
    PLScrollView::onTouchCancelled(touch);
    if (_tracking) {
        _tracking = false;
        _menu->onTouchCancelled(touch);
    }
    if (_menuDelegate) _menuDelegate->scrollingEnded();
}
