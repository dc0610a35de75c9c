#include "tests/support/LevelTest.h"

#include "app/Util.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/TreeQuery.h"
#include "tests/support/GameServices.h"

using namespace engine;

namespace testsupport {

void LevelTest::SetUp()
{
    EngineTest::SetUp();
    resetGameServices();
    Util::kHighResAssets = options().resolutionFolder == "ipad";
}

void LevelTest::TearDown()
{
    EngineTest::TearDown();
    resetGameServices();
}

void LevelTest::loadTreatmentSheets()
{
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    for (const char* sheet : {"Misc.plist", "ToolsInjuries0.plist", "ToolsInjuries1.plist"})
        frames->addSpriteFramesWithFile(sheet);
}

void LevelTest::runLayer(Layer* layer)
{
    Scene* scene = Scene::create();
    scene->addChild(layer);
    h().runScene(scene);
}

std::string LevelTest::runningSceneName() const
{
    Scene* s = harness->runningScene();
    if (!s) return "none";
    if (s->isTransition()) return s->getDescription();
    return s->getName();
}

bool LevelTest::waitForScene(const std::string& name, double limit)
{
    for (double t = 0; t < limit; t += EngineHarness::kFrame) {
        if (runningSceneName() == name) return true;
        h().frame();
    }
    return runningSceneName() == name;
}

bool LevelTest::enterStopFromTheMap(int stop, int ambulancePosition)
{
    UserDefault* store = UserDefault::getInstance();
    store->setBoolForKey("introSequenceDone", true);
    store->setIntegerForKey("Progression", stop);
    store->setIntegerForKey("AmbulancePosition", ambulancePosition);
    if (!Director::getInstance()->getRunningScene()) h().runScene(ChooseScene::scene());
    else Director::getInstance()->replaceScene(ChooseScene::scene());
    h().advance(0.6);
    tapNode(h(), byPicture("kw_map_btn_" + std::to_string(stop) + ".png"));
    const bool entered = waitForScene("Level" + std::to_string(stop), 4);
    h().advance(0.1);
    return entered;
}

bool LevelTest::onTheMap()
{
    Scene* s = Director::getInstance()->getRunningScene();
    return s && !s->isTransition() && dynamic_cast<ChooseScene*>(s->getChildByTag(ChooseScene::kLayerTag));
}

UserDefault* LevelTest::store() { return UserDefault::getInstance(); }

std::size_t LevelTest::played(const std::string& sound) const
{
    return harness->audio().countOf(RecordingAudioEngine::Op::PlayEffect, "audio/" + sound);
}

} // namespace testsupport
