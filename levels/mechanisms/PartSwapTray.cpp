/*
 * Drives the exchange of a broken part for a mended one through the tool callbacks and a sliding
 * tray. toolPicked() fixes the part's point, toolMoved() then triggers unscrew(), dropOnTray() and
 * fit() according to which sprite is in hand, and touchBegan() takes the mended part in between.
 * The scene's mode marks the exchange as running, while _partOff and _mendedReady keep the steps
 * in order. The tray's two trips after the drop are chained by a callback at the end of its slide.
 */
#include "levels/mechanisms/PartSwapTray.h"

#include "app/PLAudio.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/TreatmentScene.h"
#include "levels/mechanisms/TreatmentKit.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLTray.h"

using namespace engine;

namespace {
// Sets how far the tray's position stands inside the right edge, as a share of its width: a tray
// 200 wide stops 60 from the edge.
constexpr float kTrayShownShare = 0.3f;
}

// A picture that fails to load leaves its pointer null and the others are still made. addPart()
// hides what it creates, so the tray has to be shown again.
PartSwapTray::PartSwapTray(TreatmentScene& scene, PartSwapSpec setup) : TreatmentMechanism(scene), _spec(std::move(setup))
{
    _mended = addPart(_spec.mendedPicture, _spec.mendedTag, 1);
    _broken = addPart(_spec.brokenPicture, _spec.brokenTag, 1);
    _tray = addPart(_spec.trayEmpty, _spec.trayTag, 0);
    if (_tray) {
        _tray->setVisible(true);
        _tray->setPosition(Vec2(_scene.visibleSize().width + _tray->getContentSize().width, _scene.visibleSize().height / 2));
    }
}

PartSwapTray::~PartSwapTray() = default;

Sprite* PartSwapTray::addPart(const std::string& picture, int tag, int z)
{
    Sprite* sprite = Sprite::create(picture);
    if (!sprite) {
        log("PartSwapTray: no picture %s", picture.c_str());
        return nullptr;
    }
    const Size visible = _scene.visibleSize();
    sprite->setPosition(Vec2(1.5f * visible.width, 0.5f * visible.height));
    sprite->setVisible(false);
    _scene.getToolsLayer()->addChild(sprite, z, tag);
    return sprite;
}

bool PartSwapTray::isSwapping() const { return _scene.getMode() == _spec.mode; }

Vec2 PartSwapTray::partPointInWorld() const { return _scene.skeletonToWorld(_partPoint); }

void PartSwapTray::locatePart()
{
    // The point is kept in skeleton space and converted only when asked for, so partPointInWorld()
    // follows the skeleton if it moves.
    TreatmentKit::slotCentre(_scene.getSkeleton(), _spec.slot, _partPoint);
}

void PartSwapTray::toolPicked(int tag)
{
    if (tag != _spec.wrenchTag) return;
    if (_scene.getTray()->isTaskComplete(_spec.task)) {
        // Mended already: nothing is taken, the button comes back at once.
        if (Node* wrench = _scene.getCurrentToolNode()) wrench->setScale(0);
        _scene.setCurrentTool(nullptr, _scene.getCurrentButtonIndex());
        _scene.returnToOrigin();
        return;
    }
    PLAudio::sharedInstance()->playEffectNoCheck(_spec.pickupSound);
    // Has to happen while the part is still on, since unscrew() empties the slot the point is read
    // from.
    if (_spec.locateOnPick) locatePart();
}

void PartSwapTray::toolMoved(int tag, const Vec2& p)
{
    if (tag == _spec.wrenchTag) {
        // Only outside other modes, and only once: nothing in this class clears _partOff, so a
        // fitted part cannot be unscrewed again.
        if (_scene.getMode() < 1 && !_partOff && p.distance(partPointInWorld()) < _spec.reach) unscrew(p);
    } else if (tag == _spec.brokenTag) {
        // Compares the sprites' own positions, which works because both are children of the tools
        // layer. The other two branches compare the finger with the part's point in world space.
        if (isSwapping() && _broken && _tray && _broken->getPosition().distance(_tray->getPosition()) < _spec.reach)
            dropOnTray();
    } else if (tag == _spec.mendedTag) {
        if (isSwapping() && p.distance(partPointInWorld()) < _spec.reach) fit();
    }
}

