/*
 * Keeps a layer's place in the touch dispatcher in step with whether the layer is running. The
 * setters store their value first and go to the dispatcher only while the layer runs; otherwise
 * onEnter registers later with whatever was stored. A change of mode, priority or swallowing on a
 * running layer removes the delegate and adds it again through the virtual registration method, so
 * an override is honoured there too.
 */
#include "engine/nodes/Layer.h"

#include "engine/director/Director.h"

namespace engine {

Layer::Layer() = default;
Layer::~Layer() = default;

Layer* Layer::create() { return createWithInit<Layer>(); }

bool Layer::init()
{
    // The position names the lower-left corner, while scale and rotation still turn about the
    // centre.
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Layer::registerWithTouchDispatcher()
{
    TouchDispatcher* dispatcher = Director::getInstance()->getTouchDispatcher();
    if (_touchMode == TouchMode::OneByOne)
        dispatcher->addTargetedDelegate(this, _touchPriority, _swallowsTouches);
    else
        dispatcher->addStandardDelegate(this, _touchPriority);
}

void Layer::reregister()
{
    if (!_running || !_touchEnabled) return;
    Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
    registerWithTouchDispatcher();
}

void Layer::setTouchEnabled(bool enabled)
{
    if (_touchEnabled == enabled) return;
    _touchEnabled = enabled;
    if (!_running) return;
    if (enabled)
        registerWithTouchDispatcher();
    else
        Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
}

void Layer::setTouchMode(TouchMode mode)
{
    if (_touchMode == mode) return;
    _touchMode = mode;
    reregister();
}

void Layer::setTouchPriority(int priority)
{
    if (_touchPriority == priority) return;
    _touchPriority = priority;
    reregister();
}

void Layer::setSwallowsTouches(bool swallows)
{
    if (_swallowsTouches == swallows) return;
    _swallowsTouches = swallows;
    reregister();
}

void Layer::onEnter()
{
    if (_touchEnabled) registerWithTouchDispatcher();
    Node::onEnter();
}

void Layer::onExit()
{
    if (_touchEnabled) Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
    Node::onExit();
}

} // namespace engine
