/*
 * Drives a treatment level that starts with a box being cut open and ends with a clean one
 * closing. init hands a LevelSheet to TreatmentScene, and the add hooks build the sprites and the
 * mechanisms for thorns, wet patches and stitching. The modeTouch hooks here deal with the
 * scissors alone, and cutBox then brings in the tray. After that, hooks and callbacks leave state
 * in _drying, _frizzFade and _sewnTear, which updateMode turns into fading hair, a completed task
 * or an opened patch menu. newBox needs the first four tasks complete; it finishes the fifth and
 * schedules the end.
 */
#include "levels/Level2.h"

#include "app/PLAudio.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/Speed.h"
#include "engine/base/Random.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/mechanisms/ChoiceMenuTray.h"
#include "levels/mechanisms/MagnifierStitching.h"
#include "levels/mechanisms/PullAndDrop.h"
#include "levels/mechanisms/RandomPlacement.h"
#include "levels/mechanisms/StainWiping.h"
#include "levels/mechanisms/TreatmentKit.h"
#include "widgets/PLChecklist.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLProgressTimer.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

using namespace engine;

namespace {

const SoundLine kSighVoice{"dolly/vo/dolly_sigh_%d.mp3", 2, 0.55f};
const SoundLine kIdleVoice{"dolly/vo/dolly_idle_%d.mp3", 3, 0};
const SoundLine kGiggles{"dolly/vo/dolly_giggles.mp3", 0, 1.8f};

constexpr const char* kOldBoxInstruction = "Instructions/kw_instruction_dolly_oldbox.png";
constexpr const char* kTweezerInstruction = "Instructions/kw_instruction_dolly_tweezer.png";
constexpr const char* kTowelInstruction = "Instructions/kw_instruction_dolly_towel.png";
constexpr const char* kStitchInstruction = "Instructions/kw_instruction_teddy_stitch.png";
constexpr const char* kDryerInstruction = "Instructions/kw_instruction_dolly_hairdryer.png";
constexpr const char* kNewBoxInstruction = "Instructions/kw_instruction_dolly_newbox.png";
constexpr const char* kScissorsOpen = "Tools/kw_work_box_scissors_opening.png";
constexpr const char* kScissorsClosed = "Tools/kw_work_box_scissors_closed.png";
constexpr const char* kTweezersEmpty = "Tools/kw_tweezer_empty.png";
constexpr const char* kScissorsLoop = "dolly/kw_scissors_cutting.mp3";
constexpr const char* kDryerLoop = "dolly/kw_doll_dryer_loop.wav";

// The box, from the centre of the visible area.
const Vec2 kBoxOffset(20.8f, 20.6f);
constexpr float kScissorsBelowCentre = 188.8f;
constexpr float kShadowAboveCentre = 8.2f;
// On a visible height of 768 the scissors start at 384 - 188.8 = 195.2 and the box opens once they
// pass 0.55 * 768 = 422.4, so the cut is an upward drag of about 227.
constexpr float kCutAbove = 0.55f;   // of H: the scissors' y that opens the box
constexpr float kScissorsSwap = 0.4f;
constexpr float kRock = 20;
constexpr float kRockTime = 0.5f;
constexpr float kBoxFly = 0.9f;
constexpr float kBoxClose = 0.7f;
constexpr float kDryerReach = 180;   // skeleton space
// Half speed: the fade from pausedFade takes twice its nominal time, counted only while the dryer
// is near the hair.
constexpr float kDrySpeed = 0.5f;
constexpr float kShake = 1.2f;
constexpr float kShakeStep = 0.01f;
constexpr float kEndAfterBox = 1.8f;
constexpr float kSecondChecklist = 3.5f;
const Vec2 kDryerNozzle(0.175f, 0.675f);
// updateMode compares the button's red value with this one to tell whether it is still grey, so
// the red must differ from the 255 of the white that replaces it.
const Color3B kGreyedOut(100, 100, 100);

// Where the injuries may go, as fractions of their slot's attachment.
const std::vector<Vec2> kTearPoints = {{-0.3f, -0.25f}, {-0.11f, 0.01f}, {-0.05f, 0.275f}, {0.2f, 0.22f}, {0.25f, -0.2f}};
const std::vector<Vec2> kTorsoThorns = {{-0.26f, -0.26f}, {-0.09f, 0.19f}, {0, -0.05f}, {0.26f, 0.25f}, {0.3f, -0.1f}};
const std::vector<Vec2> kLeftArmThorns = {{0.4f, -0.24f}, {0.14f, 0.18f}};
const std::vector<Vec2> kRightArmThorns = {{-0.2f, -0.24f}, {-0.05f, 0.15f}};

// Starts a fade that makes no progress until someone raises the speed of the returned action. At
// the end the node is made invisible, and updateMode reads that as the hair being dry; opacity
// only feeds the progress bar.
Speed* pausedFade(Node* node, float time)
{
    // Speed 0 scales the elapsed time to nothing, so the action stays on the node and keeps its
    // progress. Stopping it would lose how far the fade had got.
    Speed* fade = Speed::create(
        Sequence::create({FadeOut::create(time), CallFunc::create([node] { node->setVisible(false); })}), 0);
    node->runAction(fade);
    return fade;
}

} // namespace

