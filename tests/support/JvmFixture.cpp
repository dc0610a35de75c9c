/*
 * Starts a Java VM inside the test process and lets tests read and steer the Java recorder.
 * Construction has a fixed order: find libjvm.so, load it, create the VM, then have Java load the
 * file that holds the engine's code. A step that fails stores its reason in the error text and
 * ends the sequence, so the fixture never reports ready. The recorder methods fetch the calling
 * thread's JNIEnv first; without one they return an empty list or do nothing.
 */
#include "tests/support/JvmFixture.h"

#if TOYTOWN_HAVE_JNI

#include "engine/jni/JavaBridge.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

bool isFile(const std::string& path)
{
    struct stat info{};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    // realpath() fails for an empty or missing path, so a program that was not found stays an
    // empty string.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + program;
        // Empty entries in PATH, as in "/bin::/usr/bin", are skipped.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// libjvm.so of a JDK or JRE home, in the layouts of Java 9+ and of Java 8.
std::string jvmInHome(const std::string& home)
{
    for (const char* relative : {"/lib/server/libjvm.so", "/jre/lib/amd64/server/libjvm.so",
                                 "/lib/amd64/server/libjvm.so", "/jre/lib/server/libjvm.so"}) {
        std::string candidate = home + relative;
        if (isFile(candidate)) return candidate;
    }
    return "";
}

std::string findJvm()
{
    // A JAVA_HOME without a libjvm.so is no error; the search goes on with the next place.
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
        if (std::string found = jvmInHome(home); !found.empty()) return found;
    }
    if (std::string found = jvmInHome("/usr/lib/jvm/default-java"); !found.empty()) return found;
    // <home>/bin/javac -> <home>
    std::string javac = realPath(findOnPath("javac"));
    if (!javac.empty()) {
        // Two cuts: "/opt/jdk/bin/javac" gives "/opt/jdk/bin", then "/opt/jdk". Links were
        // resolved first, because a javac on PATH is often a link from a folder outside the JDK.
        std::string bin = javac.substr(0, javac.find_last_of('/'));
        std::string home = bin.substr(0, bin.find_last_of('/'));
        if (std::string found = jvmInHome(home); !found.empty()) return found;
    }
    return "";
}

// Prints and clears a pending exception, since most JNI calls are not allowed while one is
// pending. The returned text is made to be appended to an error message.
std::string describePending(JNIEnv* env)
{
    if (!env->ExceptionCheck()) return "";
    env->ExceptionDescribe();
    env->ExceptionClear();
    return " (Java exception, see above)";
}

