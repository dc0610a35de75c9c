#pragma once
// A minimal native entry point, used to check the path Java -> native ->
// main thread end to end: the Java class "com/toytown/test/Echo" declares
//     static native void ping(String text, int number);
// and the exported "Java_com_toytown_test_Echo_ping" converts the string on
// the Java thread, then hands the rest to the main thread, where the
// listener sees it at the next frame. The game's own entry points follow
// the same pattern.

#include <functional>
#include <string>

namespace engine {

class JavaEcho {
public:
    using Listener = std::function<void(const std::string& text, int number)>;
    // Main thread. An empty listener drops pings.
    static void setListener(Listener listener);
    // Main thread: what the entry point queues.
    static void deliver(const std::string& text, int number);
};

} // namespace engine
