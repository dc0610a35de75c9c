/*
 * Turns each ad action into a static Java call without a result, most of them on the helper class
 * named by kJavaPLAdmobPath. The set-up methods raise a flag per ad kind, and the later show,
 * hide, load and position calls are dropped while that flag is down.
 */
#include "platform/PLAdMobWrapper_Android.h"

#include "app/PLEvents.h"
#include "engine/events/NotificationCenter.h"
#include "engine/jni/JavaBridge.h"
#include "platform/EngineActivity.h"

using engine::JavaBridge;

namespace {
// JNI signatures: one String argument or none, with a void result. They must match the Java
// methods exactly, or the lookup fails.
constexpr const char* kStringArg = "(Ljava/lang/String;)V";
constexpr const char* kNoArgs = "()V";

void callHelper(const char* method) { JavaBridge::callStaticVoidMethod(kJavaPLAdmobPath, method, kNoArgs); }

void callHelper(const char* method, const std::string& text)
{
    JavaBridge::callStaticVoidMethod(kJavaPLAdmobPath, method, kStringArg, {text});
}
}

void PLAdMobWrapper_Android::setupAdmob(const std::string& appId)
{
    // This one call goes to the engine activity class instead of the ad helper.
    JavaBridge::callStaticVoidMethod(kEngineActivityClassPath, "setupAdmob", kStringArg, {appId});
}

void PLAdMobWrapper_Android::enableAdMobAds(bool enabled)
{
    // Enabling needs no Java call. Disabling hides the banner only if setIsBannerShowing(true) was
    // the last report.
    if (!enabled && _bannerShowing) hideBannerAd();
}

void PLAdMobWrapper_Android::setupInterstitial(const std::string& unitId)
{
    _interstitialSetUp = true;
    callHelper("setupInterstitialOnMainThread", unitId);
}

void PLAdMobWrapper_Android::loadInterstitial() {}

void PLAdMobWrapper_Android::showInterstitialAd()
{
    if (_interstitialSetUp) callHelper("showInterstitialAd");
}

void PLAdMobWrapper_Android::setupBannerAd(const std::string& unitId)
{
    _bannerSetUp = true;
    callHelper("setupBannerOnMainThread", unitId);
}

void PLAdMobWrapper_Android::loadBannerAd()
{
    if (_bannerSetUp) callHelper("loadBannerAdOnMainThread");
}

void PLAdMobWrapper_Android::showBannerAd()
{
    if (_bannerSetUp) callHelper("showAdmobBanner");
}

void PLAdMobWrapper_Android::hideBannerAd()
{
    // _bannerShowing is not touched here; it changes only through setIsBannerShowing().
    if (_bannerSetUp) callHelper("hideAdmobBanner");
}

void PLAdMobWrapper_Android::positionBannerBottom()
{
    if (_bannerSetUp) callHelper("showBannerBottom");
}

void PLAdMobWrapper_Android::positionBannerTop()
{
    if (_bannerSetUp) callHelper("showBannerTop");
}

void PLAdMobWrapper_Android::setupRewardedVideoAd(const std::string& unitId)
{
    _rewardedVideoSetUp = true;
    callHelper("setupRewardedVideoOnMainThread", unitId);
}

void PLAdMobWrapper_Android::loadRewardedVideoAd() {}

void PLAdMobWrapper_Android::showRewardedVideoAd()
{
    if (_rewardedVideoSetUp) callHelper("showRewardedVideoAd");
}

void PLAdMobWrapper_Android::rewardPlayerForWatching(int)
{
    // The amount is dropped, since the event is posted without it.
    engine::NotificationCenter::getInstance()->postNotification(PLEvents::kRewardPlayerNotification);
}

// Unlike the show calls, this one does not depend on _interstitialSetUp.
void PLAdMobWrapper_Android::checkIfInterstitialIsLoaded() { callHelper("checkIfInterstitialIsLoaded"); }
