/*
 * Drops the game's singletons and puts its static state back, so that nothing set by one test
 * carries into the next. The harness calls it when it is built and when it is destroyed, each time
 * before the engine's own services shut down.
 */
#include "tests/support/GameServices.h"

#include "app/PLAudio.h"
#include "app/PLConfigDefaults.h"
#include "app/Util.h"
#include "dialogs/PLNodeLoaderManager.h"
#include "dialogs/PLParentalGate.h"
#include "dialogs/PLRewardAdDialogGeneric.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLLocalNotificationManager.h"
#include "promotion/PLAdvertSystem.h"
#include "promotion/PLCollect.h"
#include "promotion/PLCollection.h"
#include "promotion/PLMenuAd.h"
#include "promotion/PLPushNotification.h"
#include "promotion/PLSlide.h"
#include "promotion/PLSubscribe.h"
#include "scenes/MenuClass.h"

namespace testsupport {

void resetGameServices()
{
    PLRewardAdDialogGeneric::destroyInstance();
    PLCollection::destroyInstance();
    PLSubscribe::destroyInstance();
    PLNodeLoaderManager::destroyInstance();
    PLCollect::destroyInstance();
    PLSlide::destroyInstance();
    PLMenuAd::destroyInstance();
    PLAdvertSystem::destroyInstance();
    PLPushNotification::destroyInstance();
    // Tests never reach past this machine: a port where nothing listens.
    PLCollect::setServerBaseURLOverride("http://127.0.0.1:1/");
    PLParentalGate::destroyInstance();
    PLAudio::destroyInstance();
    PLAdMobWrapper::destroyInstance();
    PLLocalNotificationManager::destroyInstance();
    PLConfigDefaults::destroyInstance();
    Util::reset();
    // These flags are plain statics that belong to no instance, so destroying the singletons would
    // leave them as the last test set them.
    MenuClass::_isEndScene = false;
    MenuClass::_isChooseSceneOrIntroScene = false;
}

} // namespace testsupport
