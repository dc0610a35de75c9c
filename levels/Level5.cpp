/*
 * Sets up the treatment of a teddy skeleton and handles the one tool with rules of its own, a
 * perfume bottle whose bulb is pressed. init fills a LevelSheet and hands it to the base class;
 * the overrides add mechanisms, glued-on injuries and hints, and the mechanisms report back
 * through callbacks that hide things or complete tasks. The lollipop's mechanism has to exist
 * before the beans' one, which borrows its tray. For the perfume, squeeze counts presses in
 * _sprayCount, and modeTouchEnded reads that count to decide whether the bottle stays parked or
 * goes back.
 */
#include "levels/Level5.h"

#include "app/PLAudio.h"
#include "app/PLUtil.h"
#include "app/Util.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ProgressFromTo.h"
#include "engine/base/Random.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/mechanisms/HoldToSpray.h"
#include "levels/mechanisms/PullAndDrop.h"
#include "levels/mechanisms/RandomPlacement.h"
#include "levels/mechanisms/StainWiping.h"
#include "levels/mechanisms/TreatmentKit.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLProgressTimer.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

using namespace engine;

namespace {

// The teddy's own voices (the same bear as the first stop).
const SoundLine kSighVoice{"teddy/VO/kw_teddy_idle_sigh_%d.mp3", 2, 0.55f};
const SoundLine kIdleVoice{"teddy/VO/kw_teddy_idle_%d.mp3", 3, 0};
const SoundLine kHappyHum{"teddy/VO/kw_teddy_fixed_happy_hum.mp3", 0, 2.2f};
const SoundLine kTweezerClick{"kw_tweezer_drop_%d.mp3", 2, 0, false};

constexpr const char* kLollipopInstruction = "Instructions/kw_instruction_candy_lollipop.png";
constexpr const char* kBeansInstruction = "Instructions/kw_instruction_candy_beans.png";
constexpr const char* kBellyInstruction = "Instructions/kw_instruction_candy_belly.png";
constexpr const char* kGumInstruction = "Instructions/kw_instruction_candy_pinkgum.png";
constexpr const char* kPerfumeInstruction = "Instructions/kw_instruction_candy_perfume.png";
constexpr const char* kPliersOpen = "Tools/kw_pilers_stuck_lolly_open.png";
constexpr const char* kTweezersEmpty = "Tools/kw_tweezer_empty.png";
constexpr const char* kBean = "Injuries/kw_candy_bean_green_stuck.png";

constexpr float kTweezersTurn = 80;
// A third of the bar for each of the kSqueezes presses: from 0 the bar goes to 33.3, 66.6 and
// 99.9. Change it together with kSqueezes.
constexpr float kSqueezeStep = 33.3f;
constexpr float kSmokeTime = 1.75f;
constexpr float kSmokeFade = 1;
constexpr float kSmokeLinger = 5;
// Counted from the lift of the finger after the last squeeze, not from the squeeze itself.
constexpr float kLastSqueezeWait = 1.5f;
constexpr int kSmokeZ = 100;
// Fractions of a node's width and height: on a picture 100 by 50 it is the point (40, 30).
const Vec2 kArrowFraction(0.4f, 0.6f);

// Where the beans may stick, as fractions of their slot's attachment.
const std::vector<Vec2> kHeadBeans = {{-0.34f, -0.26f}, {0.28f, 0.34f}, {0.34f, -0.34f}};
const std::vector<Vec2> kTorsoBeans = {{-0.35f, -0.2f}, {-0.25f, 0.18f}, {-0.18f, -0.1f}, {-0.17f, -0.35f},
                                       {-0.05f, 0.14f}, {0.1f, -0.4f},   {0.17f, 0.22f},  {0.28f, 0.1f},
                                       {0.16f, -0.05f}, {0.32f, -0.3f}};
const std::vector<Vec2> kLeftLegBeans = {{0.05f, -0.3f}, {0.14f, 0}, {0.28f, -0.14f}};
const std::vector<Vec2> kRightLegBeans = {{-0.03f, -0.3f}, {-0.12f, 0}, {-0.26f, -0.2f}};

// Goes through the node's own transform, so the point stays on the picture when the node is turned
// or scaled, as the tilted bulb is. The node is read without a check, so callers test for null
// first.
Vec2 pointOf(const Node* node, float fx, float fy)
{
    const Size size = node->getContentSize();
    return node->convertToWorldSpace(Vec2(fx * size.width, fy * size.height));
}

} // namespace

