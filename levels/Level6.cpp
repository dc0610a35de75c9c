/*
 * Sets up the treatment of a fire engine skeleton with five tools and runs the parts the shared
 * mechanisms do not cover: fitting lights and siren, choosing a back light, and pumping two tyres.
 * Moving a tool reaches toolMoved, which compares positions with slot centres cached by
 * updateSlotPoints and starts the matching treatment. Pumping is a mode of its own: startPump
 * enters it and makes the counters fresh, the touch handlers turn drags and taps into pumpTyre
 * calls, and endPump gives the tube back. updateMode watches the two wheel flags and starts the
 * end sequence once the tray reports all tasks done.
 */
#include "levels/Level6.h"

#include "app/PLAudio.h"
#include "app/PLKeys.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/Animate.h"
#include "engine/actions/ProgressFromTo.h"
#include "engine/audio/AudioEngine.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "levels/mechanisms/ChoiceMenuTray.h"
#include "levels/mechanisms/StainWiping.h"
#include "levels/mechanisms/TreatmentKit.h"
#include "platform/PLAdMobWrapper.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLProgressTimer.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

#include <cstdio>

using namespace engine;

namespace {

constexpr const char* kMudInstruction = "Instructions/kw_instruction_robo_mud.png";
constexpr const char* kSirenInstruction = "Instructions/kw_instruction_fire_siren.png";
constexpr const char* kBackLightInstruction = "Instructions/kw_instruction_fire_big_light.png";
constexpr const char* kHeadlightInstruction = "Instructions/kw_instruction_fire_bulb.png";
constexpr const char* kTubeInstruction = "Instructions/kw_instruction_fire_pump_1.png";
constexpr const char* kPumpInstruction = "Instructions/kw_instruction_fire_pump_2.png";
constexpr const char* kSprayAmbience = "audio/fire_engine/kw_fire_spray_bg.wav";
constexpr const char* kHappyLoop = "sad to happy loop";
constexpr const char* kIdle = "sad blinking";

constexpr float kMudWipeSpeed = 0.65f;
constexpr float kMudScale = 0.88f;
constexpr float kSprayFrameTime = 0.05f;
constexpr int kSprayFrames = 4;
constexpr float kAmbienceMusicVolume = 0.3f;
constexpr float kArrowOffset = 0.05f;   // of W and H, past the part
constexpr float kPumpRise = 0.5f;
constexpr float kHandleRise = 0.3f;
constexpr float kHandleTime = 0.3f;
// What each pump but the last adds to the bar; the last one fills it to 100 whatever it shows.
constexpr float kProgressStep = 33;
// The handle, in pump-unit heights: where it rests armed, the band it
// follows the finger in, and how low it must come to pump.
constexpr float kHandleTop = 1.5f;
constexpr float kHandleBottom = 1.1f;
constexpr float kHandleStart = 1.05f;
// Has to lie above kHandleBottom, or the handle could never be dragged low enough to pump. For a
// unit 200 high the handle follows the finger between 220 and 300 and counts as down at 230 or
// lower.
constexpr float kHandlePumps = 1.15f;
// The tube follows the finger sideways only left of this (from the middle
// of the screen): far enough right for its tip to reach the back tyre on
// every screen, not over the pump.
constexpr float kTubeRightLimit = 96;

// Two hops of 15 with no net movement, so the bar ends where it began. A missing bar is ignored.
void jumpBar(PLProgressTimer* bar)
{
    if (bar) bar->runAction(JumpBy::create(0.7f, Vec2(0, 0), 15, 2));
}

// The middle of the slot's current picture (skeleton space); false when empty.
bool slotCentre(const SkeletonAnimation* skeleton, const char* slot, Vec2& centre)
{
    // Corners 0 and 2 are opposite, so their mean is the middle even when the picture is turned:
    // (0, 0) and (40, 20) give (20, 10). On failure centre is left as it was, which
    // updateSlotPoints relies on to try again.
    RegionAttachment::Corners corners{};
    if (!skeleton || !skeleton->getSlotVertices(slot, corners)) return false;
    centre = (corners[0] + corners[2]) * 0.5f;
    return true;
}

} // namespace

