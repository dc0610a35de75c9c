#pragma once
// A real Java VM inside the test process, as the app's VM hosts the game on
// the phone: made once per process from the JDK's libjvm.so (found through
// JAVA_HOME, /usr/lib/jvm/default-java or the javac on PATH), with the
// Java stand-ins built from java/ on its class path, and with the game's
// shared library loaded through System.load so that its JNI_OnLoad hands
// the VM to the engine's Java bridge exactly as on Android.
//
// The stand-ins record what they are asked in com.toytown.test.Recorder;
// recordedCalls() reads that list with plain JNI, independent of the bridge
// under test.
//
// A VM cannot be made twice in one process, so the fixture lives until the
// process ends. Use it from the thread that first asked for it (the test's
// main thread) or attach other threads yourself.

#include <string>
#include <vector>

#if TOYTOWN_HAVE_JNI
#include <jni.h>

namespace testsupport {

class JvmFixture {
public:
    // Makes the VM on first call. Check ready(); error() says what failed.
    static JvmFixture& instance();

    bool ready() const { return _vm != nullptr && _libraryLoaded; }
    const std::string& error() const { return _error; }

    JavaVM* vm() const { return _vm; }
    // The calling thread's JNIEnv (attached when needed).
    JNIEnv* env() const;

    const std::string& jvmPath() const { return _jvmPath; }
    const std::string& classPath() const { return _classPath; }
    const std::string& libraryPath() const { return _libraryPath; }

    // Recorder's lines, oldest first.
    std::vector<std::string> recordedCalls() const;
    // Forgets recorded lines and answers.
    void clearRecorded() const;
    // Recorder.setAnswer(key, value), for stand-ins that answer.
    void setAnswer(const std::string& key, const std::string& value) const;

private:
    JvmFixture();
    bool create();
    bool loadGameLibrary();

    JavaVM* _vm = nullptr;
    bool _libraryLoaded = false;
    std::string _error;
    std::string _jvmPath;
    std::string _classPath;
    std::string _libraryPath;
};

} // namespace testsupport

#endif
