/*
 * Prepares the game's shared state around each test and gives level tests their common steps:
 * running a layer, entering a stop and waiting for scenes. Scene checks go through
 * runningSceneName(), which waitForScene() polls frame by frame.
 */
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
#include "tests/support/LevelVisits.h"

using namespace engine;

namespace testsupport {

void LevelTest::SetUp()
{
    EngineTest::SetUp();
    resetGameServices();
    // Set on every SetUp, so a flag left by a test on another screen doesn't carry over.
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
    // While a transition runs its description is returned, so waiting for a scene's own name lasts
    // until the transition is over.
    if (s->isTransition()) return s->getDescription();
    return s->getName();
}

bool LevelTest::waitForScene(const std::string& name, double limit)
{
    for (double t = 0; t < limit; t += EngineHarness::kFrame) {
        if (runningSceneName() == name) return true;
        h().frame();
    }
    // The loop checks before each frame, so one more look is needed for a scene that arrives on
    // the last.
    return runningSceneName() == name;
}

bool LevelTest::enterStopFromTheMap(int stop, int ambulancePosition)
{
    UserDefault::getInstance()->setIntegerForKey("AmbulancePosition", ambulancePosition);
    // The qualification is required: inside the class the bare name finds this member, which hides
    // the three-argument function.
    return testsupport::enterStopFromTheMap(h(), stop, 4);
}

bool LevelTest::onTheMap()
{
    Scene* s = Director::getInstance()->getRunningScene();
    // The map is known by its layer's tag and type, not by the scene's name.
    return s && !s->isTransition() && dynamic_cast<ChooseScene*>(s->getChildByTag(ChooseScene::kLayerTag));
}

UserDefault* LevelTest::store() { return UserDefault::getInstance(); }

std::size_t LevelTest::played(const std::string& sound) const
{
    return harness->audio().countOf(RecordingAudioEngine::Op::PlayEffect, "audio/" + sound);
}

} // namespace testsupport