Level5::Level5() = default;
Level5::~Level5() = default;

Level5* Level5::create() { return createWithInit<Level5>(); }

Scene* Level5::scene() { return wrapInScene(create(), 5); }

bool Level5::init()
{
    LevelSheet s;
    s.number = 5;
    s.background = "kw_work_bg_blur_candy.png";
    // Entry i here and in s.tools belongs to the tool tag i + 1: the pliers are entry 0 and
    // kPliers is 1. Reordering one list means reordering the other and the tags.
    s.trayIcons = {"Buttons/kw_work_btn_pliers.png", "Buttons/kw_work_btn_tweezers.png", "Buttons/kw_work_btn_glove.png",
                   "Buttons/kw_work_btn_brillo_pad.png", "Buttons/kw_work_btn_perfume.png"};
    s.tools = {{kPliersOpen, Vec2(0.5f, 0.5f), 0, 1},
               {kTweezersEmpty, Vec2(0.9f, 0.9f), kTweezersTurn, 1},
               {"Tools/kw_work_glove.png", Vec2(0.5f, 0.5f), 0, 1},
               {"Tools/kw_brillo_pad.png", Vec2(0.5f, 0.5f), 0, 1},
               {"Tools/kw_candy_perfume_bottle_isolated.png", Vec2(0.5f, 0.5f), 0, 1}};
    s.toolsWaitAt = Vec2(1.5f, 0.5f);
    s.skeletonFile = "TeddyX.pl9";
    s.atlasFile = "TeddyX.atlas";
    s.skeletonScale = 0.48f;
    s.skeletonOffset = Vec2(24, -168);
    s.shadow = "Injuries/kw_work_toy_shadow.png";
    s.firstInstruction = "Instructions/kw_instruction_teddy_eye.png";
    s.diagnosis = "Checklist/kw_diagnosis_candy.png";
    s.leftPupil = "L pupil";
    s.rightPupil = "R pupil";
    s.openingVoice = kSighVoice;
    s.animationVoices = {{"sigh", kSighVoice}, {"head turn slowed", kIdleVoice}};
    s.diagnosisMusicVolume = 0.3f;
    // Unlike the lollipop, the beans have no drop callback that completes their task; this pair
    // ties the tweezers' task to the tag the beans share.
    s.taggedTasks = {{kTweezers, kBeanTag}};
    s.toolParkedModes = {kModeSpraying};
    s.shortBurstSound = "audio/vamp_chime_short.mp3";
    s.endDelay = 6;
    s.nextAfterChecklist = false;
    s.destructorMessage = "level 5 deconstructor!!";
    s.setUp.bannerOnlyWhenPlayedBefore = true;
    s.setUp.storeOnlyNextLevel = true;
    s.setUp.resetToolAtSetUp = false;
    s.setUp.parentalGate = false;
    return initWithSheet(std::move(s));
}

// The null checks let this be asked before addTools has made the two mechanisms; the answer is
// then false.
bool Level5::isHolding() const
{
    return (_lollipopPull && _lollipopPull->isHolding()) || (_beanPull && _beanPull->isHolding());
}

// Set-up ------------------------------------------------------------------------------------

