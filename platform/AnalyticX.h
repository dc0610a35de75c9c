#pragma once
// Usage events for the analytics services on the Java side. Two channels,
// each gated by a stored flag: Firebase events by name (on after every
// launch) and the older Flurry bridge (off after every launch; only its
// end-of-session call remains).

#include "app/PLKeys.h"

#include <string>

class AnalyticX {
public:
    static constexpr const char* kIsFirebaseEnabledKey = PLKeys::kIsFirebaseEnabled;
    static constexpr const char* kIsFlurryEnabledKey = PLKeys::kFlurryEnabled;
    static constexpr const char* kFirebaseClassPath = "com/vessa/pladmob/PLFirebaseHelper";
    static constexpr const char* kBridgeClassPath = "com/tesmar/AnalyticX/AnalyticXBridge";

    static bool isFirebaseEnabled();
    static bool isFlurryEnabled();
    // Sends the event with every space turned into '_'; nothing while
    // Firebase is off.
    static void firebaseLogEvent(const std::string& name);
    static void flurryEndSession();
};
