/*
 * Takes a level out in separate steps whose order the caller chooses: record the result, undo the
 * level's ties to shared services, start the fade to the map. Settings are written first and
 * flushed by cleanUp(), so a value stored after that call misses its flush.
 */
#include "levels/LevelLeaving.h"

#include "app/PLAudio.h"
#include "app/PLKeys.h"
#include "engine/actions/ActionManager.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Layer.h"
#include "engine/storage/UserDefault.h"
#include "platform/IOSWrapper.h"
#include "platform/PLAdMobWrapper.h"
#include "scenes/ChooseScene.h"
#include "scenes/MenuClass.h"

using namespace engine;

namespace {
constexpr float kMapFadeTime = 0.5f;
}

void LevelLeaving::cleanUp(Layer& layer, MenuClass* settingsMenu)
{
    UserDefault::getInstance()->flush();
    IOSWrapper* services = IOSWrapper::sharedInstance();
    services->hideProgressHUD();
    services->clearDelegate();
    // A loop the level started would otherwise play on over the map and
    // keep the map's own loop from starting.
    PLAudio::sharedInstance()->stopCurrentLoopEffect();
    Director* director = Director::getInstance();
    // This reaches past the layer to the actions of every node, so anything that must keep moving
    // has to start after cleanUp().
    director->getActionManager()->removeAllActions();
    layer.unscheduleAllCallbacks();
    layer.unscheduleUpdate();
    director->getTouchDispatcher()->removeDelegate(&layer);
    if (settingsMenu) settingsMenu->clearCurrentLayer();
    NotificationCenter::getInstance()->removeAllObservers(&layer);
}

void LevelLeaving::raiseProgression(int to)
{
    UserDefault* settings = UserDefault::getInstance();
    // The stored value never drops: finishing level 2 with 6 stored compares 6 < 3 and leaves 6,
    // while a stored 2 becomes 3.
    if (settings->getIntegerForKey(PLKeys::kProgression) < to) settings->setIntegerForKey(PLKeys::kProgression, to);
}

void LevelLeaving::recordFinished(int number)
{
    UserDefault* settings = UserDefault::getInstance();
    settings->setBoolForKey(PLKeys::kNextLevel, true);
    // Unlike the progression, this is overwritten on a replay too, so it can go back.
    settings->setIntegerForKey(PLKeys::kPreviewNumber, number + 1);
    raiseProgression(number + 1);
}

void LevelLeaving::toMap()
{
    PLAdMobWrapper::sharedInstance()->showInterstitialAd();
    Director::getInstance()->replaceScene(TransitionFade::create(kMapFadeTime, ChooseScene::scene(), Color3B::WHITE));
}
