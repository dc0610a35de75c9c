#pragma once
// Every event name posted through the notification centre. Scenes and the
// promotion surfaces never hold each other; they meet here, by name.
// The values are exact and case-sensitive.

namespace PLEvents {

// The application as it goes to the background / comes back (object: a
// boolean true).
inline constexpr const char* kWillEnterBackground = "WILL_ENTER_BACKGROUND";
inline constexpr const char* kWillEnterForeground = "WILL_ENTER_FOREGROUND";
// Posted by a platform layer after it purged the texture cache.
inline constexpr const char* kTextureCachePurged = "TEXTURE_CACHE_PURGED";
// The rendering context was re-created; for the engine's own listeners.
inline constexpr const char* kComeToForeground = "event_come_to_foreground";

// A scene change as the promotion system counts it.
inline constexpr const char* kPLCollectSceneChange = "PLCOLLECT_SCENE_CHANGE";
inline constexpr const char* kPLCollectWillShow = "PLCOLLECT_WILL_SHOW";
inline constexpr const char* kPLCollectWillHide = "PLCOLLECT_WILL_HIDE";
inline constexpr const char* kPLSlideWillShow = "PLSLIDE_WILL_SHOW";
inline constexpr const char* kGotMissingAppItemImage = "GOT_MISSING_PLAPPITEM_IMAGE";
inline constexpr const char* kGotPushImage = "GOT_PUSH_IMAGE";
inline constexpr const char* kSubscribeComplete = "EVENT_SUBSCRIBE_COMPLETE";
inline constexpr const char* kKeyboardDisplayed = "KEYBOARD_DISPLAYED";
inline constexpr const char* kKeyboardDismissed = "KEYBOARD_DISMISSED";
inline constexpr const char* kPushNotification = "EVENT_PUSH_NOTIFICATION";
inline constexpr const char* kSwipeGesture = "EVENT_SWIPE_GESTURE";
inline constexpr const char* kSwipeValid = "EVENT_SWIPE_VALID";

// The settings menu's home button, just before it replaces the scene.
inline constexpr const char* kReplaceSceneCalled = "kReplaceSceneCalled";

// The ad wrapper's rewarded video.
inline constexpr const char* kRewardPlayerNotification = "REWARD_PLAYER_FOR_WATCHING";
inline constexpr const char* kRewardedVideoAdClosed = "RewardedVideoAdClosed";

inline constexpr const char* kRateAppDialogDismissed = "rateAppDialogDismissed";

// Auto-updating labels listen to "<label type>Event".
inline constexpr const char* kLabelEventSuffix = "Event";

} // namespace PLEvents
