package com.toytown.test;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * What the stand-in classes were asked, in order, one "Class.method(args)"
 * line per call, and the answers a test wants them to give. Native tests
 * read it through snapshot(); calls may come from any thread.
 */
public final class Recorder {
    private static final List<String> calls = new ArrayList<>();
    private static final Map<String, String> answers = new HashMap<>();

    private Recorder() {}

    /** Records "cls.method(a, b, ...)" and returns the line. */
    public static String call(String cls, String method, Object... args) {
        StringBuilder line = new StringBuilder(cls).append('.').append(method).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) line.append(", ");
            line.append(String.valueOf(args[i]));
        }
        String text = line.append(')').toString();
        record(text);
        return text;
    }

    public static synchronized void record(String line) {
        calls.add(line);
    }

    public static synchronized String[] snapshot() {
        return calls.toArray(new String[0]);
    }

    /** Forgets the calls and the answers. */
    public static synchronized void clear() {
        calls.clear();
        answers.clear();
    }

    /** Key "Class.method"; a stand-in reads it with answer(). */
    public static synchronized void setAnswer(String key, String value) {
        answers.put(key, value);
    }

    public static synchronized String answer(String key, String fallback) {
        String value = answers.get(key);
        return value != null ? value : fallback;
    }
}
