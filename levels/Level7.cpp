/*
 * Runs the treatment of a toy lens creature by filling in a level sheet and overriding the
 * framework's hooks. Set-up adds an eye chart, a leg-swap tray and two wiping mechanisms, which
 * report back through callbacks when the leg or a stain is done. The focus wheel and the lens are
 * judged in toolMoved instead, against points that updateMode looks up in the skeleton. Each
 * finished task goes through completeTask, the eye tasks also turn the chart, and updateMode
 * starts the end sequence once the tray reports every task complete.
 */
#include "levels/Level7.h"

#include "app/PLAudio.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/mechanisms/PartSwapTray.h"
#include "levels/mechanisms/StainWiping.h"
#include "levels/mechanisms/TreatmentKit.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

#include <cstdio>

using namespace engine;

namespace {

constexpr const char* kTissueInstruction = "Instructions/kw_instruction_lenny_tissue.png";
constexpr const char* kMudInstruction = "Instructions/kw_instruction_robo_mud.png";
constexpr const char* kLegInstruction = "Instructions/kw_instruction_lenny_leg.png";
constexpr const char* kFocusInstruction = "Instructions/kw_instruction_lenny_focus.png";
constexpr const char* kLensInstruction = "Instructions/kw_instruction_lenny_lens.png";
// The page number goes in for %d: addChart loads page 1 and updateChart the later ones.
constexpr const char* kChartPage = "Injuries/kw_lenny_eye_chart_%d.png";
// Shared by the focus wheel and the lens, each of which adds a sound of its own.
constexpr const char* kFitSound = "teddy/kw_button_push_finish.mp3";
constexpr const char* kLeftLeg = "Left leg";
constexpr const char* kDamageLeg = "damage left leg";
// Used as a pair, kHappy and then kSad, so the patient returns to its sad look after a finished
// task.
constexpr const char* kHappy = "Sad to happy";
constexpr const char* kSad = "happy to sad";

constexpr float kInjuryScale = 0.88f;
constexpr float kArrowOffset = 0.05f;   // of W and H, past the part
// The chart waits above the screen, then comes down.
constexpr float kChartScale = 0.8f;
// Measured from the middle of the screen: the chart stands 16 left of it, waits 480 above it and
// comes to rest 174.7 above it. The drop of 305.3 begins after half a second and takes another
// half.
constexpr float kChartLeft = 16;
constexpr float kChartAbove = 480;
constexpr float kChartHangs = 174.7f;
constexpr float kChartWait = 0.5f;
constexpr float kChartDrop = 0.5f;

} // namespace

Level7::Level7() = default;
Level7::~Level7() = default;

Level7* Level7::create() { return createWithInit<Level7>(); }

Scene* Level7::scene() { return wrapInScene(create(), 7); }

bool Level7::init()
{
    LevelSheet s;
    s.number = 7;
    s.background = "toy_work_bg_house_shadow.png";
    // Icons and tools stand in the order of the tray tags: tag n is entry n - 1, so the wrench,
    // tag 3, is third in both lists. Moving an entry means changing the tag constants too.
    s.trayIcons = {"Buttons/kw_work_btn_issue_plain.png", "Buttons/kw_work_btn_sponge.png",
                   "Buttons/kw_work_btn_leg_lenny.png", "Buttons/kw_work_btn_Focus_wheel.png",
                   "Buttons/kw_map_btn_lens.png"};
    s.tools = {{"Tools/kw_work_tissue.png"},
               {"Tools/kw_sponge.png"},
               {"kw_robot_tool_wrench.png", Vec2(0.5f, 0.5f), 0, 1},
               {"Tools/kw_lenny_use_focus_wheel.png"},
               {"Tools/kw_lenny_use_lens.png"}};
    s.toolsWaitAt = Vec2(1.5f, 0.5f);
    s.skeletonFile = "LennyX.pl9";
    s.atlasFile = "LennyX.atlas";
    s.skeletonScale = 0.385f;
    s.skeletonOffset = Vec2(16, -153.6f);
    s.shadow = "";
    s.firstInstruction = "Instructions/kw_instruction_teddy_eye.png";
    s.diagnosis = "Checklist/kw_diagnosis_lenny.png";
    s.leftPupil = "L pupil";
    s.rightPupil = "R pupil";
    s.idle = IdleNames{"Blinking", "Blinking", "Blinking", "Blinking", "Blinking"};
    const SoundLine blink{"lensy/kw_lensy_blink_%d.mp3", 5, 0.2f, false};
    const SoundLine voice{"lensy/vo/len_vo_%d.mp3", 3, 0.2f, false};
    // The voices are listed here by animation name; finishTask and legFitted make no sound calls
    // themselves.
    s.animationVoices = {{"Blinking", blink}, {kHappy, voice}, {kSad, voice}, {"Happy dancing", voice}};
    s.openingAnimation = "Blinking";
    s.openingVoice = {"lensy/kw_lensy_blink_%d.mp3", 4, 0.2f, false};
    s.openingSetsIdleName = false;
    s.diagnosisMusicVolume = 0.3f;
    s.pickSetsBlinkIdle = false;
    s.tapHidesInstruction = false;
    s.happyReaction = kHappy;
    s.sadReturn = kSad;
    // The end is checked by this level in every mode.
    s.endWhenAllTasksDone = false;
    s.shortBurstSound = "audio/vamp_chime_short.mp3";
    s.progressionAtEnd = false;
    s.endDelay = 6;
    s.nextAfterChecklist = false;
    s.destructorMessage = "level 7 deconstructor!!";
    s.setUp.bannerOnlyWhenPlayedBefore = true;
    s.setUp.musicVolumeOnlyWithMusic = true;
    s.setUp.storeOnlyNextLevel = true;
    s.setUp.toolsBeforeProgressBar = true;
    s.setUp.resetToolAtSetUp = false;
    s.setUp.parentalGate = false;
    return initWithSheet(std::move(s));
}

