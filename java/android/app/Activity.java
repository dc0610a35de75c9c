package android.app;

import com.toytown.test.Recorder;

/**
 * Stand-in of the platform's activity base class, with the members whose
 * names the engine's activity must not reuse for its own static methods:
 * an instance getPackageName() exists on every real activity, so a static
 * method of the same name and signature does not compile in a subclass.
 */
public class Activity {
    public Activity() {}

    /** The installed package's name (answered by the Recorder). */
    public String getPackageName() {
        Recorder.call("Activity", "getPackageName");
        return Recorder.answer("Activity.getPackageName", "");
    }
}
