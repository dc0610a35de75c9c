// The native methods of the Android-side ad class
// ("com/vessa/pladmob/PLAdMobHelper"), through which it reports ad state.
// They are called on Java threads: each one only hands its effect to the
// main thread, where the ad wrapper lives. getIsBannerReady answers at once
// from the wrapper's atomic flag.

#include "engine/jni/JavaBridge.h"
#include "platform/PLAdMobWrapper.h"

#if TOYTOWN_JNI_AVAILABLE

namespace {
void onMainThread(std::function<void(PLAdMobWrapper&)> effect)
{
    engine::JavaBridge::runOnMainThread([effect = std::move(effect)] { effect(*PLAdMobWrapper::sharedInstance()); });
}
}

extern "C" {

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_isInterstitialAdShowing(JNIEnv*, jclass, jboolean flag)
{
    const bool showing = flag == JNI_TRUE;
    onMainThread([showing](PLAdMobWrapper& ads) { ads.setIsInterstitialShowing(showing); });
}

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_isRewardedVideoAdShowing(JNIEnv*, jclass, jboolean flag)
{
    const bool showing = flag == JNI_TRUE;
    onMainThread([showing](PLAdMobWrapper& ads) { ads.setIsRewardedVideoShowing(showing); });
}

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_isBannerAdShowing(JNIEnv*, jclass, jboolean flag)
{
    const bool showing = flag == JNI_TRUE;
    onMainThread([showing](PLAdMobWrapper& ads) { ads.setIsBannerShowing(showing); });
}

JNIEXPORT jboolean JNICALL Java_com_vessa_pladmob_PLAdMobHelper_getIsBannerReady(JNIEnv*, jclass)
{
    // A question, not an effect: answered now; no wrapper yet means not ready.
    PLAdMobWrapper* ads = PLAdMobWrapper::getInstanceIfExists();
    return ads && ads->isBannerReady() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_setIsBannerReady(JNIEnv*, jclass, jboolean flag)
{
    const bool ready = flag == JNI_TRUE;
    onMainThread([ready](PLAdMobWrapper& ads) { ads.setIsBannerReady(ready); });
}

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_isRewardedVideoAdReady(JNIEnv*, jclass, jboolean flag)
{
    const bool ready = flag == JNI_TRUE;
    onMainThread([ready](PLAdMobWrapper& ads) { ads.setIsRewardedVideoReady(ready); });
}

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_setAdMobBannerSize(JNIEnv*, jclass, jint width,
                                                                               jint height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    onMainThread([w, h](PLAdMobWrapper& ads) { ads.setBannerSize(w, h); });
}

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_isInterstitialAdReady(JNIEnv*, jclass, jboolean)
{
    // Interstitials are never shown by the game; the report has no use.
}

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_onRewardPlayerForWatching(JNIEnv*, jclass, jint amount)
{
    const int value = amount;
    onMainThread([value](PLAdMobWrapper& ads) { ads.rewardPlayerForWatching(value); });
}

JNIEXPORT void JNICALL Java_com_vessa_pladmob_PLAdMobHelper_onRewardedVideoAdClosed(JNIEnv*, jclass)
{
    onMainThread([](PLAdMobWrapper& ads) { ads.onRewardedVideoAdClosed(); });
}

} // extern "C"

#endif