// Set-up ------------------------------------------------------------------------------------

void Level7::addTools()
{
    addChart();
    TreatmentScene::addTools();

    PartSwapSpec leg;
    leg.wrenchTag = kWrench;
    // Indexes start at 0 and tags at 1, so the wrench, tag 3, is button 2.
    leg.buttonIndex = kWrench - 1;
    leg.task = kWrench;
    leg.mode = kModeLegSwap;
    leg.slot = kLeftLeg;
    leg.mendedAttachment = "Body parts/Left leg";
    leg.brokenPicture = "Tools/Left leg nail.png";
    leg.brokenTag = kBrokenLegTag;
    leg.mendedPicture = "Tools/menu_left_leg.png";
    leg.mendedTag = kNewLegTag;
    leg.trayTag = kLegTrayTag;
    leg.trayEmpty = "Tools/kw_work_tray_robot_empty.png";
    leg.trayBroken = "Tools/kw_work_tray_lenny_damaged.png";
    leg.trayMended = "Tools/kw_work_tray_lenny_new.png";
    leg.dropSound = "lensy/kw_lensy_drop_leg.mp3";
    leg.takeReach = 100;
    leg.takeSounds = {{"lensy/kw_lensy_drop_leg.mp3", 0, 0, false}, {"tool_tray_slide_down.mp3", 0, 0.2f, false}};
    // updateMode calls locatePart each frame until the leg's point is found, so the pick need not
    // do it.
    leg.locateOnPick = false;
    leg.dropHidesHint = false;
    // The swap itself is left to the mechanism; legFitted completes the task and plays the
    // patient's reaction.
    leg.onFitted = [this] { legFitted(); };
    _legSwap = addMechanism<PartSwapTray>(leg);
    if (Node* tray = _legSwap->getTray()) tray->setName("leg tray");

    // Has to match the page addChart loaded, since updateChart counts on from here.
    _chartIndex = 1;
}

void Level7::addChart()
{
    char first[64];
    std::snprintf(first, sizeof first, kChartPage, 1);
    // Without its picture the chart is left out and the level goes on; updateChart checks for the
    // null.
    if (!(_chart = Sprite::create(first))) return;
    const float x = _visibleSize.width / 2 - kChartLeft;
    const float y = _visibleSize.height / 2;
    _chart->setScale(kChartScale);
    _chart->setPosition(Vec2(x, y + kChartAbove));
    _chart->setName("eye chart");
    // One layer below the skeleton, so the patient covers the chart where they overlap.
    addChild(_chart, kSkeletonZ - 1, kChartTag);
    _chart->runAction(Sequence::create(
        {DelayTime::create(kChartWait), EaseIn::create(MoveTo::create(kChartDrop, Vec2(x, y + kChartHangs)), 1)}));
}

