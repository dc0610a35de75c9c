/*
 * Carries a call from Java to a listener on the main thread. The entry point runs on the calling
 * Java thread, copies its arguments and queues a closure, which later hands them to the one
 * listener shared by the whole process. That listener has no lock, so setting it and delivering to
 * it both belong on the main thread.
 */
#include "tests/engine/jni/JavaEcho.h"

#include "engine/jni/JavaBridge.h"

namespace jnitest {

namespace {
JavaEcho::Listener& listener()
{
    // Allocated once and not deleted, so no static destructor can remove the listener while a
    // queued ping may still reach it.
    static JavaEcho::Listener* instance = new JavaEcho::Listener();
    return *instance;
}

void JNICALL ping(JNIEnv* env, jclass /*cls*/, jstring text, jint number)
{
    // The jstring is only valid on this thread and during this call.
    std::string copy = engine::JavaBridge::toUtf8(env, text);
    int value = number;
    engine::JavaBridge::runOnMainThread([copy, value] { JavaEcho::deliver(copy, value); });
}
} // namespace

bool JavaEcho::registerNatives(JNIEnv* env)
{
    if (!env) return false;
    jclass echo = env->FindClass("com/toytown/test/Echo");
    if (!echo) {
        env->ExceptionClear();
        return false;
    }
    JNINativeMethod methods[] = {
        {const_cast<char*>("ping"), const_cast<char*>("(Ljava/lang/String;I)V"), reinterpret_cast<void*>(&ping)}};
    const bool ok = env->RegisterNatives(echo, methods, 1) == JNI_OK;
    if (!ok) env->ExceptionClear();
    env->DeleteLocalRef(echo);
    return ok;
}

void JavaEcho::setListener(Listener fn) { listener() = std::move(fn); }

void JavaEcho::deliver(const std::string& text, int number)
{
    Listener current = listener();   // the listener may replace itself
    if (current) current(text, number);
}

} // namespace jnitest
