/*
 * Runs a modal alert from file load to delegate call. The loader binds the labels through
 * onAssignMember and ties the buttons to onButtonPressed, which stores the tag in _result and
 * starts hide(). The shrinking ends in onHidden, which reads _result, tells the delegate and then
 * switches the dialog off, so the tag has to be stored before hide() starts.
 */
#include "dialogs/PLAlertDialog.h"

#include "dialogs/PLAlertDialogDelegate.h"
#include "dialogs/PLNodeLoaderManager.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/nodes/Label.h"

using namespace engine;

PLAlertDialog::PLAlertDialog() = default;
PLAlertDialog::~PLAlertDialog() = default;

PLAlertDialog* PLAlertDialog::create() { return createWithInit<PLAlertDialog>(); }

PLAlertDialog* PLAlertDialog::createFromFile(const std::string& name)
{
    Node* root = PLNodeLoaderManager::sharedInstance()->loadNodeFromBuilderFile(name);
    auto* dialog = dynamic_cast<PLAlertDialog*>(root);
    // A null root skips this line and comes back as null; only a root of the wrong kind is logged
    // here.
    if (root && !dialog) log("PLAlertDialog: %s describes a %s, not an alert dialog", name.c_str(), root->getDescription());
    return dialog;
}

bool PLAlertDialog::init()
{
    if (!Layer::init()) return false;
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    // Since onTouchBegan answers true to each touch, swallowing is what keeps it from the handlers
    // behind the dialog.
    setSwallowsTouches(true);
    return true;
}

void PLAlertDialog::onEnter()
{
    Layer::onEnter();
    // A parent that is no delegate leaves one set earlier through setDelegate in place.
    if (auto* parent = dynamic_cast<PLAlertDialogDelegate*>(getParent())) _delegate = parent;
}

bool PLAlertDialog::onAssignMember(Ref*, const std::string& memberName, Node* node)
{
    RefPtr<Label>* member = memberName == "mTitleLabel"     ? &_titleLabel
                            : memberName == "mMessageLabel" ? &_messageLabel
                                                            : nullptr;
    if (!member) return false;
    auto* label = dynamic_cast<Label*>(node);
    // The cast fails for a null node as well as for one of another kind. The reset also drops a
    // label bound earlier, so setText then skips it.
    if (!label) {
        log("PLAlertDialog: %s must be a label, not a %s", memberName.c_str(), node ? node->getDescription() : "none");
        member->reset();
        return false;
    }
    *member = label;
    return true;
}

MenuItem::Callback PLAlertDialog::onResolveMenuItemSelector(Ref*, const std::string& name)
{
    // The buttons share this one selector; their tags tell them apart later.
    if (name != "onButtonPressed") return nullptr;
    return [this](Ref* sender) { onButtonPressed(sender); };
}

SelectorResolver::ControlCallback PLAlertDialog::onResolveControlSelector(Ref*, const std::string&) { return nullptr; }

void PLAlertDialog::setText(const std::string& message, const std::string& title)
{
    if (_messageLabel) _messageLabel->setString(message);
    if (_titleLabel && !title.empty()) _titleLabel->setString(title);
}

void PLAlertDialog::show(float duration)
{
    // A show while hiding (or the reverse) takes over: two scale actions
    // at once would leave the dialog shown with touches off.
    stopAllActions();
    setTouchEnabled(true);
    setVisible(true);
    setScale(0);
    runAction(EaseElasticOut::create(ScaleTo::create(duration, 1.0f), kShowElasticPeriod));
}

void PLAlertDialog::hide(float duration)
{
    stopAllActions();
    // onHidden is the last step of the sequence, so a show() that stops the actions 0.1 s into a
    // 0.25 s hide also cancels the call to the delegate.
    runAction(Sequence::create({ScaleTo::create(duration, 0), CallFunc::create([this] { onHidden(); })}));
}

void PLAlertDialog::onButtonPressed(Ref* sender)
{
    auto* node = dynamic_cast<Node*>(sender);
    if (!_delegate || !node) return;
    _result = node->getTag();
    hide(kHideDuration);
}

void PLAlertDialog::onHidden()
{
    // The delegate may drop the dialog.
    RefPtr<PLAlertDialog> self(this);
    if (_delegate) {
        switch (_result) {
        case 0: _delegate->alertDialogFirstButtonPressed(this); break;
        case 1: _delegate->alertDialogSecondButtonPressed(this); break;
        case 2: _delegate->alertDialogThirdButtonPressed(this); break;
        default: break;
        }
    }
    setTouchEnabled(false);
    // Scaled to nothing it shows nothing; hidden, its buttons take nothing.
    setVisible(false);
}
