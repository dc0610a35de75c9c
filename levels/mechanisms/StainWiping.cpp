/*
 * Turns finger movement into fading stains: each stain runs a fade wrapped in a Speed, and the
 * mechanism only switches that speed between zero and the wiping rate. _stains and _fades run in
 * parallel, one index meaning one stain, so they must be filled and cleared together. Progress is
 * read from the stains' opacity, but completion from their visibility.
 */
#include "levels/mechanisms/StainWiping.h"

#include "app/PLAudio.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/Speed.h"
#include "engine/nodes/ParticleSystem.h"
#include "levels/TreatmentScene.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLProgressTimer.h"
#include "widgets/PLTray.h"

using namespace engine;

namespace {
constexpr float kJumpTime = 0.7f;
constexpr float kJumpHeight = 15;
constexpr int kJumps = 2;

Vec2 centreInWorld(const Node* node)
{
    const Size size = node->getContentSize();
    return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}
} // namespace

StainWiping::StainWiping(TreatmentScene& scene, WipingSpec setup, ParticleSystem* emitter)
    : TreatmentMechanism(scene), _spec(std::move(setup)), _emitter(emitter)
{
}

StainWiping::~StainWiping() = default;

void StainWiping::addStain(Node* stain)
{
    if (!stain) return;
    // The hide sits in the same sequence as the fade, so it too waits for wiping. With the default
    // values a stain needs about 6.4 s of nearness (4.5 / 0.7) to vanish.
    Speed* fade = Speed::create(
        Sequence::create({FadeOut::create(_spec.fadeTime), CallFunc::create([stain] { stain->setVisible(false); })}),
        0);
    stain->runAction(fade);
    _stains.emplace_back(stain);
    _fades.emplace_back(fade);
}

float StainWiping::wipedPercentage() const
{
    // No stains counts as fully wiped, which also avoids a division by zero below.
    if (_stains.empty()) return 100;
    float opacity = 0;
    for (const auto& stain : _stains) opacity += stain->getOpacity();
    // Two stains at opacity 255 and 51 sum to 306 of 510, so 40 percent has gone.
    return (1 - opacity / (255.0f * static_cast<float>(_stains.size()))) * 100;
}

bool StainWiping::allWiped() const
{
    for (const auto& stain : _stains)
        if (stain->isVisible()) return false;
    return true;
}

bool StainWiping::setSpeeds(const Vec2* finger)
{
    bool anyNear = false;
    // The loop visits all stains without stopping at the first near one, because those the finger
    // has left must drop back to speed 0. A null finger makes none near and so freezes the lot.
    for (std::size_t i = 0; i < _stains.size(); ++i) {
        Node* stain = _stains[i].get();
        bool near = finger && stain->isVisible();
        // The box test needs a parent to convert into; a stain without one counts as far.
        if (near && _spec.overStain)
            near = stain->getParent() && stain->getBoundingBox().containsPoint(stain->getParent()->convertToNodeSpace(*finger));
        else if (near)
            near = finger->distance(TreatmentScene::worldPositionOf(stain)) < _spec.reach;
        _fades[i]->setSpeed(near ? _spec.wipeSpeed : 0);
        anyNear = anyNear || near;
    }
    return anyNear;
}

void StainWiping::toolPicked(int tag)
{
    if (tag != _spec.toolTag) return;
    if (Node* tool = _scene.getCurrentToolNode(); tool && _emitter) {
        _emitter->setPosition(centreInWorld(tool));
        _emitter->resetSystem();
        _emitter->setVisible(true);
    }
    if (!_scene.getTray()->isTaskComplete(_spec.task)) {
        if (PLProgressTimer* bar = _scene.getProgressBar()) bar->appear();
        _scene.showInstruction(_spec.instruction);
    }
}

void StainWiping::toolMoved(int tag, const Vec2& p)
{
    if (tag != _spec.toolTag) return;
    if (!_spec.loopOnlyNear) PLAudio::sharedInstance()->playEffectLooped(_spec.loopSound);
    if (Node* tool = _scene.getCurrentToolNode(); tool && _emitter) {
        _emitter->setPosition(_spec.emitterAtFinger ? p : centreInWorld(tool));
        _emitter->setVisible(true);
    }
    PLProgressTimer* bar = _scene.getProgressBar();
    if (bar) bar->setPercentage(wipedPercentage());
    if (setSpeeds(&p) && _spec.loopOnlyNear) PLAudio::sharedInstance()->playEffectLooped(_spec.loopSound);
    completeIfWiped();
}

void StainWiping::completeIfWiped()
{
    // Moves go on after the last stain has vanished, and the task check keeps the completion from
    // repeating. An onWiped callback must therefore get the task marked complete, or it runs again
    // on the next move.
    if (!allWiped() || _scene.getTray()->isTaskComplete(_spec.task)) return;
    if (_spec.onWiped) _spec.onWiped();
    else _scene.completeTask(_spec.task);
    if (PLProgressTimer* bar = _scene.getProgressBar()) {
        bar->runAction(JumpBy::create(kJumpTime, Vec2(0, 0), kJumpHeight, kJumps));
        bar->hide();
    }
    if (PLInstructionManager* hint = _scene.getInstruction()) hint->hide();
}

void StainWiping::toolReleased(int tag)
{
    if (tag != _spec.toolTag) return;
    PLAudio::sharedInstance()->stopCurrentLoopEffect();
    if (_emitter) _emitter->stopSystem();
    setSpeeds(nullptr);
    if (PLProgressTimer* bar = _scene.getProgressBar()) bar->hide();
    // The last stain may vanish in the frame after the last move.
    completeIfWiped();
}

void StainWiping::cleanup()
{
    // With both lists empty allWiped() answers true, so no move or release may follow the
    // clean-up.
    _fades.clear();
    _stains.clear();
}
