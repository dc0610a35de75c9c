/*
 * Runs the robot's treatment: init() fills a settings sheet for the base class, and the overrides
 * then react to tool picks, moves and releases. A pick goes to showToolHint(), which plays the
 * animation and points the arrow; dragging goes to toolMoved(), which starts a treatment once the
 * tool is near its target. Wiping, the cog menu and the arm swap are left to mechanism objects,
 * the last two reporting back through callbacks. Battery and cog positions are measured from the
 * skeleton in updateMode() and are needed before those tools can be aimed. The mode
 * kModeToolAction marks a battery fitting or hammer strike in progress.
 */
#include "levels/Level4.h"

#include "app/PLAudio.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Random.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/mechanisms/ChoiceMenuTray.h"
#include "levels/mechanisms/PartSwapTray.h"
#include "levels/mechanisms/RandomPlacement.h"
#include "levels/mechanisms/StainWiping.h"
#include "levels/mechanisms/TreatmentKit.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

#include <cstdio>

using namespace engine;

namespace {

constexpr const char* kMudInstruction = "Instructions/kw_instruction_robo_mud.png";
constexpr const char* kBatteryInstruction = "Instructions/kw_instruction_robo_battery.png";
constexpr const char* kCogInstruction = "Instructions/kw_instruction_robo_cog.png";
constexpr const char* kHammerInstruction = "Instructions/kw_instruction_robo_hammer.png";
constexpr const char* kArmInstruction = "Instructions/kw_instruction_robo_arm.png";
constexpr const char* kBlinkSound = "robot/kw_robot_blink_short.mp3";
constexpr const char* kLeftArm = "Left arm";
constexpr const char* kDamageArm = "damage left arm";
// The wrench's pick sets the arm wobbling this many times more.
constexpr int kArmWobbles = 20;
constexpr float kMudWipeSpeed = 0.5f;
constexpr float kStrikeAngle = -50;
// One swing goes out and back, so it lasts 0.4 s. The dent's delays in strike() are written as
// plain 0.4 s to match, and must change along with this.
constexpr float kStrikeTime = 0.2f;

// Where the dents may go, as fractions of their slot's attachment.
const std::vector<Vec2> kRightArmSpots = {{-0.2f, -0.24f}, {-0.19f, 0.05f}, {-0.26f, -0.1f}};
const std::vector<Vec2> kHeadSpots = {{-0.3f, -0.32f}, {0.25f, -0.25f}, {-0.1f, 0.35f}, {0.12f, 0.33f}, {-0.32f, 0.2f}};
const std::vector<Vec2> kTorsoSpots = {{-0.18f, 0.26f}, {0.0f, 0.24f}, {0.23f, 0.2f}};

// A node's point, offset by fractions of its own size, in its parent's space.
Vec2 pointOn(const Node* node, float fx, float fy)
{
    // The offset is counted from the node's position and takes no account of its scale or
    // rotation. A 100 by 50 node at (10, 20) with fractions 0.4 and 0.6 gives (50, 50).
    const Size size = node->getContentSize();
    return node->getPosition() + Vec2(fx * size.width, fy * size.height);
}

} // namespace

Level4::Level4() = default;
Level4::~Level4() = default;

Level4* Level4::create() { return createWithInit<Level4>(); }

Scene* Level4::scene() { return wrapInScene(create(), 4); }

