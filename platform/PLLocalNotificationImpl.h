#pragma once
// What a platform offers for local notifications.

class PLLocalNotification;

class PLLocalNotificationImpl {
public:
    virtual void registerNotification(PLLocalNotification* notification) = 0;
    virtual void cancelNotifications() = 0;
    virtual void requestLocalNotificationPermission() = 0;
    virtual ~PLLocalNotificationImpl() = default;
};
