#include "engine/jni/JavaBridge.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/jni/DesktopJava.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace engine {

namespace {

// Kind of value a call expects back, as its JNI return code.
constexpr const char* kVoid = "V";
constexpr const char* kBoolean = "Z";
constexpr const char* kInt = "I";
constexpr const char* kString = "Ljava/lang/String;";

// Length of the one JNI type code at the start of `text` ("I",
// "Ljava/lang/String;", "[[B"); 0 when there is none.
std::size_t typeLength(std::string_view text)
{
    // Array brackets are skipped first and counted in the result, so "[[B" gives 3; brackets with
    // nothing after them give 0.
    std::size_t at = 0;
    while (at < text.size() && text[at] == '[') ++at;
    if (at >= text.size()) return 0;
    if (text[at] == 'L') {
        std::size_t end = text.find(';', at);
        // A class type runs through its semicolon: "Ljava/lang/String;" gives 18. "L;" has no name
        // and is refused, as is a missing semicolon.
        return end == std::string_view::npos || end == at + 1 ? 0 : end + 1;
    }
    // V is absent from the list, so void is refused as a parameter or array element; checkCall
    // accepts it separately as a result.
    return std::string_view("ZBCSIJFD").find(text[at]) == std::string_view::npos ? 0 : at + 1;
}

// The checks both paths share: a call that could not be made correctly in
// Java is not made at all (nor recorded). Walks the signature in place:
// this runs on every call.
bool checkCall(const std::string& classPath, const std::string& method, const std::string& signature,
               const JavaBridge::Args& args, std::string_view expectedResult)
{
    if (classPath.empty() || method.empty()) {
        log("JavaBridge: empty class or method name (%s.%s); call skipped", classPath.c_str(), method.c_str());
        return false;
    }
    // rest, wanted and result are views into signature, so the walk copies nothing.
    std::string_view rest(signature);
    bool wellFormed = !rest.empty() && rest.front() == '(';
    std::size_t count = 0;
    // Only remembered during the walk and reported last, so a malformed signature, a wrong result
    // type or a wrong count is logged in preference.
    std::size_t mismatch = 0;   // 1-based index of the first argument that does not fit
    std::string_view wanted;
    if (wellFormed) rest.remove_prefix(1);
    while (wellFormed && !rest.empty() && rest.front() != ')') {
        std::size_t length = typeLength(rest);
        if (length == 0) {
            wellFormed = false;
            break;
        }
        std::string_view param = rest.substr(0, length);
        // The codes must be equal, with no widening: an int argument does not fit J. For "(IZ)V"
        // with two ints, the second gives "I" against "Z" and mismatch becomes 2. The count test
        // keeps surplus parameters from indexing past args.
        if (!mismatch && count < args.size() && param != args[count].signatureCode()) {
            mismatch = count + 1;
            wanted = param;
        }
        ++count;
        rest.remove_prefix(length);
    }
    std::string_view result;
    if (wellFormed && !rest.empty()) {
        result = rest.substr(1);
        // The result must be exactly one type to the end of the text: for "()II" the type length
        // is 1 but two characters remain, so it is refused.
        wellFormed = result == "V" || (!result.empty() && typeLength(result) == result.size());
    } else {
        wellFormed = false;
    }
    if (!wellFormed) {
        log("JavaBridge: malformed signature %s for %s.%s; call skipped", signature.c_str(), classPath.c_str(),
            method.c_str());
        return false;
    }
    if (result != expectedResult) {
        log("JavaBridge: %s.%s%s returns %.*s, not %.*s; call skipped", classPath.c_str(), method.c_str(),
            signature.c_str(), static_cast<int>(result.size()), result.data(),
            static_cast<int>(expectedResult.size()), expectedResult.data());
        return false;
    }
    if (count != args.size()) {
        log("JavaBridge: %s.%s%s takes %zu arguments, %zu given; call skipped", classPath.c_str(), method.c_str(),
            signature.c_str(), count, args.size());
        return false;
    }
    if (mismatch) {
        // wanted ends in the middle of signature, without a terminating zero, so its length is
        // passed to the format explicitly.
        log("JavaBridge: argument %zu of %s.%s%s is %s, the signature wants %.*s; call skipped", mismatch,
            classPath.c_str(), method.c_str(), signature.c_str(), args[mismatch - 1].signatureCode(),
            static_cast<int>(wanted.size()), wanted.data());
        return false;
    }
    return true;
}

void traceCall(const std::string& classPath, const std::string& method, const JavaBridge::Args& args)
{
    // The description is built only while tracing is on, which spares ordinary calls the string
    // work.
    if (isTraceEnabled()) trace("java", JavaBridge::describeCall(classPath, method, args));
}

} // namespace

