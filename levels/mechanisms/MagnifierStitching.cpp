/*
 * Runs a sewing game inside a treatment scene: touches guide a needle over five marks on a
 * magnified tear until the tear is closed. toolMoved() or an outside caller uses open(), the touch
 * handlers then call nextStitch() until _stitchIndex reaches 6, and one further touch or move
 * leads through finishedStitch() to disappearMag(). Whether the game is open is not stored here
 * but read from the scene's mode, so a mode change made elsewhere also starts or stops the touch
 * handling. The magnifier, tear picture and needle must all exist before open() does anything.
 */
#include "levels/mechanisms/MagnifierStitching.h"

#include "app/PLAudio.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ProgressFromTo.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLProgressTimer.h"

#include <cstdio>

using namespace engine;

namespace {
constexpr float kOffRight = 320;
constexpr float kNeedleBelowCentre = 96;
constexpr float kNeedleLeftOfCentre = 56;
constexpr float kSlideIn = 0.9f;
constexpr float kSlideOut = 0.7f;
constexpr float kSlidePeriod = 2;
constexpr float kTearTilt = -30;
constexpr float kTearHeight = 0.65f;
// A mark's opacity tells its state: 175 for the stitch to sew now, 50 for those still to come, and
// 255 once nextStitch() has sewn it.
constexpr std::uint8_t kCurrentMark = 175;
constexpr std::uint8_t kLaterMark = 50;
// Fractions of the tear picture's width, so a picture 200 wide has its marks at 30, 60, 100, 140
// and 170. Stitches count from 1 and this array from 0.
constexpr float kMarkX[MagnifierStitching::kStitches] = {0.15f, 0.3f, 0.5f, 0.7f, 0.85f};
constexpr float kFlipTime = 0.3f;
// Taken off the tear's vertical scale at each stitch, which closes the gap: five finished shrinks
// bring it from 1 to 0.375.
constexpr float kShrinkStep = 0.125f;
constexpr float kShrinkTime = 0.2f;
constexpr float kGuideMove = 0.3f;
constexpr float kPullTime = 0.4f;
constexpr float kProgressStep = 20;
constexpr float kDimTime = 0.3f;
constexpr std::uint8_t kDimOpacity = 150;
} // namespace

// Without a magnifier picture the setup stops early and the other pointers stay null, which open()
// checks. The marks and guide are children of the tear and the tear is a child of the magnifier,
// so one slide carries them all; the needle belongs to the scene and needs a slide of its own.
MagnifierStitching::MagnifierStitching(TreatmentScene& scene, StitchingSpec setup)
    : TreatmentMechanism(scene), _spec(std::move(setup))
{
    const Size visible = _scene.visibleSize();
    _magnifier = Sprite::create(_spec.magnifier);
    if (!_magnifier) {
        log("MagnifierStitching: no magnifier %s", _spec.magnifier.c_str());
        return;
    }
    const Size mag = _magnifier->getContentSize();
    _magnifier->setPosition(Vec2(visible.width + kOffRight, mag.height / 2));
    _magnifier->setName("magnifier");
    _scene.addChild(_magnifier, 10, kMagnifierTag);

    if ((_tear = Sprite::create(_spec.tear))) {
        _tear->setPosition(Vec2(mag.width / 2, mag.height * kTearHeight));
        _tear->setRotation(kTearTilt);
        _magnifier->addChild(_tear, 1, kTearTag);
        const Size tear = _tear->getContentSize();
        for (int i = 1; i <= kStitches; ++i) {
            char name[256];
            std::snprintf(name, sizeof name, _spec.stitchFormat.c_str(), i);
            // A picture that fails to load leaves only its own number without a mark. The tag i
            // given below is what getMark() searches for.
            if (Sprite* mark = Sprite::create(name)) {
                mark->setPosition(Vec2(tear.width * kMarkX[i - 1], tear.height / 2));
                mark->setOpacity(i == 1 ? kCurrentMark : kLaterMark);
                _tear->addChild(mark, 1, i);
            }
        }
        if ((_guide = Sprite::create(_spec.guide))) {
            if (Sprite* first = getMark(1)) _guide->setPosition(first->getPosition());
            _tear->addChild(_guide, 1, kGuideTag);
        }
    }

    if ((_needle = Sprite::create(_spec.needle))) {
        _needle->setPosition(Vec2(visible.width / 2 + kOffRight, visible.height / 2 - kNeedleBelowCentre));
        // The finger holds the needle at this anchor, while needlePoint() lies at (0.8, 0.3). For
        // an unscaled needle of 100 by 80 the point is 50 to the right of the finger and 40 below
        // it; after the half turn of nextStitch() it is 50 to the left and 40 above.
        _needle->setAnchorPoint(Vec2(0.3f, 0.8f));
        _needle->setName("needle");
        _scene.addChild(_needle, TreatmentScene::kProgressZ + 1, kNeedleTag);
    }
}

