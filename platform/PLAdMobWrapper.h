#pragma once
// The one place the game talks to the ad network through: banner,
// interstitial and rewarded-video ads. It keeps the ad state the scenes ask
// about (is a banner ready, how tall is it, should it show) and forwards
// every ad action to the platform implementation, when one is installed.
//
// The game installs none at start-up, so the forwarded actions are inert;
// the scenes make their ad calls all the same and work either way.
// showInterstitialAd() does nothing in any case.
//
// Main thread only, except the two readiness flags, which the native entry
// points may read from the Java thread.

#include "engine/base/Geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class Layer;
}

class PLAdMobWrapperImpl;
class PLCloseOnTouchDarkLayer;
class PLAdMobWrapperRewardedDelegate;

class PLAdMobWrapper {
public:
    // Position codes of showBannerAd(); any other code keeps the position.
    static constexpr int kBannerPositionBottom = 73435;
    static constexpr int kBannerPositionTop = 174895;
    static constexpr const char* kNoVideoPicture = "AlertView/pl_notice_card.png";
    static constexpr const char* kNoVideoText = "No video right now.\nPlease try again later.";
    static constexpr int kNoVideoNoticeZ = 1001;
    static constexpr std::uint8_t kNoVideoNoticeOpacity = 150;

    static PLAdMobWrapper* sharedInstance();
    // The wrapper if it exists now (never creates it).
    static PLAdMobWrapper* getInstanceIfExists();
    // Drops the wrapper and its implementation (hosts at exit, tests).
    static void destroyInstance();

    // Installs the platform implementation (null: none, every action inert).
    void setImplementation(std::unique_ptr<PLAdMobWrapperImpl> impl);
    PLAdMobWrapperImpl* getImplementation() const { return _impl.get(); }

    void setupAdmob(const std::string& appId);
    void setupInterstitial(const std::string& unitId);
    void setupBannerAd(const std::string& unitId);
    void setupRewardedVideoAd(const std::string& unitId);

    // Works without an implementation: the flag is kept only when ads and
    // banners are enabled and a banner is ready (then it is also loaded).
    void setWillShowBannerAd(bool willShow);
    bool getWillShowBannerAd() const;
    void showBannerAd(int position);
    void hideBannerAd();
    // Height of getBannerAdSize() in whole points; 0 before the wrapper exists.
    static int getBannerHeight();
    // The banner size while a ready banner is to be shown, else (0, 0). A
    // reported size of (0, 0) clears the will-show flag.
    engine::Size getBannerAdSize();
    // Width halved, height divided by the frame multiplier (pixels to points).
    void setBannerSize(float width, float height);

    void showInterstitialAd();
    // Forwards, then switches ads, interstitials and banners to flag; off
    // also zeroes the banner size.
    void enableAdMobAds(bool enabled);

    void rewardPlayerForWatching(int amount);
    void onRewardedVideoAdClosed();
    // Remembers the delegate and opens the rewarded-video offer on layer
    // (PLRewardAdDialogGeneric; a second call while it is up closes it).
    void showVideoRewardDialogForItem(engine::Layer* layer, PLAdMobWrapperRewardedDelegate* delegate);
    // The notice that no rewarded video is ready: a card and a line of text
    // on a dark layer (PLCloseOnTouchDarkLayer) over `layer`, faded in; any
    // tap closes it. Null for a null layer.
    PLCloseOnTouchDarkLayer* showNoRewardedVideoNotice(engine::Layer* layer);
    // showRewardedVideoAd(), or the notice on `layer` when no video was shown.
    bool showRewardedVideoAdOrNotice(engine::Layer* layer);
    // Returns whether a rewarded video was ready (and so shown).
    bool showRewardedVideoAd();

    // Forwarded reports from the platform side.
    void setIsInterstitialShowing(bool showing);
    void setIsRewardedVideoShowing(bool showing);
    void setIsBannerShowing(bool showing);

    bool isBannerReady() const { return _bannerReady.load(); }
    void setIsBannerReady(bool ready) { _bannerReady.store(ready); }
    bool isRewardedVideoReady() const { return _rewardedVideoReady.load(); }
    void setIsRewardedVideoReady(bool ready) { _rewardedVideoReady.store(ready); }

    bool adsEnabled() const { return _adsEnabled; }
    bool interstitialsEnabled() const { return _interstitialsEnabled; }
    bool rewardedVideosEnabled() const { return _rewardedVideosEnabled; }
    bool bannersEnabled() const { return _bannersEnabled; }
    PLAdMobWrapperRewardedDelegate* getRewardedDelegate() const { return _rewardedDelegate; }
    void setRewardedDelegate(PLAdMobWrapperRewardedDelegate* delegate) { _rewardedDelegate = delegate; }

    ~PLAdMobWrapper();

private:
    PLAdMobWrapper();

    std::atomic<bool> _bannerReady{false};
    std::atomic<bool> _rewardedVideoReady{false};
    std::unique_ptr<PLAdMobWrapperImpl> _impl;
    PLAdMobWrapperRewardedDelegate* _rewardedDelegate = nullptr;  // not owned
    bool _adsEnabled = true;
    bool _interstitialsEnabled = true;
    bool _rewardedVideosEnabled = true;
    bool _bannersEnabled = true;
    bool _willShowBanner = false;
    engine::Size _bannerSize;
};
