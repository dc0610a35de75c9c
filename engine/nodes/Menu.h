#pragma once
// A layer of MenuItems that takes touches as a targeted, swallowing
// delegate at the menu priority (-128 unless told otherwise).
//
// A touch that begins on a visible, enabled item (hit-tested through the
// world transform, with every ancestor visible; an item shrunk to scale 0
// covers nothing) selects it; moving over
// another item moves the selection; ending on the selected item activates
// it. Other handlers may forward touches to the menu: onTouchBegan says
// whether an item was hit.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/MenuItem.h"

#include <initializer_list>
#include <vector>

namespace engine {

class Menu : public Layer {
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;
    bool initWithArray(const std::vector<MenuItem*>& items);
    const char* getDescription() const override { return "Menu"; }

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // Changes the touch priority (the delegate re-registers when running).
    void setHandlerPriority(int priority) { setTouchPriority(priority); }

    void alignItemsVertically(float padding = 5);
    void alignItemsHorizontally(float padding = 5);

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onExit() override;

    MenuItem* getSelectedItem() const { return _selectedItem.get(); }
    // The enabled, visible item under a world point, or null.
    MenuItem* itemForTouch(const Vec2& worldPoint) const;

private:
    bool _enabled = true;
    bool _tracking = false;
    RefPtr<MenuItem> _selectedItem;
};

} // namespace engine
