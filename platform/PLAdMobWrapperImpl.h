#pragma once
// What a platform offers the ad wrapper: banner, interstitial and
// rewarded-video ads, and the showing flags the platform side reports.
// The wrapper forwards to one of these when one is installed.

#include <string>

class PLAdMobWrapperImpl {
public:
    virtual void setupAdmob(const std::string& appId) = 0;
    virtual void enableAdMobAds(bool enabled) = 0;
    virtual void setupInterstitial(const std::string& unitId) = 0;
    virtual void loadInterstitial() = 0;
    virtual void showInterstitialAd() = 0;
    virtual bool isInterstitialShowing() = 0;
    virtual void setupBannerAd(const std::string& unitId) = 0;
    virtual void loadBannerAd() = 0;
    virtual void showBannerAd() = 0;
    virtual bool isBannerAdShowing() = 0;
    virtual void hideBannerAd() = 0;
    virtual void positionBannerBottom() = 0;
    virtual void positionBannerTop() = 0;
    virtual void setupRewardedVideoAd(const std::string& unitId) = 0;
    virtual void loadRewardedVideoAd() = 0;
    virtual void showRewardedVideoAd() = 0;
    virtual bool isRewardedVideoAdShowing() = 0;
    virtual void rewardPlayerForWatching(int amount) = 0;
    virtual void setIsBannerShowing(bool showing) = 0;
    virtual void setIsInterstitialShowing(bool showing) = 0;
    virtual void setIsRewardedVideoShowing(bool showing) = 0;
    virtual void checkIfInterstitialIsLoaded() = 0;
    virtual ~PLAdMobWrapperImpl() = default;
};
