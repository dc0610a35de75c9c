/*
 * Runs a treatment level for a toy dinosaur, largely set up as specs for shared mechanisms:
 * wiping, patching, stitching, spraying and pulling. The logic of its own concerns one broken
 * tooth, picked at random in addInjuries. Pulling it sets kModeToothPulled, dropping it sets
 * kModeToothTray and raises a tray, and a touch there makes a new tooth to drag. When toolMoved
 * finds that tooth close to the gap, fitNewTooth fills the slot, leaves the mode and completes the
 * task. _brokenTooth and _toothPoint tie these steps together.
 */
#include "levels/Level3.h"

#include "app/PLAudio.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Random.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/mechanisms/ChoiceMenuTray.h"
#include "levels/mechanisms/HoldToSpray.h"
#include "levels/mechanisms/MagnifierStitching.h"
#include "levels/mechanisms/PullAndDrop.h"
#include "levels/mechanisms/RandomPlacement.h"
#include "levels/mechanisms/StainWiping.h"
#include "levels/mechanisms/TreatmentKit.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

#include <cstdio>

using namespace engine;

namespace {

const SoundLine kRoarVoice{"dino/vo/zombie_scream_3_dino.mp3", 0, 0.5f};
const SoundLine kSighVoice{"dino/vo/zombie_curious_6.mp3", 0, 0};
const SoundLine kCuriousVoice{"dino/vo/zombie_curious_%d.mp3", 5, 0};
const SoundLine kStomp{"dino/kw_dino_stomp_1.mp3", 0, 1.1f, false};
const SoundLine kHappyDance{"dino/vo/kw_dino_happy_end_dance.mp3", 0, 2};

constexpr const char* kSlimeInstruction = "Instructions/kw_instruction_dino_slime.png";
constexpr const char* kStuffingInstruction = "Instructions/kw_instruction_teddy_stuffing.png";
constexpr const char* kStitchInstruction = "Instructions/kw_instruction_teddy_stitch.png";
constexpr const char* kBreathInstruction = "Instructions/kw_instruction_dino_breath.png";
constexpr const char* kToothInstruction = "Instructions/kw_instruction_dino_tooth.png";
constexpr const char* kPliersPicture = "Tools/kw_dino_pliers_right.png";
constexpr const char* kSpot1 = "Injuries/kw_teddy_stuffing_spot_1.png";
constexpr const char* kSpot2 = "Injuries/kw_teddy_stuffing_spot_2.png";
constexpr const char* kTearImage = "Injuries/kw_dino_tear_fold.png";

constexpr float kToothReach = 20;   // the new tooth to the gap
constexpr float kToothSlide = 0.95f;
constexpr float kToothTrayBelowCentre = 168;
constexpr int kWiggles = 20;
// Indexed by _brokenTooth - 1, so the order follows the tooth slots: tooth 2 uses the middle
// entry. The differing capitals are part of the animation names.
const char* const kWiggle[3] = {"tooth wiggle 2", "Tooth wiggle", "tooth wiggle 3"};
const Color4F kMist(0.44f, 0.44f, 0.22f, 1);

// Where the injuries may go, as fractions of their slot's attachment.
const std::vector<Vec2> kLeftArmTears = {{0.26f, -0.24f}, {-0.08f, 0.18f}, {0.28f, -0.1f}};
const std::vector<Vec2> kRightArmTears = {{-0.2f, -0.24f}, {0.05f, 0.15f}, {-0.26f, -0.1f}};
const std::vector<Vec2> kHeadSpots = {{-0.26f, -0.2f}, {0.23f, -0.16f}, {-0.1f, -0.27f}};
const std::vector<Vec2> kTorsoSpots = {{-0.35f, -0.2f}, {-0.3f, -0.01f}, {-0.18f, -0.1f}, {-0.17f, -0.35f},
                                       {0, -0.2f},      {0.05f, -0.4f},  {0.17f, -0.26f}, {0.16f, -0.05f}};
const std::vector<Vec2> kLeftLegSpots = {{-0.23f, -0.28f}, {-0.19f, -0.1f}, {-0.22f, -0.19f}};
const std::vector<Vec2> kHeadTears = {{0, -0.12f}, {0.18f, -0.29f}, {-0.16f, 0.15f}};

void turnedBy(PLSpineSprite& sprite, float degrees) { sprite.setLocalRotation(degrees); }

} // namespace