// Kept apart from the bridge's own conversion, which is under test.
std::string toUtf8(JNIEnv* env, jstring text)
{
    std::string out;
    if (!text) return out;
    jsize length = env->GetStringLength(text);
    // One spare unit keeps the buffer from being empty for an empty string.
    std::vector<jchar> units(static_cast<std::size_t>(length) + 1);
    env->GetStringRegion(text, 0, length, units.data());
    for (jsize i = 0; i < length; ++i) {
        std::uint32_t cp = units[i];
        // Joins a surrogate pair into one code point and steps over its second half: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half without its partner becomes
        // U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // The lead byte holds the top bits and each following byte six more: U+00E9 becomes C3
            // A9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

jclass recorderClass(JNIEnv* env)
{
    jclass cls = env->FindClass("com/toytown/test/Recorder");
    // A failed FindClass leaves an exception pending; clearing it lets callers simply return on
    // null.
    if (!cls) describePending(env);
    return cls;
}

} // namespace

JvmFixture& JvmFixture::instance()
{
    // Allocated and not deleted, so no destructor runs at exit. The static is initialised once,
    // even when several threads ask for it.
    static JvmFixture* fixture = new JvmFixture();   // lives as long as the VM
    return *fixture;
}

JvmFixture::JvmFixture()
{
    if (create()) loadGameLibrary();
}

bool JvmFixture::create()
{
    _jvmPath = findJvm();
    if (_jvmPath.empty()) {
        _error = "no libjvm.so found (set JAVA_HOME to a JDK)";
        return false;
    }
    const char* override = std::getenv("TOYTOWN_JAVA_CLASSPATH");
    _classPath = override && *override ? override : TOYTOWN_BINARY_ROOT "/java/toytown_java_standins.jar";
    // A path taken from the variable is not tested, since a class path may list several folders
    // and jars.
    if (!isFile(_classPath) && !override) {
        _error = "the Java stand-ins are not built: " + _classPath;
        return false;
    }

    // The handle is not closed, because the VM runs from this library until the process ends.
    void* jvm = ::dlopen(_jvmPath.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!jvm) {
        _error = std::string("dlopen ") + _jvmPath + ": " + ::dlerror();
        return false;
    }
    using CreateFn = jint (*)(JavaVM**, void**, void*);
    auto createVm = reinterpret_cast<CreateFn>(::dlsym(jvm, "JNI_CreateJavaVM"));
    if (!createVm) {
        _error = "no JNI_CreateJavaVM in " + _jvmPath;
        return false;
    }

    std::string classPathOption = "-Djava.class.path=" + _classPath;
    // These strings own the characters the options point to, so they must stay unchanged until the
    // VM is created.
    std::vector<std::string> texts = {
        classPathOption,
        "-Xmx256m",
        "-XX:+UseSerialGC",
        "-XX:-UsePerfData",   // no shared-memory files in /tmp
        "-Xrs",               // leave SIGINT/SIGTERM/SIGQUIT to the test runner
        "-Djava.awt.headless=true",
    };
    std::vector<JavaVMOption> options(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        options[i].optionString = texts[i].data();
        options[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_6;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option the VM does not know makes creation fail instead of being passed over.
    args.ignoreUnrecognized = JNI_FALSE;

    JNIEnv* env = nullptr;
    jint result = createVm(&_vm, reinterpret_cast<void**>(&env), &args);
    if (result != JNI_OK || !_vm) {
        // ready() and env() judge by this pointer, so it must be null after a failure.
        _vm = nullptr;
        _error = "JNI_CreateJavaVM failed with " + std::to_string(result);
        return false;
    }
    return true;
}

bool JvmFixture::loadGameLibrary()
{
    Dl_info info{};
    // Asks the dynamic linker which file contains a function of the bridge. Java is then given
    // that same file, so it uses the copy already in the process.
    if (!::dladdr(reinterpret_cast<void*>(&engine::JavaBridge::hasJavaVM), &info) || !info.dli_fname) {
        _error = "cannot tell which file holds the game's library";
        return false;
    }
    // System.load accepts only absolute paths, and dladdr() may report a relative one.
    _libraryPath = realPath(info.dli_fname);
    JNIEnv* e = env();
    jclass loader = e->FindClass("com/toytown/test/NativeLibrary");
    jmethodID load = loader ? e->GetStaticMethodID(loader, "load", "(Ljava/lang/String;)V") : nullptr;
    if (!load) {
        _error = "no com.toytown.test.NativeLibrary.load on the class path" + describePending(e);
        return false;
    }
    jstring path = e->NewStringUTF(_libraryPath.c_str());
    e->CallStaticVoidMethod(loader, load, path);
    e->DeleteLocalRef(path);
    e->DeleteLocalRef(loader);
    // A Java exception does not interrupt C++ code; it has to be asked for after the call.
    if (e->ExceptionCheck()) {
        _error = "System.load(" + _libraryPath + ") failed" + describePending(e);
        return false;
    }
    _libraryLoaded = true;
    return true;
}

JNIEnv* JvmFixture::env() const
{
    if (!_vm) return nullptr;
    JNIEnv* e = nullptr;
    if (_vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6) == JNI_OK) return e;
    // Reached when this thread is not yet attached to the VM. It stays attached afterwards, and
    // JNI requires it to detach before it ends.
    if (_vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK) return nullptr;
    return e;
}

std::vector<std::string> JvmFixture::recordedCalls() const
{
    std::vector<std::string> lines;
    JNIEnv* e = env();
    if (!e) return lines;
    jclass cls = recorderClass(e);
    if (!cls) return lines;
    jmethodID snapshot = e->GetStaticMethodID(cls, "snapshot", "()[Ljava/lang/String;");
    auto array = snapshot ? static_cast<jobjectArray>(e->CallStaticObjectMethod(cls, snapshot)) : nullptr;
    // Also clears the exception left when the method was not found, in which case `array` is null.
    describePending(e);
    if (array) {
        jsize count = e->GetArrayLength(array);
        for (jsize i = 0; i < count; ++i) {
            auto line = static_cast<jstring>(e->GetObjectArrayElement(array, i));
            lines.push_back(toUtf8(e, line));
            // Freed on each turn: local references are otherwise released on return to Java, and
            // this code was not called from Java.
            if (line) e->DeleteLocalRef(line);
        }
        e->DeleteLocalRef(array);
    }
    e->DeleteLocalRef(cls);
    return lines;
}

void JvmFixture::clearRecorded() const
{
    JNIEnv* e = env();
    if (!e) return;
    if (jclass cls = recorderClass(e)) {
        if (jmethodID clear = e->GetStaticMethodID(cls, "clear", "()V")) e->CallStaticVoidMethod(cls, clear);
        // Covers both a missing method and an exception thrown by the call.
        describePending(e);
        e->DeleteLocalRef(cls);
    }
}

void JvmFixture::setAnswer(const std::string& key, const std::string& value) const
{
    JNIEnv* e = env();
    if (!e) return;
    if (jclass cls = recorderClass(e)) {
        jmethodID set = e->GetStaticMethodID(cls, "setAnswer", "(Ljava/lang/String;Ljava/lang/String;)V");
        jstring k = e->NewStringUTF(key.c_str());
        jstring v = e->NewStringUTF(value.c_str());
        // The references are deleted below even when the method was not found.
        if (set) e->CallStaticVoidMethod(cls, set, k, v);
        describePending(e);
        e->DeleteLocalRef(k);
        e->DeleteLocalRef(v);
        e->DeleteLocalRef(cls);
    }
}

} // namespace testsupport

#endif