bool Level4::init()
{
    LevelSheet s;
    s.number = 4;
    s.background = "kw_work_bg_blur_park.png";
    s.trayIcons = {"Buttons/kw_work_btn_sponge.png", "Buttons/kw_work_btn_battery.png", "Buttons/kw_work_btn_innercog.png",
                   "Buttons/kw_work_btn_hammer.png", "Buttons/kw_work_btn_arm.png"};
    // Tools and tray icons are both listed in the order of the tool tags, from 1 sponge to 5
    // wrench, so a reordering has to be made in both lists and in the tags.
    s.tools = {{"Tools/kw_sponge.png"},
               {"Tools/kw_battery_full.png"},
               {"MenuItems/robot cog color 1.png"},
               {"Tools/kw_lenny_hammer.png", Vec2(0.5f, 0.1f)},
               {"kw_robot_tool_wrench.png", Vec2(0.5f, 0.5f), 0, 1}};
    s.toolsWaitAt = Vec2(1.5f, 0.5f);
    s.skeletonFile = "RobX.pl9";
    s.atlasFile = "RobX.atlas";
    s.skeletonScale = 0.48f;
    s.skeletonOffset = Vec2(16, -168);
    s.shadow = "Injuries/kw_work_toy_shadow.png";
    s.firstInstruction = kMudInstruction;
    s.diagnosis = "Checklist/kw_diagnosis_robo.png";
    s.idle = IdleNames{"Blinking", "Blinking", "Blinking", "Blinking", "Blinking"};
    s.animationVoices = {{"Opening chest", {"robot/kw_robot_door_slide_open.mp3", 0, 0, true}}};
    s.openingAnimation = "Blinking";
    s.openingVoice = {kBlinkSound, 0, 0.2f, false};
    s.openingSetsIdleName = false;
    s.diagnosisMusicVolume = 0.3f;
    s.happyReaction = "";
    s.sadReturn = "";
    // No method here completes the hammer's task directly. It is tied to the dents' tag by this
    // entry, and strike() takes that tag away from each dent it hits.
    s.taggedTasks = {{kHammer, kDentTag}};
    s.toolParkedModes = {kModeToolAction, kModePatchMenu};
    s.endDelay = 3;
    s.shortBurstSound = "audio/vamp_chime_short.mp3";
    s.destructorMessage = "level 4 deconstructor!!";
    s.setUp.bannerOnlyWhenPlayedBefore = true;
    s.setUp.musicVolumeOnlyWithMusic = true;
    s.setUp.storeOnlyNextLevel = true;
    s.setUp.toolsBeforeProgressBar = true;
    return initWithSheet(std::move(s));
}

// Set-up ------------------------------------------------------------------------------------

void Level4::addTools()
{
    TreatmentScene::addTools();

    PartSwapSpec arm;
    arm.wrenchTag = kWrench;
    // Tags count from 1 and button indexes from 0, so the wrench's tag 5 becomes index 4.
    arm.buttonIndex = kWrench - 1;
    arm.task = kWrench;
    arm.mode = kModeArmSwap;
    arm.slot = kLeftArm;
    arm.mendedAttachment = "Body parts/Left arm";
    arm.mendedPicture = "Tools/kw_robot_fixed_arm_isolated.png";
    arm.mendedTag = kMendedArmTag;
    arm.brokenPicture = "Tools/Left arm damaged.png";
    arm.brokenTag = kBrokenArmTag;
    arm.trayTag = kArmTrayTag;
    arm.trayEmpty = "Tools/kw_work_tray_robot_empty.png";
    arm.trayBroken = "Tools/kw_work_tray_robot_damaged.png";
    arm.trayMended = "Tools/kw_work_tray_robot_fixed.png";
    arm.dropSound = "robot/kw_robot_drop_arm.mp3";
    arm.onFitted = [this] { armFitted(); };
    _armSwap = addMechanism<PartSwapTray>(arm);

    addCogMenuTray();
}

void Level4::addCogMenuTray()
{
    ChoiceMenuSpec cogs;
    cogs.itemFormat = "MenuItems/kw_robot_menu_cog_size_%d.png";
    // cogChosen() builds the same attachment path by hand, so the two formats must stay equal.
    cogs.choiceFormat = "Custom gears/%d";
    cogs.count = 16;
    cogs.itemScale = 1;
    cogs.columnStep = 0.24f;
    cogs.columnShift = 0.48f;
    cogs.top = 0.85f;
    cogs.rowStep = 1.3f;
    cogs.chosenSound = "robot/kw_robot_door_slide_closed.mp3";
    cogs.onChosen = [this](int cog) { cogChosen(cog); };
    _cogTray = addMechanism<ChoiceMenuTray>(cogs);
}

void Level4::addInjuries()
{
    // The set-up pose shows the mended arm; the patient comes in with the broken one.
    getSkeleton()->setAttachment(kLeftArm, "Body parts/Left arm damaged");

    PLSpineSprite* mud = PLSpineSprite::create("Injuries/kw_robot_mud.png", getSkeleton(), "Torso");
    if (mud) {
        // The offset is a quarter of the mud's own height, so a picture 200 high is shifted by 50.
        // Offset and parent are both set before updatePosition() places the mud.
        mud->setOffset(Vec2(0, 0.25f * mud->getContentSize().height));
        getSkeleton()->addChild(mud, 1, kMudTag);
        bindSprite(mud);
        mud->updatePosition();
    }
    // Loaded ahead of the wiping, which receives the pointer when it is created below.
    if ((_bubbles = TreatmentKit::particles("spongeBubbles.plist"))) {
        _bubbles->setName("sponge bubbles");
        addChild(_bubbles, kToolsZ - 1);
    }
    if ((_sparks = ParticleSystem::create("hammerParticle.plist"))) {
        TreatmentKit::halveMotion(*_sparks);
        addChild(_sparks, 100);
        // The sparks wait stopped but visible, so showSpark() only has to move and restart them.
        _sparks->stopSystem();
        _sparks->setVisible(true);
        _sparks->setName("hammer sparks");
    }
    WipingSpec wiping;
    wiping.toolTag = kSponge;
    wiping.task = kSponge;
    wiping.instruction = kMudInstruction;
    wiping.wipeSpeed = kMudWipeSpeed;
    wiping.overStain = true;
    _wiping = addMechanism<StainWiping>(wiping, _bubbles);
    _wiping->addStain(mud);

    // One, two and one make the four dents. Each list offers more spots than it has dents to place
    // (3, 5 and 3), so the layout can vary between games.
    chooseRandomDent(kRightArmSpots, 1, "Right arm");
    chooseRandomDent(kHeadSpots, 2, "Head");
    chooseRandomDent(kTorsoSpots, 1, "Torso");
}