Level6::Level6() = default;
Level6::~Level6() = default;

Level6* Level6::create() { return createWithInit<Level6>(); }

Scene* Level6::scene() { return wrapInScene(create(), 6); }

bool Level6::init()
{
    LevelSheet s;
    s.number = 6;
    s.background = "kw_ambulance_bg_shadow.png";
    // The order here and in s.tools is that of the tool tags, which run one ahead of the index;
    // endPump uses the same rule when it passes kPump - 1.
    s.trayIcons = {"Buttons/kw_work_btn_sponge.png", "Buttons/kw_work_btn_siren.png", "Buttons/kw_work_btn_backlight.png",
                   "Buttons/kw_work_btn_light.png", "Buttons/kw_work_btn_pump.png"};
    s.tools = {{"Tools/kw_sponge.png"},
               {"Tools/menu_siren.png"},
               {"Tools/menu_back_light.png"},
               {"Tools/kw_ambulance_use_light.png"},
               {"Tools/kw_ambulance_pump_tube.png", Vec2(0.8f, 0.8f)}};
    s.toolsWaitAt = Vec2(1.5f, 0.5f);
    s.skeletonFile = "FireBrigadeX.pl9";
    s.atlasFile = "FireBrigadeX.atlas";
    s.skeletonScale = 0.44f;
    s.skeletonOffset = Vec2(24, -76.8f);
    s.shadow = "";
    s.firstInstruction = "Instructions/kw_instruction_teddy_eye.png";
    s.diagnosis = "Checklist/kw_diagnosis_ambulance_fixed.png";
    s.leftPupil = "Back Pupil";
    s.rightPupil = "front eye";
    s.pupilAxesFollowScreen = true;
    s.eyeReferenceAbove = -24;
    s.startTrack0 = {kIdle, "front wheel wiggle", "siren wiggle"};
    s.startTrack1 = {kIdle, "back light wiggle", "Headlights wiggle"};
    // The same animation in each place, so whichever idle the framework asks for, the engine does
    // the same thing.
    s.idle = IdleNames{kIdle, kIdle, kIdle, kIdle, kIdle};
    s.openingAnimation = kIdle;
    s.diagnosisMusicVolume = kAmbienceMusicVolume;
    s.happyReaction = kHappyLoop;   // the mud's; the others name their own
    s.sadReturn = "";
    s.toolParkedModes = {kModeBackLightMenu, kModePumping};
    // The end is checked by this level in every mode.
    s.endWhenAllTasksDone = false;
    s.endDelay = 6;
    s.nextAfterChecklist = false;
    s.destructorMessage = "level 6 deconstructor!!";
    // This patient neither marks the game as played nor shows the banner to
    // a first-time player, and leaves the tool in hand alone.
    s.setUp.bannerOnlyWhenPlayedBefore = true;
    s.setUp.musicVolumeOnlyWithMusic = true;
    s.setUp.storeOnlyNextLevel = true;
    s.setUp.toolsBeforeProgressBar = true;
    s.setUp.resetToolAtSetUp = false;
    return initWithSheet(std::move(s));
}

// Set-up ------------------------------------------------------------------------------------

void Level6::addTools()
{
    TreatmentScene::addTools();
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    // Two screen widths across, well past the right edge. toolMoved and showToolHint later take
    // over the tube's sideways place through _tubeX.
    if (Sprite* tube = getToolSprite(kPump)) tube->setPosition(Vec2(2 * W, H / 2));
    addPump();
    if ((_handHint = Sprite::create("Instructions/kw_ambulance_hand_instruction.png"))) {
        // Waits off screen; startPump brings it in beside the pump.
        _handHint->setPosition(Vec2(1.5f * W, 0.5f * H));
        _handHint->setName("hand hint");
        addChild(_handHint, kToolsZ + 1, kHandHintTag);
    }
    addBacklightMenuTray();
}

