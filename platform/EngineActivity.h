#pragma once
// The Android activity of the engine, as the Java side names it: the class
// whose static methods open links, answer installed-app queries, give the
// package name and start the ad network.

inline constexpr const char* kEngineActivityClassPath = "com/toytown/engine/EngineActivity";
