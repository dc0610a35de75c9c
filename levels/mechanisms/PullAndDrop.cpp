/*
 * Lets one tool pull items off the patient and drop them, one at a time, on a tray that slides in
 * from the right. toolMoved() is the centre: with an empty tool it looks for something to pull,
 * and with a held item it only tests the distance to the tray. pull() and drop() switch _holding
 * and send the tray in or out, and toolPicked() clears what an interrupted round left behind. The
 * tool is looked up by tag at each use, so a missing one is tolerated.
 */
#include "levels/mechanisms/PullAndDrop.h"

#include "app/PLAudio.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/TreatmentScene.h"

using namespace engine;

namespace {
constexpr float kTrayInFraction = 0.4f;

// Turns a fraction of the sprite's size into a world point, so the tool's working tip follows its
// position, rotation and scale. On a sprite of 100 by 60, the fraction (0.5, 0.25) is the local
// point (50, 15).
Vec2 pointOf(const Sprite* sprite, const Vec2& fraction)
{
    const Size size = sprite->getContentSize();
    return sprite->convertToWorldSpace(Vec2(fraction.x * size.width, fraction.y * size.height));
}

void playDelayed(const std::string& name, float delay)
{
    if (name.empty()) return;
    PLAudio* audio = PLAudio::sharedInstance();
    if (delay > 0) audio->playEffectNoCheckWithDelay(name, delay);
    else audio->playEffectNoCheck(name);
}
} // namespace

PullAndDrop::PullAndDrop(TreatmentScene& scene, PullDropSpec setup) : TreatmentMechanism(scene), _spec(std::move(setup))
{
    // A shared tray is used as it is: it is not moved, named or added to the layer here.
    if ((_tray = _spec.sharedTray)) return;
    Layer* tools = _scene.getToolsLayer();
    if (!tools || !(_tray = Sprite::create(_spec.trayEmpty))) {
        log("PullAndDrop: no side tray %s", _spec.trayEmpty.c_str());
        return;
    }
    const Size visible = _scene.visibleSize();
    _tray->setPosition(Vec2(visible.width + _tray->getContentSize().width, visible.height / 2));
    _tray->setName(_spec.trayName);
    tools->addChild(_tray, 0, _spec.trayTag);
}

PullAndDrop::~PullAndDrop() = default;

Sprite* PullAndDrop::tool() const { return _scene.getToolSprite(_spec.toolTag); }

bool PullAndDrop::isTrayOutOfView() const
{
    // Becomes true before the slide out has ended. With a screen of 1000 and a tray 200 wide the
    // limit is 1100, while the slide runs on to 1200.
    return _tray && _tray->getPositionX() > _scene.visibleSize().width + _tray->getContentSize().width / 2;
}

Vec2 PullAndDrop::pullPointInWorld() const
{
    Sprite* t = tool();
    return t ? pointOf(t, _spec.pullPoint) : Vec2();
}

Vec2 PullAndDrop::dropPointInWorld() const
{
    Sprite* t = tool();
    return t ? pointOf(t, _spec.dropPoint) : Vec2();
}

void PullAndDrop::slideTrayIn()
{
    if (!_tray) return;
    playDelayed(_spec.slideInSound, _spec.slideInDelay);
    _tray->setSpriteFrame(_spec.trayEmpty);
    _tray->stopAllActions();
    const float width = _tray->getContentSize().width;
    _tray->runAction(EaseExponentialInOut::create(MoveTo::create(
        _spec.slideTime, Vec2(_scene.visibleSize().width - kTrayInFraction * width, _tray->getPositionY()))));
    // Records where the tray is heading, not where it is; isTrayOutOfView() looks at the actual
    // position.
    _trayIn = true;
}

void PullAndDrop::slideTrayOut(const std::string& picture)
{
    if (!_tray) return;
    playDelayed(_spec.slideOutSound, _spec.slideOutDelay);
    // An empty name leaves the tray's picture unchanged.
    if (!picture.empty()) _tray->setSpriteFrame(picture);
    _tray->stopAllActions();
    const float width = _tray->getContentSize().width;
    _tray->runAction(EaseExponentialInOut::create(
        MoveTo::create(_spec.slideTime, Vec2(_scene.visibleSize().width + width, _tray->getPositionY()))));
    _trayIn = false;
}

