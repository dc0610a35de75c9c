/*
 * Sets up the bear's treatment scene and runs two cures itself, the button eye and the x-ray;
 * patches, stitching and wiping go to mechanisms configured here. The mode decides where a touch
 * goes: toolMoved turns a well-placed eye into the fitted mode, after which modeTouchBegan sends
 * touches to pressEye. Picking the x-ray opens its own mode, where touches set a steering
 * direction while updateMode moves the screen and redraws the view through xrayCode. The view ends
 * in finishXray once the heart is found, or by a close button; both ways pass through hideXray and
 * resetMode.
 */
#include "levels/Level1.h"

#include "app/PLAudio.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ProgressFromTo.h"
#include "engine/actions/ProgressTo.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Renderer.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/mechanisms/ChoiceMenuTray.h"
#include "levels/mechanisms/MagnifierStitching.h"
#include "levels/mechanisms/RandomPlacement.h"
#include "levels/mechanisms/StainWiping.h"
#include "levels/mechanisms/TreatmentKit.h"
#include "app/PLUtil.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLProgressTimer.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

#include <algorithm>

using namespace engine;

namespace {

const SoundLine kSighVoice{"teddy/VO/kw_teddy_idle_sigh_%d.mp3", 2, 0.55f};
const SoundLine kIdleVoice{"teddy/VO/kw_teddy_idle_%d.mp3", 3, 0};
const SoundLine kHappyHum{"teddy/VO/kw_teddy_fixed_happy_hum.mp3", 0, 2.2f};

constexpr const char* kEyeInstruction = "Instructions/kw_instruction_teddy_eye.png";
constexpr const char* kStuffingInstruction = "Instructions/kw_instruction_teddy_stuffing.png";
constexpr const char* kStitchInstruction = "Instructions/kw_instruction_teddy_stitch.png";
constexpr const char* kStainsInstruction = "Instructions/kw_instruction_teddy_stains.png";
constexpr const char* kXrayIntro = "teddy/kw_xray_intro.mp3";
constexpr const char* kXrayLoop = "teddy/kw_xray_loop.wav";

// Reaches are distances between world positions, and the comparisons in this level are strict: an
// eye exactly 25 from the socket does not catch yet.
constexpr float kEyeReach = 25;
constexpr float kInjuryReach = 20;
constexpr float kHeartReach = 15;
constexpr float kEyeFitTime = 0.4f;
constexpr float kWobble = 10;
constexpr float kWobbleTime = 0.5f;
// From scale 1, two presses bring the eye to 0.9 and then 0.8, which no longer counts as above
// kPressedIn, so the third touch takes the finishing branch.
constexpr float kPressStep = 0.1f;
constexpr float kPressedIn = 0.8f;
constexpr float kEyeProgressStep = 33;
constexpr float kXraySlide = 0.7f;
// Half-width of the band around the base's position in which the knob follows the finger, as a
// fraction of the base: 0.3 of a 200-wide base is 60 units to either side.
constexpr float kJoystickBand = 0.3f;
// Length of the steering vector, added to the screen's position once per update after division by
// the content scale factor: at a factor of 2 that is 1.5 units.
constexpr float kJoystickSpeed = 3;
constexpr float kKnobReturn = 0.25f;

// Where the injuries may go, as fractions of their slot's attachment.
const std::vector<Vec2> kTearPoints = {{-0.35f, -0.25f}, {-0.11f, 0.01f}, {-0.05f, -0.12f}, {0.28f, 0.22f}, {0.35f, -0.15f}};
const std::vector<Vec2> kHeadSpots = {{-0.25f, 0.24f}, {0.0f, 0.2f}, {0.18f, 0.27f}};
const std::vector<Vec2> kLeftLegSpots = {{0.05f, -0.22f}, {0.14f, -0.1f}, {0.28f, -0.14f}};
const std::vector<Vec2> kRightLegSpots = {{-0.03f, -0.24f}, {-0.12f, -0.1f}, {-0.26f, -0.17f}};

// Two hops of 15 units in 0.7 s with no net travel, so a bar at rest ends where it began. A null
// bar is skipped.
void jumpBar(PLProgressTimer* bar)
{
    if (bar) bar->runAction(JumpBy::create(0.7f, Vec2(0, 0), 15, 2));
}

// A skeleton child's point, offset by fractions of its own size, in world space.
Vec2 pointOn(const Node* node, float fx, float fy)
{
    // The offset comes from the content size alone: a 100 by 80 node with fractions (0.25, 0.5)
    // adds (25, 40) to its world position.
    const Size size = node->getContentSize();
    return TreatmentScene::worldPositionOf(node) + Vec2(fx * size.width, fy * size.height);
}

} // namespace

