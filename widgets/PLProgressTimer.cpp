/*
 * Sets up a horizontal bar with a frame as its child, so both slide together. appear() saves the
 * current position before moving, and the default hide() returns to it, so the two work as a pair.
 * _shown blocks a second appear() until that return has finished.
 */
#include "widgets/PLProgressTimer.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"

using namespace engine;

PLProgressTimer::PLProgressTimer() = default;
PLProgressTimer::~PLProgressTimer() = default;

PLProgressTimer* PLProgressTimer::create(const std::string& fillImage, const std::string& frameImage,
                                         const Vec2& point)
{
    return createWithInit<PLProgressTimer>(fillImage, frameImage, point);
}

bool PLProgressTimer::init(const std::string& fillImage, const std::string& frameImage, const Vec2& point)
{
    Sprite* fill = Sprite::create(fillImage);
    if (!fill || !initWithSprite(fill)) {
        log("PLProgressTimer: no fill picture %s", fillImage.c_str());
        return false;
    }
    setType(Type::Bar);
    // Midpoint x of 0 pins the left edge, and the change rate below lets the percentage alter only
    // the width: at 40, the left two fifths show.
    setMidpoint(Vec2(0, 0));
    setBarChangeRate(Vec2(1, 0));
    setPercentage(0);
    _frame = Sprite::create(frameImage);
    if (!_frame) {
        log("PLProgressTimer: no frame picture %s", frameImage.c_str());
        return false;
    }
    // This is the fill's size, so the frame is centred on the fill even when their sizes differ.
    const Size size = getContentSize();
    _frame->setPosition(Vec2(size.width / 2, size.height / 2));
    addChild(_frame);
    _appearPosition = point;
    const Size window = Director::getInstance()->getWinSize();
    // With centred anchors, a frame 100 high sits at y = -60 and its top at -10, just below the
    // screen.
    setPosition(Vec2(0.55f * window.width, -0.6f * _frame->getContentSize().height));
    return true;
}

void PLProgressTimer::appear(FiniteTimeAction* sequence)
{
    if (_shown) return;
    _shown = true;
    _hidePosition = getPosition();
    if (!sequence)
        sequence = Sequence::create(
            {DelayTime::create(kSlideDelay), EaseBackIn::create(MoveTo::create(kSlideTime, _appearPosition))});
    // Tagged even when the caller supplied it, so hide() can find it.
    sequence->setTag(kAppearActionTag);
    runAction(sequence);
}

void PLProgressTimer::hide(FiniteTimeAction* sequence)
{
    if (!_shown) return;
    // An appearance still under way would outlast the hide.
    stopActionByTag(kAppearActionTag);
    if (!sequence) {
        // A second hide while this one runs would flip the flag back on and
        // keep the bar from ever appearing again.
        if (_hiding) return;
        _hiding = true;
        sequence = Sequence::create({DelayTime::create(kSlideDelay),
                                     EaseBackIn::create(MoveTo::create(kSlideTime, _hidePosition)),
                                     CallFunc::create([this] {
                                         // Cleared only after the move, so the next appear() saves
                                         // the resting place and not a point midway.
                                         _shown = false;
                                         _hiding = false;
                                     })});
    }
    runAction(sequence);
}