void Level6::addPump()
{
    // If a picture does not load, its pointer stays null; the code that moves the pump or its
    // handle tests for that.
    if (!(_pumpUnit = Sprite::create("Tools/kw_ambulance_pump_unit.png"))) return;
    // Starts a full screen height below the bottom edge. startPump raises it and endPump sends it
    // back to this same height.
    _pumpUnit->setPosition(Vec2(_visibleSize.width / 2 + 64, -_visibleSize.height));
    _pumpUnit->setName("pump");
    getToolsLayer()->addChild(_pumpUnit, 0, kPumpUnitTag);
    if ((_pumpHandle = Sprite::create("Tools/kw_ambulance_pump_handle.png"))) {
        const Size unit = _pumpUnit->getContentSize();
        // Anchored at the middle of its top edge, so the handle's y is the height of its top. The
        // kHandle heights are measured that way.
        _pumpHandle->setAnchorPoint(Vec2(0.5f, 1));
        _pumpHandle->setPosition(Vec2(0.65f * unit.width, kHandleStart * unit.height));
        _pumpHandle->setName("pump handle");
        // Drawn behind the unit, which hides the handle's lower part as it goes down. Being its
        // child, the handle has positions in the unit's space and rises with it.
        _pumpUnit->addChild(_pumpHandle, -1, kPumpHandleTag);
    }
}

void Level6::addBacklightMenuTray()
{
    ChoiceMenuSpec colours;
    colours.itemFormat = "MenuItems/kw_ambulance_tray_backlight_btn_%d.png";
    colours.count = 12;
    colours.columns = 2;
    colours.itemScale = 1;
    colours.columnStep = 0.38f;
    colours.columnShift = 0.25f;
    colours.top = 0.85f;
    colours.rowStep = 1;
    colours.mode = kModeBackLightMenu;
    colours.chosenSound = "fire_engine/kw_fire_beep_beep.mp3";
    // Twelve items in two columns make six rows. The chosen item's number is passed on to
    // backlightChosen, which turns it into an attachment name.
    colours.onChosen = [this](int colour) { backlightChosen(colour); };
    _backLightTray = addMechanism<ChoiceMenuTray>(colours);
}

void Level6::addInjuries()
{
    PLSpineSprite* mud = TreatmentKit::glue(*this, "Injuries/kw_ambulance_mud_tarvel.png", "Back", Vec2(0.1f, -0.05f), kMudTag);
    if (mud) mud->setScale(kMudScale);
    if ((_bubbles = TreatmentKit::particles("spongeBubbles.plist"))) {
        _bubbles->setName("sponge bubbles");
        addChild(_bubbles, kToolsZ - 1);
    }
    WipingSpec wiping;
    wiping.toolTag = kSponge;
    wiping.task = kSponge;
    wiping.instruction = kMudInstruction;
    wiping.wipeSpeed = kMudWipeSpeed;
    wiping.overStain = true;
    _wiping = addMechanism<StainWiping>(wiping, _bubbles);
    _wiping->addStain(mud);

    // updateMode completes the pump task only when both flags are set, so each wheel has to be
    // pumped once.
    _backWheelPumped = false;
    _frontWheelPumped = false;

    std::vector<std::string> frames;
    for (int i = 1; i <= kSprayFrames; ++i) {
        char name[64];
        // With a one-digit frame number the name has 39 characters, so it fits the buffer with
        // room to spare.
        std::snprintf(name, sizeof name, "Injuries/kw_ambulance_water_spray_%d.png", i);
        frames.emplace_back(name);
    }
    if ((_waterSpray = TreatmentKit::glue(*this, frames.front(), "Hose", Vec2(0.66f, 0.265f), kUntreatedTag, -1))) {
        _waterSpray->setName("water spray");
        // Four frames of 0.05 seconds repeat every 0.2 seconds. The action has no end of its own;
        // playEndAnimations or cleanupLevel stops it.
        _sprayAnimation = RepeatForever::create(Animate::create(Animation::createWithFrameNames(frames, kSprayFrameTime)));
        _waterSpray->runAction(static_cast<RepeatForever*>(_sprayAnimation.get()));
    }
}

void Level6::addExtras()
{
    // The hint stands above the tools here.
    if (PLInstructionManager* hint = getInstruction()) reorderChild(hint, kToolsZ + 1);
    // With the diagnosis pop-up: the water is heard from then on.
    scheduleOnce([this](float) { startSprayAmbience(); }, kCelebrationDelay, "sprayAmbience");
}