void PartSwapTray::unscrew(const Vec2& touch)
{
    // Checked before anything changes, so without a broken part the mode, slot and wrench stay as
    // they were.
    if (!_broken) return;
    _scene.setMode(_spec.mode);
    for (const std::string& sound : _spec.unscrewSounds) PLAudio::sharedInstance()->playEffectNoCheck(sound);
    _scene.getSkeleton()->setAttachment(_spec.slot, "");
    _partOff = true;
    _mendedReady = false;
    if (Node* wrench = _scene.getToolSprite(_spec.wrenchTag)) wrench->setVisible(false);
    _broken->stopAllActions();
    _broken->setPosition(_scene.getToolsLayer()->convertToNodeSpace(touch));
    _broken->setScale(1);
    _broken->setVisible(true);
    // The broken part takes the wrench's place in hand under the wrench's button index, the one
    // fit() later uses to bring the button back.
    _scene.setCurrentTool(_broken, _spec.buttonIndex);
    _scene.playSoundLine(_spec.slideIn);
    slideTray(true, "", false);
}

// Expects the broken part to exist, as toolMoved() has checked. The last argument of slideTray()
// makes swapTray() follow once the tray has gone out.
void PartSwapTray::dropOnTray()
{
    PLAudio::sharedInstance()->playEffectNoCheck(_spec.dropSound);
    _scene.resetTool();
    _broken->setVisible(false);
    _scene.playSoundLine(_spec.slideOut);
    slideTray(false, _spec.trayBroken, true);
    if (!_spec.dropHidesHint) return;
    if (PLInstructionManager* hint = _scene.getInstruction()) hint->hide();
}

void PartSwapTray::swapTray()
{
    _scene.playSoundLine(_spec.slideIn);
    slideTray(true, _spec.trayMended, false);
    // Set as the slide starts, so the mended part can be taken before the tray has stopped.
    _mendedReady = true;
}

bool PartSwapTray::touchBegan(const Vec2& p)
{
    if (!isSwapping()) return false;
    // The empty hand is part of the test because _mendedReady stays true after the part is taken.
    // The result is true for every touch during the exchange, whether or not it takes something.
    if (!_scene.getCurrentToolNode() && _mendedReady && _tray &&
        p.distance(TreatmentScene::worldPositionOf(_tray)) < _spec.takeReach)
        takeMended(p);
    return true;
}

bool PartSwapTray::touchEnded(const Vec2&) { return isSwapping(); }

void PartSwapTray::takeMended(const Vec2& touch)
{
    if (!_mended) return;
    for (const SoundLine& sound : _spec.takeSounds) _scene.playSoundLine(sound);
    // Replaces a slide in that is still running; the empty picture goes on as the part passes to
    // the finger.
    slideTray(false, _spec.trayEmpty, false);
    _mended->stopAllActions();
    _mended->setPosition(_scene.getToolsLayer()->convertToNodeSpace(touch));
    _mended->setScale(1);
    _mended->setVisible(true);
    _scene.setCurrentTool(_mended, _spec.buttonIndex);
}

// Runs with the mended part in hand, so _mended is used without a check.
void PartSwapTray::fit()
{
    PLAudio::sharedInstance()->playEffectNoCheck(_spec.fitSound);
    _scene.getSkeleton()->setAttachment(_spec.slot, _spec.mendedAttachment);
    _scene.resetTool();
    _mended->setVisible(false);
    _scene.resetMode();
    _scene.setCurrentTool(nullptr, _spec.buttonIndex);
    _scene.replaceButton();
    // onFitted stands in for completeTask(), so a level that sets it must complete the task itself
    // if it wants that. The idle check below comes afterwards because it reads the tasks' new
    // state.
    if (_spec.onFitted) _spec.onFitted();
    else _scene.completeTask(_spec.task);
    // Nothing flies back to end the tool's use: idles resume as after a return.
    _scene.setIdleAllowed(!_scene.getTray()->isAllTasksComplete());
}

void PartSwapTray::slideTray(bool in, const std::string& frame, bool thenSwap)
{
    if (!_tray) return;
    // An empty name keeps the current picture. The change comes before the width is read, so the
    // distances fit the new picture: with a screen of 1000 and a width of 200 the tray goes to 940
    // or 1200.
    if (!frame.empty()) _tray->setSpriteFrame(frame);
    const float width = _tray->getContentSize().width;
    const float x = in ? _scene.visibleSize().width - kTrayShownShare * width : _scene.visibleSize().width + width;
    // A slide still under way gives way to the new one.
    _tray->stopAllActions();
    FiniteTimeAction* move = EaseExponentialInOut::create(MoveTo::create(_spec.slideTime, Vec2(x, _tray->getPositionY())));
    if (thenSwap) _tray->runAction(Sequence::create({move, CallFunc::create([this] { swapTray(); })}));
    else _tray->runAction(move);
}
