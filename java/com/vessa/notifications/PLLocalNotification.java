package com.vessa.notifications;

import com.toytown.test.Recorder;

/** Stand-in of the app's local-notification class. */
public final class PLLocalNotification {
    private PLLocalNotification() {}

    public static void registerNotification(String message, String title, float seconds) {
        Recorder.call("PLLocalNotification", "registerNotification", message, title, seconds);
    }

    public static void cancelNotifications() {
        Recorder.call("PLLocalNotification", "cancelNotifications");
    }
}
