package com.toytown.engine;

import com.toytown.test.Recorder;

/**
 * Stand-in of the engine's Android activity: links, installed-app queries,
 * the package name and the ad network's start. Answers come from the
 * Recorder ("EngineActivity.canOpenURL" = "true"/"false",
 * "EngineActivity.getPackageName" = the name).
 */
public final class EngineActivity {
    private EngineActivity() {}

    public static void setupAdmob(String appId) {
        Recorder.call("EngineActivity", "setupAdmob", appId);
    }

    public static void openURL(String url) {
        Recorder.call("EngineActivity", "openURL", url);
    }

    public static boolean canOpenURL(String url) {
        Recorder.call("EngineActivity", "canOpenURL", url);
        return Boolean.parseBoolean(Recorder.answer("EngineActivity.canOpenURL", "false"));
    }

    /** The game's native method: whether this install came from the Amazon app store. */
    public static native void setIsAmazonStore(boolean amazon);

    /** Reports the store flavour from a thread of its own, as the activity does at start. */
    public static void reportStoreFlavour(final boolean amazon) throws InterruptedException {
        Thread reporter = new Thread(() -> setIsAmazonStore(amazon), "store-flavour");
        reporter.start();
        reporter.join();
    }

    public static String getPackageName() {
        Recorder.call("EngineActivity", "getPackageName");
        return Recorder.answer("EngineActivity.getPackageName", "");
    }
}
