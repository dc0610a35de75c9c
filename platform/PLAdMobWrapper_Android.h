/*
 * Declares the Android implementation, whose state is two separate sets of flags, one per ad kind
 * in each. The set-up flags are raised by the set-up methods and gate later calls, while the
 * showing flags are written only by the setters and never inferred from a show or hide call.
 */
#pragma once
// The ad implementation that drives the Android-side ad class through the
// Java bridge. Each call reaches Java only once the matching ad kind was
// set up; the showing flags are what the Java side last reported.

#include "platform/PLAdMobWrapperImpl.h"

// JNI form of the class name, with slashes in place of dots; it has to follow any move or rename
// of the Java class.
inline constexpr const char* kJavaPLAdmobPath = "com/vessa/pladmob/PLAdMobHelper";

class PLAdMobWrapper_Android : public PLAdMobWrapperImpl {
public:
    void setupAdmob(const std::string& appId) override;
    void enableAdMobAds(bool enabled) override;
    void setupInterstitial(const std::string& unitId) override;
    void loadInterstitial() override;
    void showInterstitialAd() override;
    bool isInterstitialShowing() override { return _interstitialShowing; }
    void setupBannerAd(const std::string& unitId) override;
    void loadBannerAd() override;
    void showBannerAd() override;
    bool isBannerAdShowing() override { return _bannerShowing; }
    void hideBannerAd() override;
    void positionBannerBottom() override;
    void positionBannerTop() override;
    void setupRewardedVideoAd(const std::string& unitId) override;
    void loadRewardedVideoAd() override;
    void showRewardedVideoAd() override;
    bool isRewardedVideoAdShowing() override { return _rewardedVideoShowing; }
    void rewardPlayerForWatching(int amount) override;
    // Besides feeding isBannerAdShowing(), this value decides whether enableAdMobAds(false) hides
    // the banner.
    void setIsBannerShowing(bool showing) override { _bannerShowing = showing; }
    void setIsInterstitialShowing(bool showing) override { _interstitialShowing = showing; }
    void setIsRewardedVideoShowing(bool showing) override { _rewardedVideoShowing = showing; }
    void checkIfInterstitialIsLoaded() override;

    bool isBannerSetUp() const { return _bannerSetUp; }
    bool isInterstitialSetUp() const { return _interstitialSetUp; }
    bool isRewardedVideoSetUp() const { return _rewardedVideoSetUp; }

private:
    bool _bannerShowing = false;
    bool _interstitialShowing = false;
    bool _rewardedVideoShowing = false;
    // These go from false to true and are never lowered again, so a set-up kind stays usable for
    // the life of the object.
    bool _bannerSetUp = false;
    bool _interstitialSetUp = false;
    bool _rewardedVideoSetUp = false;
};
