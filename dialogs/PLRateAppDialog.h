#pragma once
// The rate-the-app prompt: title, message and three buttons (rate now,
// later, never) over a dimmed screen. Rate opens the app's store page
// (Google Play, or the Amazon store when "kIsAmazonStore" is set) 0.1 s
// after the press; rate and never set "neverShowRateAppDialogAgain", which
// only an unforced request honours. While shown it takes every touch
// (priority -40000), also during its closing animation, so nothing under
// it reacts.
//
// A dialog needs the app's package name from the platform and the
// configuration value "APP_ID"; without either none is made.

#include "app/PLKeys.h"
#include "dialogs/AlertView.h"
#include "dialogs/PLParentalGateDelegate.h"

#include <string>

class PLRateAppDialog : public AlertView, public PLParentalGateDelegate {
public:
    static constexpr const char* kDefaultTitle = "Rate This Game!";
    static constexpr const char* kDefaultMessage = "Please take a moment to rate the app. \n\nThanks for your support!";
    static constexpr const char* kDefaultRateMessage = "Rate Now";
    static constexpr const char* kDefaultLaterMessage = "Later";
    static constexpr const char* kDefaultDeclineMessage = "No Thanks";
    // A stored-settings key: the player declined rating for good.
    static constexpr const char* kNeverShowAgainEvent = PLKeys::kNeverShowRateAppDialogAgain;
    static constexpr const char* kGooglePlayLink = "market://details?id=%s";
    static constexpr const char* kAmazonLink = "amzn://apps/android?p=%s";
    static constexpr int kTouchPriority = -40000;
    static constexpr int kZOrder = 1701;

    // force: show even when the player declined for good. Returns the
    // dialog added to the running scene, or null.
    static PLRateAppDialog* show(bool force, const std::string& title = kDefaultTitle,
                                 const std::string& message = kDefaultMessage,
                                 const std::string& rateText = kDefaultRateMessage,
                                 const std::string& laterText = kDefaultLaterMessage,
                                 const std::string& declineText = kDefaultDeclineMessage);
    static PLRateAppDialog* showWithTitleAndMessage(const std::string& title, const std::string& message, bool force);
    // True while the player has not declined for good.
    static bool shouldShow();

    static PLRateAppDialog* create(const std::string& title, const std::string& message, const std::string& rateText,
                                   const std::string& laterText, const std::string& declineText);
    bool init(const std::string& title, const std::string& message, const std::string& rateText,
              const std::string& laterText, const std::string& declineText) override;
    const char* getDescription() const override { return "PLRateAppDialog"; }

    void buttonPressedWithTag(int tag) override;
    void gotValidSwipe(int itemId) override { buttonPressedWithTag(itemId); }
    void menuCloseCallback(engine::Ref* sender) override;
    void rateApp();
    void launchAndroidStore();

    const std::string& getGooglePlayLink() const { return _googlePlayLink; }
    const std::string& getAmazonLink() const { return _amazonLink; }
    const std::string& getChosenLink() const { return _chosenLink; }

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;
    void onExit() override;

private:
    PLRateAppDialog() = default;
    void hideAndRemove();

    std::string _googlePlayLink;
    std::string _amazonLink;
    std::string _chosenLink;
    bool _tracking = false;
    int _touchId = -1;   // the finger offered to the menu
};