void Level7::addInjuries()
{
    PLSpineSprite* fog = TreatmentKit::glue(*this, "Injuries/kw_lenny_right_eye_fog.png", "Right mask", Vec2(0.04f, -0.01f), kFogTag);
    PLSpineSprite* bodyMud = TreatmentKit::glue(*this, "Injuries/kw_lenny_mud_body.png", "Torso", Vec2(0, -0.25f), kBodyMudTag);
    PLSpineSprite* headMud = TreatmentKit::glue(*this, "Injuries/kw_lenny_mud_head.png", "Head", Vec2(0, 0), kHeadMudTag);
    // glue can give null, so each injury is checked before it is scaled.
    for (PLSpineSprite* injury : {fog, bodyMud, headMud})
        if (injury) injury->setScale(kInjuryScale);
    if (headMud) headMud->setAnchorPoint(Vec2(0.5f, 0.5f));

    WipingSpec tissue;
    tissue.toolTag = kTissue;
    tissue.task = kTissue;
    tissue.loopSound = "lensy/kw_lens_wipe_squeak_loop.wav";
    tissue.instruction = kTissueInstruction;
    tissue.loopOnlyNear = true;
    tissue.onWiped = [this] { fogWiped(); };
    _fogWiping = addMechanism<StainWiping>(tissue, nullptr);
    _fogWiping->addStain(fog);

    // Made before the sponge's mechanism, which is handed the pointer. If the particles can't be
    // loaded it gets null, as the tissue's does above.
    if ((_bubbles = TreatmentKit::particles("spongeBubbles.plist"))) {
        _bubbles->setName("sponge bubbles");
        addChild(_bubbles, kToolsZ - 1);
    }
    WipingSpec sponge;
    sponge.toolTag = kSponge;
    sponge.task = kSponge;
    sponge.instruction = kMudInstruction;
    sponge.onWiped = [this] { finishTask(kSponge); };
    _mudWiping = addMechanism<StainWiping>(sponge, _bubbles);
    // Both stains go to one mechanism, so body and head together make up a single task.
    _mudWiping->addStain(bodyMud);
    _mudWiping->addStain(headMud);
}

// Each frame, in every mode ----------------------------------------------------------------------

void Level7::updateMode(float)
{
    // (0, 0) stands for "not found yet", so each lookup is repeated every frame until it gives
    // another value. toolMoved and the hints rely on these points.
    if (_legSwap->getPartPoint() == Vec2()) _legSwap->locatePart();
    if (_focusWheelPoint == Vec2()) TreatmentKit::slotCentre(getSkeleton(), "Focus wheel", _focusWheelPoint);
    if (_lensPoint == Vec2()) TreatmentKit::slotCentre(getSkeleton(), "Cracked lens", _lensPoint);
    // Asked every frame because any of the five tasks may be the last. The second test keeps a
    // level that has ended from starting the sequence again.
    if (getTray()->isAllTasksComplete() && !isLevelEnded()) doEndSequence();
}

// Picks and hints -------------------------------------------------------------------------------

void Level7::getCurrentTool(int tag)
{
    // The wrench only while the leg is still broken.
    if (tag == kWrench && getTray()->isTaskComplete(kWrench)) return;
    TreatmentScene::getCurrentTool(tag);
}

void Level7::showToolHint(int tag)
{
    const bool open = !getTray()->isTaskComplete(tag);
    // Added in skeleton space, before skeletonToWorld converts the sum. On a screen of 320 by 480
    // it is (16, 24).
    const Vec2 past(kArrowOffset * _visibleSize.width, kArrowOffset * _visibleSize.height);
    switch (tag) {
    case kTissue:
        if (open) pointArrowAtEach(kFogTag, Vec2(0.35f, 0.35f));
        break;
    case kWrench:
        if (!open) break;   // the swap gave the button back
        playAnimationNoWait(kDamageLeg);
        pointArrowAt(skeletonToWorld(_legSwap->getPartPoint() + past));
        showInstruction(kLegInstruction);
        break;
    case kFocusWheel:
        // Comes before the check, unlike the leg's, so this animation still plays on a pick after
        // the wheel is fitted; the arrow and the instruction do not.
        playAnimationNoWait("damage focus wheel");
        if (!open) break;
        pointArrowAt(skeletonToWorld(_focusWheelPoint + past));
        showInstruction(kFocusInstruction);
        break;
    case kLens:
        if (!open) break;
        // The offset comes from the tool's own picture: a lens of 100 by 50 puts the arrow (40,
        // 20) past the slot's centre. With no sprite the instruction is shown without an arrow.
        if (const Node* lens = getToolSprite(kLens)) {
            const Size size = lens->getContentSize();
            pointArrowAt(skeletonToWorld(_lensPoint + Vec2(0.4f * size.width, 0.4f * size.height)));
        }
        showInstruction(kLensInstruction);
        break;
    default: break;   // the sponge's hint is the wiping's
    }
}