MagnifierStitching::~MagnifierStitching() = default;

Sprite* MagnifierStitching::getMark(int stitch) const
{
    return _tear ? dynamic_cast<Sprite*>(_tear->getChildByTag(stitch)) : nullptr;
}

// Odd stitches run from the lower right corner of the mark to the upper left, even ones the other
// way. The corner is converted at each call, so it follows the tear's tilt, its shrinking and the
// magnifier's slide. A missing mark gives a default point.
Vec2 MagnifierStitching::firstEnd(int stitch) const
{
    Sprite* mark = getMark(stitch);
    if (!mark) return Vec2();
    const Size s = mark->getContentSize();
    return mark->convertToWorldSpace(stitch % 2 == 1 ? Vec2(s.width, 0) : Vec2(0, s.height));
}

Vec2 MagnifierStitching::secondEnd(int stitch) const
{
    Sprite* mark = getMark(stitch);
    if (!mark) return Vec2();
    const Size s = mark->getContentSize();
    return mark->convertToWorldSpace(stitch % 2 == 1 ? Vec2(0, s.height) : Vec2(s.width, 0));
}

Vec2 MagnifierStitching::needlePoint() const
{
    if (!_needle) return Vec2();
    const Size s = _needle->getContentSize();
    return _needle->convertToWorldSpace(Vec2(0.8f * s.width, 0.3f * s.height));
}

// Resets everything an earlier round may have changed, since the same nodes serve tear after tear.
// A null tear is accepted: the game runs as usual, but disappearMag() then places no sewn mark and
// skips onSewn.
void MagnifierStitching::open(Node* tear)
{
    if (!_magnifier || !_tear || !_needle || isOpen()) return;
    _target = tear;
    if (tear) {
        tear->setOpacity(0);
        // toolMoved() finds tears by their tag, so with this one replaced the same tear does not
        // open the magnifier again.
        tear->setTag(TreatmentScene::kUntreatedTag);
    }
    if (PLProgressTimer* bar = _scene.getProgressBar()) bar->appear();

    const Size visible = _scene.visibleSize();
    PLAudio::sharedInstance()->playEffectNoCheckWithDelay("ui_whip_left.mp3", 0.8f);
    // From here isOpen() is true, so touches already count while the magnifier and needle are
    // still sliding in.
    _scene.setMode(_spec.mode);
    _tear->stopAllActions();
    // finishedStitch() left the picture faded out and squashed to a vertical scale of 0.05, hence
    // the full restore.
    _tear->setVisible(true);
    _tear->setOpacity(255);
    _tear->setScale(1);
    _tear->setPosition(
        Vec2(_magnifier->getContentSize().width / 2, _magnifier->getContentSize().height * _spec.tearStartHeight));
    _magnifier->stopAllActions();
    _magnifier->setVisible(true);
    _magnifier->runAction(EaseElasticIn::create(
        MoveTo::create(kSlideIn, Vec2(visible.width / 2, _magnifier->getPositionY())), kSlidePeriod));
    for (int i = 1; i <= kStitches; ++i)
        if (Sprite* mark = getMark(i)) mark->setOpacity(i == 1 ? kCurrentMark : kLaterMark);
    _needle->stopAllActions();
    _needle->setRotation(0);
    _needle->runAction(EaseElasticIn::create(
        MoveTo::create(kSlideIn, Vec2(visible.width / 2 - kNeedleLeftOfCentre, _needle->getPositionY())), kSlidePeriod));
    if (_guide) {
        _guide->stopAllActions();
        _guide->setOpacity(255);
        _guide->setRotation(0);
        if (Sprite* first = getMark(1)) _guide->setPosition(first->getPosition());
    }
    _stitchIndex = 1;
    _tapCount = 0;
    _nearFirstEnd = false;
    // Keeps the hint readable above the magnifier: with the magnifier at z 10 the hint goes to 11,
    // and disappearMag() later puts it at 9.
    if (PLInstructionManager* hint = _scene.getInstruction()) _scene.reorderChild(hint, _magnifier->getZOrder() + 1);
    if (LayerColor* dark = _scene.getDarkLayer()) {
        dark->stopAllActions();
        dark->runAction(FadeTo::create(kDimTime, kDimOpacity));
    }
}

