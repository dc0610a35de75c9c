#include "app/GameApplication.h"

#include "app/PLLoadingScene.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"

bool GameApplication::applicationDidFinishLaunching()
{
    if (!PLApplication::applicationDidFinishLaunching()) return false;
    engine::Director::getInstance()->runWithScene(PLLoadingScene::scene());
    return true;
}