void Level6::startSprayAmbience()
{
    // The start is delayed, so it may come after the end sequence has already stopped the sound;
    // the second test keeps the loop from starting then. The first keeps a second loop from
    // overwriting the only handle to the one playing.
    if (_sprayAmbiencePlaying || isLevelEnded()) return;
    _sprayAmbience = AudioEngine::getInstance()->playEffect(kSprayAmbience, true, 1, 0, 1);
    _sprayAmbiencePlaying = true;
}

void Level6::stopSprayAmbience()
{
    // Both playEndAnimations and cleanupLevel call this. The flag makes the second call do nothing
    // instead of stopping an old handle.
    if (!_sprayAmbiencePlaying) return;
    AudioEngine::getInstance()->stopEffect(_sprayAmbience);
    _sprayAmbiencePlaying = false;
}

bool Level6::isWheelPumped(const std::string& wheel) const
{
    // A name that is neither wheel gives false.
    return wheel == kBackWheel ? _backWheelPumped : wheel == kFrontWheel && _frontWheelPumped;
}

// Each frame, in every mode ----------------------------------------------------------------------

void Level6::updateSlotPoints()
{
    const SkeletonAnimation* skeleton = getSkeleton();
    // A zero point means not found yet. Each one is looked up every frame until its slot has a
    // picture, and is then kept, so later swaps of attachment do not shift it. The points are in
    // skeleton space and go through skeletonToWorld at each use.
    if (_sirenPoint == Vec2()) slotCentre(skeleton, "Siren", _sirenPoint);
    if (_backLightPoint == Vec2()) slotCentre(skeleton, "Back light", _backLightPoint);
    if (_headlightPoint == Vec2()) slotCentre(skeleton, "Front light right", _headlightPoint);
    if (_backWheelPoint == Vec2()) slotCentre(skeleton, kBackWheel, _backWheelPoint);
    if (_frontWheelPoint == Vec2()) slotCentre(skeleton, kFrontWheel, _frontWheelPoint);
}

void Level6::updateMode(float)
{
    updateSlotPoints();
    // Runs before the test for the end, so a last tyre can complete the task and start the end
    // sequence in the same frame. The check on the tray keeps it from being completed again in
    // later frames.
    if (_backWheelPumped && _frontWheelPumped && !getTray()->isTaskComplete(kPump))
        completeTask(kPump, "Wheels fixed", kHappyLoop);
    // isLevelEnded keeps the sequence from being started again on each following frame.
    if (getTray()->isAllTasksComplete() && !isLevelEnded()) doEndSequence();
}

// Picks and hints -------------------------------------------------------------------------------

void Level6::showToolHint(int tag)
{
    // On a screen of 480 by 320 this is (24, 16). It is added in skeleton space, before the
    // conversion to world, so it scales with the skeleton.
    const Vec2 past(kArrowOffset * _visibleSize.width, kArrowOffset * _visibleSize.height);
    switch (tag) {
    case kSiren:
        pointArrowAt(skeletonToWorld(_sirenPoint + past));
        showInstruction(kSirenInstruction);
        break;
    case kBackLight:
        pointArrowAt(skeletonToWorld(_backLightPoint + past));
        showInstruction(kBackLightInstruction);
        break;
    case kHeadlights:
        pointArrowAt(skeletonToWorld(_headlightPoint + past));
        showInstruction(kHeadlightInstruction);
        break;
    case kPump:
        // Remembers where the tube is now, so a first move beyond the sideways limit has a
        // sensible x to hold.
        if (Node* tube = getCurrentToolNode()) _tubeX = tube->getPositionX();
        // The arrow names the front wheel first, but that is only a suggestion: toolMoved accepts
        // whichever flat tyre the tip reaches.
        if (!_frontWheelPumped) pointArrowAt(skeletonToWorld(_frontWheelPoint + past));
        else if (!_backWheelPumped) pointArrowAt(skeletonToWorld(_backWheelPoint + past));
        showInstruction(kTubeInstruction);
        break;
    default: break;   // the sponge's hint is the wiping's
    }
}

