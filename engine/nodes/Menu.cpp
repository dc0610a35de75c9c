/*
 * Turns a touch into the selection and activation of one menu item. onTouchBegan starts tracking
 * when it hits an item, moves shift the selection, and the end or a cancel closes it. The later
 * handlers do nothing unless tracking is on, so they depend on a successful onTouchBegan. The
 * selection may become null in mid-touch when the finger leaves the items.
 */
#include "engine/nodes/Menu.h"

#include "engine/director/Director.h"
#include "engine/input/Touch.h"

namespace engine {

Menu* Menu::create() { return createWithArray({}); }

Menu* Menu::create(std::initializer_list<MenuItem*> items) { return createWithArray(std::vector<MenuItem*>(items)); }

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items)
{
    auto* menu = new Menu();
    if (!menu->initWithArray(items)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool Menu::init() { return initWithArray({}); }

bool Menu::initWithArray(const std::vector<MenuItem*>& items)
{
    if (!Layer::init()) return false;
    // Written straight to the fields, since nothing is registered here: onEnter registers the menu
    // with these values.
    _touchMode = TouchMode::OneByOne;
    _touchPriority = TouchDispatcher::MENU_HANDLER_PRIORITY;
    _swallowsTouches = true;
    _touchEnabled = true;
    Size win = Director::getInstance()->getWinSize();
    // Puts the menu's origin at the window centre, so item positions count from there.
    setPosition(Vec2(win.width / 2, win.height / 2));
    // Rising z-orders draw later items on top; itemForTouch tests them first.
    int z = 0;
    for (MenuItem* item : items)
        if (item) addChild(item, z++);
    return true;
}

MenuItem* Menu::itemForTouch(const Vec2& worldPoint) const
{
    const auto& children = getChildren();
    // Children are sorted back to front, so walking backwards finds the topmost item.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        // An item shrunk to nothing (scale 0 on the way in) covers no point;
        // its transform cannot be inverted.
        const AffineTransform toWorld = item->nodeToWorldTransform();
        if (toWorld.a * toWorld.d - toWorld.b * toWorld.c == 0) continue;
        Vec2 local = item->convertToNodeSpace(worldPoint);
        Size size = item->getContentSize();
        if (Rect(0, 0, size.width, size.height).containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch)
{
    if (_tracking || !_visible || !_enabled) return false;
    for (Node* p = getParent(); p; p = p->getParent())
        if (!p->isVisible()) return false;
    _selectedItem = itemForTouch(touch->getLocation());
    if (!_selectedItem) return false;
    _tracking = true;
    _selectedItem->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch)
{
    if (!_tracking) return;
    MenuItem* current = itemForTouch(touch->getLocation());
    if (current == _selectedItem.get()) return;
    if (_selectedItem) _selectedItem->unselected();
    _selectedItem = current;
    if (_selectedItem) _selectedItem->selected();
}

void Menu::onTouchEnded(Touch* touch)
{
    if (!_tracking) return;
    _tracking = false;
    // Tracking and selection are cleared before the callback, so a callback that removes the menu
    // does not make onExit cancel this touch. The local reference holds the item meanwhile.
    RefPtr<MenuItem> item = std::move(_selectedItem);
    _selectedItem.reset();
    if (!item) return;
    // Keep us alive while the callback runs; it may remove the menu or
    // replace the scene.
    RefPtr<Menu> self(this);
    item->unselected();
    item->activate();
}

void Menu::onTouchCancelled(Touch*)
{
    if (!_tracking) return;
    _tracking = false;
    if (_selectedItem) _selectedItem->unselected();
    _selectedItem.reset();
}

void Menu::onExit()
{
    if (_tracking) onTouchCancelled(nullptr);
    Layer::onExit();
}

void Menu::alignItemsVertically(float padding)
{
    // Starts at minus one padding because the loop adds one per child. Three items 20 high with
    // padding 5 give 70, so y starts at 35 and the centres land at 25, 0 and -25.
    float height = -padding;
    for (Node* child : getChildren()) height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2;
    for (Node* child : getChildren()) {
        float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(Vec2(0, y - h / 2));
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally(float padding)
{
    float width = -padding;
    for (Node* child : getChildren()) width += child->getContentSize().width * child->getScaleX() + padding;
    float x = -width / 2;
    for (Node* child : getChildren()) {
        float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(Vec2(x + w / 2, 0));
        x += w + padding;
    }
}

} // namespace engine