Level2::Level2() = default;
Level2::~Level2() = default;

Level2* Level2::create() { return createWithInit<Level2>(); }

Scene* Level2::scene() { return wrapInScene(create(), 2); }

bool Level2::init()
{
    LevelSheet s;
    s.number = 2;
    s.background = "kw_work_bg_blur_grass.png";
    s.trayIcons = {"Buttons/kw_work_btn_tweezers.png", "Buttons/kw_work_btn_towel.png", "Buttons/kw_work_btn_glove.png",
                   "Buttons/kw_work_btn_hairdryer.png", "Buttons/kw_work_btn_dollbox.png"};
    s.tools = {{kTweezersEmpty, Vec2(0.9f, 0.9f), 80, 1},
               {"Tools/kw_dry_towel.png"},
               {"Tools/kw_work_glove.png"},
               {"Tools/kw_hairdryer.png"},
               {"Tools/kw_work_xray_screen.png"}};   // the new box has no tool in hand: never shown
    s.toolsWaitAt = Vec2(1.5f, 0.5f);
    s.skeletonFile = "RagdollX.pl9";
    s.atlasFile = "RagdollX.atlas";
    s.skeletonScale = 0.5f;
    s.skeletonOffset = Vec2(24, -182.4f);
    s.shadow = "Injuries/kw_doll_shadow.png";
    s.firstInstruction = kOldBoxInstruction;
    s.diagnosis = "Checklist/kw_diagnosis_dolly.png";
    s.leftPupil = "L pupil";
    s.rightPupil = "R pupil";
    s.idle.sighLoop = "sigh idle";
    s.idle.sighOutro = "sigh idle outro";
    s.openingVoice = kSighVoice;
    s.animationVoices = {{"sigh", kSighVoice}, {"head turn slowed", kIdleVoice}};
    // Only thorns and tears are tied to a task by their tags. The towel's task is named in its
    // WipingSpec, and this class completes the dryer and the new box itself.
    s.taggedTasks = {{kTweezers, kThornTag}, {kGlove, kTearTag}};
    s.toolParkedModes = {kModeStitching};
    s.diagnosisMusicVolume = 0.3f;
    s.trayInAfterDiagnosis = false;
    s.pickSetsBlinkIdle = false;
    s.tapHidesInstruction = false;
    // newBox schedules doEndSequence itself, 1.8 seconds after the 0.7 second closing move starts,
    // so the box is seen shut before the end begins.
    s.endWhenAllTasksDone = false;
    s.shortBurstSound = "audio/vamp_chime_short.mp3";
    s.endDelay = 3;
    s.destructorMessage = "level 2 deconstructor!!";
    if (!initWithSheet(std::move(s))) return false;
    // The new box waits, greyed out, until the other four are done.
    if (Sprite* box = getTray()->getButton(kNewBox - 1)) box->setColor(kGreyedOut);
    return true;
}

