#pragma once
// An alert whose look comes from a node-graph file: a title label, a
// message label and up to three buttons, tagged 0, 1 and 2, whose selector
// is "onButtonPressed". The file's root is a node of kind "PLAlertDialog";
// its labels are bound as the members "mTitleLabel" and "mMessageLabel"
// (anything but a label is refused and the member stays empty). The
// shipped looks: "PLAlertDialogOne.ui" (one button) and
// "PLAlertDialogThree.ui" (three), in "ubf/".
//
// show(d) grows the dialog from nothing with an elastic ease-out over d
// seconds and makes it modal: while shown it claims every touch that its
// buttons (menu priority -128) do not take, at -127. A button press, with
// a delegate set, records the button's tag and shrinks the dialog over
// 0.25 s; then the delegate hears which button it was (tags 0 to 2; any
// other tag tells nobody) and the dialog stops taking touches. It stays in
// the scene, scaled to nothing and hidden, to be shown again. Without a
// delegate a press does nothing. Entering a scene under a parent that is a
// PLAlertDialogDelegate makes that parent the delegate.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"
#include "engine/ui/MemberVariableAssigner.h"
#include "engine/ui/SelectorResolver.h"

#include <string>

namespace engine {
class Label;
}

class PLAlertDialogDelegate;

class PLAlertDialog : public engine::Layer, public engine::MemberVariableAssigner, public engine::SelectorResolver {
public:
    static constexpr int kTouchPriority = -127;
    static constexpr float kHideDuration = 0.25f;
    static constexpr float kShowElasticPeriod = 1.0f;
    static constexpr const char* kOneButtonFile = "PLAlertDialogOne.ui";
    static constexpr const char* kThreeButtonFile = "PLAlertDialogThree.ui";

    // An empty dialog (what the node-graph loader makes).
    static PLAlertDialog* create();
    // The dialog a node-graph file describes; null (logged) when the file
    // is missing, broken, or its root is not a PLAlertDialog.
    static PLAlertDialog* createFromFile(const std::string& name);
    bool init() override;
    const char* getDescription() const override { return "PLAlertDialog"; }

    virtual PLAlertDialogDelegate* getDelegate() const { return _delegate; }
    virtual void setDelegate(PLAlertDialogDelegate* delegate) { _delegate = delegate; }
    virtual void show(float duration);
    virtual void hide(float duration);
    virtual void onHidden();

    bool onAssignMember(engine::Ref* target, const std::string& memberName, engine::Node* node) override;
    engine::MenuItem::Callback onResolveMenuItemSelector(engine::Ref* target, const std::string& name) override;
    ControlCallback onResolveControlSelector(engine::Ref* target, const std::string& name) override;

    // The message always; the title only when `title` is not empty.
    void setText(const std::string& message, const std::string& title = "");
    void onButtonPressed(engine::Ref* sender);

    int getResult() const { return _result; }
    engine::Label* getTitleLabel() const { return _titleLabel.get(); }
    engine::Label* getMessageLabel() const { return _messageLabel.get(); }

    void onEnter() override;
    bool onTouchBegan(engine::Touch* touch) override { return true; }

    PLAlertDialog();

protected:
    ~PLAlertDialog() override;

private:
    PLAlertDialogDelegate* _delegate = nullptr;   // not owned
    int _result = -1;
    engine::RefPtr<engine::Label> _titleLabel;
    engine::RefPtr<engine::Label> _messageLabel;
};
