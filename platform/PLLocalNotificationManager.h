#pragma once
// The reminder notifications of the game. The launch adds the maker's
// default reminders once; every move to the background hands all active
// reminders to the platform, each with its delay counted from then; every
// return to the foreground cancels whatever the platform has pending. A
// reminder thus fires only when the app stays away for its whole delay.

#include "engine/base/RefPtr.h"
#include "platform/PLLocalNotification.h"

#include <memory>
#include <string>
#include <vector>

class PLLocalNotificationImpl;

class PLLocalNotificationManager {
public:
    // Created with the Android implementation on first call.
    static PLLocalNotificationManager* sharedInstance();
    // Drops the manager and its records (hosts at exit, tests).
    static void destroyInstance();

    void setDefaultTitle(const std::string& title) { _defaultTitle = title; }
    const std::string& getDefaultTitle() const { return _defaultTitle; }

    // Appends (retained) and keeps the active list sorted by time, ascending.
    void addNotification(PLLocalNotification* notification);
    // The four default reminders, one per configuration text; an empty
    // text drops that reminder.
    void addPelloryNotifications();
    // Hands every active reminder, in order of time, to the platform.
    void registerNotifications();
    void cancelNotifications();

    // Active list first, then the disabled one; null when neither has it.
    PLLocalNotification* getNotificationForId(const std::string& id) const;
    void disableNotification(const std::string& id);
    void enableNotification(const std::string& id);
    // Relative to timeStamp (seconds), then enabled.
    void enableNotification(const std::string& id, std::int64_t timeStamp);
    void removeNotification(PLLocalNotification* notification);
    // Unless "HasRequestedNotificationPermission" is set, asks the platform.
    void requestLocalNotificationPermission();

    const std::vector<engine::RefPtr<PLLocalNotification>>& getNotifications() const { return _notifications; }
    const std::vector<engine::RefPtr<PLLocalNotification>>& getDisabledNotifications() const
    {
        return _disabledNotifications;
    }
    // Replaces the platform implementation (null: none, nothing reaches a platform).
    void setImplementation(std::unique_ptr<PLLocalNotificationImpl> impl);
    PLLocalNotificationImpl* getImplementation() const { return _impl.get(); }

    ~PLLocalNotificationManager();

private:
    PLLocalNotificationManager();
    void sortNotifications();

    std::string _defaultTitle;
    std::vector<engine::RefPtr<PLLocalNotification>> _notifications;
    std::vector<engine::RefPtr<PLLocalNotification>> _disabledNotifications;
    std::unique_ptr<PLLocalNotificationImpl> _impl;
};