Level1::Level1() = default;
Level1::~Level1() = default;

Level1* Level1::create() { return createWithInit<Level1>(); }

Scene* Level1::scene() { return wrapInScene(create(), 1); }

bool Level1::init()
{
    LevelSheet s;
    s.number = 1;
    s.background = "kw_work_bg_blur_house.png";
    // Icons and tools run in the order of the tool tags, so the entry at index i belongs to tag i
    // + 1: the x-ray, tag 5, is at index 4. Keep both lists and the tags in step.
    s.trayIcons = {"Buttons/kw_work_btn_teddy_eye.png", "Buttons/kw_map_btn_patch.png", "Buttons/kw_work_btn_glove.png",
                   "Buttons/kw_work_btn_sponge.png", "Buttons/kw_work_btn_xray_teddy.png"};
    s.tools = {{"Tools/kw_teddy_big_eye.png"}, {"Tools/kw_patch.png"}, {"Tools/kw_work_glove.png"},
               {"Tools/kw_sponge.png"}, {"Tools/kw_work_xray_screen.png"}};
    s.skeletonFile = "TeddyX.pl9";
    s.atlasFile = "TeddyX.atlas";
    s.skeletonScale = 0.48f;
    s.skeletonOffset = Vec2(24, -168);
    s.shadow = "Injuries/kw_work_toy_shadow.png";
    s.firstInstruction = kEyeInstruction;
    s.diagnosis = "Checklist/kw_diagnosis_teddy.png";
    s.leftPupil = "L pupil";
    s.rightPupil = "R pupil";
    s.openingVoice = kSighVoice;
    s.animationVoices = {{"sigh", kSighVoice}, {"head turn slowed", kIdleVoice}};
    // These two tools treat several injuries each, so the task is paired with the tag its injuries
    // share and not with a single node.
    s.taggedTasks = {{kPatch, kStuffingTag}, {kGlove, kTearTag}};
    s.toolParkedModes = {kModeEyeFitted, kModePatchMenu, kModeStitching};
    s.endDelay = 4;
    s.destructorMessage = "level 1 deconstructor!!";
    return initWithSheet(std::move(s));
}

// Set-up ------------------------------------------------------------------------------------

void Level1::addTools()
{
    // The base call comes first because addXray asks for the x-ray tool's sprite to place the
    // brush.
    TreatmentScene::addTools();
    addXray();

    ChoiceMenuSpec patches;
    patches.itemFormat = "MenuItems/kw_teddy_patch_btn_%d.png";
    patches.choiceFormat = "MenuItems/kw_teddy_patch_%d.png";
    patches.toolTag = kPatch;
    patches.injuryTag = kStuffingTag;
    patches.reach = kInjuryReach;
    _patchTray = addMechanism<ChoiceMenuTray>(patches);

    StitchingSpec stitching;
    stitching.magnifier = "kw_teddy_mag.png";
    stitching.tear = "Injuries/kw_teddy_mag_tear.png";
    stitching.toolTag = kGlove;
    // Button indices count from 0 and tool tags from 1, so the glove, tag 3, has button 2.
    stitching.buttonIndex = kGlove - 1;
    stitching.tearTag = kTearTag;
    stitching.reach = kInjuryReach;
    _stitching = addMechanism<MagnifierStitching>(stitching);
}

