/*
 * Forwards usage events to static Java methods. Each sender reads its stored flag on every call,
 * so a changed flag counts from the next event, and a disabled channel returns silently.
 */
#include "platform/AnalyticX.h"

#include "engine/base/Log.h"
#include "engine/jni/JavaBridge.h"
#include "engine/storage/UserDefault.h"

#include <algorithm>

bool AnalyticX::isFirebaseEnabled() { return engine::UserDefault::getInstance()->getBoolForKey(kIsFirebaseEnabledKey); }

bool AnalyticX::isFlurryEnabled() { return engine::UserDefault::getInstance()->getBoolForKey(kIsFlurryEnabledKey); }

void AnalyticX::firebaseLogEvent(const std::string& name)
{
    if (!isFirebaseEnabled()) return;
    std::string sent = name;
    // Firebase event names may not contain spaces: "level 2 done" is sent, and traced, as
    // "level_2_done".
    std::replace(sent.begin(), sent.end(), ' ', '_');
    engine::trace("analytics", sent);
    engine::JavaBridge::callStaticVoidMethod(kFirebaseClassPath, "logFirebaseEvent", "(Ljava/lang/String;)V", {sent});
}

void AnalyticX::flurryEndSession()
{
    if (!isFlurryEnabled()) return;
    engine::trace("analytics", "flurryOnEndSession");
    // The signature must match the list below: three strings in, an int out, which is ignored
    // here.
    engine::JavaBridge::callStaticIntMethod(kBridgeClassPath, "Bridge",
                                            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I",
                                            {"flurryOnEndSession", "placeholder", "false"});
}
