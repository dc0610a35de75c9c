/*
 * Builds the prompt, places it on the running scene and turns a button tag into a stored answer,
 * an analytics event and, for tag 0, a store launch. Creation runs from show() through create() to
 * init(), which forms both store links before any button can be pressed. Presses from the menu and
 * ids from the parental gate meet in buttonPressedWithTag(). The touch handlers follow one finger
 * at a time by its id and pass it on to the menu, while further fingers are swallowed without
 * effect.
 */
#include "dialogs/PLRateAppDialog.h"

#include "app/PLConfigDefaults.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/UserDefault.h"
#include "platform/AnalyticX.h"
#include "platform/IOSWrapper.h"

using namespace engine;

namespace {
std::string withPackage(const char* pattern, const std::string& package)
{
    std::string link = pattern;
    link.replace(link.find("%s"), 2, package);
    return link;
}
} // namespace

PLRateAppDialog* PLRateAppDialog::show(bool force, const std::string& title, const std::string& message,
                                       const std::string& rateText, const std::string& laterText,
                                       const std::string& declineText)
{
    // The player declined for good: only a forced request still asks.
    if (!force && !shouldShow()) return nullptr;
    log("PLRateAppDialog::show(force=%d, \"%s\")", force ? 1 : 0, title.c_str());
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    AnalyticX::firebaseLogEvent("PLRateAppDialog_Shown");
    PLRateAppDialog* dialog = create(title, message, rateText, laterText, declineText);
    if (!dialog) return nullptr;
    scene->addChild(dialog, kZOrder);
    return dialog;
}

PLRateAppDialog* PLRateAppDialog::showWithTitleAndMessage(const std::string& title, const std::string& message,
                                                          bool force)
{
    // Only the title and message are the caller's; the button texts are the defaults. Note that
    // force comes last here but first in show().
    return show(force, title, message, kDefaultRateMessage, kDefaultLaterMessage, kDefaultDeclineMessage);
}

bool PLRateAppDialog::shouldShow()
{
    // A key that was never stored reads as false, so a new player is asked.
    return !UserDefault::getInstance()->getBoolForKey(kNeverShowAgainEvent, false);
}

PLRateAppDialog* PLRateAppDialog::create(const std::string& title, const std::string& message,
                                         const std::string& rateText, const std::string& laterText,
                                         const std::string& declineText)
{
    auto* dialog = new PLRateAppDialog();
    if (!dialog->init(title, message, rateText, laterText, declineText)) {
        dialog->release();
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

bool PLRateAppDialog::init(const std::string& title, const std::string& message, const std::string& rateText,
                           const std::string& laterText, const std::string& declineText)
{
    const std::string package = IOSWrapper::sharedInstance()->getBundleId();
    const std::string appId = PLConfigDefaults::sharedInstance()->getStringForKey("APP_ID");
    // Checked before the base class builds anything. The APP_ID only has to be present: the links
    // are made from the package name alone.
    if (package.empty() || appId.empty()) {
        log("PLRateAppDialog: no package name or no APP_ID; no prompt");
        return false;
    }
    if (!AlertView::init(title, message, rateText, laterText, declineText)) return false;
    _googlePlayLink = withPackage(kGooglePlayLink, package);
    _amazonLink = withPackage(kAmazonLink, package);
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

void PLRateAppDialog::menuCloseCallback(Ref* sender)
{
    auto* item = dynamic_cast<MenuItem*>(sender);
    // A null sender or one that is no menu item fails the cast and is ignored, as is a tag outside
    // 0 to 2.
    if (item && item->getTag() >= 0 && item->getTag() <= 2) buttonPressedWithTag(item->getTag());
}

void PLRateAppDialog::buttonPressedWithTag(int tag)
{
    UserDefault* store = UserDefault::getInstance();
    switch (tag) {
    case 0:
        // The answer is flushed to storage before the store is launched, so it is already kept
        // when the player leaves for the other app.
        store->setBoolForKey(kNeverShowAgainEvent, true);
        store->flush();
        AnalyticX::firebaseLogEvent("PLRateAppDialog_RateApp");
        rateApp();
        hideAndRemove();
        break;
    // Later stores nothing, so the next unforced show() asks again.
    case 1:
        AnalyticX::firebaseLogEvent("PLRateAppDialog_Later");
        hideAndRemove();
        break;
    case 2:
        store->setBoolForKey(kNeverShowAgainEvent, true);
        store->flush();
        AnalyticX::firebaseLogEvent("PLRateAppDialog_NeverShow");
        hideAndRemove();
        break;
    // Reached by gate ids other than 0 to 2, since gotValidSwipe() passes its id on unchecked; the
    // dialog then stays open.
    default:
        break;
    }
}

void PLRateAppDialog::hideAndRemove()
{
    hide([this] { cleanUpCallback(); });
}

void PLRateAppDialog::rateApp()
{
    const bool amazon = UserDefault::getInstance()->getBoolForKey(PLKeys::kIsAmazonStore, false);
    // Kept in a member because the launch happens after this call has returned. The timer is the
    // dialog's own, so the dialog has to remain until the 0.1 s are over.
    _chosenLink = amazon ? _amazonLink : _googlePlayLink;
    scheduleOnce([this](float) { launchAndroidStore(); }, 0.1f, "PLRateAppDialog.launch");
}

void PLRateAppDialog::launchAndroidStore() { IOSWrapper::sharedInstance()->showURL(_chosenLink); }

bool PLRateAppDialog::onTouchBegan(Touch* touch)
{
    // Modal: every finger is taken; the first one is offered to the menu.
    if (_touchId == -1) {
        _touchId = touch->getId();
        // The finger holds the slot even when the menu refuses it. If finger 4 lands beside the
        // buttons and finger 7 then lands on one, 7 is swallowed but never reaches the menu until
        // 4 has lifted and a new touch begins.
        _tracking = _menu->onTouchBegan(touch);
    }
    return true;
}

void PLRateAppDialog::onTouchMoved(Touch* touch)
{
    if (touch->getId() == _touchId && _tracking) _menu->onTouchMoved(touch);
}

void PLRateAppDialog::onTouchEnded(Touch* touch)
{
    if (touch->getId() != _touchId) return;
    // Both fields are reset before the menu is told, because the menu's answer may be a button
    // press that starts closing the dialog.
    _touchId = -1;
    if (_tracking) {
        _tracking = false;
        _menu->onTouchEnded(touch);
    }
}

void PLRateAppDialog::onTouchCancelled(Touch* touch)
{
    if (touch->getId() != _touchId) return;
    _touchId = -1;
    if (_tracking) {
        _tracking = false;
        _menu->onTouchCancelled(touch);
    }
}

void PLRateAppDialog::onExit()
{
    // A finger still down when the dialog leaves may never report its end here; a stale id would
    // block every later touch.
    _touchId = -1;
    _tracking = false;
    AlertView::onExit();
}
