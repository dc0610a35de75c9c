/*
 * Keeps the banner and rewarded-video state on the C++ side and passes ad actions on to _impl
 * behind null checks. A banner goes through a fixed order: setup clears the ready flag, a later
 * report sets it, setWillShowBannerAd() can then record the wish to show, and only after that does
 * showBannerAd() show rather than load. A rewarded video is refused until its own ready flag is
 * set, and its reward goes either to a delegate or out as an event.
 */
#include "platform/PLAdMobWrapper.h"

#include "app/PLEvents.h"
#include "app/Util.h"
#include "dialogs/PLCloseOnTouchDarkLayer.h"
#include "dialogs/PLRewardAdDialogGeneric.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "platform/PLAdMobWrapperImpl.h"
#include "platform/PLAdMobWrapperRewardedDelegate.h"

#include <mutex>

namespace {
std::atomic<PLAdMobWrapper*> gShared{nullptr};
std::mutex gCreateMutex;
}

PLAdMobWrapper* PLAdMobWrapper::sharedInstance()
{
    if (PLAdMobWrapper* wrapper = gShared.load()) return wrapper;
    // The native entry points may be the first users, on the Java thread.
    std::lock_guard<std::mutex> lock(gCreateMutex);
    // Checked again under the lock, because another thread may have created the wrapper between
    // the first load and the lock.
    if (!gShared.load()) gShared.store(new PLAdMobWrapper());
    return gShared.load();
}

PLAdMobWrapper* PLAdMobWrapper::getInstanceIfExists() { return gShared.load(); }

void PLAdMobWrapper::destroyInstance()
{
    std::lock_guard<std::mutex> lock(gCreateMutex);
    // The pointer is cleared before the destructor runs, so getInstanceIfExists() already gives
    // null during it. Pointers fetched earlier dangle afterwards.
    delete gShared.exchange(nullptr);
}

namespace {
// Set-up calls show in the run trace, reaching an implementation or not.
void traceSetup(const char* operation, const std::string& id, bool forwarded)
{
    engine::trace("ads", std::string(operation) + "(" + id + ")" + (forwarded ? "" : " - no implementation, ignored"));
}
}

PLAdMobWrapper::PLAdMobWrapper() = default;
PLAdMobWrapper::~PLAdMobWrapper() = default;

void PLAdMobWrapper::setImplementation(std::unique_ptr<PLAdMobWrapperImpl> impl) { _impl = std::move(impl); }

void PLAdMobWrapper::setupAdmob(const std::string& appId)
{
    traceSetup("setupAdmob", appId, _impl != nullptr);
    if (_impl) _impl->setupAdmob(appId);
}

void PLAdMobWrapper::setupInterstitial(const std::string& unitId)
{
    traceSetup("setupInterstitial", unitId, _impl != nullptr);
    if (_impl) _impl->setupInterstitial(unitId);
}

void PLAdMobWrapper::setupBannerAd(const std::string& unitId)
{
    if (!_bannersEnabled) return;
    traceSetup("setupBannerAd", unitId, _impl != nullptr);
    // Cleared before the call is forwarded, so a ready report that arrives during the set-up is
    // not overwritten.
    _bannerReady.store(false);
    if (_impl) _impl->setupBannerAd(unitId);
}

void PLAdMobWrapper::setupRewardedVideoAd(const std::string& unitId)
{
    traceSetup("setupRewardedVideoAd", unitId, _impl != nullptr);
    if (_impl) _impl->setupRewardedVideoAd(unitId);
}

void PLAdMobWrapper::setWillShowBannerAd(bool willShow)
{
    if (_adsEnabled && _bannersEnabled && _bannerReady.load()) {
        // The load is requested for either value of willShow, so hideBannerAd() with a ready
        // banner also loads before it hides.
        if (_impl) _impl->loadBannerAd();
        _willShowBanner = willShow;
    } else {
        _willShowBanner = false;
    }
}

bool PLAdMobWrapper::getWillShowBannerAd() const { return _adsEnabled && _bannersEnabled && _willShowBanner; }

void PLAdMobWrapper::showBannerAd(int position)
{
    if (!_bannersEnabled) return;
    if (_impl) {
        if (position == kBannerPositionBottom)
            _impl->positionBannerBottom();
        else if (position == kBannerPositionTop)
            _impl->positionBannerTop();
    }
    // This method does not set the will-show flag itself. A caller needs setWillShowBannerAd(true)
    // first, made while the banner is ready; otherwise this only loads.
    if (_bannerReady.load() && getWillShowBannerAd()) {
        if (_impl) _impl->showBannerAd();
    } else if (_impl) {
        _impl->loadBannerAd();
    }
}

void PLAdMobWrapper::hideBannerAd()
{
    setWillShowBannerAd(false);
    if (_impl) _impl->hideBannerAd();
}

