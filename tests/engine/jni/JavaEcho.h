#pragma once
// A minimal native entry point, used to check the path Java -> native ->
// main thread end to end: the Java class "com/toytown/test/Echo" declares
//     static native void ping(String text, int number);
// and this test binary binds it (RegisterNatives) to a function that
// converts the string on the Java thread, then hands the rest to the main
// thread, where the listener sees it at the next frame. The game's own
// entry points follow the same pattern; this one is for tests only, so it
// lives here and not in the game's library.

#include <jni.h>

#include <functional>
#include <string>

namespace jnitest {

class JavaEcho {
public:
    using Listener = std::function<void(const std::string& text, int number)>;
    // Binds Echo.ping to this binary's entry point; true when the VM took it.
    static bool registerNatives(JNIEnv* env);
    // Main thread. An empty listener drops pings.
    static void setListener(Listener listener);
    // Main thread: what the entry point queues.
    static void deliver(const std::string& text, int number);
};

} // namespace jnitest