void Level5::addTools()
{
    // The base call comes first because the bottle looked up below is one of the sheet's tools.
    TreatmentScene::addTools();
    _sprayCount = 0;
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;

    if (Sprite* bottle = getToolSprite(kPerfume))
        if ((_bulb = Sprite::create("Tools/kw_candy_perfume_bottle_squeeze.png"))) {
            // Placed in fractions of the bottle's size, so the bulb's middle sits just past the
            // right edge: 108 on a bottle 100 wide. As a child at z -1 it moves with the bottle
            // and is drawn behind it.
            const Size size = bottle->getContentSize();
            _bulb->setPosition(Vec2(1.08f * size.width, 0.175f * size.height));
            _bulb->setRotation(-30);
            _bulb->setName("perfume bulb");
            bottle->addChild(_bulb, -1, kBulbTag);
        }

    PullDropSpec lolly;
    lolly.toolTag = kPliers;
    lolly.pullPoint = Vec2(0.2f, 0.6f);
    lolly.dropPoint = Vec2(0.3f, 0.6f);
    lolly.pullReach = 25;
    lolly.waitForTrayOut = false;
    // Worked out at each call, so it follows the lollipop as the skeleton moves and does not need
    // the lollipop to exist yet when the spec is filled. A hidden lollipop gives no target, which
    // keeps it from being pulled twice.
    lolly.pullTarget = [this]() -> std::optional<Vec2> {
        if (!_lollipop || !_lollipop->isVisible()) return std::nullopt;
        return worldPositionOf(_lollipop);
    };
    lolly.holdingFrame = "Tools/kw_pilers_stuck_lolly.png";
    lolly.droppedFrame = kPliersOpen;
    lolly.pullSound = {"teddy/kw_lift_lolly.mp3", 0, 0, false};
    lolly.dropSound = kTweezerClick;
    lolly.trayTag = kSideTrayTag;
    lolly.trayName = "candy tray";
    lolly.trayFull = "Tools/kw_work_tray_lolly.png";
    lolly.slideOutDelay = 0.2f;
    // The glued lollipop is hidden because the pliers' holding frame now shows it. The new tag
    // takes it out of the kLollipopTag group that the hint arrows look for.
    lolly.onPulled = [this](Node*) {
        if (_lollipop) {
            _lollipop->setVisible(false);
            _lollipop->setTag(kUntreatedTag);
        }
    };
    // The task is finished by the drop on the tray, not by the pull. The check keeps it from being
    // completed a second time.
    lolly.onDropped = [this] {
        if (!getTray()->isTaskComplete(kPliers)) completeTask(kPliers);
    };
    _lollipopPull = addMechanism<PullAndDrop>(lolly);

    PullDropSpec bean;
    bean.toolTag = kTweezers;
    bean.pullPoint = Vec2(0.1f, 0.1f);
    bean.dropPoint = bean.pullPoint;
    bean.pullReach = 15;
    bean.injuryTag = kBeanTag;
    bean.emptyFrame = kTweezersEmpty;
    bean.holdingFrame = "Tools/kw_candy_tweezer_bean.png";
    bean.rotationAfterDrop = kTweezersTurn;
    bean.pullSound = {"teddy/kw_tweezer_pickup.mp3", 0, 0, false};
    bean.dropSound = kTweezerClick;
    // The lollipop's mechanism owns the tray's set-up, so it must be added above this point. Only
    // the picture of the full tray differs between the two.
    bean.sharedTray = _lollipopPull->getTray();
    bean.trayFull = "Tools/kw_work_tray_bean.png";
    _beanPull = addMechanism<PullAndDrop>(bean);

    SpraySpec perfume;
    perfume.toolTag = kPerfume;
    perfume.task = kPerfume;
    perfume.mode = kModeSpraying;
    perfume.target = Vec2(W / 2, H / 2);
    perfume.reach = 70;
    perfume.parkAt = Vec2(W / 2 + 80, H / 2 - 48);
    // Delayed by 0.4 seconds after the bottle is parked; the arrow's place is worked out when the
    // timer fires, from where the bulb is then.
    perfume.onParked = [this] {
        scheduleOnce([this](float) { pointToPerfume(); }, 0.4f, "pointToPerfume");
    };
    perfume.onPress = [this](const Vec2& p) { squeeze(p); };
    _perfume = addMechanism<HoldToSpray>(perfume, nullptr);
}

