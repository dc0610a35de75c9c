#pragma once
// What both tray test binaries start from: a running screen with the
// collection tray attached and built for a host app.

#include "promotion/PLCollection.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TouchProbe.h"

namespace traytest {

inline PLCollection* openTrayScreen(testsupport::EngineHarness& h, testsupport::TouchProbe*& probe, int host)
{
    h.runScene(testsupport::TouchProbe::sceneWith(&probe));
    PLCollection* tray = PLCollection::sharedInstance();
    tray->setParentLayer(probe);
    tray->addScreen(host);
    return tray;
}

} // namespace traytest