// Builds the x-ray's parts in their resting state. The joystick and the close buttons start
// outside the visible area, and getCurrentTool slides them in. The picture, brush and heart are
// not added to the scene: xrayCode draws them into the render texture, and the RefPtr members keep
// them alive.
void Level1::addXray()
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    if ((_joystickBase = Sprite::create("Tools/kw_work_xray_joystick_base.png"))) {
        const Size base = _joystickBase->getContentSize();
        // Past the right edge: with a visible width of 1024 and a base 200 wide, x is 1224.
        _joystickBase->setPosition(Vec2(W + base.width, 0.75f * base.height));
        _joystickBase->setName("joystick");
        addChild(_joystickBase, 100, kJoystickBaseTag);
        if ((_joystickKnob = Sprite::create("Tools/kw_work_xray_joystick_top.png"))) {
            _joystickKnob->setPosition(Vec2(base.width / 2, base.height / 2));
            _joystickBase->addChild(_joystickKnob, 1, kJoystickKnobTag);
        }
    }
    auto close = [this](Ref* sender) { menuCloseCallback(sender); };
    _closeArm = PLUtil::createMenuItemWithImage("Tools/kw_xray_close_arm_btn.png", close);
    _closeCircle = PLUtil::createMenuItemWithImage("Tools/kw_xray_close_circle_btn.png", close);
    std::vector<MenuItem*> buttons;
    if (_closeArm) {
        _closeArm->setTag(kCloseArmTag);
        _closeArm->setPosition(Vec2(-_closeArm->getContentSize().width, trayPointOf(kXray - 1).y));
        buttons.push_back(_closeArm);
    }
    // The circle button takes its place from the joystick, so without a base it is left out of the
    // menu.
    if (_closeCircle && _joystickBase) {
        const Size base = _joystickBase->getContentSize();
        _closeCircle->setTag(kCloseCircleTag);
        _closeCircle->setPosition(_joystickBase->getPosition() - Vec2(0.6f * base.width, 0.4f * base.height));
        buttons.push_back(_closeCircle);
    }
    Menu* menu = Menu::createWithArray(buttons);
    menu->setPosition(Vec2(0, 0));
    addChild(menu, 20, kXrayMenuTag);

    if ((_xrayPicture = Sprite::create("kw_teddy_xray_full.png"))) {
        _xrayPicture->setPosition(Vec2(getSkeleton()->getPositionX(), H / 2));
        const float height = _xrayPicture->getContentSize().height;
        // Stretches a picture shorter than the visible area to its full height: 768 over 640 gives
        // 1.2. A taller picture keeps its scale, and the test on height also rules out a division
        // by zero.
        if (height > 0 && H > height) _xrayPicture->setScaleY(H / height);
    }
    // As large as the visible area and centred on it, so a position in the texture matches the
    // same position in the scene. xrayCode relies on this when it copies the screen's position to
    // the brush.
    if ((_renderTexture = RenderTexture::create(static_cast<int>(W), static_cast<int>(H)))) {
        _renderTexture->setPosition(Vec2(W / 2, H / 2));
        _renderTexture->clear(0, 0, 0, 0);
        _renderTexture->setName("x-ray view");
        addChild(_renderTexture, kToolsZ - 1);
    }
    if ((_brush = Sprite::create("Tools/kw_xray_brush.png"))) {
        _brush->setAnchorPoint(Vec2(0.5f, 0.5f));
        if (Sprite* screen = getToolSprite(kXray)) _brush->setPosition(screen->getPosition());
    }
    // A fixed place in the texture's space; anyTouchMoved compares this same position with the
    // screen's world position.
    if ((_heart = Sprite::create("Injuries/kw_teddy_xray_spine_heart_broken.png")))
        _heart->setPosition(Vec2(W / 2 + 50, H / 2 + 4.6f));
}

