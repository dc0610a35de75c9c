/*
 * Holds reminders in an active and a disabled list and gives the active ones to the platform on
 * request. Adding or enabling a reminder sorts the active list again, and disabling moves the
 * record to the other list without losing its settings. Registering recalculates the delay of
 * reminders tied to a time stamp just before they are handed over.
 */
#include "platform/PLLocalNotificationManager.h"

#include "app/PLConfigDefaults.h"
#include "app/PLKeys.h"
#include "engine/base/Log.h"
#include "engine/storage/UserDefault.h"
#include "platform/PLLocalNotificationImpl_Android.h"

#include <algorithm>

namespace {
PLLocalNotificationManager* gShared = nullptr;

struct DefaultReminder {
    const char* key;   // configuration key, also the reminder's id
    float delay;       // seconds
    bool badge;        // set and increment the badge number
};

constexpr DefaultReminder kDefaultReminders[] = {
    {"NOTIFICATION_FIRST", 86400.0f, false},     // 1 day
    {"NOTIFICATION_SECOND", 259200.0f, false},   // 3 days
    {"NOTIFICATION_THIRD", 604800.0f, true},     // 7 days
    {"NOTIFICATION_FOURTH", 1814400.0f, true},   // 21 days
};
}

PLLocalNotificationManager* PLLocalNotificationManager::sharedInstance()
{
    if (!gShared) gShared = new PLLocalNotificationManager();
    return gShared;
}

void PLLocalNotificationManager::destroyInstance()
{
    delete gShared;
    gShared = nullptr;
}

PLLocalNotificationManager::PLLocalNotificationManager() : _impl(std::make_unique<PLLocalNotificationImpl_Android>())
{
}

PLLocalNotificationManager::~PLLocalNotificationManager() = default;

void PLLocalNotificationManager::setImplementation(std::unique_ptr<PLLocalNotificationImpl> impl)
{
    _impl = std::move(impl);
}

void PLLocalNotificationManager::sortNotifications()
{
    // Stable: reminders due at the same time keep the order they were added in.
    std::stable_sort(_notifications.begin(), _notifications.end(),
                     [](const auto& a, const auto& b) { return a->getTime() < b->getTime(); });
}

void PLLocalNotificationManager::addNotification(PLLocalNotification* notification)
{
    if (!notification) return;
    // The list entry keeps the record alive beyond its autorelease. Duplicates are not checked, so
    // adding a record or id twice gives two entries.
    _notifications.emplace_back(notification);
    sortNotifications();
}

void PLLocalNotificationManager::addPelloryNotifications()
{
    PLConfigDefaults* config = PLConfigDefaults::sharedInstance();
    for (const DefaultReminder& reminder : kDefaultReminders) {
        const std::string message = config->getStringForKey(reminder.key);
        if (message.empty()) continue;
        PLLocalNotification* record = PLLocalNotification::create();
        record->setId(reminder.key);
        record->setMessage(message);
        // Sets the configured delay as well as the current one, which relative mode later needs as
        // its starting value.
        record->setInitialTime(reminder.delay);
        record->setShouldRepeat(false);
        record->setShouldSetBadgeNumber(reminder.badge);
        record->setShouldIncrementBadgeNumber(reminder.badge);
        addNotification(record);
    }
}

void PLLocalNotificationManager::registerNotifications()
{
    if (!_impl) return;
    sortNotifications();
    // A snapshot: the platform call must not see the list change under it.
    const auto records = _notifications;
    for (const auto& record : records) {
        // The result is always taken from the initial time, so registering repeatedly does not
        // subtract the elapsed time twice.
        if (record->getIsRelativeToTimeStamp()) record->calculateRelativeTime();
        _impl->registerNotification(record.get());
    }
}

void PLLocalNotificationManager::cancelNotifications()
{
    if (_impl) _impl->cancelNotifications();
}

PLLocalNotification* PLLocalNotificationManager::getNotificationForId(const std::string& id) const
{
    // With a repeated id, the first match wins, so an active record hides a disabled one.
    for (const auto* list : {&_notifications, &_disabledNotifications})
        for (const auto& record : *list)
            if (record->getId() == id) return record.get();
    return nullptr;
}

void PLLocalNotificationManager::disableNotification(const std::string& id)
{
    auto it = std::find_if(_notifications.begin(), _notifications.end(),
                           [&](const auto& record) { return record->getId() == id; });
    if (it == _notifications.end()) return;
    // Copied before the erase, which invalidates the iterator and would otherwise release the
    // list's reference to the record.
    _disabledNotifications.push_back(*it);
    _notifications.erase(it);
}

void PLLocalNotificationManager::enableNotification(const std::string& id)
{
    auto it = std::find_if(_disabledNotifications.begin(), _disabledNotifications.end(),
                           [&](const auto& record) { return record->getId() == id; });
    if (it == _disabledNotifications.end()) return;
    _notifications.push_back(*it);
    _disabledNotifications.erase(it);
    // The record was appended at the end, so the order by time has to be restored.
    sortNotifications();
}

void PLLocalNotificationManager::enableNotification(const std::string& id, std::int64_t timeStamp)
{
    PLLocalNotification* record = getNotificationForId(id);
    if (!record) return;
    // The lookup covers both lists, so a reminder that is already active also switches to relative
    // mode; the call below then finds nothing to move. Enabling by id alone does not switch this
    // mode off again.
    record->setIsRelativeToTimeStamp(true);
    record->setFromTimeStamp(timeStamp);
    enableNotification(id);
}

void PLLocalNotificationManager::removeNotification(PLLocalNotification* notification)
{
    // Compares the pointer, not the id, and searches only the active list, so a disabled record
    // stays. The erase drops the list's reference, and the caller's pointer may be invalid
    // afterwards.
    auto it = std::find_if(_notifications.begin(), _notifications.end(),
                           [&](const auto& record) { return record.get() == notification; });
    if (it != _notifications.end()) _notifications.erase(it);
}

void PLLocalNotificationManager::requestLocalNotificationPermission()
{
    // The flag is only read here, so every call asks the platform until the flag has been set.
    if (engine::UserDefault::getInstance()->getBoolForKey(PLKeys::kHasRequestedNotificationPermission)) return;
    if (_impl) _impl->requestLocalNotificationPermission();
}