std::string JavaBridge::describeCall(const std::string& classPath, const std::string& method, const Args& args)
{
    // Either separator ends the package part, so "a/b/Helper" and "a.b.Helper" both shorten to
    // "Helper"; a name without one is used whole.
    std::size_t cut = classPath.find_last_of("/.");
    std::string text = (cut == std::string::npos ? classPath : classPath.substr(cut + 1)) + "." + method + "(";
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (k) text += ", ";
        text += args[k].describe();
    }
    return text + ")";
}

void JavaBridge::runOnMainThread(std::function<void()> fn)
{
    // Never the director itself: it may not exist yet (the activity reports
    // as it is created) or be going away on the main thread.
    Director::queueOnMainThread(std::move(fn));
}

#if TOYTOWN_JNI_AVAILABLE

namespace {

// Atomic because any thread reads it without taking gCacheMutex.
std::atomic<JavaVM*> gVM{nullptr};
std::mutex gCacheMutex;
// This and gLoadClass are set together under gCacheMutex; while they are null, findClass relies on
// FindClass alone.
jobject gClassLoader = nullptr;     // global reference
jmethodID gLoadClass = nullptr;
// Keyed by the path as the caller wrote it, so the dotted and slashed spellings of one class make
// two entries.
std::unordered_map<std::string, jclass> gClasses;   // global references
// A null id means the lookup failed. cls is borrowed, so gMethods has to be emptied whenever
// gClasses is.
struct StaticMethod {
    jclass cls = nullptr;   // owned by gClasses
    jmethodID id = nullptr;
};
std::unordered_map<std::string, StaticMethod> gMethods;   // "class.method(signature)"

// Detaches, at thread exit, a thread that the bridge attached.
struct AttachedThread {
    JavaVM* vm = nullptr;
    ~AttachedThread()
    {
        // A thread attached to a VM that has since been taken away or replaced skips the detach,
        // because that VM may no longer exist.
        if (vm && vm == gVM.load()) vm->DetachCurrentThread();
    }
};
// getEnv fills this in only after attaching the thread itself, so threads that Java already knew
// are left attached when they end.
thread_local AttachedThread tAttached;

// UTF-8 <-> UTF-16 ----------------------------------------------------------------

// Each ill-formed sequence becomes one U+FFFD: a byte that cannot start a
// sequence on its own, or the longest valid start of a sequence cut short.
std::u16string utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    // Enough for any input: each byte yields at most one UTF-16 unit, and a four-byte sequence
    // yields two.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int need;
        char32_t value;
        // Range allowed for the next continuation byte. Some lead bytes narrow it for the first
        // one only; the loop widens it again afterwards.
        unsigned char lower = 0x80, upper = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms of values below
        // 0x80; they fall through to the replacement branch.
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            value = c & 0x0F;
            if (c == 0xE0) lower = 0xA0;   // no overlong forms
            if (c == 0xED) upper = 0x9F;   // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            value = c & 0x07;
            if (c == 0xF0) lower = 0x90;
            if (c == 0xF4) upper = 0x8F;   // nothing above U+10FFFF
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n || s[j] < lower || s[j] > upper) {
                complete = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (s[j] & 0x3F);
            lower = 0x80;
            upper = 0xBF;
        }
        // After a failure j still points at the byte that did not fit, which is then read afresh:
        // E2 82 41 gives one U+FFFD followed by "A".
        i = j;
        if (!complete) {
            out.push_back(u'\uFFFD');
        } else if (value >= 0x10000) {
            // Values beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, whose upper
            // bits 0x3D give D83D and lower bits 0x200 give DE00.
            value -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(value));
        }
    }
    return out;
}

