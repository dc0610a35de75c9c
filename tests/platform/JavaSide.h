#pragma once
// What the platform tests share: a harness with the Java VM ready and its
// recorder cleared, and a way to call the ad class's reporting helper the
// way the Java side does.

#include "tests/support/EngineHarness.h"
#include "tests/support/JvmFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platformtest {

class JavaSideTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        testsupport::JvmFixture& vm = testsupport::JvmFixture::instance();
        ASSERT_TRUE(vm.ready()) << vm.error();
        vm.clearRecorded();
    }
    static std::vector<std::string> recorded() { return testsupport::JvmFixture::instance().recordedCalls(); }
    static void clearRecorded() { testsupport::JvmFixture::instance().clearRecorded(); }
    // Bridge calls that failed (lookup, signature, arguments) or threw in Java.
    int bridgeFailures() { return h().countLog("call skipped") + h().countLog("(cleared)"); }
    static void setAnswer(const std::string& key, const std::string& value)
    {
        testsupport::JvmFixture::instance().setAnswer(key, value);
    }

    // EngineActivity.reportStoreFlavour(amazon): the activity reports from a
    // thread of its own and waits for the native method to return.
    static void reportStoreFlavour(bool amazon)
    {
        JNIEnv* env = testsupport::JvmFixture::instance().env();
        ASSERT_NE(env, nullptr);
        jclass activity = env->FindClass("com/toytown/engine/EngineActivity");
        ASSERT_NE(activity, nullptr);
        jmethodID report = env->GetStaticMethodID(activity, "reportStoreFlavour", "(Z)V");
        ASSERT_NE(report, nullptr);
        env->CallStaticVoidMethod(activity, report, amazon ? JNI_TRUE : JNI_FALSE);
        const bool thrown = env->ExceptionCheck();
        env->ExceptionClear();
        env->DeleteLocalRef(activity);
        ASSERT_FALSE(thrown);
    }

    // PLAdMobHelper.report(name, a, b): the Java side calls the native
    // method `name` from a thread of its own and waits for it.
    static void reportFromJava(const std::string& name, int a = 0, int b = 0)
    {
        JNIEnv* env = testsupport::JvmFixture::instance().env();
        ASSERT_NE(env, nullptr);
        jclass helper = env->FindClass("com/vessa/pladmob/PLAdMobHelper");
        ASSERT_NE(helper, nullptr);
        jmethodID report = env->GetStaticMethodID(helper, "report", "(Ljava/lang/String;II)V");
        ASSERT_NE(report, nullptr);
        jstring text = env->NewStringUTF(name.c_str());
        env->CallStaticVoidMethod(helper, report, text, a, b);
        const bool thrown = env->ExceptionCheck();
        if (thrown) {
            env->ExceptionDescribe();
            env->ExceptionClear();
        }
        env->DeleteLocalRef(text);
        env->DeleteLocalRef(helper);
        ASSERT_FALSE(thrown);
    }
};

} // namespace platformtest
