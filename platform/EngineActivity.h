#pragma once
// The Android activity of the engine, as the Java side names it: the class
// whose static methods open links, answer installed-app queries, give the
// package name and start the ad network.

inline constexpr const char* kEngineActivityClassPath = "com/toytown/engine/EngineActivity";
// Its static method giving the package name. Not "getPackageName": every
// activity inherits an instance method of that name, and Java does not let
// a static method of the same signature sit beside it.
inline constexpr const char* kEngineActivityPackageNameMethod = "getAppPackageName";
