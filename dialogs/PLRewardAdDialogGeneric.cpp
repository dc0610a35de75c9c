/*
 * Keeps one offer dialog that is built once and then opened and closed by animations. The
 * visibility of the picture serves as the open flag: showDialog() reads it to choose between
 * opening and closing, and the closing animation clears it at its end. A separate flag records
 * whether the dialog is registered for touches, which lasts beyond the moment the picture
 * disappears. Leaving the screen skips the animations and puts both back to the closed state
 * directly.
 */
#include "dialogs/PLRewardAdDialogGeneric.h"

#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"

using namespace engine;

namespace {
PLRewardAdDialogGeneric* gDialog = nullptr;
}

PLRewardAdDialogGeneric* PLRewardAdDialogGeneric::sharedInstance()
{
    if (gDialog) return gDialog;
    auto* dialog = new PLRewardAdDialogGeneric();
    if (!dialog->init()) {
        log("PLRewardAdDialogGeneric: the offer could not be built");
        dialog->release();
        return nullptr;
    }
    // Stored only after init() succeeded, so a failed build is tried again on the next call. The
    // reference from new is kept, which lets the dialog live on while it is attached to no layer.
    gDialog = dialog;
    return gDialog;
}

PLRewardAdDialogGeneric* PLRewardAdDialogGeneric::getInstanceIfExists() { return gDialog; }

void PLRewardAdDialogGeneric::destroyInstance()
{
    if (!gDialog) return;
    PLRewardAdDialogGeneric* dialog = gDialog;
    // Cleared first, so getInstanceIfExists() returns null during the teardown. The release comes
    // last, since it gives up the reference held since sharedInstance().
    gDialog = nullptr;
    dialog->removeTouchDispatcher();
    if (dialog->getParent()) dialog->removeFromParent();
    dialog->release();
}

PLRewardAdDialogGeneric::PLRewardAdDialogGeneric() = default;

PLRewardAdDialogGeneric::~PLRewardAdDialogGeneric() { removeTouchDispatcher(); }

bool PLRewardAdDialogGeneric::init()
{
    if (!Layer::init()) return false;
    const Size visible = Director::getInstance()->getVisibleSize();
    _dialog = Sprite::create(kDialogPicture);
    if (!_dialog) return false;
    _dialog->setPosition(visible.width * 0.5f, visible.height * 0.5f);

    auto callback = [this](Ref* sender) { dialogMenuCallback(sender); };
    MenuItemImage* decline = PLUtil::createMenuItemWithImage(kDeclinePicture, callback);
    MenuItemImage* accept = PLUtil::createMenuItemWithImage(kAcceptPicture, callback);
    _menu = Menu::create();
    _menu->setPosition(Vec2());
    // The buttons must come ahead of the dialog itself, which claims every touch at -1000 and
    // would leave them none.
    _menu->setHandlerPriority(kMenuPriority);
    const Size d = _dialog->getContentSize();
    // A missing button picture only leaves that button out; the dialog is still built.
    if (decline) {
        decline->setTag(kDeclineTag);
        // Fractions of the dialog picture, not of the screen: on a 600 x 400 picture decline sits
        // at (156, 60) and accept at (444, 60).
        decline->setPosition(d.width * 0.26f, d.height * 0.15f);
        _menu->addChild(decline);
    }
    if (accept) {
        accept->setTag(kAcceptTag);
        accept->setPosition(d.width * 0.74f, d.height * 0.15f);
        _menu->addChild(accept);
    }
    _dialog->addChild(_menu);

    _backdrop = LayerColor::create(Color4B(0, 0, 0, 0), visible.width, visible.height);
    _backdrop->setPosition(Vec2());
    // The picture hangs under the backdrop, so hiding the backdrop hides both.
    _backdrop->addChild(_dialog);
    setContentSize(visible);
    addChild(_backdrop);

    _dialog->setScale(0);
    _dialog->setVisible(false);
    return true;
}

Layer* PLRewardAdDialogGeneric::getParentLayer() const
{
    // The remembered layer only while the dialog is really on it.
    return getParent() == _parentLayer ? _parentLayer : nullptr;
}

void PLRewardAdDialogGeneric::showDialog(Layer* layer)
{
    if (!layer) return;
    // The picture stays visible until the 0.5 s shrink ends, so a call during that time starts the
    // close afresh. Between 0.5 s and 0.7 s it is hidden while touches are still taken, and a call
    // opens the dialog again.
    if (_dialog->isVisible()) {
        dismissDialog();
        return;
    }
    // Leaving the old layer while on screen runs onExit(), which drops the touch registration; it
    // is made again below.
    if (getParent() && getParent() != layer) removeFromParent();
    if (!getParent()) {
        layer->addChild(this, kZOrder);
        _parentLayer = layer;
    }
    // A close still running must not take the touches away from this opening.
    _dialog->stopAllActions();
    _backdrop->stopAllActions();
    _dialog->setScale(0);
    _dialog->setVisible(false);
    _backdrop->setVisible(false);
    _backdrop->setOpacity(0);
    addTouchDispatcher();
    _backdrop->runAction(Sequence::create({Show::create(), FadeTo::create(0.4f, kBackdropOpacity)}));
    _dialog->runAction(Sequence::create({Show::create(), EaseElasticOut::create(ScaleTo::create(0.7f, 1.0f), 0.7f)}));
}

void PLRewardAdDialogGeneric::dismissDialog()
{
    _dialog->stopAllActions();
    _backdrop->stopAllActions();
    // Hide has to follow the shrink, because it is what makes the next showDialog() open instead
    // of close.
    _dialog->runAction(Sequence::create({EaseElasticIn::create(ScaleTo::create(0.5f, 0), 0.5f), Hide::create()}));
    // 0.5 s of fading plus 0.2 s of delay hold the touches for 0.7 s. Stopping the backdrop's
    // actions also drops this callback, so whoever does that must settle the registration itself.
    _backdrop->runAction(Sequence::create({FadeTo::create(0.5f, 0), DelayTime::create(0.2f),
                                           CallFunc::create([this] { removeTouchDispatcher(); })}));
}

void PLRewardAdDialogGeneric::dialogMenuCallback(Ref* sender)
{
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    if (node->getTag() == kAcceptTag || node->getTag() == kDeclineTag) dismissDialog();
}

void PLRewardAdDialogGeneric::addTouchDispatcher()
{
    // Reopening before a close has finished finds the dialog still registered; the flag prevents a
    // second registration.
    if (_registered) return;
    Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, kTouchPriority, true);
    _registered = true;
}

void PLRewardAdDialogGeneric::removeTouchDispatcher()
{
    if (!_registered) return;
    _registered = false;
    // The dispatcher may be gone by the time the destructor calls this, hence the null check.
    if (TouchDispatcher* dispatcher = activeTouchDispatcher()) dispatcher->removeDelegate(this);
}

void PLRewardAdDialogGeneric::onExit()
{
    // Off the screen the dialog must not keep the next scene's touches.
    removeTouchDispatcher();
    // The closing callback will not run after this, and a picture left visible would make the next
    // showDialog() close instead of open.
    _dialog->stopAllActions();
    _backdrop->stopAllActions();
    _dialog->setScale(0);
    _dialog->setVisible(false);
    _backdrop->setOpacity(0);
    Layer::onExit();
}