void MagnifierStitching::progressStep(bool thenHide)
{
    PLProgressTimer* bar = _scene.getProgressBar();
    if (!bar) return;
    bar->runAction(JumpBy::create(0.7f, Vec2(0, 0), 15, 2));
    // The step starts from what the bar shows at this moment, so a bar at 40 runs to 60.
    const float from = bar->getPercentage();
    if (thenHide)
        bar->runAction(Sequence::create({ProgressFromTo::create(0.3f, from, from + kProgressStep),
                                         CallFunc::create([bar] { bar->hide(); })}));
    else
        bar->runAction(ProgressFromTo::create(0.3f, from, from + kProgressStep));
}

// Both ways of sewing end here, the third tap and the completed stroke. It closes the current
// stitch, then moves the highlight and the guide to the next mark if one is left.
void MagnifierStitching::nextStitch()
{
    if (_stitchIndex < 1 || _stitchIndex > kStitches) return;
    char sound[64];
    std::snprintf(sound, sizeof sound, "stitch/kw_stitch_%d.mp3", engine::randomInt(1, 3));
    PLAudio::sharedInstance()->playEffectNoCheck(sound);
    // Clearing both counters keeps taps or half a stroke from one stitch from counting towards the
    // next.
    _tapCount = 0;
    _nearFirstEnd = false;
    // The needle turns over for each stitch because the stroke direction alternates; the present
    // rotation decides which way it goes.
    _needle->runAction(EaseIn::create(RotateTo::create(kFlipTime, _needle->getRotation() == 0 ? 180.0f : 0.0f), 1));
    if (Sprite* sewn = getMark(_stitchIndex)) sewn->setOpacity(255);
    _tear->runAction(EaseIn::create(ScaleTo::create(kShrinkTime, _tear->getScaleX(), _tear->getScaleY() - kShrinkStep), 1));
    // A tear that opened at another tearStartHeight jumps to the common height with its first
    // stitch.
    _tear->setPosition(Vec2(_magnifier->getContentSize().width / 2, _magnifier->getContentSize().height * kTearHeight));
    // After the fifth stitch this becomes 6, kAllSewn, and the block below that prepares a next
    // mark is skipped.
    ++_stitchIndex;
    _scene.doParticleExplosionShort(TreatmentScene::worldPositionOf(_needle));
    progressStep(false);
    if (_stitchIndex <= kStitches) {
        Sprite* next = getMark(_stitchIndex);
        if (next) next->setOpacity(kCurrentMark);
        if (_guide && next)
            _guide->runAction(Spawn::create(
                {RotateBy::create(kGuideMove, 180), MoveTo::create(kGuideMove, next->getPosition())}));
    }
}

void MagnifierStitching::finishedStitch()
{
    PLAudio::sharedInstance()->playEffectNoCheck("stitch/kw_stitch_pulled_single.mp3");
    // Index 0 matches neither a stitch nor kAllSewn, so touches arriving in the 0.2 s before
    // disappearMag() cannot pull the thread twice.
    _stitchIndex = 0;
    _scene.doParticleExplosionShort(TreatmentScene::worldPositionOf(_needle));
    _scene.resetTool();
    _tear->runAction(
        EaseIn::create(Spawn::create({ScaleTo::create(kPullTime, _tear->getScaleX(), 0.05f), FadeOut::create(kPullTime)}), 1));
    if (_guide) _guide->runAction(FadeOut::create(kPullTime));
    // The delay runs on the scene and is shorter than the 0.4 s pull, so the magnifier starts to
    // leave while the tear is still closing.
    _scene.runAction(Sequence::create({DelayTime::create(0.2f), CallFunc::create([this] { disappearMag(); })}));
    progressStep(true);
}

