// The Java bridge against a real Java VM: the VM arrives through the game
// library's JNI_OnLoad, calls of every shape reach the Java stand-ins with
// their arguments intact, strings cross in both directions as proper
// UTF-16 and are released, wrong lookups and Java exceptions are logged
// and cleared, and a native entry point called from a Java thread acts on
// the main thread at the next frame.

#include "engine/jni/JavaBridge.h"
#include "tests/engine/jni/JavaEcho.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/JvmFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <atomic>
#include <cstdio>
#include <thread>

using engine::JavaArg;
using engine::JavaBridge;
using testsupport::JvmFixture;

namespace {

// JNI class names use slashes where Java source has dots.
const std::string kProbe = "com/toytown/test/BridgeProbe";

class JavaBridgeTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        // The harness comes first. After that a fatal assertion ends the setup, and the test body
        // is then not run.
        EngineTest::SetUp();
        JvmFixture& jvm = JvmFixture::instance();
        ASSERT_TRUE(jvm.ready()) << jvm.error();
        // Binds the test's native methods by hand, since the game library exports none of them.
        ASSERT_TRUE(jnitest::JavaEcho::registerNatives(jvm.env()));
        // The VM fixture is shared by the tests, so calls recorded by an earlier one have to go.
        jvm.clearRecorded();
    }
    void TearDown() override
    {
        // The listener may refer to locals of the finished test, so it is dropped before the
        // harness shuts down.
        jnitest::JavaEcho::setListener(nullptr);
        EngineTest::TearDown();
    }

    static JvmFixture& jvm() { return JvmFixture::instance(); }
    static std::vector<std::string> recorded() { return jvm().recordedCalls(); }

    // Whether a string the probe holds weakly has been collected: it can
    // only be while no JNI reference to it is left.
    static bool weakStringCollected()
    {
        auto collected = JavaBridge::callStaticBooleanMethod(kProbe, "weakCollected", "()Z");
        // A call that failed counts as "not collected", so a broken probe cannot pass for a
        // released string.
        return collected.value_or(false);
    }
};

// The library that ships exports the game's entry points and JNI_OnLoad,
// never one that exists only for tests.
TEST_F(JavaBridgeTest, TheGameLibraryExportsNoTestEntryPoint)
{
    std::string exported;
    // Lists the dynamic symbols that the library defines itself; those it merely imports are left
    // out.
    FILE* pipe = popen(("nm -D --defined-only '" + jvm().libraryPath() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) exported.append(buffer, n);
    // pclose waits for the command and returns its status, so a failing nm shows up here and not
    // as a symbol that seems to be absent.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_NE(exported.find("JNI_OnLoad"), std::string::npos);
    EXPECT_NE(exported.find("Java_com_toytown_engine_EngineActivity_setIsAmazonStore"), std::string::npos);
    // JNI builds a native method's symbol from its package and class, so this prefix covers every
    // native method in the test package.
    EXPECT_EQ(exported.find("Java_com_toytown_test_"), std::string::npos);
}

TEST_F(JavaBridgeTest, VmArrivesThroughTheLibrarysOnLoad)
{
    EXPECT_TRUE(JavaBridge::hasJavaVM());
    // The bridge must hold the very VM the fixture started, not merely some VM.
    EXPECT_EQ(JavaBridge::getJavaVM(), jvm().vm());
    EXPECT_NE(JavaBridge::getEnv(), nullptr);
    EXPECT_NE(jvm().libraryPath().find("libtoytown"), std::string::npos) << jvm().libraryPath();
}

TEST_F(JavaBridgeTest, VoidCallPassesEveryArgumentType)
{
    // Each value would expose a wrong conversion: the accented letter takes two UTF-8 bytes, the
    // long does not fit in 32 bits, and 2.5 and 0.125 are exact in binary, so they print without
    // rounding. The order matches the signature's String, I, Z, J, F, D.
    JavaBridge::Args args = {"h\xC3\xA9llo", 42, true, JavaArg::longValue(1234567890123LL), 2.5f, 0.125};
    ASSERT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "take", "(Ljava/lang/String;IZJFD)V", args));

    std::vector<std::string> calls = recorded();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "BridgeProbe.take(h\xC3\xA9llo, 42, true, 1234567890123, 2.5, 0.125)");
    // The desktop stand-in records the same line for the same call.
    EXPECT_EQ(JavaBridge::describeCall(kProbe, "take", args), calls[0]);
    // Only the real call is traced; describing it above adds no second line.
    EXPECT_EQ(h().countTrace("java BridgeProbe.take("), 1);
}