// Set-up ------------------------------------------------------------------------------------

void Level2::addTools()
{
    TreatmentScene::addTools();
    // The box front and the cut line go in at z 1, so the tools need 2 for the scissors to show
    // above them. addInjuries derives the z of the dryer air from this value: 2 - 1 = 1.
    reorderChild(getToolsLayer(), 2);
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;

    PullDropSpec thorns;
    thorns.toolTag = kTweezers;
    thorns.injuryTag = kThornTag;
    thorns.emptyFrame = kTweezersEmpty;
    thorns.holdingFrame = "Tools/kw_candy_tweezer_torn.png";
    thorns.rotationAfterDrop = 80;
    thorns.pullSound = {"dolly/kw_thorn_pull_%d.mp3", 3, 0, false};
    thorns.dropSound = {"kw_tweezer_drop_%d.mp3", 2, 0, false};
    thorns.trayTag = kThornTrayTag;
    thorns.trayName = "thorn tray";
    thorns.trayFull = "Tools/kw_work_tray_thorn.png";
    _thorns = addMechanism<PullAndDrop>(thorns);

    if ((_scissors = Sprite::create(kScissorsOpen))) {
        _scissors->setPosition(Vec2(W + _scissors->getContentSize().width, H / 2 - kScissorsBelowCentre));
        _scissors->setName("scissors");
        getToolsLayer()->addChild(_scissors, 0, kScissorsTag);
    }
    _scissorsFrame = 0;

    ChoiceMenuSpec patches;
    patches.itemFormat = "extra_patches/kw_dolly_patch_btn_%d.png";
    patches.choiceFormat = patches.itemFormat;
    patches.choiceScale = 0.6f;
    // No tool or injury tag is set in this spec: updateMode opens the menu for the tear kept in
    // _sewnTear.
    _patchTray = addMechanism<ChoiceMenuTray>(patches);

    StitchingSpec stitching;
    stitching.magnifier = "kw_doll_mag_spot.png";
    stitching.tear = "Injuries/kw_doll_mag_tear.png";
    stitching.toolTag = kGlove;
    stitching.buttonIndex = kGlove - 1;
    stitching.sewnMarkScale = 0.4f;
    stitching.tearTag = kTearTag;
    // Only notes the tear; updateMode picks it up later. The RefPtr keeps the node alive across
    // that wait.
    stitching.onSewn = [this](Node* tear) { _sewnTear = tear; };
    _stitching = addMechanism<MagnifierStitching>(stitching);
}

void Level2::addInjuries()
{
    PLSpineSprite* wetHead =
        TreatmentKit::glue(*this, "Injuries/kw_doll_wet_head.png", "Head", Vec2(-0.05f, -0.05f), kWetHeadTag);
    PLSpineSprite* wetBody =
        TreatmentKit::glue(*this, "Injuries/kw_doll_wet_body.png", "Torso", Vec2(-0.09f, -0.06f), kWetBodyTag);
    _frizz = TreatmentKit::glue(*this, "Injuries/kw_doll_hair_frizz.png", "Head", Vec2(0, 0), kFrizzTag);

    WipingSpec towel;
    towel.toolTag = kTowel;
    towel.task = kTowel;
    towel.loopSound = "dolly/kw_doll_towel.mp3";
    towel.instruction = kTowelInstruction;
    towel.reach = 170;
    towel.wipeSpeed = 0.8f;
    _towel = addMechanism<StainWiping>(towel, nullptr);
    _towel->addStain(wetHead);
    _towel->addStain(wetBody);
    if (_frizz) _frizzFade = pausedFade(_frizz, towel.fadeTime);

    if ((_air = TreatmentKit::particles("hairdryerAirParticle.plist"))) {
        _air->setName("dryer air");
        addChild(_air, getToolsLayer()->getZOrder() - 1);
    }

    RandomPlacement::place(*this, {"Injuries/kw_doll_tear.png", "Torso", kTearPoints, 2, kTearTag,
                                   RandomPlacement::turnRandomly});
    const std::string thorn = "Injuries/kw_dolly_torn_small.png";
    RandomPlacement::place(*this, {thorn, "Torso", kTorsoThorns, 2, kThornTag, nullptr});
    RandomPlacement::place(*this, {thorn, "Left arm", kLeftArmThorns, 1, kThornTag, nullptr});
    RandomPlacement::place(*this, {thorn, "Right arm", kRightArmThorns, 1, kThornTag, nullptr});
}