// Hands the scene back: the patient's tear gets its sewn mark, the level is told, and the
// stitching tool becomes current again so that returnToOrigin() has something to send home.
void MagnifierStitching::disappearMag()
{
    const Size visible = _scene.visibleSize();
    PLAudio::sharedInstance()->playEffectNoCheckWithDelay("ui_whip_right.mp3", 0.45f);
    // Leaving the stitching mode makes isOpen() false, so the touch handlers here refuse input
    // during the slide out.
    _scene.setMode(TreatmentScene::kModeBusy);
    _tapCount = 0;
    _scene.setCurrentTool(_scene.getToolSprite(_spec.toolTag), _spec.buttonIndex);
    if (_target) {
        if (Sprite* sewn = Sprite::create(_spec.sewnMark)) {
            const Size size = _target->getContentSize();
            sewn->setPosition(Vec2(size.width / 2, size.height / 2));
            sewn->setScale(_spec.sewnMarkScale);
            _target->addChild(sewn);
        }
        // Must come before the reset, because the callback receives the tear that _target still
        // holds.
        if (_spec.onSewn) _spec.onSewn(_target.get());
        _target.reset();
    }
    _needle->runAction(EaseElasticIn::create(
        MoveTo::create(kSlideOut, Vec2(visible.width + kOffRight, visible.height / 2 - kNeedleBelowCentre)), kSlidePeriod));
    // The tool's return resets the mode when it lands (at once without a tool),
    // so the tray stays closed while it flies.
    _magnifier->runAction(Sequence::create({
        EaseElasticIn::create(MoveTo::create(kSlideOut, Vec2(visible.width + kOffRight, _magnifier->getPositionY())),
                              kSlidePeriod),
        CallFunc::create([this] {
            _scene.hideSprite(_magnifier);
            _scene.returnToOrigin();
        }),
    }));
    if (PLInstructionManager* hint = _scene.getInstruction()) {
        hint->hide();
        _scene.reorderChild(hint, _magnifier->getZOrder() - 1);
    }
    if (LayerColor* dark = _scene.getDarkLayer()) {
        dark->stopAllActions();
        dark->runAction(FadeTo::create(kDimTime, 0));
    }
}

// Lets the mechanism open itself. A tearTag of 0 turns this off, and then the level has to call
// open().
void MagnifierStitching::toolMoved(int tag, const Vec2&)
{
    if (_spec.tearTag == 0 || tag != _spec.toolTag || isOpen()) return;
    Node* tool = _scene.getCurrentToolNode();
    SkeletonAnimation* skeleton = _scene.getSkeleton();
    if (!tool || !skeleton) return;
    const Vec2 at = TreatmentScene::worldPositionOf(tool);
    for (Node* tear : skeleton->getChildren()) {
        // The distance must be below reach: with 20, a tear at 19.9 opens the magnifier and one at
        // exactly 20 does not. The first match in child order wins, not the nearest.
        if (tear->getTag() != _spec.tearTag || at.distance(TreatmentScene::worldPositionOf(tear)) >= _spec.reach) continue;
        open(tear);
        return;
    }
}

bool MagnifierStitching::touchBegan(const Vec2&)
{
    if (!isOpen()) return false;
    if (_stitchIndex == kAllSewn) {
        finishedStitch();
        return true;
    }
    if (_stitchIndex >= 1 && _stitchIndex <= kStitches) {
        // Puts the needle in hand, which touchMoved() requires, while keeping the button index
        // that was current.
        _scene.setCurrentTool(_needle, _scene.getCurrentButtonIndex());
        // Each touch counts when it begins, even one that goes on to become a stroke. The third
        // calls nextStitch(), which sets the count back to 0.
        if (++_tapCount >= kTapsPerStitch) nextStitch();
    }
    return true;
}

bool MagnifierStitching::touchMoved(const Vec2& p)
{
    if (!isOpen()) return false;
    // The stroke that sews the fifth stitch also gets here: its next move event pulls the thread
    // without the finger being lifted.
    if (_stitchIndex == kAllSewn) {
        finishedStitch();
        return true;
    }
    if (_stitchIndex < 1 || _stitchIndex > kStitches || _scene.getCurrentToolNode() != _needle) return true;
    _needle->setPosition(p);
    const Vec2 point = needlePoint();
    // One move event can do only one of the two checks, so a stroke needs at least two events,
    // first end before second.
    if (!_nearFirstEnd) {
        if (point.distance(firstEnd(_stitchIndex)) < kReach) _nearFirstEnd = true;
    } else if (point.distance(secondEnd(_stitchIndex)) < kReach) {
        nextStitch();
    }
    return true;
}

bool MagnifierStitching::touchEnded(const Vec2&)
{
    if (!isOpen()) return false;
    // A stroke has to be made in one go, so lifting forgets the first end; the tap count is kept.
    _nearFirstEnd = false;
    return true;
}

// Lets go of a tear still held when the game is ended before disappearMag() could do so.
void MagnifierStitching::cleanup() { _target.reset(); }
