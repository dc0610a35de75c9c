#pragma once
// A small modal pop-up: a dimmed backdrop, the pop-up picture with a title
// and a message, and three stacked buttons (tags 0, 1, 2) that bounce in
// with the pop-up. Subclasses act on the buttons in buttonPressedWithTag.
//
// The view sits at the window centre; show() scales the pop-up in and
// enables the buttons, hide() disables them at once, scales the pop-up out
// (0.65 s) and posts "rateAppDialogDismissed".

#include "engine/actions/Action.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <functional>
#include <string>

namespace engine {
class Menu;
class MenuItem;
class Sprite;
} // namespace engine

class AlertView : public engine::Layer {
public:
    static constexpr const char* kRateAppDialogDismissedEvent = "rateAppDialogDismissed";
    static constexpr const char* kPopupPicture = "AlertView/popup_rate_blank_pl.png";
    static constexpr const char* kBackdropPicture = "AlertView/blank.png";
    static constexpr const char* kRateButtonPicture = "AlertView/popup_rate_btn_rate.png";
    static constexpr const char* kOtherButtonPicture = "AlertView/popup_rate_btn_other.png";
    static constexpr const char* kFont = "Arial Rounded MT Bold";

    static AlertView* create(const std::string& title, const std::string& message, const std::string& text0,
                             const std::string& text1, const std::string& text2);
    virtual bool init(const std::string& title, const std::string& message, const std::string& text0,
                      const std::string& text1, const std::string& text2);
    const char* getDescription() const override { return "AlertView"; }

    void show(std::function<void()> callback);
    void hide(std::function<void()> callback);
    virtual void menuCloseCallback(engine::Ref* sender);
    virtual void buttonPressedWithTag(int tag) {}
    // Removes the view from its parent.
    void cleanUpCallback();

    engine::Menu* getMenu() const { return _menu; }
    engine::Sprite* getPopup() const { return _popup; }
    engine::MenuItem* getButton(int tag) const;

protected:
    AlertView() = default;
    ~AlertView() override;

    engine::Menu* _menu = nullptr;
    engine::Sprite* _popup = nullptr;
    engine::RefPtr<engine::FiniteTimeAction> _bounce;
    engine::MenuItem* _buttons[3] = {nullptr, nullptr, nullptr};
};