void Level2::addExtras()
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    if (Sprite* shadow = getShadow()) shadow->setPosition(Vec2(getSkeleton()->getPositionX(), H / 2 + kShadowAboveCentre));
    const Vec2 boxAt = Vec2(W / 2, H / 2) + kBoxOffset;
    if ((_boxBack = Sprite::create("kw_doll_box_back_dirty.png"))) {
        _boxBack->setPosition(boxAt);
        _boxBack->setName("box back");
        addChild(_boxBack, 0, kBoxBackTag);
    }
    if ((_boxFront = Sprite::create("kw_doll_box_front_dirty.png"))) {
        _boxFront->setPosition(boxAt);
        _boxFront->setName("box front");
        addChild(_boxFront, 1, kBoxFrontTag);
    }
    // The cut line is placed from the back's size, so it is made only if the back loaded. It sits
    // 0.49 of the width left of the centre, just inside the edge the scissors travel along: for a
    // box 400 wide, 196 against 200.
    if (_boxBack && (_cutLine = Sprite::create("Instructions/kw_dotted_cut_line.png"))) {
        _cutLine->setPosition(Vec2(boxAt.x - 0.49f * _boxBack->getContentSize().width, boxAt.y));
        _cutLine->setName("cut line");
        addChild(_cutLine, 1, kCutLineTag);
        _cutLine->runAction(RepeatForever::create(Sequence::create(
            {DelayTime::create(0.2f), FadeOut::create(1), DelayTime::create(0.2f), FadeIn::create(1)})));
    }
}

void Level2::playOpening()
{
    TreatmentScene::playOpening();
    // The tray stays away until the box is cut: the scissors come instead.
    if (_scissors && _boxBack && !_boxOpened) {
        _scissors->stopAllActions();
        _scissors->runAction(Sequence::create({
            EaseElasticIn::create(MoveTo::create(kBoxFly, Vec2(_boxBack->getPositionX() - _boxBack->getContentSize().width / 2,
                                                                _scissors->getPositionY())),
                                  2),
            CallFunc::create([this] {
                // Started from a callback because a RepeatForever never ends and so cannot be a
                // step of a Sequence. The first swing runs from 0 to -20 degrees, the later ones
                // between -20 and 20, until a touch on the scissors stops them.
                _scissors->runAction(RepeatForever::create(
                    Sequence::create({EaseIn::create(RotateTo::create(kRockTime, -kRock), 2),
                                      EaseIn::create(RotateTo::create(kRockTime, kRock), 2)})));
            }),
        }));
    }
    showInstruction(kOldBoxInstruction);
}

// Opening the box ----------------------------------------------------------------------------------

bool Level2::holdingScissors() const { return _scissors && getCurrentToolNode() == _scissors; }

void Level2::swapScissorsFrame()
{
    _scissorsFrame = 1 - _scissorsFrame;
    _scissors->setSpriteFrame(_scissorsFrame ? kScissorsClosed : kScissorsOpen);
}

bool Level2::modeTouchBegan(const Vec2& p)
{
    // The bounding box is in the space of the tools layer, the parent of the scissors, so the
    // touch has to be converted before the two are compared.
    if (_boxOpened || !_scissors || !_scissors->getBoundingBox().containsPoint(getToolsLayer()->convertToNodeSpace(p)))
        return false;
    PLAudio::sharedInstance()->playEffectLooped(kScissorsLoop);
    setCurrentTool(_scissors, -1);
    _scissors->stopAllActions();
    _scissors->setRotation(0);
    _scissors->runAction(RepeatForever::create(
        Sequence::create({CallFunc::create([this] { swapScissorsFrame(); }), DelayTime::create(kScissorsSwap)})));
    return true;
}

