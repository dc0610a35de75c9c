#pragma once
// Every key of the stored settings. A read passes its default: booleans
// false, integers 0, strings "" unless the reader says otherwise.
// The values are exact and case-sensitive; the older keys are camel case.

namespace PLKeys {

// Application state.
inline constexpr const char* kAppInBackground = "APP_IN_BACKGROUND";
inline constexpr const char* kAppJustLaunched = "APP_JUST_LAUNCHED";
inline constexpr const char* kAppMuted = "APP_MUTED";

// Analytics channels.
inline constexpr const char* kFlurryEnabled = "FLURRY_ENABLED";
inline constexpr const char* kIsFirebaseEnabled = "kIsFirebaseEnabledKey";

// Game progress and sound.
inline constexpr const char* kSoundDisabled = "soundDisabled";
inline constexpr const char* kHasPlayedBefore = "hasPlayedBefore";
inline constexpr const char* kIntroSequenceDone = "introSequenceDone";
inline constexpr const char* kProgression = "Progression";
inline constexpr const char* kNextLevel = "NextLevel";
inline constexpr const char* kPreviewNumber = "PreviewNumber";
inline constexpr const char* kAmbulancePosition = "AmbulancePosition";
inline constexpr const char* kChooseSceneCounter = "chooseSceneCounter";
inline constexpr const char* kIntroSceneEnteredCount = "introSceneEnteredCount";

// Promotion surfaces.
inline constexpr const char* kHasPressedPLCollect = "HasPressedPLCollect";
inline constexpr const char* kDoneInitialScroll = "doneInitialScroll";
inline constexpr const char* kMailSignUpIsComplete = "mailSignUpIsComplete";
inline constexpr const char* kBigAdCounter = "bigAdCounter";
inline constexpr const char* kMenuAdCounter = "menuAdCounter";
inline constexpr const char* kSlideAdCounter = "slideAdCounter";
inline constexpr const char* kHasSeenPLAdvertBefore = "hasSeenPLAdvertBefore";
inline constexpr const char* kConfigTimeStamp = "configTimeStamp";
inline constexpr const char* kStealthConfigTimeStamp = "stealthConfigTimeStamp";
inline constexpr const char* kLastUpdateCheckTime = "lastUpdateCheckTime";

// The push offer's saved state.
inline constexpr const char* kPushFetchPushDataImmediately = "PLPushNotificationFetchPushDataImmediately";
inline constexpr const char* kPushHasBeenViewed = "PLPushNotificationHasBeenViewed";
inline constexpr const char* kPushConfigIsReady = "PLPushNotificationPushConfigIsReady";
inline constexpr const char* kPushImageIsReady = "PLPushNotificationPushImageIsReady";
inline constexpr const char* kPushShowPushOnNextSceneChange = "PLPushNotificationShowPushOnNextSceneChange";
inline constexpr const char* kPushLocalAppId = "PLPushNotificationLocalAppId";
inline constexpr const char* kPushPushType = "PLPushNotificationPushType";

// Store flavour, rating, notifications.
inline constexpr const char* kIsAmazonStore = "kIsAmazonStore";
inline constexpr const char* kNeverShowRateAppDialogAgain = "neverShowRateAppDialogAgain";
inline constexpr const char* kHasRequestedNotificationPermission = "HasRequestedNotificationPermission";

} // namespace PLKeys