Level3::Level3() = default;
Level3::~Level3() = default;

Level3* Level3::create() { return createWithInit<Level3>(); }

Scene* Level3::scene() { return wrapInScene(create(), 3); }

bool Level3::init()
{
    LevelSheet s;
    s.number = 3;
    s.background = "kw_work_bg_van.png";
    s.trayIcons = {"Buttons/kw_work_btn_sponge.png", "Buttons/kw_map_btn_patch.png", "Buttons/kw_work_btn_glove.png",
                   "Buttons/kw_work_btn_breath_spray.png", "Buttons/kw_work_btn_pliers.png"};
    s.tools = {{"Tools/kw_sponge.png"},
               {"Tools/kw_patch.png"},
               {"Tools/kw_work_glove.png"},
               {"Tools/kw_dino_breath_spray_flipped.png"},
               {kPliersPicture, Vec2(0.5f, 0.5f), 0, 1}};
    s.toolsWaitAt = Vec2(1.5f, 0.5f);
    s.skeletonFile = "DinoX.pl9";
    s.atlasFile = "DinoX.atlas";
    s.skeletonScale = 0.5f;
    s.skeletonOffset = Vec2(30.4f, -163.2f);
    s.shadow = "Injuries/kw_work_toy_shadow.png";
    s.firstInstruction = "Instructions/kw_instruction_teddy_eye.png";
    s.diagnosis = "Checklist/kw_diagnosis_dino.png";
    s.leftPupil = "L pupil";
    s.rightPupil = "R pupil";
    s.idle.sighLoop = "sigh idle";
    s.idle.headTurn = "head turn slow";
    s.animationVoices = {{"sigh", kSighVoice}, {"head turn slow", kCuriousVoice}, {"leg movement", kStomp}};
    s.openingAnimation = "Roar";
    s.openingVoice = kRoarVoice;
    s.openingSetsIdleName = false;
    s.diagnosisMusicVolume = 0.3f;
    s.pickSetsBlinkIdle = false;
    s.tapHidesInstruction = false;
    s.happyReaction = "Sad to happy slowed";
    s.sadReturn = "Happy to sad";
    // Patch and glove are tied to a task by the tags of their injuries. Sponge and spray name
    // theirs in their own specs, and the pliers' task is completed by fitNewTooth.
    s.taggedTasks = {{kPatch, kStuffingTag}, {kGlove, kTearTag}};
    s.toolParkedModes = {kModePatchMenu, kModeStitching};
    s.endDelay = 3;
    s.destructorMessage = "level 3 deconstructor!!";
    return initWithSheet(std::move(s));
}

// Set-up ------------------------------------------------------------------------------------

