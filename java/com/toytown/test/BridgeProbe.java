package com.toytown.test;

/** Static methods of every shape the bridge calls, for its tests. */
public final class BridgeProbe {
    private static Thread remembered;
    private static java.lang.ref.WeakReference<String> weak;

    private BridgeProbe() {}

    public static void take(String text, int number, boolean flag, long big, float ratio, double precise) {
        Recorder.call("BridgeProbe", "take", text, number, flag, big, ratio, precise);
    }

    public static void twoStrings(String first, String second) {
        Recorder.call("BridgeProbe", "twoStrings", first, second);
    }

    public static boolean isEven(int number) {
        Recorder.call("BridgeProbe", "isEven", number);
        return number % 2 == 0;
    }

    /** isEven without recording, for timing calls. */
    public static boolean parity(int number) {
        return number % 2 == 0;
    }

    /** Length in UTF-16 units. */
    public static int length(String text) {
        return text.length();
    }

    /** The code points of the text in hex, separated by spaces. */
    public static String codePoints(String text) {
        StringBuilder out = new StringBuilder();
        text.codePoints().forEach(cp -> {
            if (out.length() > 0) out.append(' ');
            out.append(Integer.toHexString(cp));
        });
        return out.toString();
    }

    public static String echo(String text) {
        return text;
    }

    /** A string made on the Java side: U+00E9, U+1F600, U+0000 and a lone surrogate. */
    public static String javaMade() {
        return "caf\u00e9 \ud83d\ude00 \u0000 \ud800!";
    }

    /** Returns the text, keeping only a weak reference to it. */
    public static String keepWeakly(String text) {
        weak = new java.lang.ref.WeakReference<>(text);
        return text;
    }

    /** After full collections: whether the weakly kept text is gone. */
    public static boolean weakCollected() {
        for (int i = 0; i < 5 && weak != null && weak.get() != null; i++) System.gc();
        return weak == null || weak.get() == null;
    }

    public static String nothing() {
        return null;
    }

    public static String answer(String key) {
        return Recorder.answer(key, "");
    }

    public static void fail(String message) {
        Recorder.call("BridgeProbe", "fail", message);
        throw new IllegalStateException(message);
    }

    public static boolean failBoolean() {
        throw new UnsupportedOperationException("no answer");
    }

    public static void rememberCurrentThread() {
        remembered = Thread.currentThread();
    }

    public static boolean rememberedThreadAlive() {
        return remembered != null && remembered.isAlive();
    }

    /** An instance method: the bridge only calls static ones. */
    public void notStatic() {}
}
