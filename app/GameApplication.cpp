/*
 * Ends the launch with false, and shows no scene, when the shared set-up fails; the destructor
 * also drops the parental gate's shared instance.
 */
#include "app/GameApplication.h"

#include "app/PLLoadingScene.h"
#include "dialogs/PLParentalGate.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"

GameApplication::~GameApplication() { PLParentalGate::destroyInstance(); }

bool GameApplication::applicationDidFinishLaunching()
{
    if (!PLApplication::applicationDidFinishLaunching()) return false;
    engine::Director::getInstance()->runWithScene(PLLoadingScene::scene());
    return true;
}