void Level1::addInjuries()
{
    // Kept as a member because toolMoved measures the eye's distance to it and pressEye hides it
    // once the new eye is in.
    _missingEye =
        TreatmentKit::glue(*this, "Injuries/kw_teddy_missing_eye.png", "Left mask", Vec2(0, -0.05f), kMissingEyeTag);
    PLSpineSprite* bottom =
        TreatmentKit::glue(*this, "Injuries/kw_teddy_oil_stains_bottom.png", "Torso", Vec2(0, -0.2f), kBottomStainTag);
    PLSpineSprite* head = TreatmentKit::glue(*this, "Injuries/kw_teddy_oil_stains_head.png", "Head", Vec2(0, 0), kHeadStainTag);

    if ((_bubbles = TreatmentKit::particles("spongeBubbles.plist"))) {
        _bubbles->setName("sponge bubbles");
        addChild(_bubbles, kToolsZ - 1);
    }
    WipingSpec wiping;
    wiping.toolTag = kSponge;
    wiping.task = kSponge;
    wiping.instruction = kStainsInstruction;
    _wiping = addMechanism<StainWiping>(wiping, _bubbles);
    _wiping->addStain(bottom);
    _wiping->addStain(head);

    // Two of the five tear points are used, and one of three on the head and on each leg: two
    // tears and three stuffing spots in all.
    chooseRandomTear(kTearPoints, 2, "Torso");
    chooseRandomStuffing(kHeadSpots, 1, "Head");
    chooseRandomStuffing(kLeftLegSpots, 1, "Left leg");
    chooseRandomStuffing(kRightLegSpots, 1, "Right leg");
}

// The tears share kTearTag, the tag that the stitching mechanism was given and that showToolHint
// searches for; the stuffing spots do the same with kStuffingTag and the patch tray.
void Level1::chooseRandomTear(const std::vector<Vec2>& points, int count, const std::string& slotName)
{
    RandomPlacement::place(*this, {"Injuries/kw_teddy_tear_fold.png", slotName, points, count, kTearTag,
                                   RandomPlacement::turnRandomly});
}

void Level1::chooseRandomStuffing(const std::vector<Vec2>& points, int count, const std::string& slotName)
{
    RandomPlacement::place(*this, {"Injuries/kw_teddy_stuffing_spot_2.png", slotName, points, count, kStuffingTag,
                                   RandomPlacement::flipOnEven});
}

void Level1::addExtras()
{
    if (!_joystickBase) return;
    const Size base = _joystickBase->getContentSize();
    // Where the open joystick rests, its right edge on that of the visible area: a width of 1024
    // and a 200 by 200 base give (924, 150). The hint's lower right corner goes to the base's,
    // here (1024, 50).
    _xrayHome = Vec2(_visibleSize.width - base.width / 2, 0.75f * base.height);
    if ((_joystickHint = Sprite::create("Instructions/kw_instruction_teddy_hug_2.png"))) {
        _joystickHint->setAnchorPoint(Vec2(1, 0));
        _joystickHint->setPosition(_xrayHome + Vec2(base.width / 2, -base.height / 2));
        _joystickHint->setScale(0);
        _joystickHint->setVisible(false);
        _joystickHint->setName("joystick hint");
        addChild(_joystickHint, kToolsZ - 1);
    }
}

// Tool picks and hints -----------------------------------------------------------------------

void Level1::getCurrentTool(int tag)
{
    // The x-ray is steered by its joystick and needs its own opening; other tools take the base
    // class's path.
    if (tag != kXray) {
        TreatmentScene::getCurrentTool(tag);
        return;
    }
    Sprite* screen = getToolSprite(kXray);
    if (!screen || !_joystickBase) return;
    const Size base = _joystickBase->getContentSize();
    screen->setVisible(true);
    screen->setScale(1);
    // A slide-out begun by hideXray may still be running; left alone, it would pull against the
    // slide-in below.
    screen->stopAllActions();
    // The screen stops with its top edge on that of the visible area: at a height of 768, a screen
    // 300 high ends at y 618.
    screen->runAction(EaseIn::create(
        MoveTo::create(kXraySlide, Vec2(_visibleSize.width / 2 + 16, _visibleSize.height - screen->getContentSize().height / 2)),
        1));
    _joystickBase->runAction(EaseIn::create(MoveTo::create(kXraySlide, _xrayHome), 1));
    if (_brush) _brush->setVisible(true);
    if (_closeArm)
        _closeArm->runAction(EaseIn::create(
            MoveTo::create(kXraySlide, Vec2(0.3f * _closeArm->getContentSize().width, _closeArm->getPositionY())), 1));
    if (_closeCircle)
        _closeCircle->runAction(EaseIn::create(
            MoveTo::create(kXraySlide, _xrayHome - Vec2(0.6f * base.width, 0.4f * base.height)), 1));
    // Lets a reopened view find the heart; once the task is complete, anyTouchMoved stops at its
    // own test for that.
    _heartFound = false;
    setMode(kModeXray);
    if (!getTray()->isTaskComplete(kXray) && _joystickHint) {
        _joystickHint->stopAllActions();
        _joystickHint->setVisible(true);
        _joystickHint->runAction(
            Sequence::create({DelayTime::create(0.25f), EaseElasticOut::create(ScaleTo::create(1.8f, 1))}));
    }
}