// Encodes without checking, so the caller must pass a valid code point; utf16ToUtf8 replaces lone
// surrogates first. As an example, 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string utf16ToUtf8(const char16_t* s, std::size_t n)
{
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t code = s[i];
        // A high surrogate counts only when a low one follows within the text: D83D DE00 joins to
        // U+1F600, and the extra increment skips the second half.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;   // unpaired surrogate
        }
        appendUtf8(out, code);
    }
    return out;
}

// Exceptions ----------------------------------------------------------------------

// Describes, clears and logs a pending exception; true when there was one.
bool clearException(JNIEnv* env, const std::string& context)
{
    if (!env->ExceptionCheck()) return false;
    // The reference has to be taken before the exception is cleared, and the exception cleared
    // before the lookups below, since JNI allows few calls while one is pending.
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionDescribe();
    env->ExceptionClear();
    std::string what = "a Java exception";
    if (thrown) {
        jclass objectClass = env->FindClass("java/lang/Object");
        jmethodID toString = objectClass ? env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;") : nullptr;
        if (toString) {
            auto text = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
            // toString may itself throw or return null; the general wording then stays in the log
            // line, and the second exception is cleared next.
            if (!env->ExceptionCheck() && text) what = JavaBridge::toUtf8(env, text);
            env->ExceptionClear();
            if (text) env->DeleteLocalRef(text);
        }
        // Covers a failed class or method lookup above, which leaves an exception of its own.
        env->ExceptionClear();
        if (objectClass) env->DeleteLocalRef(objectClass);
        env->DeleteLocalRef(thrown);
    }
    log("JavaBridge: %s: %s (cleared)", context.c_str(), what.c_str());
    return true;
}

// Lookups ---------------------------------------------------------------------------

jclass findClass(JNIEnv* env, const std::string& classPath)
{
    {
        // The lock covers only the map access, so two threads may both miss and look up the same
        // class; the insertion at the end settles that.
        std::lock_guard<std::mutex> lock(gCacheMutex);
        auto found = gClasses.find(classPath);
        if (found != gClasses.end()) return found->second;
    }
    // ClassLoader.loadClass wants dots and FindClass wants slashes, so either spelling from the
    // caller works.
    std::string slashed = classPath, dotted = classPath;
    for (char& c : slashed)
        if (c == '.') c = '/';
    for (char& c : dotted)
        if (c == '/') c = '.';

    jobject loader;
    jmethodID loadClass;
    {
        std::lock_guard<std::mutex> lock(gCacheMutex);
        loader = gClassLoader;
        loadClass = gLoadClass;
    }
    // The Java lookups run unlocked: a class initialiser may call back in.
    jclass local = nullptr;
    if (loader && loadClass) {
        jstring name = JavaBridge::newJavaString(env, dotted);
        if (name) {
            local = static_cast<jclass>(env->CallObjectMethod(loader, loadClass, name));
            env->DeleteLocalRef(name);
        }
        if (env->ExceptionCheck()) {
            env->ExceptionClear();   // tried once more below, where it is reported
            local = nullptr;
        }
    }
    if (!local) {
        // Reached when no loader is remembered or the loader did not find the class. No JNI lookup
        // may start with an exception pending, hence the clearing above.
        local = env->FindClass(slashed.c_str());
        if (clearException(env, "class " + classPath + " not found")) local = nullptr;
    }
    if (!local) {
        log("JavaBridge: no class %s; call skipped", classPath.c_str());
        return nullptr;
    }
    // A local reference is valid only on this thread and for a limited time; the cache serves
    // every thread, so it needs a global one.
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!global) return nullptr;
    std::lock_guard<std::mutex> lock(gCacheMutex);
    auto [entry, inserted] = gClasses.emplace(classPath, global);
    // Another thread stored the class first: its reference is kept and returned, and the surplus
    // one is released.
    if (!inserted) env->DeleteGlobalRef(global);
    return entry->second;
}

