#include "scenes/IntroScene.h"

#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scene.h"

IntroScene* IntroScene::create() { return engine::createWithInit<IntroScene>(); }

engine::Scene* IntroScene::scene()
{
    engine::Scene* scene = engine::Scene::create();
    if (IntroScene* layer = create()) scene->addChild(layer);
    return scene;
}

bool IntroScene::init()
{
    if (!Layer::init()) return false;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (engine::Label* label = engine::Label::create("The title scene comes later", "Arial-BoldMT", 20)) {
        label->setPosition(visible.width / 2, visible.height / 2);
        addChild(label);
    }
    return true;
}
