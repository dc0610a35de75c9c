/*
 * Passes reminders to the Java notification class as plain values, so the record is not needed
 * there afterwards.
 */
#include "platform/PLLocalNotificationImpl_Android.h"

#include "engine/jni/JavaBridge.h"
#include "platform/PLLocalNotification.h"

void PLLocalNotificationImpl_Android::registerNotification(PLLocalNotification* notification)
{
    if (!notification) return;
    // The signature's two Strings and float must match the order of the arguments below: message,
    // title, delay.
    engine::JavaBridge::callStaticVoidMethod(kJavaClassName, "registerNotification",
                                             "(Ljava/lang/String;Ljava/lang/String;F)V",
                                             {notification->getMessage(), notification->getTitle(),
                                              notification->getTime()});
}

void PLLocalNotificationImpl_Android::cancelNotifications()
{
    engine::JavaBridge::callStaticVoidMethod(kJavaClassName, "cancelNotifications", "()V");
}
