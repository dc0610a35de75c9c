#pragma once
// A PLScrollView whose content holds a menu. It takes every touch; a touch
// that starts on a menu item presses it, and the press is cancelled (the
// item does not fire) once the finger is more than 10 points from where it
// went down. Moves are never passed to the menu. A delegate, when set, is
// told when a touch begins and ends.

#include "promotion/PLScrollView.h"

namespace engine {
class Menu;
}
class PLScrollViewWithMenuDelegate;

class PLScrollViewWithMenu : public PLScrollView, public engine::ScrollViewDelegate {
public:
    static constexpr float kCancelDistance = 10.0f;
    static constexpr int kTouchPriority = -256;

    static PLScrollViewWithMenu* createSV(const engine::Size& viewSize, engine::Node* container);
    const char* getDescription() const override { return "PLScrollViewWithMenu"; }
    // Touch priority -256, touch on.
    void setup();

    virtual engine::Menu* getMenu() const { return _menu; }
    virtual void setMenu(engine::Menu* menu) { _menu = menu; }
    virtual const engine::Vec2& getTouchPoint() const { return _startPoint; }
    virtual void setTouchPoint(const engine::Vec2& point) { _startPoint = point; }
    void scrollViewDidScroll(engine::ScrollView*) override {}
    void scrollViewDidZoom(engine::ScrollView*) override {}

    PLScrollViewWithMenuDelegate* getPLScrollViewMenuDelegate() const { return _menuDelegate; }
    void setPLScrollViewMenuDelegate(PLScrollViewWithMenuDelegate* delegate) { _menuDelegate = delegate; }
    bool isTracking() const { return _tracking; }

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

private:
    PLScrollViewWithMenu() = default;

    engine::Menu* _menu = nullptr;   // inside the content; not owned
    engine::Vec2 _startPoint;
    PLScrollViewWithMenuDelegate* _menuDelegate = nullptr;
    bool _tracking = false;
};
