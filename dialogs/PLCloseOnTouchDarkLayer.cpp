/*
 * Takes touches from init() on and turns a lifted finger into a timed close. init() registers with
 * the dispatcher directly and _registered remembers it, so the registration is undone once,
 * whether the close sequence or the destructor gets there first.
 */
#include "dialogs/PLCloseOnTouchDarkLayer.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"

using namespace engine;

PLCloseOnTouchDarkLayer::PLCloseOnTouchDarkLayer() = default;

PLCloseOnTouchDarkLayer::~PLCloseOnTouchDarkLayer() { removeFromTouchDispatcher(); }

PLCloseOnTouchDarkLayer* PLCloseOnTouchDarkLayer::create() { return createWithInit<PLCloseOnTouchDarkLayer>(); }

bool PLCloseOnTouchDarkLayer::init()
{
    const Size visible = Director::getInstance()->getVisibleSize();
    if (!initWithColor(Color4B(0, 0, 0, 0), visible.width, visible.height)) return false;
    // Registered by hand, not through the layer's touch switch, so that it
    // takes touches before it is in a scene, as its users expect.
    Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, kTouchPriority, true);
    _registered = true;
    return true;
}

void PLCloseOnTouchDarkLayer::removeFromTouchDispatcher()
{
    if (!_registered) return;
    // Cleared before the dispatcher is asked, so a repeated call returns early.
    _registered = false;
    if (TouchDispatcher* dispatcher = activeTouchDispatcher()) dispatcher->removeDelegate(this);
}

bool PLCloseOnTouchDarkLayer::onTouchBegan(Touch*) { return true; }

void PLCloseOnTouchDarkLayer::onTouchEnded(Touch*) { closeAndRemoveFromParentOnTouch(); }

void PLCloseOnTouchDarkLayer::closeAndRemoveFromParentOnTouch()
{
    for (Node* child : getChildren())
        child->runAction(Sequence::create(
            {EaseElasticIn::create(ScaleTo::create(kCloseDuration, 0), kCloseElasticPeriod), Hide::create()}));
    // The children are done at 0.5 s, so the 0.2 s delay keeps the layer until they are hidden.
    // Leaving the dispatcher comes before removeFromParent, which may drop the last reference to
    // the layer.
    runAction(Sequence::create({FadeTo::create(kCloseDuration, 0), DelayTime::create(kRemoveDelay),
                                CallFunc::create([this] { removeFromTouchDispatcher(); }),
                                CallFunc::create([this] { removeFromParent(); })}));
}