// Class and method of a call, looked up once and cached.
StaticMethod findStaticMethod(JNIEnv* env, const std::string& classPath, const std::string& method,
                              const std::string& signature)
{
    // The signature is part of the key because overloads share class and method name.
    std::string key;
    key.reserve(classPath.size() + method.size() + signature.size() + 1);
    key.append(classPath).append(1, '.').append(method).append(signature);
    {
        std::lock_guard<std::mutex> lock(gCacheMutex);
        auto found = gMethods.find(key);
        if (found != gMethods.end()) return found->second;
    }
    StaticMethod entry;
    entry.cls = findClass(env, classPath);
    if (!entry.cls) return {};
    entry.id = env->GetStaticMethodID(entry.cls, method.c_str(), signature.c_str());
    // clearException runs first, so the exception is gone whichever test fails. Failures are not
    // cached; a later call with the same names looks them up again.
    if (clearException(env, "no static method " + key) || !entry.id) {
        log("JavaBridge: no static method %s.%s%s; call skipped", classPath.c_str(), method.c_str(),
            signature.c_str());
        return {};
    }
    std::lock_guard<std::mutex> lock(gCacheMutex);
    // If another thread added the key meanwhile, its entry stays; both came from the same lookup,
    // so returning this one is equivalent.
    gMethods.emplace(std::move(key), entry);
    return entry;
}

// env must belong to the VM that made the references. With a null env they are forgotten without
// being released, as there is no way to reach that VM from this thread.
void dropCaches(JNIEnv* env)
{
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (env) {
        for (auto& [path, cls] : gClasses) env->DeleteGlobalRef(cls);
        if (gClassLoader) env->DeleteGlobalRef(gClassLoader);
    }
    gClasses.clear();
    gMethods.clear();
    gClassLoader = nullptr;
    gLoadClass = nullptr;
}

// The loader that sees the app's classes; attached native threads would
// otherwise get the system loader only.
void rememberClassLoader(JNIEnv* env)
{
    jobject loader = nullptr;
    jclass threadClass = env->FindClass("java/lang/Thread");
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    if (threadClass && loaderClass) {
        jmethodID current = env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
        jmethodID context = env->GetMethodID(threadClass, "getContextClassLoader", "()Ljava/lang/ClassLoader;");
        // The loader comes from whichever thread calls setJavaVM, so that thread's context loader
        // decides which classes other threads can find.
        jobject thread = current ? env->CallStaticObjectMethod(threadClass, current) : nullptr;
        if (thread && context) loader = env->CallObjectMethod(thread, context);
        if (thread) env->DeleteLocalRef(thread);
        // A thread may have no context loader; the system loader then stands in.
        if (!loader) {
            jmethodID system = env->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
            if (system) loader = env->CallStaticObjectMethod(loaderClass, system);
        }
    }
    clearException(env, "looking up the class loader");
    jmethodID loadClass =
        loaderClass ? env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;") : nullptr;
    clearException(env, "looking up ClassLoader.loadClass");
    {
        std::lock_guard<std::mutex> lock(gCacheMutex);
        // Both are stored or neither, since findClass can use one only with the other. The loader
        // becomes a global reference because other threads call it.
        if (loader && loadClass) {
            gClassLoader = env->NewGlobalRef(loader);
            gLoadClass = loadClass;
        }
    }
    if (loader) env->DeleteLocalRef(loader);
    if (threadClass) env->DeleteLocalRef(threadClass);
    if (loaderClass) env->DeleteLocalRef(loaderClass);
}

// ok turns true only after a Java call that ended without an exception; only the field that
// matches the kind of call is filled in.
struct JavaResult {
    bool ok = false;
    jboolean boolean = JNI_FALSE;
    jint integer = 0;
    std::string text;
};

