// The native method of the engine activity through which the Java side
// reports, once at start, whether the app came from the Amazon app store.
// Called on a Java thread; the stored flag is written on the main thread.

#include "app/PLKeys.h"
#include "engine/jni/JavaBridge.h"
#include "engine/storage/UserDefault.h"

#if TOYTOWN_JNI_AVAILABLE

extern "C" JNIEXPORT void JNICALL Java_com_toytown_engine_EngineActivity_setIsAmazonStore(JNIEnv*, jclass,
                                                                                        jboolean amazon)
{
    const bool isAmazon = amazon == JNI_TRUE;
    engine::JavaBridge::runOnMainThread([isAmazon] {
        engine::UserDefault* settings = engine::UserDefault::getInstance();
        settings->setBoolForKey(PLKeys::kIsAmazonStore, isAmazon);
        settings->flush();
    });
}

#endif