void Level3::addTools()
{
    TreatmentScene::addTools();
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;

    PullDropSpec tooth;
    tooth.toolTag = kPliers;
    tooth.pullPoint = Vec2(0.1f, 0.9f);
    tooth.dropPoint = tooth.pullPoint;
    tooth.pullReach = 10;
    tooth.dropReach = 30;
    tooth.waitForTrayOut = false;
    // Gives the place to grip. The point is refreshed at each call, because the jaw animations can
    // move the tooth, and an empty optional once the task is done leaves nothing to pull.
    tooth.pullTarget = [this]() -> std::optional<Vec2> {
        if (getTray()->isTaskComplete(kPliers)) return std::nullopt;
        updateToothPoint();
        return toothPointInWorld();
    };
    tooth.holdingFrame = "Tools/kw_dino_pliers_right_tooth.png";
    tooth.droppedFrame = kPliersPicture;
    tooth.pullSound = {"dino/kw_dino_tooth_pop_out.mp3", 0, 0, false};
    tooth.reaction = "";
    tooth.trayTag = kPulledToothTrayTag;
    tooth.trayName = "pulled tooth tray";
    tooth.trayFull = "Tools/kw_work_tray_tooth.png";
    tooth.slideInDelay = 0.3f;
    // From here modeTouchBegan claims the touches until the drop. fitNewTooth later fills this
    // same slot, so _brokenTooth must not change in between.
    tooth.onPulled = [this](Node*) {
        setMode(kModeToothPulled);
        getSkeleton()->setAttachment(toothSlot(), "");
    };
    // Dropping the old tooth is only half of the work, so the task is completed later, when the
    // new tooth fits.
    tooth.onDropped = [this] { toothDropped(); };
    _tooth = addMechanism<PullAndDrop>(tooth);

    if ((_toothTray = Sprite::create("Tools/kw_work_tablet_tray_tooth.png"))) {
        _toothTray->setPosition(Vec2(W / 2, -_toothTray->getContentSize().height));
        _toothTray->setName("tooth tray");
        getToolsLayer()->addChild(_toothTray, 0, kToothTrayTag);
    }

    ChoiceMenuSpec patches;
    patches.itemFormat = "extra_patches/kw_dino_patch_btn_%d.png";
    patches.choiceFormat = patches.itemFormat;
    patches.choiceScale = 0.6f;
    patches.toolTag = kPatch;
    patches.injuryTag = kStuffingTag;
    patches.hidesHint = false;
    _patchTray = addMechanism<ChoiceMenuTray>(patches);

    StitchingSpec stitching;
    stitching.magnifier = "kw_dino_mag_spot.png";
    stitching.tear = "Injuries/kw_dino_mag_tear.png";
    stitching.toolTag = kGlove;
    stitching.buttonIndex = kGlove - 1;
    stitching.tearStartHeight = 0.675f;
    stitching.tearTag = kTearTag;
    _stitching = addMechanism<MagnifierStitching>(stitching);

    if ((_sprayMist = ParticleSystem::createWithPreset(ParticlePreset::Fireworks))) {
        _sprayMist->setPosition(Vec2(W / 2 - 19.2f, H / 2 + 24));
        _sprayMist->setLife(3.5f);
        _sprayMist->setLifeVar(0.05f);
        _sprayMist->setAngle(0);
        _sprayMist->setAngleVar(12);
        _sprayMist->setSpeed(400);
        _sprayMist->setBlendAdditive(true);
        _sprayMist->setStartColor(kMist);
        _sprayMist->setEndColor(kMist);
        _sprayMist->setStartColorVar(Color4F(0, 0, 0, 0));
        _sprayMist->setEndColorVar(Color4F(0, 0, 0, 0));
        // Keeps the mist from emitting during set-up; the spray mechanism receives the system
        // below.
        _sprayMist->stopSystem();
        TreatmentKit::halveMotion(*_sprayMist);
        _sprayMist->setName("spray mist");
        addChild(_sprayMist, kDiagnosisZ);
    }

    SpraySpec spray;
    spray.toolTag = kSpray;
    spray.task = kSpray;
    spray.mode = kModeSpray;
    spray.target = Vec2(W / 2, H / 2);
    spray.parkAt = Vec2(W / 2 + 112, H / 2 - 24);
    spray.loopSound = "dino/kw_spray_dino_3sec.mp3";
    spray.happy = "jaw open outro";
    spray.sad = "Sad to happy2";
    // Reads _smoke when it runs, not when the spec is built, because the member is filled in
    // addInjuries. The smoke is placed and made visible before its restart, and the jaw opens with
    // it.
    spray.onParked = [this] {
        if (_smoke) {
            _smoke->setPosition(Vec2(_visibleSize.width / 2, _visibleSize.height / 2));
            _smoke->setVisible(true);
            _smoke->resetSystem();
        }
        playAnimationNoWait("jaw open");
    };
    spray.onFinished = [this] {
        if (_smoke) _smoke->stopSystem();
    };
    _spray = addMechanism<HoldToSpray>(spray, _sprayMist);
}

