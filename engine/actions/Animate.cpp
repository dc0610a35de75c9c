/*
 * Plays a list of sprite frames as an interval action. Animation holds the frames, the delay and
 * the loop count; Animate takes its duration from it once, at creation, then turns each progress
 * value into a frame index and touches the sprite only when that index changes. startWithTarget()
 * remembers the sprite's frame so that stop() can put it back. clone() and reverse() build a new
 * Animation over the same frame objects.
 */
#include "engine/actions/Animate.h"

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"

#include <algorithm>
#include <cmath>

namespace engine {

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerFrame, unsigned int loops)
{
    auto* animation = new Animation();
    for (SpriteFrame* frame : frames) animation->addSpriteFrame(frame);
    // Written as a negation so that NaN is caught along with negative values.
    if (!(delayPerFrame >= 0) || std::isinf(delayPerFrame)) {
        log("Animation: invalid delay %g per frame; using 0", static_cast<double>(delayPerFrame));
        delayPerFrame = 0;
    }
    animation->_delayPerFrame = delayPerFrame;
    animation->_loops = loops;
    animation->autorelease();
    return animation;
}

Animation* Animation::createWithFrameNames(const std::vector<std::string>& names, float delayPerFrame,
                                           unsigned int loops)
{
    std::vector<SpriteFrame*> frames;
    for (const std::string& name : names) {
        // A missing name shortens the animation: four names at 0.1 s with one missing play for 0.3
        // s.
        if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
            frames.push_back(frame);
        else
            log("Animation: no sprite frame named %s; skipped", name.c_str());
    }
    return create(frames, delayPerFrame, loops);
}

void Animation::addSpriteFrame(SpriteFrame* frame)
{
    if (!frame) {
        log("Animation: null frame skipped");
        return;
    }
    _frames.emplace_back(frame);
}

float Animation::getDuration() const
{
    // Zero loops give a duration of 0, though update() still treats the list as played once.
    return static_cast<float>(_frames.size()) * _delayPerFrame * static_cast<float>(_loops);
}

Animate* Animate::create(Animation* animation)
{
    if (!animation) {
        log("Animate: null animation");
        return nullptr;
    }
    auto* animate = new Animate();
    animate->initWithDuration(animation->getDuration());
    // The Animation is shared, not copied: frames added to it later are played too, squeezed into
    // the duration set above.
    animate->_animation = animation;
    animate->autorelease();
    return animate;
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // No frame has index -1, so the first update sets one even if the previous run ended on the
    // same index.
    _shown = -1;
    auto* sprite = dynamic_cast<Sprite*>(target);
    _originalFrame = sprite ? sprite->getSpriteFrame() : nullptr;
    if (!sprite) log("Animate: %s is not a sprite; nothing animated", target ? target->getDescription() : "null");
}

void Animate::stop()
{
    if (_animation->getRestoreOriginalFrame() && _originalFrame)
        if (auto* sprite = dynamic_cast<Sprite*>(_target)) sprite->setSpriteFrame(_originalFrame.get());
    _originalFrame.reset();
    ActionInterval::stop();
}

void Animate::update(float t)
{
    auto* sprite = dynamic_cast<Sprite*>(_target);
    const auto& frames = _animation->getFrames();
    if (!sprite || frames.empty()) return;
    const std::size_t count = frames.size();
    const unsigned int loops = std::max(1u, _animation->getLoops());
    // Frame k of a loop shows from k/count of that loop on; the last frame stays at the end.
    double along = std::clamp(static_cast<double>(t), 0.0, 1.0) * loops;
    double inLoop = along - std::floor(along);
    // With 2 loops, t = 1 gives along = 2 and a fraction of 0, which would show the first frame
    // again.
    if (t >= 1.0f) inLoop = 1.0;
    // The small addend lifts products that fall just under a whole number: 10 frames in one loop
    // at t = 0.7f give about 6.9999999, which would truncate to 6 instead of 7. The min turns
    // count itself, reached at the end, into the last index.
    int index = std::min(static_cast<int>(count) - 1, static_cast<int>(inLoop * static_cast<double>(count) + 1e-6));
    if (index == _shown) return;
    _shown = index;
    sprite->setSpriteFrame(frames[static_cast<std::size_t>(index)].get());
}

Animate* Animate::clone() const
{
    std::vector<SpriteFrame*> frames;
    for (const auto& frame : _animation->getFrames()) frames.push_back(frame.get());
    Animation* copy = Animation::create(frames, _animation->getDelayPerFrame(), _animation->getLoops());
    copy->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(copy);
}

Animate* Animate::reverse() const
{
    std::vector<SpriteFrame*> frames;
    for (auto it = _animation->getFrames().rbegin(); it != _animation->getFrames().rend(); ++it)
        frames.push_back(it->get());
    Animation* copy = Animation::create(frames, _animation->getDelayPerFrame(), _animation->getLoops());
    copy->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(copy);
}

} // namespace engine