TEST_F(JavaBridgeTest, BooleanIntAndStringResults)
{
    // Comparing with a filled optional tells a Java false apart from a call that gave no answer.
    EXPECT_EQ(JavaBridge::callStaticBooleanMethod(kProbe, "isEven", "(I)Z", {4}), std::optional<bool>(true));
    EXPECT_EQ(JavaBridge::callStaticBooleanMethod(kProbe, "isEven", "(I)Z", {7}), std::optional<bool>(false));
    EXPECT_EQ(JavaBridge::callStaticIntMethod(kProbe, "length", "(Ljava/lang/String;)I", {"abc"}), 3);
    EXPECT_EQ(JavaBridge::callStaticStringMethod(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;",
                                                 {"round trip"}),
              "round trip");
    EXPECT_EQ(JavaBridge::callStaticStringMethod(kProbe, "nothing", "()Ljava/lang/String;"), std::string());
    // Answers are stored under "Class.method", the same text that is passed to the probe below.
    jvm().setAnswer("EngineActivity.getPackageName", "com.toytown.clinic");
    EXPECT_EQ(JavaBridge::callStaticStringMethod(kProbe, "answer", "(Ljava/lang/String;)Ljava/lang/String;",
                                                 {"EngineActivity.getPackageName"}),
              "com.toytown.clinic");
}