void Level3::addInjuries()
{
    SkeletonAnimation* skeleton = getSkeleton();
    PLSpineSprite* body =
        TreatmentKit::glue(*this, "Injuries/kw_dino_purple_goo_top.png", "Torso", Vec2(0.02f, -0.5f), kBodyGooTag, 1);
    PLSpineSprite* left = TreatmentKit::glue(*this, "Injuries/kw_dino_purple_goo_left_foot.png", "Left leg",
                                             Vec2(0.02f, -1.3f), kLeftFootGooTag, 1);
    PLSpineSprite* right = TreatmentKit::glue(*this, "Injuries/kw_dino_purple_goo_right_foot.png", "Right leg",
                                              Vec2(0.3f, -1.3f), kRightFootGooTag, 1);

    // Has to be created before the StainWiping below, which is handed this pointer when it is
    // built.
    if ((_bubbles = TreatmentKit::particles("spongeBubbles.plist"))) {
        _bubbles->setName("sponge bubbles");
        addChild(_bubbles, kToolsZ - 1);
    }
    WipingSpec goo;
    goo.toolTag = kSponge;
    goo.task = kSponge;
    goo.instruction = kSlimeInstruction;
    goo.wipeSpeed = 0.9f;
    _goo = addMechanism<StainWiping>(goo, _bubbles);
    for (PLSpineSprite* spot : {body, left, right}) _goo->addStain(spot);

    if ((_smoke = ParticleSystem::create("smoke.plist"))) {
        _smoke->setStartColor(Color4F(1.3f, 4.5f, 0.1f, 1));
        _smoke->setEndColor(Color4F(0, 5, 0, 0.4f));
        _smoke->setBlendAdditive(false);
        // A negative speed sends the particles opposite to the angle in the plist, and zero
        // variance gives them the same starting pace. The gravity then bends them left and up.
        _smoke->setSpeed(-100);
        _smoke->setSpeedVar(0);
        _smoke->setGravity(Vec2(-40, 100));
        // Idle and hidden from the start; spray.onParked is what shows and restarts it.
        _smoke->stopSystem();
        _smoke->setTotalParticles(_smoke->getTotalParticles() / 2);
        TreatmentKit::halveMotion(*_smoke);
        _smoke->setVisible(false);
        _smoke->setName("breath smoke");
        addChild(_smoke, skeleton->getZOrder());
    }

    // The two arms get mirrored angles, 40 and -40 degrees. Two tears come from here and three
    // more from the head, five under one tag.
    RandomPlacement::place(*this, {kTearImage, "Left arm", kLeftArmTears, 1, kTearTag,
                                   [](PLSpineSprite& s) { turnedBy(s, 40); }});
    RandomPlacement::place(*this, {kTearImage, "Right arm", kRightArmTears, 1, kTearTag,
                                   [](PLSpineSprite& s) { turnedBy(s, -40); }});
    RandomPlacement::place(*this, {kSpot2, "Head", kHeadSpots, 3, kStuffingTag, RandomPlacement::flipOnEven});
    // On the body a hole is either picture, turned any way.
    RandomPlacement::place(*this, {kSpot2, "Torso", kTorsoSpots, 3, kStuffingTag, [](PLSpineSprite& s) {
                                       // The lowest bit decides: an odd draw swaps in the first
                                       // picture, an even one keeps the second.
                                       if (engine::random() & 1) s.setSpriteFrame(kSpot1);
                                       RandomPlacement::turnRandomly(s);
                                   }});
    RandomPlacement::place(*this, {kSpot2, "Left leg", kLeftLegSpots, 3, kStuffingTag, RandomPlacement::flipOnEven});
    RandomPlacement::place(*this, {kTearImage, "Head", kHeadTears, 3, kTearTag, RandomPlacement::turnRandomly});

    // Gives 1, 2 or 3: a draw of 7 becomes 7 % 3 + 1 = 2. The number selects the slot name, the
    // picture of the new tooth and the wiggle animation, so those three sets must be numbered
    // alike.
    _brokenTooth = static_cast<int>(engine::random() % 3) + 1;
    // Taken while the tooth is still in its slot, so that _toothPoint has a real place to fall
    // back on after the pull.
    updateToothPoint();
}

