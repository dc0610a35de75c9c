/*
 * Runs a sprite's pop-in, shrink and picture swap as actions, with flags recording the state
 * between calls. appear() sets _shown at once, whereas the default hide() clears it only in its
 * closing callback, so isShown() stays true during the shrink. additionalInstructionSeq() hands
 * its frame to change() through the pending fields.
 */
#include "widgets/PLInstructionManager.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

using namespace engine;

namespace {
constexpr float kSwell = 1.1f;
constexpr float kSwellTime = 0.5f;
} // namespace

PLInstructionManager::PLInstructionManager() = default;
PLInstructionManager::~PLInstructionManager() = default;

PLInstructionManager* PLInstructionManager::create(const std::string& frameName, const Vec2& point)
{
    return createWithInit<PLInstructionManager>(frameName, point);
}

bool PLInstructionManager::init(const std::string& frameName, const Vec2& point)
{
    // A file first, else a frame of the loaded sheets, like any sprite
    // (and named by it, as the tree shows it).
    if (!Sprite::init()) return false;
    const bool shown = FileUtils::getInstance()->isFileExist(frameName) ? setTexture(frameName) : setSpriteFrame(frameName);
    if (!shown) {
        log("%s: no picture or sprite frame \"%s\"", getDescription(), frameName.c_str());
        return false;
    }
    _appearPosition = point;
    setPosition(point);
    setScale(0);
    return true;
}

void PLInstructionManager::appear(FiniteTimeAction* sequence)
{
    // Both tests matter: _shown is set before any growth, so a call at scale 0.5 still restarts
    // the animation.
    if (_shown && getScale() >= 1) return;
    // This also drops the hide's closing callback, so _hiding has to be cleared by hand here.
    stopAllActions();
    _hiding = false;
    _shown = true;
    _hidePosition = getPosition();
    if (!sequence)
        sequence = Sequence::create(
            {DelayTime::create(kAppearDelay), EaseElasticOut::create(ScaleTo::create(kAppearTime, 1))});
    // A caller's own sequence is tagged too, so hide() can stop it as well.
    sequence->setTag(kAppearActionTag);
    runAction(sequence);
}

void PLInstructionManager::hide(FiniteTimeAction* sequence)
{
    if (!_shown) return;
    // An appearance still under way would outlast the hide.
    stopActionByTag(kAppearActionTag);
    if (!sequence) {
        // A second hide while this one runs would flip the flag back on.
        if (_hiding) return;
        _hiding = true;
        sequence = Sequence::create({EaseExponentialOut::create(ScaleTo::create(kHideTime, 0)), CallFunc::create([this] {
                                         _shown = false;
                                         _hiding = false;
                                     })});
    }
    runAction(sequence);
}

void PLInstructionManager::change(const std::string& frameName)
{
    // A pending frame wins over the argument and is used up once. If change("b") arrives while "a"
    // is pending, "a" appears early, and the callback at the peak then sets "a" again.
    if (_nextFramePending) {
        _nextFramePending = false;
        setSpriteFrame(_nextFrameName);
        return;
    }
    setSpriteFrame(frameName);
}

void PLInstructionManager::additionalInstructionSeq(const std::string& frameName)
{
    // Set before the sequence starts, because its middle callback reads both fields; the closing
    // appear() marks the hint as shown if it wasn't.
    _nextFramePending = true;
    _nextFrameName = frameName;
    runAction(Sequence::create({
        EaseOut::create(ScaleTo::create(kSwellTime, kSwell), 1),
        CallFunc::create([this] { change(_nextFrameName); }),
        EaseOut::create(ScaleTo::create(kSwellTime, 1), 1),
        CallFunc::create([this] { appear(); }),
    }));
}