void Level4::chooseRandomDent(const std::vector<Vec2>& points, int count, const std::string& slotName)
{
    // The first picture is the default, and an odd random number switches the dent to the second,
    // about half the time.
    RandomPlacement::place(*this, {"Injuries/kw_robot_dent_1.png", slotName, points, count, kDentTag, [](PLSpineSprite& dent) {
                                       if (engine::random() % 2 == 1) dent.setSpriteFrame("Injuries/kw_robot_dent_2.png");
                                       RandomPlacement::turnRandomly(dent);
                                   }});
}

bool Level4::slotCentre(const std::string& slot, Vec2& centre) const
{
    // Corners 0 and 2 lie diagonally opposite, so their average is the centre even when the
    // attachment is rotated: (0, 0) and (10, 4) give (5, 2). On failure the caller's point is left
    // untouched.
    RegionAttachment::Corners corners{};
    if (!getSkeleton()->getSlotVertices(slot, corners)) return false;
    centre = (corners[0] + corners[2]) * 0.5f;
    return true;
}

// Each frame, before the mode test ------------------------------------------------------------

void Level4::updateMode(float dt)
{
    // A zero point means not measured yet, and the attempt is repeated each frame until it
    // succeeds. The cog has to be measured while still attached, because an empty slot has no
    // corners; the && keeps it in place until then.
    if (_cogPoint == Vec2() && slotCentre("1", _cogPoint))
        getSkeleton()->setAttachment("1", "");   // the robot comes in with its cog missing
    if (_batteryPoint == Vec2()) slotCentre("Battery", _batteryPoint);
    // Counts down from kBatteryWait and sets the flag on the step that passes below 0, after which
    // the outer test stops the count. With frames of 0.5 s, 3 reaches 0 on the sixth and the
    // battery is ready on the seventh.
    if (_batteryWait >= 0) {
        _batteryWait -= dt;
        if (_batteryWait < 0) _batteryReady = true;
    }
}

// Picks and hints -------------------------------------------------------------------------------

void Level4::showToolHint(int tag)
{
    // The battery's case does not look at this, so its hint plays again on a finished task. The
    // cog still opens the chest when finished, only without arrow and instruction.
    const bool open = !getTray()->isTaskComplete(tag);
    switch (tag) {
    case kBattery:
        PLAudio::sharedInstance()->playEffect("robot/kw_robot_power_down.mp3");
        playAnimationNoWait("Opening chest");
        queueAnimation("Low battery");
        // Each pick starts the full wait again, whatever was left of the last one.
        _batteryReady = false;
        _batteryWait = kBatteryWait;
        pointArrowAt(skeletonToWorld(_batteryPoint + Vec2(0.05f * _visibleSize.width, 0.05f * _visibleSize.height)));
        showInstruction(kBatteryInstruction);
        break;
    case kCog:
        playAnimationNoWait("Opening chest");
        if (!open) break;
        pointArrowAt(skeletonToWorld(_cogPoint));
        showInstruction(kCogInstruction);
        break;
    case kHammer:
        if (!open) break;
        if (_sparks) _sparks->setVisible(true);
        // Struck dents have lost kDentTag, so only untreated ones are pointed at.
        for (Node* dent : getSkeleton()->getChildren())
            if (dent->getTag() == kDentTag) pointArrowAt(skeletonToWorld(pointOn(dent, 0.4f, 0.6f)));
        showInstruction(kHammerInstruction);
        break;
    case kWrench:
        if (!open) break;   // the swap gave the button back
        playAnimationNoWait(kDamageArm);
        // With the play above, the arm wobbles 21 times.
        for (int i = 0; i < kArmWobbles; ++i) queueAnimation(kDamageArm);
        // An empty arm slot just means no arrow; the instruction is shown either way. The arrow is
        // moved from the part's point by half the arm's width.
        if (const RegionAttachment* shown = getSkeleton()->getAttachment(kLeftArm)) {
            const Vec2 point = _armSwap->getPartPoint();
            pointArrowAt(skeletonToWorld(Vec2(point.x + 0.5f * shown->getWidth(), point.y)));
        }
        showInstruction(kArmInstruction);
        break;
    default: break;   // the sponge's hint is the wiping's
    }
}