// The tooth ------------------------------------------------------------------------------------------

std::string Level3::toothSlot() const { return "Tooth " + std::to_string(_brokenTooth); }

// Puts _toothPoint at the middle of the tooth by halving the sum of two opposite corners: (10, 20)
// and (30, 60) give (20, 40). The value is in skeleton space; toothPointInWorld converts it.
void Level3::updateToothPoint()
{
    RegionAttachment::Corners corners;
    // A pulled tooth leaves the slot empty: its gap stays where it was last seen.
    if (getSkeleton()->getSlotVertices(toothSlot(), corners)) _toothPoint = (corners[0] + corners[2]) * 0.5f;
}

Vec2 Level3::toothPointInWorld() const { return skeletonToWorld(_toothPoint); }

// Second stage of the tooth: the pliers shrink back towards their button while the mode passes
// from pulled to tray. The button index is read before resetTool lets go of the tool.
void Level3::toothDropped()
{
    setMode(kModeToothTray);
    if (Node* pliers = getToolSprite(kPliers)) {
        pliers->runAction(EaseExponentialInOut::create(MoveTo::create(kReturnTime, trayPointOf(getCurrentButtonIndex()))));
        pliers->runAction(EaseExponentialInOut::create(ScaleTo::create(kReturnTime, 0)));
    }
    resetTool();
    showToothTray();
}

void Level3::showToothTray()
{
    PLAudio::sharedInstance()->playEffectNoCheckWithDelay("tool_tray_slide_up.mp3", 0.4f);
    setMode(kModeToothTray);
    // On a visible height of 768 the tray stops at 384 - 168 = 216; fitNewTooth sends it down
    // again to -384.
    if (_toothTray)
        _toothTray->runAction(EaseExponentialInOut::create(
            MoveTo::create(kToothSlide, Vec2(_visibleSize.width / 2, _visibleSize.height / 2 - kToothTrayBelowCentre))));
}

// Ends the tooth job, and the order matters: the carried tooth is hidden while it is still the
// current tool. After setCurrentTool, getCurrentToolNode would give the pliers, and the loose
// tooth would stay in view.
void Level3::fitNewTooth()
{
    PLAudio* audio = PLAudio::sharedInstance();
    audio->playEffectNoCheck("dino/kw_dino_tooth_fixed.mp3");
    getSkeleton()->setAttachment(toothSlot(), "Body parts/" + toothSlot());
    if (Node* carried = getCurrentToolNode()) carried->setVisible(false);
    resetMode();
    // The pliers' return restores their button once the finger lifts.
    setCurrentTool(getToolSprite(kPliers), kPliers - 1);
    audio->playEffectNoCheckWithDelay("tool_tray_slide_down.mp3", 0.15f);
    if (_toothTray) {
        // The tooth can be fitted while the tray is still rising; without this the two moves would
        // fight over its position.
        _toothTray->stopAllActions();
        _toothTray->runAction(EaseExponentialInOut::create(
            MoveTo::create(kToothSlide, Vec2(_visibleSize.width / 2, -_visibleSize.height / 2))));
    }
    if (!getTray()->isTaskComplete(kPliers)) completeTask(kPliers);
}