// Touches ---------------------------------------------------------------------------------------

bool Level6::modeTouchBegan(const Vec2& p)
{
    if (getMode() == kModePumping) {
        // Makes the handle the current tool, since modeTouchMoved ignores drags while anything
        // else is in hand.
        if (_pumpHandle) setCurrentTool(_pumpHandle, getCurrentButtonIndex());
        // Marks a possible tap. A move clears it; if it is still set at the lift, the tap counts
        // as a pump.
        if (touchesPump(p)) _pumpHeld = true;
        return true;
    }
    // A last pump by a tap leaves the tube in hand with no finger on it:
    // the next finger takes it up again rather than a second tool.
    return getCurrentToolNode() && getCurrentToolNode()->getTag() == kPump;
}

bool Level6::touchesPump(const Vec2& p) const
{
    // Two boxes in two spaces: the unit's is in its parent's space, the handle's in the unit's
    // own. The point has to be converted separately for each.
    if (!_pumpUnit || !_pumpUnit->getParent()) return false;
    if (_pumpUnit->getBoundingBox().containsPoint(_pumpUnit->getParent()->convertToNodeSpace(p))) return true;
    return _pumpHandle && _pumpHandle->getBoundingBox().containsPoint(_pumpUnit->convertToNodeSpace(p));
}

float Level6::unitHeight() const { return _pumpUnit ? _pumpUnit->getContentSize().height : 0; }

bool Level6::modeTouchMoved(const Vec2& p)
{
    if (getMode() != kModePumping) return false;
    // True even without a handle in hand: during pumping a move is never left for the ordinary
    // tool handling.
    if (!_pumpHandle || getCurrentToolNode() != _pumpHandle) return true;
    // A finger that moves is dragging, so its lift must not count as a tap as well.
    _pumpHeld = false;
    const float h = unitHeight();
    const float y = _pumpUnit->convertToNodeSpace(p).y;
    // Inside the band the handle follows the finger and is armed; outside it, an armed handle that
    // was left low enough pumps. With a unit 200 high, a finger at 250 arms it, 225 takes the
    // handle to 225, and 215 leaves the band: 225 is below 230, so it pumps. Leaving at the top,
    // say from 290, does not.
    if (y > kHandleBottom * h && y < kHandleTop * h && _pumpCount <= kPumpsPerTyre - 1) {
        // Stops any rise still running, which would otherwise pull the handle away from the
        // finger.
        _pumpHandle->stopAllActions();
        _pumpHandle->setPositionY(y);
        _pumpArmed = true;
    } else if (_pumpHandle->getPositionY() <= kHandlePumps * h && _pumpArmed) {
        pumpTyre();
    }
    return true;
}

bool Level6::modeTouchEnded(const Vec2&)
{
    if (getMode() != kModePumping) return false;
    // The flag is cleared after pumpTyre, which reads it to tell a tap from a drag.
    if (_pumpHeld) {
        pumpTyre();
        _pumpHeld = false;
    }
    return true;
}

void Level6::toolMoved(int tag, const Vec2& p)
{
    Node* tool = getCurrentToolNode();
    if (!tool) return;
    switch (tag) {
    case kSiren:
    case kHeadlights: fitPart(tag, p); break;
    case kBackLight:
        // The distance is measured from the finger. Opening the menu completes nothing; the task
        // waits for a colour to be chosen.
        if (getMode() < 1 && p.distance(skeletonToWorld(_backLightPoint)) < kReach) _backLightTray->open(nullptr);
        break;
    case kPump: {
        // Up and down always; sideways only short of the pump.
        if (p.x < _visibleSize.width / 2 + kTubeRightLimit) _tubeX = p.x;
        else tool->setPosition(Vec2(_tubeX, p.y));
        // Keeps startPump from running again, and resetting the count, while a tyre is being
        // pumped.
        if (getMode() == kModePumping || !tool->isVisible()) break;
        const Size size = tool->getContentSize();
        // The top right corner of the picture, in world space, is the end that must touch the
        // tyre; the finger's own place does not matter here.
        const Vec2 tip = tool->convertToWorldSpace(Vec2(size.width, size.height));
        // A pumped wheel is skipped, so resting the tube on it does not start the pump again.
        if (!_backWheelPumped && tip.distance(skeletonToWorld(_backWheelPoint)) < kReach) startPump(kBackWheel);
        else if (!_frontWheelPumped && tip.distance(skeletonToWorld(_frontWheelPoint)) < kReach) startPump(kFrontWheel);
        break;
    }
    default: break;
    }
}