void Level1::showToolHint(int tag)
{
    if (getTray()->isTaskComplete(tag)) return;
    switch (tag) {
    case kEye:
        showInstruction(kEyeInstruction);
        if (_missingEye) pointArrowAt(pointOn(_missingEye, 0.25f, 0.5f));
        break;
    case kPatch:
        // The spots are children of the skeleton and known only by their tag, so the arrow call is
        // made for each child that carries it.
        for (Node* spot : getSkeleton()->getChildren())
            if (spot->getTag() == kStuffingTag) pointArrowAt(pointOn(spot, 0.5f, 0.5f));
        showInstruction(kStuffingInstruction);
        break;
    case kGlove:
        for (Node* tear : getSkeleton()->getChildren())
            if (tear->getTag() == kTearTag) pointArrowAt(pointOn(tear, 0.4f, 0.6f));
        showInstruction(kStitchInstruction);
        break;
    default: break;   // the sponge's hint is the wiping's; the x-ray's is the joystick hint
    }
}

// Treatments while dragging --------------------------------------------------------------------

void Level1::toolMoved(int tag, const Vec2&)
{
    Node* tool = getCurrentToolNode();
    if (!tool) return;
    const Vec2 at = worldPositionOf(tool);
    switch (tag) {
    case kEye:
        // The mode test lets the fit start just once; without it, each further move within reach
        // would add another slide and another wobble to the eye.
        if (_missingEye && _missingEye->isVisible() && getMode() != kModeEyeFitted &&
            at.distance(worldPositionOf(_missingEye)) < kEyeReach) {
            // Worked out in the skeleton's space and converted afterwards: for a tool 100 high,
            // the target lies 5 skeleton units above the socket's position.
            const Vec2 socket = skeletonToWorld(
                _missingEye->getPosition() + Vec2(0, 0.05f * tool->getContentSize().height));
            tool->runAction(EaseIn::create(MoveTo::create(kEyeFitTime, socket), 1));
            setMode(kModeEyeFitted);
            // Swings between 10 and -10 degrees, half a second each way, while the eye waits for
            // its presses. It repeats until pressEye stops the eye's actions.
            tool->runAction(RepeatForever::create(Sequence::create(
                {EaseIn::create(RotateTo::create(kWobbleTime, kWobble), 1),
                 EaseIn::create(RotateTo::create(kWobbleTime, -kWobble), 1)})));
            if (PLProgressTimer* bar = getProgressBar()) bar->appear();
        }
        break;
    default: break;   // the patch tray and the magnifier open themselves on their injuries
    }
}

// The eye's presses -------------------------------------------------------------------------------

void Level1::pressEye(const Vec2& p)
{
    Node* eye = getToolSprite(kEye);
    if (!eye) return;
    PLProgressTimer* bar = getProgressBar();
    if (eye->getScale() > kPressedIn) {
        // The early presses must hit the eye; a miss makes no sound and leaves scale and bar as
        // they are.
        if (!PLUtil::rectContainsPoint(p, eye->getBoundingBox())) return;
        PLAudio::sharedInstance()->playEffectNoCheck("teddy/kw_button_push.mp3");
        eye->setScale(eye->getScale() - kPressStep);
        if (bar) {
            jumpBar(bar);
            // Starts from what the bar shows now, so a press during the previous 0.3 s fill goes
            // on from a partial value. With each fill run to its end, 0 becomes 33, then 66, and
            // the finishing touch takes it to 100.
            const float from = bar->getPercentage();
            bar->runAction(ProgressFromTo::create(0.3f, from, from + kEyeProgressStep));
        }
        queueAnimation("reaction");
        return;
    }
    // Pressed in: any touch fixes it.
    PLAudio::sharedInstance()->playEffectNoCheck("teddy/kw_button_push_finish.mp3");
    eye->setScale(eye->getScale() - kPressStep);
    // The endless wobble has to stop before returnToOrigin: stopping later would also cancel any
    // action that call starts on the eye.
    eye->stopAllActions();
    if (_missingEye) _missingEye->setVisible(false);
    returnToOrigin();
    completeTask(kEye, "Blinking twice", "Blinking twice");
    if (PLInstructionManager* hint = getInstruction()) hint->hide();
    if (bar) {
        // The bar hides only after it has filled. The sequence runs on the bar itself, so the
        // captured pointer is still good when the callback comes.
        bar->runAction(Sequence::create({ProgressTo::create(0.3f, 100), CallFunc::create([bar] {
                                             jumpBar(bar);
                                             bar->hide();
                                         })}));
    }
}

