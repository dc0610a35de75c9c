package com.tesmar.AnalyticX;

import com.toytown.test.Recorder;

/** Stand-in of the older analytics bridge: one entry point taking a command and two texts. */
public final class AnalyticXBridge {
    private AnalyticXBridge() {}

    public static int Bridge(String command, String first, String second) {
        Recorder.call("AnalyticXBridge", "Bridge", command, first, second);
        return 0;
    }
}
