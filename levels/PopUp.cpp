/*
 * Runs the opening and closing motions of a pop-up as actions on the nodes passed in, keeping no
 * state, so a caller can time the panel and its pieces separately.
 */
#include "levels/PopUp.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/LayerColor.h"

using namespace engine;

void PopUp::grow(Node* node, float seconds)
{
    if (!node) return;
    node->setVisible(true);
    node->runAction(EaseElasticOut::create(ScaleTo::create(seconds, 1), kGrowPeriod));
}

void PopUp::shrink(Node* node)
{
    if (!node) return;
    // A grow still running would fight the shrink over the scale, so it is stopped first.
    node->stopAllActions();
    node->runAction(Sequence::create({EaseIn::create(ScaleTo::create(kShrink, 0), 1), Hide::create()}));
}

LayerColor* PopUp::createDarkLayer(const Size& size)
{
    LayerColor* dark = LayerColor::create(Color4B(0, 0, 0, kDimOpacity), size.width, size.height);
    if (dark) dark->setPosition(Vec2(0, 0));
    return dark;
}

void PopUp::lift(LayerColor* dark)
{
    if (!dark) return;
    dark->stopAllActions();
    dark->runAction(FadeTo::create(kDimFade, 0));
}
