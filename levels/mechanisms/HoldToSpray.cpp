/*
 * Parks a dragged tool near a target and adds up the time it is pressed there until a task is
 * complete. The scene's mode links the steps: toolMoved() sets it, the touch handlers act only
 * while it holds, and finish() resets it. Time counts only between a press on the tool and its
 * release.
 */
#include "levels/mechanisms/HoldToSpray.h"

#include "app/PLAudio.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Sprite.h"
#include "levels/TreatmentScene.h"
#include "widgets/PLProgressTimer.h"
#include "widgets/PLTray.h"

using namespace engine;

HoldToSpray::HoldToSpray(TreatmentScene& scene, SpraySpec setup, ParticleSystem* emitter)
    : TreatmentMechanism(scene), _spec(std::move(setup)), _emitter(emitter)
{
}

HoldToSpray::~HoldToSpray() = default;

// A spec left at mode 0 never counts as parked, since a new scene also starts in mode 0.
bool HoldToSpray::isParked() const { return _spec.mode != 0 && _scene.getMode() == _spec.mode; }

void HoldToSpray::toolMoved(int tag, const Vec2& p)
{
    // Modes -1 and 0 both pass, so a tool can park before the scene's first reset.
    if (tag != _spec.toolTag || _scene.getMode() >= 1 || _scene.getTray()->isTaskComplete(_spec.task)) return;
    if (p.distance(_spec.target) >= _spec.reach) return;
    if (Node* tool = _scene.getToolSprite(_spec.toolTag)) {
        tool->stopAllActions();
        tool->runAction(EaseIn::create(MoveTo::create(_spec.parkTime, _spec.parkAt), 1));
    }
    _scene.setMode(_spec.mode);
    if (_spec.onParked) _spec.onParked();
}

bool HoldToSpray::touchBegan(const Vec2& p)
{
    if (!isParked()) return false;
    if (_spec.onPress) {
        _spec.onPress(p);
        return true;
    }
    Sprite* tool = _scene.getToolSprite(_spec.toolTag);
    // The bounding box is in the parent's space, so the touch is converted to it; a miss still
    // returns true and ends the touch here.
    if (!tool || !tool->getParent() ||
        !PLUtil::rectContainsPoint(tool->getParent()->convertToNodeSpace(p), tool->getBoundingBox()))
        return true;
    PLAudio::sharedInstance()->playEffectLooped(_spec.loopSound);
    if (_emitter) {
        const Size size = tool->getContentSize();
        _emitter->setPosition(tool->convertToWorldSpace(Vec2(_spec.nozzle.x * size.width, _spec.nozzle.y * size.height)));
        _emitter->resetSystem();
        _emitter->setRotation(_spec.emitterRotation);
        _emitter->setVisible(true);
    }
    if (PLProgressTimer* bar = _scene.getProgressBar()) bar->appear();
    _spraying = true;
    return true;
}

bool HoldToSpray::touchMoved(const Vec2&) { return isParked(); }

bool HoldToSpray::touchEnded(const Vec2&)
{
    if (!isParked() || _spec.onPress) return false;
    stopSpraying();
    return true;
}

void HoldToSpray::stopSpraying()
{
    PLAudio::sharedInstance()->stopCurrentLoopEffect();
    _spraying = false;
    if (_emitter) _emitter->stopSystem();
}

void HoldToSpray::update(float dt)
{
    if (!_spraying) return;
    _time += dt;
    if (PLProgressTimer* bar = _scene.getProgressBar()) bar->setPercentage(_time / _spec.duration * 100);
    // Presses of 1.2 s and 1.9 s add up to 3.1, past a duration of 3, so the second one finishes;
    // exactly 3 does not.
    if (_time > _spec.duration) finish();
}

void HoldToSpray::finish()
{
    stopSpraying();
    _scene.completeTask(_spec.task, _spec.happy, _spec.sad);
    // From here isParked() is false, so touchEnded() no longer consumes the finger's release.
    _scene.resetMode();
    if (PLProgressTimer* bar = _scene.getProgressBar()) bar->hide();
    if (_spec.onFinished) _spec.onFinished();
}

void HoldToSpray::cleanup()
{
    _spraying = false;
    _emitter.reset();
}