// Treatments ------------------------------------------------------------------------------------

void Level6::fitPart(int tag, const Vec2& p)
{
    Node* part = getCurrentToolNode();
    const bool siren = tag == kSiren;
    // Moves keep coming until the finger lifts, and a hidden part is one already fitted; without
    // that test the sound and animation would start again on each move. The part is used
    // unchecked, since toolMoved has already returned if no tool is in hand.
    if (!part->isVisible() || p.distance(skeletonToWorld(siren ? _sirenPoint : _headlightPoint)) >= kReach) return;
    PLAudio::sharedInstance()->playEffectNoCheck(siren ? "fire_engine/kw_siren_isolated.mp3"
                                                       : "fire_engine/kw_replace_headlamps.mp3");
    // The part stays in hand, unseen, until the finger lifts.
    part->setVisible(false);
    if (!siren) {
        // One touch at the right headlight fits both.
        getSkeleton()->setAttachment("Front light right", "Front Light right/Front light right");
        getSkeleton()->setAttachment("Front light left", "Front Light left/Front light left");
    }
    // "siren fixed" puts the mended siren in by itself.
    playAnimationNoWait(siren ? "siren fixed" : "Headlights fixed");
    if (!getTray()->isTaskComplete(tag)) completeTask(tag, "", kHappyLoop);
}

void Level6::backlightChosen(int colour)
{
    char attachment[64];
    // The first colour's attachment has no number in its name; colour 7 gives "Back Light/Back
    // light 7".
    if (colour == 1) std::snprintf(attachment, sizeof attachment, "Back Light/Back light");
    else std::snprintf(attachment, sizeof attachment, "Back Light/Back light %d", colour);
    getSkeleton()->setAttachment("Back light", attachment);
    // A later change of colour still swaps the light and plays the animation, but does not
    // complete the task again.
    if (!getTray()->isTaskComplete(kBackLight)) completeTask(kBackLight, "", "");
    playAnimationNoWait("back light fixed");
}

void Level6::startPump(const std::string& wheel)
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    setMode(kModePumping);
    if (_pumpUnit) {
        const float h = unitHeight();
        // Cancels a descent still running from the wheel before, which would fight the rise.
        _pumpUnit->stopAllActions();
        // Half its own height puts the bottom of the unit on the lower edge of the screen.
        _pumpUnit->runAction(EaseIn::create(MoveTo::create(kPumpRise, Vec2(_pumpUnit->getPositionX(), 0.5f * h)), 1));
        if (_pumpHandle) {
            _pumpHandle->stopAllActions();
            // Waits for the unit to arrive, then lifts the handle, so it stands ready after 0.5 +
            // 0.3 = 0.8 seconds.
            _pumpHandle->runAction(Sequence::create(
                {DelayTime::create(kPumpRise),
                 EaseIn::create(MoveTo::create(kHandleRise, Vec2(_pumpHandle->getPositionX(), kHandleTop * h)), 1)}));
        }
    }
    if (_handHint) {
        // The previous showing ended in a fade to nothing, so the opacity must be put back for the
        // second tyre. The hand then waits 1 second, slides down 96 in 1.2 and fades.
        _handHint->stopAllActions();
        _handHint->setOpacity(255);
        _handHint->setPosition(Vec2(W / 2 + 96, H / 2 + 48));
        _handHint->runAction(Sequence::create({DelayTime::create(1), MoveTo::create(1.2f, Vec2(W / 2 + 96, H / 2 - 48)),
                                               FadeOut::create(0.75f)}));
    }
    _wheelBeingPumped = wheel;
    _pumpCount = 0;
    // Armed from the start, so the first pull down counts without an upward drag before it.
    _pumpArmed = true;
    _pumpHeld = false;
    if (PLProgressTimer* bar = getProgressBar()) bar->appear();
    if (PLInstructionManager* hint = getInstruction()) hint->additionalInstructionSeq(kPumpInstruction);
}