// One text with what each side should see of it. `back` differs from `utf8` only where the input
// is not valid UTF-8.
struct TextCase {
    const char* name;
    std::string utf8;
    // Counts UTF-16 units, not characters: U+1F600 needs a surrogate pair and counts as 2.
    int utf16Length;
    std::string codePoints;   // as Java sees them
    std::string back;         // what comes back through echo
};
// googletest finds this by overload and prints the case name in place of the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class JavaBridgeTextTest : public JavaBridgeTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(JavaBridgeTextTest, StringsCrossAsUtf16)
{
    const TextCase& c = GetParam();
    // The length and the code points are checked on the Java side. Echo alone could hide two
    // conversion errors that cancel each other out.
    EXPECT_EQ(JavaBridge::callStaticIntMethod(kProbe, "length", "(Ljava/lang/String;)I", {c.utf8}), c.utf16Length);
    EXPECT_EQ(JavaBridge::callStaticStringMethod(kProbe, "codePoints", "(Ljava/lang/String;)Ljava/lang/String;",
                                                 {c.utf8}),
              c.codePoints);
    EXPECT_EQ(JavaBridge::callStaticStringMethod(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;", {c.utf8}),
              c.back);
}

// Malformed input turns into U+FFFD. In "InvalidBytes" FF, C0 and AF each give one, which with
// "ok" makes 5 units. The encoded surrogate ED A0 80 gives three, one per byte, while E6 97 is a
// correct start of a longer sequence that was cut short and gives just one. The text with a NUL
// passes its length of 3, because a string built from the bare literal would stop after "a".
INSTANTIATE_TEST_SUITE_P(
    Texts, JavaBridgeTextTest,
    ::testing::Values(TextCase{"Empty", "", 0, "", ""},
                      TextCase{"Ascii", "Entered_ChooseScene", 19,
                               "45 6e 74 65 72 65 64 5f 43 68 6f 6f 73 65 53 63 65 6e 65", "Entered_ChooseScene"},
                      TextCase{"Accented", "caf\xC3\xA9", 4, "63 61 66 e9", "caf\xC3\xA9"},
                      TextCase{"Emoji", "\xF0\x9F\x98\x80", 2, "1f600", "\xF0\x9F\x98\x80"},
                      TextCase{"EmbeddedNul", std::string("a\0b", 3), 3, "61 0 62", std::string("a\0b", 3)},
                      TextCase{"InvalidBytes", "\xFF" "ok\xC0\xAF", 5, "fffd 6f 6b fffd fffd",
                               "\xEF\xBF\xBD" "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TextCase{"EncodedSurrogate", "\xED\xA0\x80", 3, "fffd fffd fffd",
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TextCase{"CutShort", "\xE6\x97", 1, "fffd", "\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JavaBridgeTest, JavaMadeStringsComeBackAsUtf8)
{
    // U+00E9, U+1F600, U+0000 and a lone surrogate (which becomes U+FFFD).
    auto text = JavaBridge::callStaticStringMethod(kProbe, "javaMade", "()Ljava/lang/String;");
    static const char kExpected[] = "caf\xC3\xA9 \xF0\x9F\x98\x80 \0 \xEF\xBF\xBD!";
    // The size comes from the array, less its terminator, so the NUL inside the text does not cut
    // the expected string short.
    EXPECT_EQ(text, std::string(kExpected, sizeof kExpected - 1));
}

// A call with something wrong in its class, method, signature or arguments, which the bridge has
// to turn down.
struct WrongCall {
    const char* name;
    std::string classPath;
    std::string method;
    std::string signature;
    JavaBridge::Args args;
};
void PrintTo(const WrongCall& c, std::ostream* out) { *out << c.name; }

class JavaBridgeWrongCallTest : public JavaBridgeTest, public ::testing::WithParamInterface<WrongCall> {};

TEST_P(JavaBridgeWrongCallTest, IsLoggedSkippedAndLeavesNoPendingException)
{
    const WrongCall& c = GetParam();
    h().clearLog();
    // The void call reports failure through its false result, and nothing is thrown into C++.
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(c.classPath, c.method, c.signature, c.args));
    EXPECT_GE(h().countLog("call skipped"), 1);
    JNIEnv* env = JavaBridge::getEnv();
    ASSERT_NE(env, nullptr);
    // While a Java exception is pending, most JNI functions may not be called, so a leftover one
    // would spoil the next call.
    EXPECT_FALSE(env->ExceptionCheck());
    // Shows that no Java method ran: the call was stopped before it reached the probe.
    EXPECT_TRUE(recorded().empty());

    // The next call goes through as if nothing had happened.
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "twoStrings", "(Ljava/lang/String;Ljava/lang/String;)V",
                                                 {"a", "b"}));
    EXPECT_EQ(recorded(), std::vector<std::string>{"BridgeProbe.twoStrings(a, b)"});
}

// The unknown names and the wrong signature fail in the VM's own lookup. Other cases name a method
// that exists, so the bridge must compare the call with the signature itself:
// "ArgumentOfWrongType" passes the int 5 where a String is declared, "TooFewArguments" gives one
// of two strings, and "ReturnTypeIsNotVoid" makes a void call to a method that returns Z.
INSTANTIATE_TEST_SUITE_P(
    Lookups, JavaBridgeWrongCallTest,
    ::testing::Values(
        WrongCall{"UnknownClass", "com/toytown/test/NoSuchClass", "take", "()V", {}},
        WrongCall{"UnknownMethod", kProbe, "noSuchMethod", "()V", {}},
        WrongCall{"WrongSignature", kProbe, "fail", "(I)V", {5}},
        WrongCall{"InstanceMethod", kProbe, "notStatic", "()V", {}},
        WrongCall{"MalformedSignature", kProbe, "fail", "(Ljava/lang/String", {"x"}},
        WrongCall{"UnsupportedParameter", kProbe, "fail", "([B)V", {"x"}},
        WrongCall{"ArgumentOfWrongType", kProbe, "fail", "(Ljava/lang/String;)V", {5}},
        WrongCall{"TooFewArguments", kProbe, "twoStrings", "(Ljava/lang/String;Ljava/lang/String;)V", {"x"}},
        WrongCall{"ReturnTypeIsNotVoid", kProbe, "isEven", "(I)Z", {4}},
        WrongCall{"EmptyClass", "", "take", "()V", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JavaBridgeTest, JavaExceptionIsDescribedClearedAndLogged)
{
    h().clearLog();
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(kProbe, "fail", "(Ljava/lang/String;)V", {"boom"}));
    EXPECT_EQ(h().countLog("java.lang.IllegalStateException: boom"), 1);
    EXPECT_FALSE(JavaBridge::getEnv()->ExceptionCheck());
    // Unlike a refused call, this one did reach Java: the method was recorded and then threw.
    EXPECT_EQ(recorded(), std::vector<std::string>{"BridgeProbe.fail(boom)"});

    // An exception leaves the optional empty, so it cannot be mistaken for an answer of false.
    EXPECT_EQ(JavaBridge::callStaticBooleanMethod(kProbe, "failBoolean", "()Z"), std::nullopt);
    EXPECT_EQ(h().countLog("UnsupportedOperationException: no answer"), 1);
    EXPECT_FALSE(JavaBridge::getEnv()->ExceptionCheck());
    // The bridge stays usable after two exceptions in a row.
    EXPECT_EQ(JavaBridge::callStaticBooleanMethod(kProbe, "isEven", "(I)Z", {2}), std::optional<bool>(true));
}

TEST_F(JavaBridgeTest, StringArgumentsAndResultsAreReleased)
{
    // The probe keeps only a weak reference to the string it is given and
    // returns it; once the call is over nothing may hold it.
    auto back = JavaBridge::callStaticStringMethod(kProbe, "keepWeakly", "(Ljava/lang/String;)Ljava/lang/String;",
                                                   {"a string made for this call only"});
    // Fatal, because the check for collection means nothing unless the string really reached the
    // probe and came back.
    ASSERT_EQ(back, "a string made for this call only");
    EXPECT_TRUE(weakStringCollected());

    // Control: a local reference still held keeps the string alive, so the
    // check above would see a string the bridge failed to release.
    JNIEnv* env = JavaBridge::getEnv();
    jclass probe = env->FindClass(kProbe.c_str());
    jmethodID keep = env->GetStaticMethodID(probe, "keepWeakly", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring held = env->NewStringUTF("held by this test");
    // The result is a second local reference to the same string, so both must be deleted before it
    // can be collected.
    auto result = static_cast<jstring>(env->CallStaticObjectMethod(probe, keep, held));
    EXPECT_FALSE(weakStringCollected());
    // Local references made outside a native method called from Java are not freed on return, so
    // they are deleted by hand.
    env->DeleteLocalRef(result);
    env->DeleteLocalRef(held);
    env->DeleteLocalRef(probe);
    EXPECT_TRUE(weakStringCollected());
}

// Calls from threads of our own. No harness here: its log and trace sinks
// are for the main thread only.
class JavaBridgeThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(JvmFixture::instance().ready()) << JvmFixture::instance().error();
        JvmFixture::instance().clearRecorded();
    }
    static std::vector<std::string> recorded() { return JvmFixture::instance().recordedCalls(); }
};

TEST_F(JavaBridgeThreadTest, OtherThreadsAreAttachedAndDetachedAgain)
{
    std::atomic<bool> called{false};
    std::thread worker([&] {
        // The first call lets the probe note the worker's Java thread for the check after the
        // join. The && skips the second call if the first one failed.
        called = JavaBridge::callStaticVoidMethod(kProbe, "rememberCurrentThread", "()V") &&
                 JavaBridge::callStaticVoidMethod(kProbe, "twoStrings", "(Ljava/lang/String;Ljava/lang/String;)V",
                                                  {"from", "worker"});
    });
    // The join must come first: it makes the worker's results visible and ensures that the thread
    // has ended before its Java side is examined.
    worker.join();
    EXPECT_TRUE(called);
    EXPECT_EQ(recorded(), std::vector<std::string>{"BridgeProbe.twoStrings(from, worker)"});
    // The thread ended, so its Java side must have ended with it.
    EXPECT_EQ(JavaBridge::callStaticBooleanMethod(kProbe, "rememberedThreadAlive", "()Z"), std::optional<bool>(false));
}

TEST_F(JavaBridgeThreadTest, ManyThreadsCallAtOnce)
{
    const int kThreads = 8, kCalls = 40;
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Thread and index give each call its own number: t = 3 and i = 7 make 3007, which
                // is odd, so false is expected. An answer mixed up between threads can then show
                // as a wrong parity.
                auto even = JavaBridge::callStaticBooleanMethod(kProbe, "isEven", "(I)Z", {t * 1000 + i});
                // An empty optional equals neither true nor false, so a failed call is not
                // counted.
                if (even == ((t * 1000 + i) % 2 == 0)) ++succeeded;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(succeeded.load(), kThreads * kCalls);
    // All 320 calls must have been recorded as well, so none may get lost when threads record at
    // the same time.
    EXPECT_EQ(recorded().size(), static_cast<std::size_t>(kThreads * kCalls));
}

TEST_F(JavaBridgeTest, NativeEntryPointFromAJavaThreadActsOnTheMainThreadAtTheNextFrame)
{
    std::vector<std::pair<std::string, int>> pings;
    std::thread::id mainThread = std::this_thread::get_id();
    bool onMainThread = false;
    // Notes which thread it runs on. The list needs no lock as long as the listener is called on
    // the main thread, which is what the test verifies.
    jnitest::JavaEcho::setListener([&](const std::string& text, int number) {
        pings.emplace_back(text, number);
        onMainThread = std::this_thread::get_id() == mainThread;
    });

    // Returns once the Java thread has called the native method and ended.
    ASSERT_TRUE(JavaBridge::callStaticVoidMethod("com/toytown/test/Echo", "pingFromNewThread",
                                                 "(Ljava/lang/String;I)V", {"h\xC3\xA9llo \xF0\x9F\x98\x80", 7}));
    EXPECT_EQ(recorded(), std::vector<std::string>{"Echo.sending(echo-sender)"});
    // The Java thread has already finished, yet nothing was delivered: the ping waits for a frame.
    EXPECT_TRUE(pings.empty()) << "acted on the Java thread";

    // Running a frame on this thread delivers the waiting ping, with text and number unchanged.
    h().frame();
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].first, "h\xC3\xA9llo \xF0\x9F\x98\x80");
    EXPECT_EQ(pings[0].second, 7);
    EXPECT_TRUE(onMainThread);
    // A delivered ping is used up, so a further frame must not repeat it.
    h().frame();
    EXPECT_EQ(pings.size(), 1u);
}

} // namespace