bool Level2::modeTouchMoved(const Vec2& p)
{
    if (!holdingScissors()) return false;
    if (_boxOpened) return true;
    // Only the height follows the finger; x stays on the box edge, so the blades run straight up
    // however the finger strays.
    _scissors->setPositionY(p.y);
    if (_scissors->getPositionY() > kCutAbove * _visibleSize.height) cutBox();
    return true;
}

// After cutBox the tool is already reset, so holdingScissors is false and lifting the finger
// passes through here without stopping the sound loop a second time.
bool Level2::modeTouchEnded(const Vec2&)
{
    if (!holdingScissors()) return false;
    // Let go before the cut: the scissors stop where they are, the box stays shut.
    PLAudio::sharedInstance()->stopCurrentLoopEffect();
    _scissors->stopAllActions();
    resetTool();
    return true;
}

// Throws the old box off the screen, sends the scissors away and lets the tray in. It is reached
// only from modeTouchMoved with the scissors in hand, so _scissors is used without a check.
void Level2::cutBox()
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    PLAudio* audio = PLAudio::sharedInstance();
    audio->stopCurrentLoopEffect();
    audio->playEffectNoCheck("dolly/kw_scissors_boxcut_end.mp3");
    // From here on modeTouchBegan refuses the scissors, so the cut cannot run twice.
    _boxOpened = true;
    if (_boxBack)
        _boxBack->runAction(Spawn::create({EaseIn::create(MoveTo::create(kBoxFly, Vec2(-W / 4, -H)), 2),
                                           RotateBy::create(kBoxFly, -120)}));
    // The front carries the call to boxReset for both halves, which works because both flights
    // last the same 0.9 seconds. Its turn is random: a draw of 170 gives 170 % 80 + 80 = 90
    // degrees.
    if (_boxFront)
        _boxFront->runAction(Spawn::create(
            {Sequence::create({EaseIn::create(MoveTo::create(kBoxFly, Vec2(1.25f * W, -H)), 2),
                               CallFunc::create([this] { boxReset(); })}),
             RotateBy::create(kBoxFly, static_cast<float>(engine::random() % 80 + 80))}));
    if (_cutLine) {
        // The endless blinking has to go first, or its FadeIn would bring the line back while the
        // new fade takes it away.
        _cutLine->stopAllActions();
        _cutLine->runAction(Sequence::create({FadeTo::create(0.3f, 0), Hide::create()}));
    }
    _scissors->stopAllActions();
    resetTool();
    _scissors->runAction(EaseIn::create(MoveTo::create(0.5f, Vec2(_scissors->getPositionX(), 1.5f * H)), 2));
    if (PLInstructionManager* hint = getInstruction()) hint->hide();
    slideTrayIn();
}

// Turns the thrown-off pieces into the clean box and parks them for newBox. They wait at the x the
// closed box will have, one picture height below the bottom edge, so newBox only moves them
// straight up.
void Level2::boxReset()
{
    if (!_boxBack || !_boxFront) return;
    const Vec2 below(_visibleSize.width / 2 + kBoxOffset.x, -_boxBack->getContentSize().height);
    _boxBack->setTexture(std::string("kw_doll_box_back_clean.png"));
    _boxFront->setTexture(std::string("kw_doll_box_front_clean.png"));
    for (Sprite* piece : {_boxBack, _boxFront}) {
        piece->stopAllActions();
        piece->setPosition(below);
        piece->setRotation(0);
    }
}

// Tool picks and hints -------------------------------------------------------------------------------

void Level2::getCurrentTool(int tag)
{
    // Tag 5 has no tool to hold, so it does not go to the base method. replaceButton comes before
    // newBox's checks and so runs even when newBox declines.
    if (tag != kNewBox) {
        TreatmentScene::getCurrentTool(tag);
        return;
    }
    replaceButton();
    newBox();
}