// Touches ---------------------------------------------------------------------------------------

bool Level4::modeTouchBegan(const Vec2&) { return getMode() == kModeToolAction; }

void Level4::toolMoved(int tag, const Vec2& p)
{
    Node* tool = getCurrentToolNode();
    if (!tool) return;
    switch (tag) {
    case kBattery:
        // Being close is not enough: the wait must have run out too. fitBattery() clears the flag,
        // so further moves cannot start a second fitting.
        if (_batteryReady && p.distance(skeletonToWorld(_batteryPoint)) < kReach) fitBattery();
        break;
    case kCog:
        // The level's own modes are positive, so the menu opens only when none of them is running.
        if (getMode() < 1 && p.distance(skeletonToWorld(_cogPoint)) < kReach) {
            PLAudio::sharedInstance()->playEffectNoCheck("robot/kw_robot_replace_cog.mp3");
            appearCogMenuTray();
        }
        break;
    case kHammer: {
        // One strike at a time: the hammer is parked while it swings.
        if (getMode() == kModeToolAction) break;
        const Size size = tool->getContentSize();
        // The striking point is at the picture's right edge, 95% of the way up: (100, 190) for a
        // 100 by 200 hammer. Converting it to world space makes it follow the tool's position and
        // rotation.
        const Vec2 head = tool->convertToWorldSpace(Vec2(size.width, 0.95f * size.height));
        for (Node* dent : getSkeleton()->getChildren())
            if (dent->getTag() == kDentTag && dent->getScale() > 0 && worldPositionOf(dent).distance(head) < kHammerReach) {
                strike(dent);
                // One swing treats one dent, even when two are within reach.
                break;
            }
        break;
    }
    default: break;
    }
}

void Level4::toolReleased(int tag)
{
    switch (tag) {
    case kBattery:
    case kCog:
        PLAudio::sharedInstance()->playEffect("robot/kw_robot_door_slide_closed_isolated.mp3");
        playAnimationNoWait("Closing chest");
        break;
    case kHammer:
        if (_sparks) {
            _sparks->stopSystem();
            _sparks->setVisible(false);
        }
        break;
    default: break;
    }
    // Done for every tool: letting go cancels the countdown, so time in hand does not add up over
    // several picks.
    _batteryReady = false;
    _batteryWait = -1;
}

// Treatments ------------------------------------------------------------------------------------

void Level4::fitBattery()
{
    Node* battery = getCurrentToolNode();
    PLAudio* audio = PLAudio::sharedInstance();
    audio->playEffectNoCheck("robot/kw_robot_power_up.mp3");
    audio->playEffectNoCheckWithDelay("robot/kw_robot_door_slide_closed_isolated.mp3", 2.5f);
    setMode(kModeToolAction);
    _batteryReady = false;
    _batteryWait = -1;
    // MoveTo works in the space of the battery's parent, while the stored point is in the
    // skeleton's, so it is converted by way of world space.
    const Vec2 place = battery->getParent()->convertToNodeSpace(skeletonToWorld(_batteryPoint));
    // The battery slides for 0.3 s and shrinks for 0.2 s, then is hidden before it goes back, so
    // its return is not seen. An ease rate of 1 leaves the motion linear.
    battery->runAction(Sequence::create({
        EaseIn::create(MoveTo::create(0.3f, place), 1),
        EaseIn::create(ScaleTo::create(0.2f, 0.6f), 1),
        Hide::create(),
        CallFunc::create([this] { returnToOrigin(); }),
    }));
    // The name has two spaces, and tidying it would ask for a different animation. The two queued
    // animations follow in order.
    playAnimationNoWait("Battery  charged");
    queueAnimation("Closing chest");
    queueAnimation("From sad to happy");
    // The battery can be fitted again after the task is done, so completion is reported only once.
    if (!getTray()->isTaskComplete(kBattery)) completeTask(kBattery);
    if (PLInstructionManager* hint = getInstruction()) hint->hide();
}

