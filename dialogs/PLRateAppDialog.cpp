#include "dialogs/PLRateAppDialog.h"

#include "engine/base/Log.h"
#include "engine/storage/UserDefault.h"

void PLRateAppDialog::show(bool force, const std::string& title, const std::string& message,
                           const std::string& rateText, const std::string& laterText,
                           const std::string& declineText)
{
    // The player declined for good: only a forced request still asks.
    if (!force && !shouldShow()) return;
    engine::log("PLRateAppDialog::show(force=%d, \"%s\") - the rate prompt is not built yet; nothing shown",
                force ? 1 : 0, title.c_str());
}

void PLRateAppDialog::showWithTitleAndMessage(const std::string& title, const std::string& message, bool force)
{
    show(force, title, message, kDefaultRateMessage, kDefaultLaterMessage, kDefaultDeclineMessage);
}

bool PLRateAppDialog::shouldShow()
{
    return !engine::UserDefault::getInstance()->getBoolForKey(kNeverShowAgainEvent, false);
}
