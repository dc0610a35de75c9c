#include "tests/support/GameServices.h"

#include "app/PLAudio.h"
#include "app/PLConfigDefaults.h"
#include "app/Util.h"
#include "dialogs/PLParentalGate.h"
#include "platform/PLAdMobWrapper.h"
#include "platform/PLLocalNotificationManager.h"
#include "scenes/MenuClass.h"

namespace testsupport {

void resetGameServices()
{
    PLParentalGate::destroyInstance();
    PLAudio::destroyInstance();
    PLAdMobWrapper::destroyInstance();
    PLLocalNotificationManager::destroyInstance();
    PLConfigDefaults::destroyInstance();
    Util::reset();
    MenuClass::_isEndScene = false;
    MenuClass::_isChooseSceneOrIntroScene = false;
}

} // namespace testsupport