// The x-ray ------------------------------------------------------------------------------------------

bool Level1::modeTouchBegan(const Vec2& p)
{
    if (getMode() == kModeEyeFitted) {
        pressEye(p);
        return true;
    }
    if (getMode() != kModeXray) return false;
    PLAudio::sharedInstance()->playEffect(kXrayIntro);
    _joystickHeld = false;
    // The knob's box is in the base's space, so the touch is converted before the test. A touch
    // elsewhere is still taken, but it does not hold the joystick.
    if (_joystickBase && _joystickKnob &&
        _joystickKnob->getBoundingBox().containsPoint(_joystickBase->convertToNodeSpace(p))) {
        _joystickHeld = true;
        if (_joystickHint)
            _joystickHint->runAction(Sequence::create({EaseExponentialOut::create(ScaleTo::create(0.4f, 0)), Hide::create()}));
    }
    return true;
}

bool Level1::modeTouchMoved(const Vec2& p)
{
    if (getMode() != kModeXray) return false;
    // A drag that began off the knob is swallowed and steers nothing.
    if (!_joystickHeld || !_joystickBase || !_joystickKnob) return true;
    PLAudio::sharedInstance()->playEffectLooped(kXrayLoop);
    const Size base = _joystickBase->getContentSize();
    const Vec2 centre(base.width / 2, base.height / 2);
    const Vec2 local = _joystickBase->convertToNodeSpace(p);
    const Vec2 at = worldPositionOf(_joystickBase);
    Vec2 knob = _joystickKnob->getPosition();
    // Each axis is judged alone: on a 200 by 200 base, a finger 80 to the right and 20 up leaves
    // knob.x at its last value while knob.y follows. This keeps the knob from leaving the base
    // with the finger.
    if (std::abs(p.x - at.x) <= kJoystickBand * base.width) knob.x = local.x;
    if (std::abs(p.y - at.y) <= kJoystickBand * base.height) knob.y = local.y;
    _joystickKnob->setPosition(knob);
    // Only the angle counts, not how far the knob is pushed: an offset of (30, 40) becomes (0.6,
    // 0.8) and then (1.8, 2.4).
    _joystickDirection = (knob - centre).normalized() * kJoystickSpeed;
    return true;
}

bool Level1::modeTouchEnded(const Vec2&)
{
    if (getMode() != kModeXray) return false;
    releaseJoystick();
    return true;
}

void Level1::releaseJoystick()
{
    // Runs at the end of a touch, when the heart is found and when a close button is used, so it
    // must also work with no finger on the knob.
    PLAudio::sharedInstance()->stopCurrentLoopEffect();
    _joystickHeld = false;
    _joystickDirection = Vec2();
    if (_joystickKnob && _joystickBase) {
        const Size base = _joystickBase->getContentSize();
        _joystickKnob->runAction(EaseIn::create(MoveTo::create(kKnobReturn, Vec2(base.width / 2, base.height / 2)), 1));
    }
}

void Level1::anyTouchMoved(const Vec2&)
{
    Sprite* screen = getToolSprite(kXray);
    // _heartFound keeps the ending from starting twice while its sequence runs, before the task
    // counts as complete.
    if (!screen || !_heart || _heartFound || getTray()->isTaskComplete(kXray)) return;
    if (worldPositionOf(screen).distance(_heart->getPosition()) < kHeartReach) heartFound();
}

