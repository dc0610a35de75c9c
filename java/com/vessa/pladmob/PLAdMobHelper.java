package com.vessa.pladmob;

import com.toytown.test.Recorder;

/**
 * Stand-in of the app's ad class: records each call the game makes, and
 * reports ad state back through the game's native methods the way the ad
 * network's callbacks do, from a thread of its own.
 */
public final class PLAdMobHelper {
    private PLAdMobHelper() {}

    public static void setupInterstitialOnMainThread(String unitId) {
        Recorder.call("PLAdMobHelper", "setupInterstitialOnMainThread", unitId);
    }

    public static void setupBannerOnMainThread(String unitId) {
        Recorder.call("PLAdMobHelper", "setupBannerOnMainThread", unitId);
    }

    public static void setupRewardedVideoOnMainThread(String unitId) {
        Recorder.call("PLAdMobHelper", "setupRewardedVideoOnMainThread", unitId);
    }

    public static void checkIfInterstitialIsLoaded() {
        Recorder.call("PLAdMobHelper", "checkIfInterstitialIsLoaded");
    }

    public static void showInterstitialAd() {
        Recorder.call("PLAdMobHelper", "showInterstitialAd");
    }

    public static void loadBannerAdOnMainThread() {
        Recorder.call("PLAdMobHelper", "loadBannerAdOnMainThread");
    }

    public static void showAdmobBanner() {
        Recorder.call("PLAdMobHelper", "showAdmobBanner");
    }

    public static void hideAdmobBanner() {
        Recorder.call("PLAdMobHelper", "hideAdmobBanner");
    }

    public static void showBannerBottom() {
        Recorder.call("PLAdMobHelper", "showBannerBottom");
    }

    public static void showBannerTop() {
        Recorder.call("PLAdMobHelper", "showBannerTop");
    }

    public static void showRewardedVideoAd() {
        Recorder.call("PLAdMobHelper", "showRewardedVideoAd");
    }

    // The game's native entry points.
    public static native void isInterstitialAdShowing(boolean showing);
    public static native void isRewardedVideoAdShowing(boolean showing);
    public static native void isBannerAdShowing(boolean showing);
    public static native boolean getIsBannerReady();
    public static native void setIsBannerReady(boolean ready);
    public static native void isRewardedVideoAdReady(boolean ready);
    public static native void setAdMobBannerSize(int width, int height);
    public static native void isInterstitialAdReady(boolean ready);
    public static native void onRewardPlayerForWatching(int amount);
    public static native void onRewardedVideoAdClosed();

    /**
     * Calls the native method `name` from a new thread, as the ad network's
     * callbacks arrive, and waits for that thread. `a` and `b` are its
     * arguments (booleans as 0/1). getIsBannerReady's answer is recorded as
     * "PLAdMobHelper.getIsBannerReady(answer)".
     */
    public static void report(final String name, final int a, final int b) throws InterruptedException {
        final Throwable[] failure = new Throwable[1];
        Thread ads = new Thread(() -> {
            try {
                callNative(name, a, b);
            } catch (Throwable t) {
                failure[0] = t;
            }
        }, "ad-callbacks");
        ads.start();
        ads.join();
        if (failure[0] != null) {
            Recorder.call("PLAdMobHelper", "reportFailed", name, failure[0]);
        }
    }

    private static void callNative(String name, int a, int b) {
        switch (name) {
            case "isInterstitialAdShowing": isInterstitialAdShowing(a != 0); break;
            case "isRewardedVideoAdShowing": isRewardedVideoAdShowing(a != 0); break;
            case "isBannerAdShowing": isBannerAdShowing(a != 0); break;
            case "getIsBannerReady": Recorder.call("PLAdMobHelper", "getIsBannerReady", getIsBannerReady()); break;
            case "setIsBannerReady": setIsBannerReady(a != 0); break;
            case "isRewardedVideoAdReady": isRewardedVideoAdReady(a != 0); break;
            case "setAdMobBannerSize": setAdMobBannerSize(a, b); break;
            case "isInterstitialAdReady": isInterstitialAdReady(a != 0); break;
            case "onRewardPlayerForWatching": onRewardPlayerForWatching(a); break;
            case "onRewardedVideoAdClosed": onRewardedVideoAdClosed(); break;
            default: throw new IllegalArgumentException("no native method " + name);
        }
    }
}
