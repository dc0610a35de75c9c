package com.toytown.engine;

import android.app.Activity;
import com.toytown.test.Recorder;

/**
 * Stand-in of the engine's Android activity: links, installed-app queries,
 * the package name and the ad network's start. Shaped as the real one is,
 * a subclass of the platform's activity, so a static method that clashes
 * with an inherited instance method fails to compile here as it would in
 * the app. Answers come from the Recorder ("EngineActivity.canOpenURL" =
 * "true"/"false", "Activity.getPackageName" = the name).
 */
public class EngineActivity extends Activity {
    /** The running activity, as the real one keeps itself at creation. */
    private static EngineActivity current = new EngineActivity();

    public EngineActivity() {}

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

    /** The package name for the game: the running activity's own. */
    public static String getAppPackageName() {
        Recorder.call("EngineActivity", "getAppPackageName");
        return current.getPackageName();
    }
}