void Level5::addInjuries()
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    PLSpineSprite* mark = TreatmentKit::glue(*this, "Injuries/kw_issue_stomach.png", "Torso", Vec2(0, -1), kStomachTag);
    // The low bit of the random number chooses between two places: an odd number puts the lollipop
    // at (0.23, 0.1) on the head, an even one at (-0.5, 0.275). The gum below draws its own
    // number, so the two choices are independent.
    const bool odd = engine::random() & 1;
    // Kept in a member, unlike the stomach mark and the gum, because the pliers' callbacks test,
    // hide and retag it later.
    _lollipop = TreatmentKit::glue(*this, "Injuries/kw_issue_lolly.png", "Head",
                                   odd ? Vec2(0.23f, 0.1f) : Vec2(-0.5f, 0.275f), kLollipopTag);
    const bool gumOdd = engine::random() & 1;
    PLSpineSprite* gum = TreatmentKit::glue(*this, "Injuries/kw_issue_gum.png", "Torso",
                                            gumOdd ? Vec2(-0.4f, 0.2f) : Vec2(0.5f, 0.25f), kGumTag);

    if ((_bubbles = TreatmentKit::particles("spongeBubbles.plist"))) {
        _bubbles->setName("sponge bubbles");
        addChild(_bubbles, kToolsZ - 1);
    }
    if ((_sparkles = ParticleSystem::createWithPreset(ParticlePreset::Flower))) {
        _sparkles->setTexture(kBurstPicture);
        _sparkles->setLife(4);
        _sparkles->setStartSize(20);
        _sparkles->setSpeed(0);
        _sparkles->setSpeedVar(60);
        // Half a screen left of the visible area, out of sight until it is given a place.
        _sparkles->setPosition(Vec2(-W / 2, H / 2));
        // From here the size and speed values are halved, so the numbers set above are twice what
        // is shown: a start size of 20 becomes 10 and a speed variance of 60 becomes 30. The speed
        // of 0 stays 0.
        _sparkles->setStartSize(_sparkles->getStartSize() / 2);
        _sparkles->setStartSizeVar(_sparkles->getStartSizeVar() / 2);
        _sparkles->setEndSize(_sparkles->getEndSize() / 2);
        _sparkles->setEndSizeVar(_sparkles->getEndSizeVar() / 2);
        _sparkles->setSpeed(_sparkles->getSpeed() / 2);
        _sparkles->setSpeedVar(_sparkles->getSpeedVar() / 2);
        // The life of 4 seconds drops to 2 only with high-resolution assets; otherwise it stays 4.
        if (Util::kHighResAssets) _sparkles->setLife(_sparkles->getLife() / 2);
        // Hidden and stopped here, then handed to the glove's wiping below, which takes the
        // emitter as its second argument.
        _sparkles->setVisible(false);
        _sparkles->stopSystem();
        _sparkles->setName("rub sparkles");
        addChild(_sparkles, kToolsZ - 1);
    }

    WipingSpec rub;
    rub.toolTag = kGlove;
    rub.task = kGlove;
    rub.loopSound = "teddy/kw_teddy_rub.mp3";
    rub.instruction = kBellyInstruction;
    rub.reach = 140;
    rub.wipeSpeed = 0.75f;
    rub.emitterAtFinger = true;
    // Glove and pad use the same mechanism with separate stains, emitters and tasks, so rubbing
    // the stomach does not count towards the gum.
    _stomach = addMechanism<StainWiping>(rub, _sparkles);
    _stomach->addStain(mark);

    WipingSpec scrub;
    scrub.toolTag = kPad;
    scrub.task = kPad;
    scrub.instruction = kGumInstruction;
    scrub.reach = 130;
    scrub.wipeSpeed = 0.7f;
    _gum = addMechanism<StainWiping>(scrub, _bubbles);
    _gum->addStain(gum);

    // Two beans on the head, two on the torso and one on each leg make six. They share kBeanTag,
    // by which the tweezers' pull, the hint arrows and the task find them.
    RandomPlacement::place(*this, {kBean, "Head", kHeadBeans, 2, kBeanTag, nullptr});
    RandomPlacement::place(*this, {kBean, "Torso", kTorsoBeans, 2, kBeanTag, nullptr});
    RandomPlacement::place(*this, {kBean, "Left leg", kLeftLegBeans, 1, kBeanTag, nullptr});
    RandomPlacement::place(*this, {kBean, "Right leg", kRightLegBeans, 1, kBeanTag, nullptr});
}

