#pragma once
// The rate-the-app prompt. For now only its entry points: a request that
// would show the prompt is logged and nothing is shown yet; the pop-up
// itself comes later with the same names, so its callers need not change.

#include "app/PLKeys.h"

#include <string>

class PLRateAppDialog {
public:
    static constexpr const char* kDefaultTitle = "Rate This Game!";
    static constexpr const char* kDefaultMessage = "Please take a moment to rate the app. \n\nThanks for your support!";
    static constexpr const char* kDefaultRateMessage = "Rate Now";
    static constexpr const char* kDefaultLaterMessage = "Later";
    static constexpr const char* kDefaultDeclineMessage = "No Thanks";
    // A stored-settings key: the player declined rating for good.
    static constexpr const char* kNeverShowAgainEvent = PLKeys::kNeverShowRateAppDialogAgain;

    // force: show even when the player declined for good ("neverShowRateAppDialogAgain").
    static void show(bool force, const std::string& title = kDefaultTitle,
                     const std::string& message = kDefaultMessage,
                     const std::string& rateText = kDefaultRateMessage,
                     const std::string& laterText = kDefaultLaterMessage,
                     const std::string& declineText = kDefaultDeclineMessage);
    static void showWithTitleAndMessage(const std::string& title, const std::string& message, bool force);
    // True while the player has not declined for good.
    static bool shouldShow();
};