// Treatments ------------------------------------------------------------------------------------

void Level7::toolMoved(int tag, const Vec2& p)
{
    // The wrench, tissue and sponge are followed by their mechanisms, so their tags do nothing
    // here.
    if (tag == kFocusWheel) fitFocusWheel(p);
    else if (tag == kLens) fitLens(p);
}

void Level7::fitFocusWheel(const Vec2& p)
{
    Node* wheel = getCurrentToolNode();
    // Called on every move of the finger, so it must fit the wheel only once: afterwards the wheel
    // is hidden and its task complete, and either one stops the next call. The reach is measured
    // in world space and is strict: 19.9 away fits, 20 does not.
    if (!wheel || !wheel->isVisible() || getTray()->isTaskComplete(kFocusWheel) ||
        p.distance(skeletonToWorld(_focusWheelPoint)) >= kFitReach)
        return;
    PLAudio* audio = PLAudio::sharedInstance();
    audio->playEffectNoCheck(kFitSound);
    audio->playEffectNoCheck("lensy/kw_lensy_replace_focus_wheel.mp3");
    // It stays in hand, unseen, and flies back when the finger lifts.
    wheel->setVisible(false);
    getSkeleton()->setAttachment("Focus wheel", "Body parts/Focus wheel");
    finishTask(kFocusWheel);
    updateChart();
}

void Level7::fitLens(const Vec2& p)
{
    Node* lens = getCurrentToolNode();
    // The same conditions as for the focus wheel, with the lens's own task and point.
    if (!lens || !lens->isVisible() || getTray()->isTaskComplete(kLens) || p.distance(skeletonToWorld(_lensPoint)) >= kFitReach)
        return;
    PLAudio* audio = PLAudio::sharedInstance();
    audio->playEffectNoCheck(kFitSound);
    audio->playEffectNoCheck("lensy/kw_lensy_replace_lens.mp3");
    lens->setVisible(false);
    getSkeleton()->setAttachment("Cracked lens", "");
    finishTask(kLens);
    updateChart();
}

void Level7::fogWiped()
{
    // The squeak is a loop and would go on sounding after the fog is gone.
    PLAudio::sharedInstance()->stopCurrentLoopEffect();
    updateChart();
    finishTask(kTissue);
}

// The common ending of the fog, mud, focus wheel and lens tasks. The leg has its own in legFitted,
// because its dance comes in between.
void Level7::finishTask(int task)
{
    completeTask(task, "", "");
    // At once only the first time (the can-play gate); the return always.
    playAnimation(kHappy);
    queueAnimation(kSad);
}

void Level7::legFitted()
{
    playAnimationNoWait(kDamageLeg);
    // The dance goes on track 1, so it can run alongside an animation on another track instead of
    // waiting behind it.
    getSkeleton()->addAnimation(1, "Happy dancing", false);
    completeTask(kWrench, "", "");
    // Queued, where finishTask plays it, so it follows what is already lined up. The chart is not
    // turned, as the leg is no eye task.
    queueAnimation(kHappy);
    queueAnimation(kSad);
    if (PLInstructionManager* hint = getInstruction()) hint->hide();
}

void Level7::updateChart()
{
    // Counts even when no page is left. From 1, the three eye tasks give 2, 3 and 4; one more call
    // would make 5 and return with page 4 still showing.
    ++_chartIndex;
    if (_chartIndex > kLastChartPage || !_chart) return;
    char page[64];
    std::snprintf(page, sizeof page, kChartPage, _chartIndex);
    _chart->setSpriteFrame(page);
}

// The end ---------------------------------------------------------------------------------------

void Level7::playEndAnimations()
{
    // The order of the queue matters: the return to sad comes first and "Fixed" is the last thing
    // added.
    queueAnimation(kSad);
    queueAnimation("Fixed");
}