// With the old tooth in the pliers, each touch is claimed and does nothing more. In the tray stage
// touches are claimed too, and one that lands on the tray makes a new tooth, provided no tool is
// held. Any other mode returns false.
bool Level3::modeTouchBegan(const Vec2& p)
{
    if (getMode() == kModeToothPulled) return true;
    if (getMode() != kModeToothTray) return false;
    if (getCurrentToolNode() || !_toothTray ||
        !PLUtil::rectContainsPoint(getToolsLayer()->convertToNodeSpace(p), _toothTray->getBoundingBox()))
        return true;
    char name[64];
    std::snprintf(name, sizeof name, "Tools/Tooth %d.png", _brokenTooth);
    // The tooth appears under the finger and becomes the current tool, with -1 because it has no
    // tray button. As it then counts as held, a second touch does not make another.
    if (Sprite* tooth = Sprite::create(name)) {
        tooth->setPosition(getToolsLayer()->convertToNodeSpace(p));
        tooth->setName("new tooth");
        getToolsLayer()->addChild(tooth, 2, kNewToothTag);
        setCurrentTool(tooth, -1);
    }
    return true;
}

bool Level3::modeTouchEnded(const Vec2&)
{
    // The held tool stays where the finger left it; the next drag moves it on.
    return getMode() == kModeToothPulled || getMode() == kModeToothTray;
}

// Hints and treatments ------------------------------------------------------------------------------

void Level3::showToolHint(int tag)
{
    const bool open = !getTray()->isTaskComplete(tag);
    switch (tag) {
    case kSponge:
        if (open) playAnimationNoWait("leg movement");
        break;
    case kPatch:
        if (!open) break;
        pointArrowAtEach(kStuffingTag, Vec2(0.5f, 0.5f));
        showInstruction(kStuffingInstruction);
        break;
    case kGlove:
        if (!open) break;
        pointArrowAtEach(kTearTag, Vec2(0.4f, 0.6f));
        showInstruction(kStitchInstruction);
        break;
    case kSpray:
        playAnimation("Roar");
        if (open) showInstruction(kBreathInstruction);
        break;
    case kPliers:
        if (!open) break;
        playAnimationNoWait("jaw open");
        // A limited run of twenty rounds, queued after the jaw animation, with the wiggle that
        // matches the broken tooth.
        for (int i = 0; i < kWiggles; ++i) queueAnimation(kWiggle[_brokenTooth - 1]);
        updateToothPoint();
        // The offset is added in skeleton space before the conversion: 5 percent of the visible
        // size each way, 51.2 by 38.4 for 1024 by 768, so the arrow points beside the tooth.
        pointArrowAt(skeletonToWorld(_toothPoint + Vec2(0.05f * _visibleSize.width, 0.05f * _visibleSize.height)));
        showInstruction(kToothInstruction);
        break;
    default: break;
    }
}

void Level3::toolMoved(int tag, const Vec2& p)
{
    // Reacts to the new tooth alone. fitNewTooth resets the mode, so later moves of the same drag
    // stop at this check and the tooth is not fitted twice.
    if (tag != kNewToothTag || getMode() != kModeToothTray) return;
    if (p.distance(toothPointInWorld()) < kToothReach) fitNewTooth();
}

void Level3::toolReleased(int tag)
{
    // Ends the open-jaw pose that showToolHint began when the pliers are let go with the task
    // unfinished. After fitNewTooth the task is complete and the outro is skipped.
    if (tag == kPliers && !getTray()->isTaskComplete(kPliers)) playAnimationNoWait("jaw open outro");
}

void Level3::playEndAnimations()
{
    playSoundLine(kHappyDance);
    // Set directly on track 0, so it replaces what is playing there instead of waiting behind it.
    getSkeleton()->setAnimation(0, "Roar", false);
    playSoundLine(kRoarVoice);
}