// Closes the clean box, provided tasks 1 to 4 are done, the fifth is not, and both pieces exist.
// Otherwise it returns before any sound or movement, so an early or repeated tap changes nothing
// here.
void Level2::newBox()
{
    PLTray* tray = getTray();
    for (int task = 1; task < kNewBox; ++task)
        if (!tray->isTaskComplete(task)) return;
    if (tray->isTaskComplete(kNewBox) || !_boxBack || !_boxFront) return;
    PLAudio::sharedInstance()->playEffectNoCheck("dolly/kw_doll_new_box.mp3");
    const Vec2 boxAt = Vec2(_visibleSize.width / 2, _visibleSize.height / 2) + kBoxOffset;
    for (Sprite* piece : {_boxBack, _boxFront}) {
        piece->stopAllActions();
        piece->runAction(EaseExponentialOut::create(MoveTo::create(kBoxClose, boxAt)));
    }
    showInstruction(kNewBoxInstruction);
    completeTask(kNewBox, "", "");
    // _endScheduled keeps the end sequence from being queued twice; no code in this class clears
    // it.
    if (tray->isAllTasksComplete() && !isLevelEnded() && !_endScheduled) {
        _endScheduled = true;
        scheduleOnce([this](float) { doEndSequence(); }, kEndAfterBox, "endSequence");
    }
}

// For tweezers and glove this shows arrows and a picture while the task is open. For the dryer it
// also starts the machine: loop, air and shake run even when the hair is finished, and
// releaseDryer is the counterpart that ends them.
void Level2::showToolHint(int tag)
{
    const bool open = !getTray()->isTaskComplete(tag);
    switch (tag) {
    case kTweezers:
        if (!open) break;
        pointArrowAtEach(kThornTag, Vec2(0.4f, 0.6f));
        showInstruction(kTweezerInstruction);
        break;
    case kGlove:
        if (!open) break;
        pointArrowAtEach(kTearTag, Vec2(0.5f, 1.5f));
        showInstruction(kStitchInstruction);
        break;
    case kDryer: {
        Node* dryer = getCurrentToolNode();
        if (!dryer) break;
        PLAudio::sharedInstance()->playEffectLooped(kDryerLoop);
        if (_air) {
            _air->setPosition(dryerNozzle());
            _air->resetSystem();
            _air->setVisible(true);
        }
        // The four steps add up to zero, 1.2 - 1.2 - 1.2 + 1.2, so the shake leaves no drift
        // however long it runs; one round takes 0.04 seconds.
        dryer->runAction(RepeatForever::create(Sequence::create(
            {MoveBy::create(kShakeStep, Vec2(kShake, 0)), MoveBy::create(kShakeStep, Vec2(-kShake, 0)),
             MoveBy::create(kShakeStep, Vec2(-kShake, 0)), MoveBy::create(kShakeStep, Vec2(kShake, 0))})));
        if (open) {
            if (PLProgressTimer* bar = getProgressBar()) bar->appear();
            showInstruction(kDryerInstruction);
        }
        break;
    }
    default: break;   // the towel's hint is the wiping's; the new box has none
    }
}

// Treatments while dragging ------------------------------------------------------------------------

Vec2 Level2::dryerNozzle() const
{
    // On a picture 200 by 100 the nozzle is at (35, 67.5) before the conversion to world space.
    // With no dryer sprite the result is a default Vec2.
    Sprite* dryer = getToolSprite(kDryer);
    if (!dryer) return Vec2();
    const Size size = dryer->getContentSize();
    return dryer->convertToWorldSpace(Vec2(kDryerNozzle.x * size.width, kDryerNozzle.y * size.height));
}

