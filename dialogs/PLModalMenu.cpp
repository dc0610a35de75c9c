/*
 * Builds a menu from a list of items and leaves the touch handling to the base class.
 */
#include "dialogs/PLModalMenu.h"

#include <vector>

using namespace engine;

PLModalMenu* PLModalMenu::create() { return create({}); }

PLModalMenu* PLModalMenu::create(std::initializer_list<MenuItem*> items)
{
    std::vector<MenuItem*> kept;
    for (MenuItem* item : items) {
        // The list {a, null, b} keeps only a.
        if (!item) break;
        kept.push_back(item);
    }
    auto* menu = new PLModalMenu();
    if (!menu->initWithArray(kept)) {
        menu->release();
        return nullptr;
    }
    menu->autorelease();
    return menu;
}
