package com.vessa.pladmob;

import com.toytown.test.Recorder;

/** Stand-in of the app's Firebase analytics class. */
public final class PLFirebaseHelper {
    private PLFirebaseHelper() {}

    public static void logFirebaseEvent(String name) {
        Recorder.call("PLFirebaseHelper", "logFirebaseEvent", name);
    }
}