void Level2::toolMoved(int tag, const Vec2& p)
{
    if (tag != kDryer) return;
    if (_air) _air->setPosition(dryerNozzle());
    // The finger and the hair are compared in skeleton space, where _frizz has its position. A
    // finger 100 across and 140 up from it is about 172 away, inside the reach of 180.
    const Vec2 local = getSkeleton()->convertToNodeSpace(p);
    if (_frizz && _frizz->isVisible() && local.distance(_frizz->getPosition()) < kDryerReach) {
        _drying = true;
    } else {
        if (_frizzFade) _frizzFade->setSpeed(0);
        _drying = false;
    }
}

void Level2::toolReleased(int tag)
{
    if (tag == kDryer) releaseDryer();
}

void Level2::releaseDryer()
{
    PLAudio* audio = PLAudio::sharedInstance();
    audio->stopCurrentLoopEffect();
    audio->playEffectNoCheck("dolly/kw_doll_dryer_outro.mp3");
    if (_air) {
        _air->stopSystem();
        _air->setVisible(false);
    }
    // The fade is paused, not stopped, so the next use of the dryer goes on from the opacity
    // reached now.
    if (_frizzFade) _frizzFade->setSpeed(0);
    _drying = false;
    if (PLProgressTimer* bar = getProgressBar()) bar->hide();
    // The shake would otherwise run on the hidden dryer for ever.
    if (Sprite* dryer = getToolSprite(kDryer)) dryer->stopAllActions();
}

void Level2::updateMode(float)
{
    PLTray* tray = getTray();
    // The new box turns white once the other four are done.
    if (Sprite* box = tray->getButton(kNewBox - 1); box && box->getColor().r == kGreyedOut.r &&
                                                    !tray->isTaskComplete(kNewBox)) {
        bool ready = true;
        for (int task = 1; task < kNewBox; ++task) ready = ready && tray->isTaskComplete(task);
        if (ready) box->setColor(Color3B(255, 255, 255));
    }

    if (_drying && _frizz && _frizzFade) {
        // Set again on each update, so the hair keeps drying while the finger rests inside the
        // reach and no move event arrives.
        _frizzFade->setSpeed(kDrySpeed);
        // Opacity 255 is 0 percent and opacity 0 is 100; at 102 the bar shows (1 - 0.4) * 100 =
        // 60.
        if (PLProgressTimer* bar = getProgressBar()) bar->setPercentage((1 - _frizz->getOpacity() / 255.0f) * 100);
        if (!_frizz->isVisible() && !tray->isTaskComplete(kDryer)) completeTask(kDryer);
    }

    // The patch goes on a sewn tear once the glove has landed (the menu
    // needs the scene in no mode to open and close cleanly).
    if (_sewnTear && getMode() == kModeNone && !getCurrentToolNode()) {
        _patchTray->open(_sewnTear.get());
        // Cleared straight away so that the menu opens once per sewn tear.
        _sewnTear.reset();
    }
}

// The end ---------------------------------------------------------------------------------------------

void Level2::playEndAnimations()
{
    queueAnimation("happy to sad");
    getSkeleton()->setAnimation(1, _sheet.idle.headTurn, false);
    queueAnimation("Fixed");
    playSoundLine(kGiggles);
    runAction(Sequence::create({DelayTime::create(kSecondChecklist), CallFunc::create([this] {
                                    playEndChecklistEffect();
                                    if (PLChecklist* checklist = getChecklist()) checklist->showChecklist();
                                })}));
    if (PLInstructionManager* hint = getInstruction()) hint->hide();
}

void Level2::menuCloseCallback(Ref* sender)
{
    auto* node = dynamic_cast<Node*>(sender);
    // The next button gets its click sound and has its actions stopped before the base class
    // handles the press. The cast gives null for a sender that is no Node, and that skips this
    // part.
    if (node && !isCleanedUp() && node->getTag() == kNextButtonTag) {
        PLAudio::sharedInstance()->playEffectNoCheck(kButtonPush);
        node->stopAllActions();
    }
    TreatmentScene::menuCloseCallback(sender);
}

void Level2::cleanupLevel()
{
    // Both are owning references. Once they are null, updateMode, toolMoved and releaseDryer skip
    // the steps that use them.
    _frizzFade.reset();
    _sewnTear.reset();
}