void Level5::addExtras()
{
    PLInstructionManager* hint = getInstruction();
    // When either is missing, _perfumeHint stays null or unattached, and its users test for null
    // before touching it.
    if (!hint || !(_perfumeHint = Sprite::create("kw_instruction_candy_perfume_fix.png"))) return;
    // With both corners at (0, 0) the hint's lower left corner lies on that of the instruction
    // panel. As the panel's child it is drawn only while the panel itself is visible.
    _perfumeHint->setAnchorPoint(Vec2(0, 0));
    _perfumeHint->setPosition(Vec2(0, 0));
    _perfumeHint->setVisible(false);
    _perfumeHint->setName("perfume hint");
    hint->addChild(_perfumeHint);
}

// Hints ---------------------------------------------------------------------------------------

void Level5::showToolHint(int tag)
{
    // A finished tool gets no arrow and no instruction. The glove and the pad show no instruction
    // here because their wiping specs carry it.
    const bool open = !getTray()->isTaskComplete(tag);
    switch (tag) {
    case kPliers:
        if (!open) break;
        pointArrowAtEach(kLollipopTag, kArrowFraction);
        showInstruction(kLollipopInstruction);
        break;
    case kTweezers:
        if (!open) break;
        pointArrowAtEach(kBeanTag, kArrowFraction);
        showInstruction(kBeansInstruction);
        break;
    case kGlove:
        if (open) pointArrowAtEach(kStomachTag, kArrowFraction);
        break;
    case kPad:
        if (open) pointArrowAtEach(kGumTag, kArrowFraction);
        break;
    case kPerfume: {
        if (!open) break;
        if (PLProgressTimer* bar = getProgressBar()) bar->appear();
        pointArrowAt(Vec2(_visibleSize.width / 2, _visibleSize.height / 2));
        PLInstructionManager* hint = getInstruction();
        // Asked before showInstruction brings the panel up; in the other order the panel could
        // already count as visible and the extra hint would not be shown.
        if (hint && !hint->isVisible() && _perfumeHint) _perfumeHint->setVisible(true);
        showInstruction(kPerfumeInstruction);
        break;
    }
    default: break;
    }
}

void Level5::pointToPerfume()
{
    if (!_bulb) return;
    pointArrowAt(pointOf(_bulb, kArrowFraction.x, kArrowFraction.y));
}

void Level5::hidePerfumeHint()
{
    if (_perfumeHint && _perfumeHint->isVisible()) _perfumeHint->setVisible(false);
}

// The perfume ---------------------------------------------------------------------------------

