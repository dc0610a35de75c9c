package com.toytown.test;

/** The example native entry point, called the way the app's Java side calls in: from its own threads. */
public final class Echo {
    private Echo() {}

    public static native void ping(String text, int number);

    /** Calls ping() from a new Java thread and waits until that thread is done. */
    public static void pingFromNewThread(final String text, final int number) throws InterruptedException {
        Thread sender = new Thread(() -> {
            Recorder.call("Echo", "sending", Thread.currentThread().getName());
            ping(text, number);
        }, "echo-sender");
        sender.start();
        sender.join();
    }
}
