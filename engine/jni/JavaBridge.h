#pragma once
// Calls from the game into the Java side of the app: static methods found
// by class path ("com/vessa/pladmob/PLAdMobHelper"), method name and JNI
// signature ("(Ljava/lang/String;)V").
//
// With a Java VM (handed over by JNI_OnLoad when the VM loads the game's
// shared library, as on Android, or by an embedded VM in tests) each call:
// attaches the calling thread when needed (detached again when the thread
// ends), finds the class through the app's class loader and the method
// (both cached), checks the arguments against the signature, passes strings
// as new Java strings (UTF-8 in, proper UTF-16 on the Java side) and deletes
// them after the call, and turns a pending Java exception into a log line
// (described, then cleared). A wrong class, method, signature or argument
// list is logged and the call skipped; it returns false / nullopt.
//
// Without a VM (desktop host, tests without Java) every call goes to the
// desktop stand-in (DesktopJava), which records it and answers.
//
// Safe from any thread. Native entry points (Java calling in) must not act
// on game state from the Java thread: they hand the work to the main thread
// with runOnMainThread().

#include "engine/jni/JavaArg.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#if TOYTOWN_HAVE_JNI || defined(__ANDROID__)
#include <jni.h>
#define TOYTOWN_JNI_AVAILABLE 1
#endif

namespace engine {

class JavaBridge {
public:
    using Args = std::vector<JavaArg>;

    // Return type "V".
    static bool callStaticVoidMethod(const std::string& classPath, const std::string& method,
                                     const std::string& signature, const Args& args = {});
    // Return type "Z".
    static std::optional<bool> callStaticBooleanMethod(const std::string& classPath, const std::string& method,
                                                       const std::string& signature, const Args& args = {});
    // Return type "I".
    static std::optional<int> callStaticIntMethod(const std::string& classPath, const std::string& method,
                                                  const std::string& signature, const Args& args = {});
    // Return type "Ljava/lang/String;"; a null Java string reads as "".
    static std::optional<std::string> callStaticStringMethod(const std::string& classPath,
                                                             const std::string& method,
                                                             const std::string& signature, const Args& args = {});

    // True while a Java VM is available.
    static bool hasJavaVM();

    // For native entry points: runs fn on the main thread at the next frame;
    // a report that comes before the director exists waits for its first
    // frame.
    static void runOnMainThread(std::function<void()> fn);

    // "ShortClass.method(arg1, arg2)", the form the desktop stand-in records.
    static std::string describeCall(const std::string& classPath, const std::string& method, const Args& args);

#if TOYTOWN_JNI_AVAILABLE
    // Called by JNI_OnLoad; also lets tests take the VM away and give it
    // back. Cached classes and methods are dropped when the VM changes.
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();
    // The calling thread's JNIEnv, attaching the thread when needed; null
    // without a VM.
    static JNIEnv* getEnv();

    // Strings across the boundary: UTF-8 on our side, UTF-16 on Java's.
    // Invalid sequences become U+FFFD. The returned local reference is the
    // caller's to delete. Null when the VM could not make the string.
    static jstring newJavaString(JNIEnv* env, const std::string& text);
    // "" for a null string.
    static std::string toUtf8(JNIEnv* env, jstring text);
#endif
};

} // namespace engine