void Level1::heartFound()
{
    _heartFound = true;
    releaseJoystick();
    // Busy mode makes updateMode return early, so the screen holds still and the view is no longer
    // redrawn; the close buttons are ignored as well.
    setMode(kModeBusy);
    // The mended heart is not seen yet: the texture keeps the old drawing until the sequence calls
    // xrayCode.
    _heart->setSpriteFrame("Injuries/kw_teddy_xray_spine_heart_fixed.png");
    Sprite* screen = getToolSprite(kXray);
    // After 0.9 s the screen pulses twice in four steps of 0.4 s; at 2.5 s the redraw reveals the
    // mended heart, and at 3 s finishXray closes the view.
    screen->runAction(Sequence::create({
        DelayTime::create(0.9f),
        EaseIn::create(ScaleTo::create(0.4f, 1.1f), 2),
        EaseIn::create(ScaleTo::create(0.4f, 1.0f), 2),
        EaseIn::create(ScaleTo::create(0.4f, 1.1f), 2),
        EaseIn::create(ScaleTo::create(0.4f, 1.0f), 2),
        CallFunc::create([this] { xrayCode(); }),
        DelayTime::create(0.5f),
        CallFunc::create([this] { finishXray(); }),
    }));
}

void Level1::updateMode(float)
{
    if (getMode() != kModeXray) return;
    // Drawn on every update of this mode, held or not, because the screen also moves by its
    // slide-in action and the brush must keep up.
    xrayCode();
    if (!_joystickHeld) return;
    // hideXray leaves the texture hidden, so a reopened view appears only once the joystick is
    // held.
    if (_renderTexture) _renderTexture->setVisible(true);
    Sprite* screen = getToolSprite(kXray);
    if (!screen) return;
    const Vec2 next = screen->getPosition() + _joystickDirection / Director::getInstance()->getContentScaleFactor();
    const Size half(screen->getContentSize().width / 2, screen->getContentSize().height / 2);
    // A step is taken whole or not at all: if either axis would reach an edge, neither moves. From
    // y 618, flush with the top of a 768-high area, only a step that goes down is accepted.
    if (next.x > half.width && next.x < _visibleSize.width - half.width && next.y > half.height &&
        next.y < _visibleSize.height - half.height)
        screen->setPosition(next);
}