void Level4::appearCogMenuTray()
{
    PLAudio::sharedInstance()->playEffectNoCheck("teddy/kw_button_push_finish.mp3");
    _cogTray->open(nullptr);
}

void Level4::cogChosen(int cog)
{
    char attachment[64];
    std::snprintf(attachment, sizeof attachment, "Custom gears/%d", cog);
    // Slot "1" is the one updateMode() emptied, so the chosen cog appears where the missing one
    // was measured.
    getSkeleton()->setAttachment("1", attachment);
    // What closing the tray does besides shrinking it.
    if (!getTray()->isTaskComplete(kCog)) completeTask(kCog);
    playAnimationNoWait("Gears moving");
    queueAnimation("Closing chest");
    if (PLInstructionManager* hint = getInstruction()) hint->hide();
}

void Level4::strike(Node* dent)
{
    char sound[64];
    std::snprintf(sound, sizeof sound, "robot/kw_robot_hammer_%d.mp3", engine::randomInt(1, 2));
    PLAudio::sharedInstance()->playEffectNoCheckWithDelay(sound, 0.5f);
    setMode(kModeToolAction);
    // Kept for showSpark(), which runs later from callbacks that carry no dent.
    _hitPoint = worldPositionOf(dent);
    // Builds new actions on each call, because an action keeps its own running state and the same
    // object cannot serve twice in one sequence.
    auto swing = [] {
        return std::vector<FiniteTimeAction*>{EaseIn::create(RotateTo::create(kStrikeTime, kStrikeAngle), 2),
                                              EaseIn::create(RotateTo::create(kStrikeTime, 0), 2)};
    };
    // Sparks fly at 0.4 s and 0.8 s, and after a 0.2 s pause the mode is reset at 1.0 s, which
    // allows the next strike.
    std::vector<FiniteTimeAction*> steps = swing();
    steps.push_back(CallFunc::create([this] { showSpark(); }));
    for (FiniteTimeAction* step : swing()) steps.push_back(step);
    steps.push_back(CallFunc::create([this] { showSpark(); }));
    steps.push_back(DelayTime::create(0.2f));
    steps.push_back(CallFunc::create([this] {
        resetMode();
        returnToOrigin();
    }));
    getCurrentToolNode()->runAction(Sequence::create(steps));
    // Runs alongside the hammer: the dent shrinks to half size from 0.4 s, with the first spark,
    // and to nothing between 0.9 s and 1.0 s, as the strike ends.
    dent->runAction(Sequence::create({
        DelayTime::create(0.4f),
        EaseElasticOut::create(ScaleTo::create(0.1f, 0.5f), 0.6f),
        DelayTime::create(0.4f),
        EaseElasticOut::create(ScaleTo::create(0.1f, 0), 0.6f),
    }));
    // Retagged at once, not when the shrinking ends, so neither the hint nor the hit test picks
    // this dent again.
    dent->setTag(kUntreatedTag);
    if (PLInstructionManager* hint = getInstruction()) hint->hide();
}

void Level4::showSpark()
{
    if (_sparks) {
        // The hit point is in world space and the sparks are children of the level, hence the
        // conversion. The robot's reaction below plays even if the particles failed to load.
        _sparks->setPosition(convertToNodeSpace(_hitPoint));
        _sparks->resetSystem();
    }
    playAnimationNoWait("reaction");
}

// Reached through the onFitted callback set in addTools(), once the swap reports the arm in place.
void Level4::armFitted()
{
    playAnimationNoWait(kDamageArm);
    completeTask(kWrench);
}

// Voices and the end ----------------------------------------------------------------------------

void Level4::onAnimationStarted(const std::string& name)
{
    if (name == "Blinking") {
        // Straight to the platform's player, no limiter, each blink a little different.
        const float r = static_cast<float>(engine::random() >> 1) / 2147483648.0f;
        // The folder is added here because this call bypasses PLAudio, which is given the bare
        // path elsewhere. The third argument runs from 0.8 to about 1.2; r = 0.5 gives 1.0.
        AudioEngine::getInstance()->playEffect(std::string("audio/") + kBlinkSound, false, 0.8f + 0.4f * r);
    }
    TreatmentScene::onAnimationStarted(name);
}

void Level4::playEndAnimations()
{
    // Queued rather than played at once, so it follows the animations already lined up by the last
    // treatment.
    queueAnimation("Fixed");
    playSoundLine({"robot/kw_robot_fixed_bleep_bloop.mp3", 0, 1, false});
}
