// The Java bridge's cost per call: through the bridge (argument check,
// cached class and method, new strings deleted after the call) against the
// same call made with plain JNI and IDs looked up once, in an embedded VM;
// and the desktop stand-in that answers when there is no VM.

#include "engine/jni/DesktopJava.h"
#include "engine/jni/JavaBridge.h"
#include "tests/support/JvmFixture.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kProbe = "com/toytown/test/BridgeProbe";

#if TOYTOWN_HAVE_JNI
// SkipWithError only marks the run as failed and does not leave the benchmark, so a caller has to
// return at once when this gives false.
bool jvmReady(benchmark::State& state)
{
    if (testsupport::JvmFixture::instance().ready()) return true;
    state.SkipWithError(testsupport::JvmFixture::instance().error().c_str());
    return false;
}

void BM_BridgeBooleanCall(benchmark::State& state)
{
    if (!jvmReady(state)) return;
    int i = 0;
    // The argument list is built inside the loop, so its cost counts as part of the bridge call.
    for (auto _ : state) benchmark::DoNotOptimize(engine::JavaBridge::callStaticBooleanMethod(kProbe, "parity", "(I)Z", {i++}));
}

// Both lookups happen before the loop, which leaves only the JNI call itself in the timing. The
// local reference to the class is held until the loop ends, because the method ID is only valid
// while the class stays loaded.
void BM_PlainJniBooleanCall(benchmark::State& state)
{
    if (!jvmReady(state)) return;
    JNIEnv* env = engine::JavaBridge::getEnv();
    jclass cls = env->FindClass(kProbe.c_str());
    jmethodID id = env->GetStaticMethodID(cls, "parity", "(I)Z");
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(env->CallStaticBooleanMethod(cls, id, i++));
    env->DeleteLocalRef(cls);
}

void BM_BridgeStringCall(benchmark::State& state)
{
    if (!jvmReady(state)) return;
    std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(
            engine::JavaBridge::callStaticStringMethod(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;", {text}));
    // The text is counted once in each direction: a length of 16 gives 32 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

void BM_PlainJniStringCall(benchmark::State& state)
{
    if (!jvmReady(state)) return;
    JNIEnv* env = engine::JavaBridge::getEnv();
    jclass cls = env->FindClass(kProbe.c_str());
    jmethodID id = env->GetStaticMethodID(cls, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state) {
        jstring in = env->NewStringUTF(text.c_str());
        auto out = static_cast<jstring>(env->CallStaticObjectMethod(cls, id, in));
        const char* chars = env->GetStringUTFChars(out, nullptr);
        // The characters are copied before the release, after which the pointer is no longer
        // valid.
        std::string copy(chars);
        env->ReleaseStringUTFChars(out, chars);
        // This native loop doesn't return to Java between iterations, so local references would
        // pile up if they weren't deleted here.
        env->DeleteLocalRef(out);
        env->DeleteLocalRef(in);
        benchmark::DoNotOptimize(copy);
    }
    env->DeleteLocalRef(cls);
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

BENCHMARK(BM_BridgeBooleanCall);
BENCHMARK(BM_PlainJniBooleanCall);
// Both string benchmarks use the same lengths, so their rows can be compared pair by pair.
BENCHMARK(BM_BridgeStringCall)->Arg(16)->Arg(1024);
BENCHMARK(BM_PlainJniStringCall)->Arg(16)->Arg(1024);
#endif

void BM_DesktopStandInCall(benchmark::State& state)
{
    engine::DesktopJava& stand = engine::DesktopJava::instance();
    // Built once outside the loop, so the timing leaves out making the arguments.
    std::vector<engine::JavaArg> args = {"Entered_ChooseScene"};
    unsigned n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stand.call("com/vessa/pladmob/PLFirebaseHelper", "logFirebaseEvent",
                                            "(Ljava/lang/String;)V", args));
        // The mask is zero on every 4096th call, so the clearing is timed too but spread over 4096
        // calls.
        if ((++n & 4095) == 0) stand.clearCalls();   // keep the record from growing without end
    }
    // Drops the calls left since the last clearing, as the instance outlives this benchmark.
    stand.clearCalls();
}
BENCHMARK(BM_DesktopStandInCall);

} // namespace
