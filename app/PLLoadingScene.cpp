/*
 * Runs the start-up as a chain: entering the scene schedules the set-up, which stores the
 * switches, configures the ads, builds the title scene and then fades to it at once or after the
 * rest of the hold. The clock is read at the start of init(), so the time spent on set-up and on
 * building the title scene counts towards the hold. _nextScene keeps the finished scene alive
 * while it waits, and cleanup() lets it go.
 */
#include "app/PLLoadingScene.h"

#include "app/PLConfigDefaults.h"
#include "app/PLKeys.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "platform/PLAdMobWrapper.h"
#include "promotion/PLCollect.h"
#include "scenes/IntroScene.h"

#include <algorithm>
#include <cstdio>

using namespace engine;

PLLoadingScene* PLLoadingScene::create() { return createWithInit<PLLoadingScene>(); }

Scene* PLLoadingScene::scene()
{
    Scene* scene = Scene::create();
    // When the layer cannot be built the caller still gets a scene, an empty one, and not null.
    if (PLLoadingScene* layer = create()) scene->addChild(layer);
    return scene;
}

bool PLLoadingScene::init()
{
    if (!Layer::init()) return false;
    _startTime = engine::clock().nowMicros();
    // Starts the process-wide stopwatch that transitionToIntroScene() reads for its log line; the
    // hold itself is worked out from _startTime.
    PLUtil::startTimer();

    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 centre(visible.width / 2, visible.height / 2);
    if (Sprite* launch = Sprite::create("androidLaunch.png")) {
        launch->setPosition(centre);
        addChild(launch, kLaunchPictureZ);
        // Stretched up to the screen on each axis on its own, never shrunk.
        PLUtil::scaleImageForAndroid(launch);
    }
    if (Sprite* logo = Sprite::create("pl_default_portrait_android_logo_isolated.png")) {
        logo->setPosition(centre);
        addChild(logo, kLogoZ);
    }
    return true;
}

void PLLoadingScene::onEnterTransitionDidFinish()
{
    Layer::onEnterTransitionDidFinish();
    // The set-up steps run in one go inside a single callback. The delay, about two frames at 60 a
    // second, lets the launch picture be drawn before that work holds up the loop.
    runAction(Sequence::create({DelayTime::create(kSetupDelay), CallFunc::create([this] { setupAppSpecificFunctions(); })}));
}

void PLLoadingScene::setupAppSpecificFunctions()
{
    trace("app", "PLLoadingScene::setupAppSpecificFunctions");
    setupThirdPartyLibraries();
    UserDefault::getInstance()->setBoolForKey(PLKeys::kAppInBackground, false);
    AudioEngine::getInstance()->preloadEffect("audio/UI_ButtonPush.mp3");
    loadIntroScene();
}

void PLLoadingScene::setupThirdPartyLibraries()
{
    UserDefault* settings = UserDefault::getInstance();
    settings->setBoolForKey(PLKeys::kFlurryEnabled, false);
    settings->flush();
    settings->setBoolForKey(PLKeys::kIsFirebaseEnabled, true);
    settings->flush();

    PLConfigDefaults* config = PLConfigDefaults::sharedInstance();
    const std::string appId = config->getStringForKey("ADMOB_APP_ID_ANDROID");
    const std::string interstitialId = config->getStringForKey("ADMOB_INTERSTITIAL_ANDROID");
    const std::string bannerId = config->getStringForKey("ADMOB_BANNER_ANDROID");
    PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
    // An id missing from the configuration reads as empty text, and only its own set-up is
    // skipped.
    if (!appId.empty()) ads->setupAdmob(appId);
    if (!interstitialId.empty()) ads->setupInterstitial(interstitialId);
    if (!bannerId.empty()) ads->setupBannerAd(bannerId);

    PLCollect::sharedInstance();
}

void PLLoadingScene::loadIntroScene()
{
    _nextScene = IntroScene::scene();

    const std::int64_t micros = engine::clock().nowMicros() - _startTime;
    // Whole milliseconds first, then seconds: 1,234,567 microseconds give 1234 ms and 1.234 s,
    // which leaves 1.766 s. A clock set back by 10 s gives about -10 and would leave 13 s, which
    // the min() below cuts to 3.
    const float elapsed = static_cast<float>(static_cast<long long>(static_cast<float>(micros) * 0.001f)) / 1000.0f;
    // The wall clock may have been set back since the scene was built: the
    // hold never exceeds the minimum display time.
    const float remaining = std::min(kMinimumDisplayTime, kMinimumDisplayTime - elapsed);
    log("PLLoadingScene::loadIntroScene  -  %f seconds", remaining);
    char text[96];
    std::snprintf(text, sizeof text, "PLLoadingScene::loadIntroScene - title ready, fade in %.3f s",
                  remaining < 0.1f ? 0.0f : remaining);
    trace("app", text);
    // This also takes negative values: a start-up of 4 s leaves -1 and fades at once.
    if (remaining < 0.1f) {
        transitionToIntroScene();
        log("PLLoadingScene::loadIntroScene  -  %f seconds - Not delaying", remaining);
    } else {
        runAction(Sequence::create({DelayTime::create(remaining), CallFunc::create([this] { transitionToIntroScene(); })}));
        log("PLLoadingScene::loadIntroScene  -  %f seconds - Delaying", remaining);
    }
}

void PLLoadingScene::transitionToIntroScene()
{
    // Reached when this runs before loadIntroScene() or after cleanup(); the loading scene then
    // stays on screen.
    if (!_nextScene) {
        log("PLLoadingScene::transitionToIntroScene - no title scene was built");
        return;
    }
    Director::getInstance()->replaceScene(TransitionFade::create(0.5f, _nextScene.get(), Color3B(255, 255, 255)));
    PLUtil::logTimer("PLLoadingScene::FullyLoaded");
}

void PLLoadingScene::cleanup()
{
    log("PLLoadingScene::cleanup");
    // From here on getNextScene() gives null, and a late transitionToIntroScene() only logs.
    _nextScene.reset();
    Layer::cleanup();
}