// Expects arguments that passed checkCall: the JNI call reads each jvalue as the signature says
// and does not verify it. kind is V, Z or I; any other letter takes the string path.
JavaResult callJava(const std::string& classPath, const std::string& method, const std::string& signature,
                    const JavaBridge::Args& args, char kind)
{
    JavaResult result;
    JNIEnv* env = JavaBridge::getEnv();
    if (!env) {
        log("JavaBridge: no JNIEnv for this thread; %s.%s skipped", classPath.c_str(), method.c_str());
        return result;
    }
    // An exception left over from earlier Java work would make the JNI calls below invalid, so it
    // is logged and dropped here.
    clearException(env, "exception pending before " + classPath + "." + method);
    StaticMethod target = findStaticMethod(env, classPath, method, signature);
    if (!target.id) return result;
    jclass cls = target.cls;
    jmethodID id = target.id;

    // The spare element gives data() a real address even when there are no arguments.
    std::vector<jvalue> values(args.size() + 1);
    std::vector<jstring> strings;
    bool built = true;
    // The break in the string case leaves only the switch, so the loop itself has to test built to
    // stop.
    for (std::size_t k = 0; k < args.size() && built; ++k) {
        const JavaArg& arg = args[k];
        switch (arg.type()) {
        case JavaArg::Type::String: {
            jstring text = JavaBridge::newJavaString(env, arg.text());
            if (!text) {
                built = false;
                break;
            }
            // Kept so that the references can be deleted after the call; on a long-lived native
            // thread they would otherwise pile up until it detaches.
            strings.push_back(text);
            values[k].l = text;
            break;
        }
        case JavaArg::Type::Int: values[k].i = arg.intValue(); break;
        case JavaArg::Type::Boolean: values[k].z = arg.boolValue() ? JNI_TRUE : JNI_FALSE; break;
        case JavaArg::Type::Long: values[k].j = arg.longValue(); break;
        case JavaArg::Type::Float: values[k].f = arg.floatValue(); break;
        case JavaArg::Type::Double: values[k].d = arg.doubleValue(); break;
        }
    }

    std::string context = classPath + "." + method + signature + " threw";
    // The Java method is not called with a missing string; those already made are still released
    // at the end.
    if (!built) {
        clearException(env, "could not make a Java string for " + classPath + "." + method);
    } else if (kind == 'V') {
        env->CallStaticVoidMethodA(cls, id, values.data());
        result.ok = !clearException(env, context);
    } else if (kind == 'Z') {
        result.boolean = env->CallStaticBooleanMethodA(cls, id, values.data());
        result.ok = !clearException(env, context);
    } else if (kind == 'I') {
        result.integer = env->CallStaticIntMethodA(cls, id, values.data());
        result.ok = !clearException(env, context);
    } else {
        auto text = static_cast<jstring>(env->CallStaticObjectMethodA(cls, id, values.data()));
        result.ok = !clearException(env, context);
        // A null Java string reads as "" and still counts as success, so callers cannot tell it
        // from an empty one.
        if (result.ok) result.text = JavaBridge::toUtf8(env, text);
        if (text) env->DeleteLocalRef(text);
    }
    for (jstring text : strings) env->DeleteLocalRef(text);
    return result;
}

} // namespace

void JavaBridge::setJavaVM(JavaVM* vm)
{
    JavaVM* old = gVM.load();
    // Handing over the same VM again keeps the caches and the loader.
    if (old == vm) return;
    JNIEnv* oldEnv = nullptr;
    // Asks for the environment without attaching: a thread unknown to the old VM gets null here,
    // and dropCaches then only forgets the references.
    if (old && old->GetEnv(reinterpret_cast<void**>(&oldEnv), JNI_VERSION_1_6) != JNI_OK) oldEnv = nullptr;
    dropCaches(oldEnv);
    gVM = vm;
    // getEnv reads gVM, so this must follow the store. It attaches the calling thread if needed,
    // and gives null when the VM was taken away.
    if (JNIEnv* env = getEnv()) rememberClassLoader(env);
}

JavaVM* JavaBridge::getJavaVM() { return gVM.load(); }

JNIEnv* JavaBridge::getEnv()
{
    JavaVM* vm = gVM.load();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (state == JNI_OK) return env;
    // Only a detached thread can be helped by attaching; other states, such as an unsupported JNI
    // version, are failures.
    if (state != JNI_EDETACHED) {
        log("JavaBridge: GetEnv failed (%d)", static_cast<int>(state));
        return nullptr;
    }
#if defined(__ANDROID__)
    // Android's jni.h declares this parameter as JNIEnv**, the desktop JDK's as void**.
    jint attached = vm->AttachCurrentThread(&env, nullptr);
#else
    jint attached = vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
#endif
    if (attached != JNI_OK || !env) {
        log("JavaBridge: could not attach this thread to the Java VM (%d)", static_cast<int>(attached));
        return nullptr;
    }
    // Set only on this path, so that the destructor detaches just the threads attached here.
    tAttached.vm = vm;
    return env;
}

