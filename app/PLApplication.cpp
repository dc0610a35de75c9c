/*
 * Handles launch, suspend and resume by writing stored flags and driving the director, the audio
 * engine, the reminders and the notification centre. The background and foreground handlers mirror
 * each other: reminders registered on leaving are cancelled on return, and the animation is
 * stopped and started again. Each handler stores the new APP_IN_BACKGROUND value before it posts
 * its event, so a listener that reads the flag sees the state the event announces.
 */
#include "app/PLApplication.h"

#include "app/PLConfigDefaults.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "app/Util.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/RefValues.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/UserDefault.h"
#include "platform/AnalyticX.h"
#include "platform/PLLocalNotificationManager.h"

#include <cstdint>

#ifndef TOYTOWN_TEXTURE_KEY
// A build defines this as four comma-separated 32-bit words, pasted between the braces of
// kTextureKey. A fifth word would not compile, and a missing one would silently become 0.
#define TOYTOWN_TEXTURE_KEY 0, 0, 0, 0
#endif

using namespace engine;

namespace {
// The build's key for encrypted textures; never spelled out in the source.
constexpr std::uint32_t kTextureKey[4] = {TOYTOWN_TEXTURE_KEY};
}

PLApplication::PLApplication() = default;
PLApplication::~PLApplication() = default;

bool PLApplication::applicationDidFinishLaunching()
{
    setTextureKey(kTextureKey);

    Director* director = Director::getInstance();
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);

    Util::SetupContentScaleFactor();

    UserDefault* settings = UserDefault::getInstance();
    // A process that ended in the background never ran the foreground handler, so the stored flag
    // can still be true from the last run; launch clears it.
    settings->setBoolForKey(PLKeys::kAppInBackground, false);
    settings->flush();
    settings->setBoolForKey(PLKeys::kAppJustLaunched, true);
    settings->flush();

    PLLocalNotificationManager* reminders = PLLocalNotificationManager::sharedInstance();
    reminders->setDefaultTitle(PLConfigDefaults::sharedInstance()->getStringForKey("APP_TITLE"));
    reminders->addPelloryNotifications();
    return true;
}

void PLApplication::applicationDidEnterBackground()
{
    PLLocalNotificationManager::sharedInstance()->registerNotifications();
    AnalyticX::firebaseLogEvent("AppEnteredBackground");
    Director::getInstance()->stopAnimation();

    UserDefault* settings = UserDefault::getInstance();
    settings->setBoolForKey(PLKeys::kAppInBackground, true);
    settings->flush();
    NotificationCenter::getInstance()->postNotification(PLEvents::kWillEnterBackground, Bool::create(true));

    AudioEngine* audio = AudioEngine::getInstance();
    audio->pauseBackgroundMusic();
    audio->pauseAllEffects();
    AnalyticX::flurryEndSession();
}

void PLApplication::applicationWillEnterForeground()
{
    PLLocalNotificationManager::sharedInstance()->cancelNotifications();
    AnalyticX::firebaseLogEvent("AppEnteredForeground");
    Director::getInstance()->startAnimation();

    UserDefault* settings = UserDefault::getInstance();
    settings->setBoolForKey(PLKeys::kAppInBackground, false);
    settings->flush();
    NotificationCenter::getInstance()->postNotification(PLEvents::kWillEnterForeground, Bool::create(true));

    AudioEngine* audio = AudioEngine::getInstance();
    // Music comes back only when APP_MUTED is not set, while paused effects resume either way.
    if (!settings->getBoolForKey(PLKeys::kAppMuted)) audio->resumeBackgroundMusic();
    audio->resumeAllEffects();

    // A return counts as a scene change for the promotion system only once the player has played
    // before.
    if (settings->getBoolForKey(PLKeys::kHasPlayedBefore))
        NotificationCenter::getInstance()->postNotification(PLEvents::kPLCollectSceneChange, Bool::create(true));
}