void Level6::pumpTyre()
{
    PLAudio::sharedInstance()->playEffectNoCheck("fire_engine/kw_air_pump.mp3");
    // One pull counts once; dragging the handle back into its band in modeTouchMoved arms it
    // again.
    _pumpArmed = false;
    ++_pumpCount;
    PLProgressTimer* bar = getProgressBar();
    const float from = bar ? bar->getPercentage() : 0;
    const float h = unitHeight();
    // Uses the handle unchecked, so it is called only where _pumpHandle has been tested.
    auto handleTo = [this, h](float units) {
        return EaseIn::create(MoveTo::create(kHandleTime, Vec2(_pumpHandle->getPositionX(), units * h)), 1);
    };
    if (_pumpCount < kPumpsPerTyre) {
        jumpBar(bar);
        // Not the last pump yet: a bar at 33 goes to 66.
        if (bar) bar->runAction(ProgressFromTo::create(0.3f, from, from + kProgressStep));
        if (_pumpHandle) {
            _pumpHandle->stopAllActions();
            // After a tap the handle plays the whole stroke, down and up, in 0.6 seconds. After a
            // drag the finger has already brought it down, so it only rises.
            if (_pumpHeld) _pumpHandle->runAction(Sequence::create({handleTo(kHandleBottom), handleTo(kHandleTop)}));
            else _pumpHandle->runAction(handleTo(kHandleTop));
        }
        return;
    }
    PLAudio::sharedInstance()->playEffectNoCheck("fire_engine/kw_fire_wheel_pump.mp3");
    if (_pumpHandle && _pumpHeld) {
        _pumpHandle->stopAllActions();
        _pumpHandle->runAction(handleTo(kHandleBottom));
    }
    // The attachment for the full tyre is named after the slot, so the wheel's name serves for
    // both.
    getSkeleton()->setAttachment(_wheelBeingPumped, "Body parts/" + _wheelBeingPumped);
    jumpBar(bar);
    if (bar) bar->runAction(ProgressFromTo::create(0.3f, from, 100));
    // Lets go of the handle before endPump puts the tube back in hand.
    setCurrentTool(nullptr, getCurrentButtonIndex());
    if (_wheelBeingPumped == kBackWheel) _backWheelPumped = true;
    else _frontWheelPumped = true;
    endPump();
}

void Level6::endPump()
{
    if (PLProgressTimer* bar = getProgressBar()) bar->hide();
    resetMode();
    Sprite* tube = getToolSprite(kPump);
    // Button indices count from 0 and tool tags from 1, hence the minus one. _tubeX is then
    // refreshed, as it may hold a place from before the pumping.
    setCurrentTool(tube, kPump - 1);
    if (tube) _tubeX = tube->getPositionX();
    if (_pumpUnit)
        _pumpUnit->runAction(Sequence::create(
            {DelayTime::create(0.5f),
             EaseIn::create(MoveTo::create(0.5f, Vec2(_pumpUnit->getPositionX(), -_visibleSize.height)), 1)}));
}

// The end ---------------------------------------------------------------------------------------

void Level6::playEndAnimations()
{
    PLAudio::sharedInstance()->playEffectNoCheck("fire_engine/kw_fire_beep.mp3");
    queueAnimation("toy fixed");
    stopSprayAmbience();
    // Hiding the water along with its sound lets both end together; a spray that is already hidden
    // is left as it is.
    if (_waterSpray && _waterSpray->isVisible()) {
        _waterSpray->stopAllActions();
        _waterSpray->setVisible(false);
    }
}

void Level6::cleanupLevel()
{
    // Needed here too, because the level can be left before the end sequence has stopped the loop.
    stopSprayAmbience();
    if (_waterSpray) _waterSpray->stopAllActions();
    // The action is stopped above before the references to it and to the sprite are dropped.
    _sprayAnimation.reset();
    _waterSpray.reset();
}
