#pragma once
// Local notifications through the Android-side notification class.
// Android needs no permission request; that call does nothing.

#include "platform/PLLocalNotificationImpl.h"

class PLLocalNotificationImpl_Android : public PLLocalNotificationImpl {
public:
    static constexpr const char* kJavaClassName = "com/vessa/notifications/PLLocalNotification";

    // Message, title (the default one when the record has none), delay in seconds.
    void registerNotification(PLLocalNotification* notification) override;
    void cancelNotifications() override;
    void requestLocalNotificationPermission() override {}
};
