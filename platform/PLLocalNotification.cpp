/*
 * Creates autoreleased reminder records and works out their title and remaining delay.
 */
#include "platform/PLLocalNotification.h"

#include "app/PLUtil.h"
#include "platform/PLLocalNotificationManager.h"

PLLocalNotification* PLLocalNotification::create()
{
    auto* record = new PLLocalNotification();
    record->autorelease();
    return record;
}

std::string PLLocalNotification::getTitle() const
{
    return _title.empty() ? PLLocalNotificationManager::sharedInstance()->getDefaultTitle() : _title;
}

void PLLocalNotification::setInitialTime(float seconds)
{
    _initialTime = seconds;
    _time = seconds;
}

void PLLocalNotification::calculateRelativeTime()
{
    // With an initial time of 86400 and a stamp 3600 seconds old, the delay becomes 82800.
    const std::int64_t elapsed = PLUtil::getCurrentUnixTimeStamp() - _fromTimeStamp;
    _time = _initialTime - static_cast<float>(elapsed);
}
