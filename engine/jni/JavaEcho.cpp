#include "engine/jni/JavaEcho.h"

#include "engine/jni/JavaBridge.h"

namespace engine {

namespace {
JavaEcho::Listener& listener()
{
    static JavaEcho::Listener* instance = new JavaEcho::Listener();
    return *instance;
}
}

void JavaEcho::setListener(Listener fn) { listener() = std::move(fn); }

void JavaEcho::deliver(const std::string& text, int number)
{
    Listener current = listener();   // the listener may replace itself
    if (current) current(text, number);
}

} // namespace engine

#if TOYTOWN_JNI_AVAILABLE
extern "C" JNIEXPORT void JNICALL Java_com_toytown_test_Echo_ping(JNIEnv* env, jclass /*cls*/, jstring text,
                                                                 jint number)
{
    // The jstring is only valid on this thread and during this call.
    std::string copy = engine::JavaBridge::toUtf8(env, text);
    int value = number;
    engine::JavaBridge::runOnMainThread([copy, value] { engine::JavaEcho::deliver(copy, value); });
}
#endif