int PLAdMobWrapper::getBannerHeight()
{
    PLAdMobWrapper* wrapper = getInstanceIfExists();
    // The cast drops the fraction: a height of 50.7 gives 50.
    return wrapper ? static_cast<int>(wrapper->getBannerAdSize().height) : 0;
}

engine::Size PLAdMobWrapper::getBannerAdSize()
{
    if (!getWillShowBannerAd() || !_bannerReady.load()) return engine::Size();
    // Once the flag is cleared here, later calls stop at the check above until
    // setWillShowBannerAd(true) succeeds again, even if a real size arrives meanwhile.
    if (_bannerSize.width == 0 && _bannerSize.height == 0) setWillShowBannerAd(false);
    return _bannerSize;
}

void PLAdMobWrapper::setBannerSize(float width, float height)
{
    if (!_bannersEnabled) return;
    // With a multiplier of 2, a reported 640 by 100 is stored as 320 by 50.
    _bannerSize = engine::Size(width * 0.5f, height / Util::sFrameSizeMultiplier);
}

void PLAdMobWrapper::showInterstitialAd()
{
    // Interstitials are never shown by this game.
}

void PLAdMobWrapper::enableAdMobAds(bool enabled)
{
    if (_impl) _impl->enableAdMobAds(enabled);
    // The rewarded-video flag is left alone, so those videos can still be shown with ads off.
    // Switching back on does not restore the banner size; it stays (0, 0) until the next
    // setBannerSize().
    _adsEnabled = enabled;
    _interstitialsEnabled = enabled;
    _bannersEnabled = enabled;
    if (!enabled) _bannerSize = engine::Size();
}

void PLAdMobWrapper::rewardPlayerForWatching(int amount)
{
    if (!_impl) return;
    // Only the delegate learns the amount; the event is posted without it. The delegate stays set
    // after the reward, so it must outlive its use here or be replaced through
    // setRewardedDelegate().
    if (_rewardedDelegate)
        _rewardedDelegate->rewardPlayerForWatching(amount);
    else
        engine::NotificationCenter::getInstance()->postNotification(PLEvents::kRewardPlayerNotification);
}

void PLAdMobWrapper::onRewardedVideoAdClosed()
{
    if (_impl) engine::NotificationCenter::getInstance()->postNotification(PLEvents::kRewardedVideoAdClosed);
}

void PLAdMobWrapper::showVideoRewardDialogForItem(engine::Layer* layer, PLAdMobWrapperRewardedDelegate* delegate)
{
    _rewardedDelegate = delegate;
    if (PLRewardAdDialogGeneric* offer = PLRewardAdDialogGeneric::sharedInstance()) offer->showDialog(layer);
}

PLCloseOnTouchDarkLayer* PLAdMobWrapper::showNoRewardedVideoNotice(engine::Layer* layer)
{
    if (!layer) return nullptr;
    PLCloseOnTouchDarkLayer* notice = PLCloseOnTouchDarkLayer::create();
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const engine::Vec2 centre(visible.width / 2, visible.height / 2);
    // The card and the text are each optional: if one cannot be created, the notice still appears
    // without it.
    if (engine::Sprite* card = engine::Sprite::create(kNoVideoPicture)) {
        card->setPosition(centre);
        card->setName("card");
        notice->addChild(card);
    }
    if (engine::Label* text = engine::Label::create(kNoVideoText, "Arial-BoldMT", 15,
                                                    engine::Size(visible.width * 0.6f, 0),
                                                    engine::TextHAlignment::Center)) {
        text->setColor(engine::Color3B(60, 60, 60));
        text->setPosition(centre);
        text->setName("text");
        notice->addChild(text);
    }
    notice->setName("noVideoNotice");
    layer->addChild(notice, kNoVideoNoticeZ);
    notice->runAction(engine::FadeTo::create(0.3f, kNoVideoNoticeOpacity));
    return notice;
}

bool PLAdMobWrapper::showRewardedVideoAdOrNotice(engine::Layer* layer)
{
    if (showRewardedVideoAd()) return true;
    showNoRewardedVideoNotice(layer);
    return false;
}

bool PLAdMobWrapper::showRewardedVideoAd()
{
    // False means nothing was changed, so the banner stays as it was.
    if (!_impl || !_rewardedVideosEnabled || !_rewardedVideoReady.load()) return false;
    // This also clears the will-show flag, so the banner does not come back after the video until
    // a scene asks for it again.
    hideBannerAd();
    _impl->showRewardedVideoAd();
    return true;
}

void PLAdMobWrapper::setIsInterstitialShowing(bool showing)
{
    if (_impl) _impl->setIsInterstitialShowing(showing);
}

void PLAdMobWrapper::setIsRewardedVideoShowing(bool showing)
{
    if (_impl) _impl->setIsRewardedVideoShowing(showing);
}

void PLAdMobWrapper::setIsBannerShowing(bool showing)
{
    if (_impl) _impl->setIsBannerShowing(showing);
}
