/*
 * Builds a layer with one full-size button beneath its later children, and counts the taps that
 * reach it.
 */
#include "tests/support/TouchProbe.h"

#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"

namespace testsupport {

using namespace engine;

TouchProbe* TouchProbe::create() { return createWithInit<TouchProbe>(); }

bool TouchProbe::init()
{
    if (!Layer::init()) return false;
    setName("probe");
    MenuItem* button = MenuItem::create([this](Ref*) { ++taps; });
    button->setName("under");
    button->setContentSize(getContentSize());
    // With this anchor and the menu at the origin, the button covers the layer's content area.
    button->setAnchorPoint(Vec2(0, 0));
    Menu* menu = Menu::create({button});
    menu->setPosition(0, 0);
    menu->setHandlerPriority(kPriority);
    // The z-order only settles drawing; kPriority above settles who gets a touch first.
    addChild(menu, -100);
    return true;
}

Scene* TouchProbe::sceneWith(TouchProbe** probe)
{
    Scene* scene = Scene::create();
    TouchProbe* layer = create();
    scene->addChild(layer);
    if (probe) *probe = layer;
    return scene;
}

} // namespace testsupport