jstring JavaBridge::newJavaString(JNIEnv* env, const std::string& text)
{
    std::u16string wide = utf8ToUtf16(text);
    // jsize is a signed 32-bit count; a longer text would become a negative length.
    if (wide.size() > 0x7FFFFFFF) return nullptr;
    // NewString takes UTF-16 with a length, so embedded zeros and characters above U+FFFF survive;
    // NewStringUTF would expect Java's modified UTF-8.
    return env->NewString(reinterpret_cast<const jchar*>(wide.data()), static_cast<jsize>(wide.size()));
}

std::string JavaBridge::toUtf8(JNIEnv* env, jstring text)
{
    if (!text) return "";
    jsize length = env->GetStringLength(text);
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    // Copies straight into our buffer, so there are no borrowed characters to release afterwards.
    if (length > 0) env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(wide.data()));
    return utf16ToUtf8(wide.data(), wide.size());
}

bool JavaBridge::hasJavaVM() { return gVM.load() != nullptr; }

#else

bool JavaBridge::hasJavaVM() { return false; }

#endif

// Calls -------------------------------------------------------------------------

bool JavaBridge::callStaticVoidMethod(const std::string& classPath, const std::string& method,
                                      const std::string& signature, const Args& args)
{
    if (!checkCall(classPath, method, signature, args, kVoid)) return false;
    traceCall(classPath, method, args);
#if TOYTOWN_JNI_AVAILABLE
    if (hasJavaVM()) return callJava(classPath, method, signature, args, 'V').ok;
#endif
    DesktopJava::instance().call(classPath, method, signature, args);
    return true;
}

std::optional<bool> JavaBridge::callStaticBooleanMethod(const std::string& classPath, const std::string& method,
                                                        const std::string& signature, const Args& args)
{
    // nullopt means refused, not found or thrown; false is a real answer, so callers should test
    // the optional before its value.
    if (!checkCall(classPath, method, signature, args, kBoolean)) return std::nullopt;
    traceCall(classPath, method, args);
#if TOYTOWN_JNI_AVAILABLE
    if (hasJavaVM()) {
        JavaResult result = callJava(classPath, method, signature, args, 'Z');
        if (!result.ok) return std::nullopt;
        return result.boolean == JNI_TRUE;
    }
#endif
    return DesktopJava::instance().call(classPath, method, signature, args).boolean;
}

std::optional<int> JavaBridge::callStaticIntMethod(const std::string& classPath, const std::string& method,
                                                   const std::string& signature, const Args& args)
{
    if (!checkCall(classPath, method, signature, args, kInt)) return std::nullopt;
    traceCall(classPath, method, args);
#if TOYTOWN_JNI_AVAILABLE
    if (hasJavaVM()) {
        JavaResult result = callJava(classPath, method, signature, args, 'I');
        // Without this a failed call would pass for an answer of 0, the default of the result.
        if (!result.ok) return std::nullopt;
        return static_cast<int>(result.integer);
    }
#endif
    return DesktopJava::instance().call(classPath, method, signature, args).integer;
}

std::optional<std::string> JavaBridge::callStaticStringMethod(const std::string& classPath,
                                                              const std::string& method,
                                                              const std::string& signature, const Args& args)
{
    if (!checkCall(classPath, method, signature, args, kString)) return std::nullopt;
    traceCall(classPath, method, args);
#if TOYTOWN_JNI_AVAILABLE
    if (hasJavaVM()) {
        // S is not a JNI code; it simply selects the string path in callJava.
        JavaResult result = callJava(classPath, method, signature, args, 'S');
        if (!result.ok) return std::nullopt;
        return result.text;
    }
#endif
    return DesktopJava::instance().call(classPath, method, signature, args).text;
}

} // namespace engine

#if TOYTOWN_JNI_AVAILABLE
// The VM calls this when it loads the game's shared library.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/)
{
    // Runs on the thread that loads the library, whose context class loader is therefore the one
    // remembered.
    engine::JavaBridge::setJavaVM(vm);
    engine::log("JavaBridge: Java VM handed over");
    // Tells the VM which JNI version the library needs, the same one that getEnv asks for.
    return JNI_VERSION_1_6;
}
#endif