void Level5::squeeze(const Vec2& p)
{
    // Called for each press while the bottle is parked; a press that misses the bulb has no
    // effect. Pressing counts the squeeze, while the end of the treatment is decided on the lift,
    // in modeTouchEnded.
    Sprite* bottle = getToolSprite(kPerfume);
    // The limit keeps the count from passing kSqueezes. modeTouchEnded compares for equality, so a
    // fourth squeeze would leave the bottle parked for good.
    if (!bottle || !_bulb || _sprayCount >= kSqueezes) return;
    // The bulb's bounding box is in its parent's space, so the world point is first brought into
    // the bottle's space.
    if (!PLUtil::rectContainsPoint(bottle->convertToNodeSpace(p), _bulb->getBoundingBox())) return;
    PLAudio::sharedInstance()->playEffectNoCheck("teddy/kw_perfume_spray.wav");
    ++_sprayCount;
    if (PLProgressTimer* bar = getProgressBar()) {
        // Starts from what the bar shows now, so the step is added to the current value instead of
        // jumping to a fixed one.
        const float from = bar->getPercentage();
        bar->runAction(ProgressFromTo::create(0.3f, from, from + kSqueezeStep));
    }
    // The bulb narrows to 0.7 of its width and 0.9 of its height and returns to full size; with
    // the pauses this takes 0.8 seconds.
    _bulb->runAction(Sequence::create({ScaleTo::create(0.3f, 0.7f, 0.9f), DelayTime::create(0.1f),
                                       ScaleTo::create(0.3f, 1, 1), DelayTime::create(0.1f)}));
    puff();
}

void Level5::puff()
{
    // Each squeeze gets its own emitter, so a new puff does not cut off one still fading.
    Sprite* bottle = getToolSprite(kPerfume);
    ParticleSystem* smoke = bottle ? ParticleSystem::create("perfumeSmoke.plist") : nullptr;
    if (!smoke) return;
    TreatmentKit::halveMotion(*smoke);
    // Near the top middle of the bottle. The smoke is added to the level and not to the bottle, so
    // it stays behind when the bottle goes back.
    smoke->setPosition(pointOf(bottle, 0.5f, 0.9f));
    smoke->setVisible(true);
    smoke->setName("perfume smoke");
    addChild(smoke, kSmokeZ);
    // New particles stop after 1.75 seconds, the fade takes 1 and the remains get 5 more, so the
    // emitter is removed after 7.75 seconds. The raw pointer holds in both callbacks because the
    // sequence runs on the smoke itself.
    smoke->runAction(Sequence::create({DelayTime::create(kSmokeTime), CallFunc::create([smoke] { smoke->stopSystem(); }),
                                       FadeTo::create(kSmokeFade, 0), DelayTime::create(kSmokeLinger),
                                       CallFunc::create([this, smoke] { removeEmitter(smoke); })}));
}

bool Level5::modeTouchEnded(const Vec2&)
{
    if (getMode() != kModeSpraying) return false;
    // Fewer than three squeezes: the bottle stays parked for the next.
    if (_sprayCount != kSqueezes) return true;
    // The last puff is seen out with the bottle in place; then it goes back.
    setMode(kModeBusy);
    // The busy mode set above makes any lift during the wait leave at the first test, so this is
    // not scheduled twice. The task is completed only after the mode is reset, and the bottle is
    // sent back last.
    scheduleOnce(
        [this](float) {
            resetMode();
            if (!getTray()->isTaskComplete(kPerfume)) completeTask(kPerfume);
            if (PLProgressTimer* bar = getProgressBar()) bar->hide();
            if (PLInstructionManager* hint = getInstruction()) hint->hide();
            hidePerfumeHint();
            returnToOrigin();
        },
        kLastSqueezeWait, "perfumeDone");
    return true;
}

void Level5::toolReleased(int tag)
{
    // The extra hint goes whichever tool is let go. The bar is hidden only if the bottle was
    // dropped before it was parked; during spraying it must stay up between squeezes.
    hidePerfumeHint();
    if (tag == kPerfume)
        if (PLProgressTimer* bar = getProgressBar(); bar && getMode() != kModeSpraying) bar->hide();
}

// The end ------------------------------------------------------------------------------------------

void Level5::playEndAnimations()
{
    queueAnimation("happy to sad");
    // Track 1 plays over the queued animations instead of replacing them; false means the head
    // turns once and does not loop.
    getSkeleton()->setAnimation(1, _sheet.idle.headTurn, false);
    queueAnimation("Fixed");
    playSoundLine(kHappyHum);
}