void PullAndDrop::toolPicked(int tag)
{
    if (tag != _spec.toolTag) return;
    // An item still held was carried off when another tool was taken:
    // it counts as pulled, and the tray must leave for the next one.
    if (_trayIn) slideTrayOut(_spec.trayEmpty);
    _holding = false;
    // Puts the tool back to its empty look in case it was last seen holding an item; without an
    // emptyFrame the picture stays.
    if (Sprite* t = tool(); t && !_spec.emptyFrame.empty()) t->setSpriteFrame(_spec.emptyFrame);
}

void PullAndDrop::toolMoved(int tag, const Vec2&)
{
    if (tag != _spec.toolTag || !_tray || !tool()) return;
    // While an item is held no other can be pulled. The tray's position is read at each move, so
    // the drop also works while it is still sliding in.
    if (_holding) {
        if (dropPointInWorld().distance(TreatmentScene::worldPositionOf(_tray)) < _spec.dropReach) drop();
        return;
    }
    // Optional wait, so that the next pull does not call back a tray that is still leaving with
    // the last item.
    if (_spec.waitForTrayOut && !isTrayOutOfView()) return;
    const Vec2 tip = pullPointInWorld();
    // A pullTarget replaces the search through the skeleton's children. It may return no point,
    // which means there is nothing to pull now.
    if (_spec.pullTarget) {
        if (const std::optional<Vec2> target = _spec.pullTarget(); target && tip.distance(*target) < _spec.pullReach)
            pull(nullptr);
        return;
    }
    SkeletonAnimation* skeleton = _scene.getSkeleton();
    if (!skeleton) return;
    for (Node* item : skeleton->getChildren()) {
        // Hidden items are passed over, and the first one within reach in child order is pulled
        // even if another is nearer.
        if (item->getTag() != _spec.injuryTag || !item->isVisible() ||
            tip.distance(TreatmentScene::worldPositionOf(item)) >= _spec.pullReach)
            continue;
        pull(item);
        return;
    }
}

// item is null when the pull came from pullTarget; onPulled then receives null and has to cope
// with it. It is called last, when the tool already holds and the tray is on its way.
void PullAndDrop::pull(Node* item)
{
    _scene.playSoundLine(_spec.pullSound);
    _holding = true;
    if (Sprite* t = tool(); t && !_spec.holdingFrame.empty()) t->setSpriteFrame(_spec.holdingFrame);
    if (item) {
        // Hidden and retagged rather than removed, so the search in toolMoved() passes over it and
        // the skeleton's child list is unchanged while that loop is in progress.
        item->setVisible(false);
        item->setTag(TreatmentScene::kUntreatedTag);
    }
    if (!_spec.reaction.empty()) _scene.playAnimationNoWait(_spec.reaction);
    slideTrayIn();
    if (_spec.onPulled) _spec.onPulled(item);
}

void PullAndDrop::drop()
{
    _scene.playSoundLine(_spec.dropSound);
    _holding = false;
    if (Sprite* t = tool()) {
        // droppedFrame is a special look after a drop; when it is not set the tool goes back to
        // emptyFrame, and with neither the picture stays.
        const std::string& frame = _spec.droppedFrame.empty() ? _spec.emptyFrame : _spec.droppedFrame;
        if (!frame.empty()) t->setSpriteFrame(frame);
        // Optional, so a rotation of 0 can be asked for and still differs from leaving the tool as
        // it is.
        if (_spec.rotationAfterDrop) t->setRotation(*_spec.rotationAfterDrop);
    }
    slideTrayOut(_spec.trayFull);
    if (_spec.onDropped) _spec.onDropped();
}

bool PullAndDrop::touchEnded(const Vec2&)
{
    Node* current = _scene.getCurrentToolNode();
    // True only while an item is held and this tool is the one in hand; after drop() it is false
    // again.
    return _holding && current && current == tool();
}