void Level1::xrayCode()
{
    Sprite* screen = getToolSprite(kXray);
    if (!_renderTexture || !_xrayPicture || !_brush || !screen) return;
    _brush->setPosition(screen->getPosition());
    // The texture holds full-strength colour with the brush's shape in its alpha, so the colour
    // has to be multiplied by alpha when the view is drawn.
    if (Sprite* view = _renderTexture->getSprite()) view->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
    _renderTexture->begin();
    Renderer* renderer = _renderTexture->getRenderer();
    // Only under the brush, now and a frame ago, can the view change.
    const Rect brushBox = _brush->getBoundingBox();
    Rect region = brushBox;
    // A zero width means nothing has been drawn since the view was cleared. Otherwise the region
    // is the union of both boxes: x from 100 to 300 before and from 110 to 310 now gives 100 to
    // 310, so the strip the brush has left is wiped too.
    if (_lastBrushBox.size.width > 0) {
        const float left = std::min(brushBox.origin.x, _lastBrushBox.origin.x);
        const float bottom = std::min(brushBox.origin.y, _lastBrushBox.origin.y);
        const float right = std::max(brushBox.origin.x + brushBox.size.width, _lastBrushBox.origin.x + _lastBrushBox.size.width);
        const float top = std::max(brushBox.origin.y + brushBox.size.height, _lastBrushBox.origin.y + _lastBrushBox.size.height);
        region = Rect(left, bottom, right - left, top - bottom);
    }
    _lastBrushBox = brushBox;
    // One unit wider on each side, so that edge pixels at fractional positions are redrawn as
    // well.
    renderer->pushClipRect(Rect(region.origin.x - 1, region.origin.y - 1, region.size.width + 2, region.size.height + 2));
    _renderTexture->drawNode(_xrayPicture.get());
    if (_heart) _renderTexture->drawNode(_heart.get());
    // Alpha only: the picture wipes the alpha wherever it is opaque, then
    // the brush writes it back in its own shape, so the view shows only
    // under the screen.
    renderer->setColorMask(ColorMask{false, false, false, true});
    // The wiping blend keeps only the old alpha times (1 - source alpha), so an opaque pixel
    // leaves 0. The picture's own blend is put back because the next redraw needs it for the
    // colour pass.
    const BlendFunc pictureBlend = _xrayPicture->getBlendFunc();
    _xrayPicture->setBlendFunc(BlendFunc{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    _renderTexture->drawNode(_xrayPicture.get());
    _xrayPicture->setBlendFunc(pictureBlend);
    _renderTexture->drawNode(_brush.get());
    // Mask and clip are undone before the texture ends, or later drawing with this renderer would
    // be limited by them.
    renderer->setColorMask(ColorMask{});
    renderer->popClipRect();
    _renderTexture->end();
}

void Level1::moveCloseButtonsAway()
{
    if (_closeArm)
        _closeArm->runAction(EaseIn::create(
            MoveTo::create(kXraySlide, Vec2(-_closeArm->getContentSize().width, _closeArm->getPositionY())), 1));
    // The circle leaves straight down, not back to where addXray put it; getCurrentTool slides it
    // to an absolute place, so the starting point does not matter.
    if (_closeCircle)
        _closeCircle->runAction(EaseIn::create(
            MoveTo::create(kXraySlide, Vec2(_closeCircle->getPositionX(), -_closeCircle->getContentSize().height)), 1));
}

void Level1::finishXray()
{
    moveCloseButtonsAway();
    hideXray();
    replaceButton();
    // Ends the busy mode that heartFound set, before the task is reported complete.
    resetMode();
    completeTask(kXray);
    if (PLInstructionManager* hint = getInstruction()) hint->hide();
}

void Level1::hideXray()
{
    moveCloseButtonsAway();
    if (Sprite* screen = getToolSprite(kXray))
        screen->runAction(EaseIn::create(
            MoveTo::create(kXraySlide, Vec2(screen->getPositionX(), _visibleSize.height + screen->getContentSize().height)), 1));
    if (_joystickBase)
        _joystickBase->runAction(EaseIn::create(
            MoveTo::create(kXraySlide,
                           Vec2(_visibleSize.width + _joystickBase->getContentSize().width, _joystickBase->getPositionY())),
            1));
    if (_renderTexture) {
        // Clearing and forgetting the last brush box belong together: with the texture empty, the
        // next opening has no old strip to wipe.
        _renderTexture->clear(0, 0, 0, 0);
        _renderTexture->setVisible(false);
    }
    _lastBrushBox = Rect();
    if (_brush) _brush->setVisible(false);
    if (_joystickHint)
        _joystickHint->runAction(Sequence::create({EaseExponentialOut::create(ScaleTo::create(0.4f, 0)), Hide::create()}));
}

void Level1::menuCloseCallback(Ref* sender)
{
    // A null sender or one that is not a node gives null here and is ignored, as is any press
    // after the clean-up.
    auto* node = dynamic_cast<Node*>(sender);
    if (!node || isCleanedUp()) return;
    const int tag = node->getTag();
    if (tag == kCloseArmTag || tag == kCloseCircleTag) {
        // Only an open view closes; the heart's own ending is under way in busy.
        if (getMode() != kModeXray) return;
        // Stops the looping sound and the steering first, since a finger may still hold the knob
        // when the view closes.
        releaseJoystick();
        hideXray();
        replaceButton();
        resetMode();
        return;
    }
    TreatmentScene::menuCloseCallback(sender);
}

// The end ------------------------------------------------------------------------------------------

void Level1::playEndAnimations()
{
    queueAnimation("happy to sad");
    // The head turn plays once, on track 1, so it does not replace an animation running on another
    // track.
    getSkeleton()->setAnimation(1, _sheet.idle.headTurn, false);
    queueAnimation("Fixed");
    playSoundLine(kHappyHum);
}

void Level1::cleanupLevel()
{
    // These three have no parent in the scene to release them, so their references are dropped
    // here. xrayCode and anyTouchMoved test for null and do nothing afterwards.
    _xrayPicture.reset();
    _brush.reset();
    _heart.reset();
}
