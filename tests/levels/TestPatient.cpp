/*
 * Builds a five-task teddy patient out of a level sheet and three shared mechanisms, with little
 * logic of its own. The sheet is filled and handed to the base class, and the overrides add the
 * mechanisms and injuries the sheet does not describe. Injuries are recognised by their tags on
 * the skeleton's children: placing them sets the tags, and tool moves search for them. Tools 1 and
 * 2 open a mechanism when they come close to a tagged injury, tool 3 belongs to the wiping, tool 4
 * completes its task by position, and tool 5 completes its task on being picked.
 */
#include "tests/levels/TestPatient.h"

#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/mechanisms/ChoiceMenuTray.h"
#include "levels/mechanisms/MagnifierStitching.h"
#include "levels/mechanisms/RandomPlacement.h"
#include "levels/mechanisms/StainWiping.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

using namespace engine;

namespace {
// The head's attachment centre in the skeleton's space (585 units at 0.48).
const Vec2 kHeadCentre(0, 281);
} // namespace

TestPatient::TestPatient() = default;

TestPatient* TestPatient::create() { return createWithInit<TestPatient>(); }

Scene* TestPatient::scene() { return wrapInScene(create(), 9); }

bool TestPatient::init()
{
    LevelSheet s;
    s.number = 9;
    s.background = "kw_work_bg_blur_house.png";
    s.trayIcons = {"Buttons/kw_work_btn_glove.png", "Buttons/kw_map_btn_patch.png", "Buttons/kw_work_btn_sponge.png",
                   "Buttons/kw_work_btn_teddy_eye.png", "Buttons/kw_work_btn_xray_teddy.png"};
    // The order must match the tray icons above, since position gives the tag: the fourth entry is
    // tool 4, shown by the fourth button.
    s.tools = {{"Tools/kw_work_glove.png"}, {"Tools/kw_patch.png"}, {"Tools/kw_sponge.png"},
               {"Tools/kw_teddy_big_eye.png"}, {"Tools/kw_work_xray_screen.png"}};
    s.skeletonFile = "TeddyX.pl9";
    s.atlasFile = "TeddyX.atlas";
    s.skeletonScale = 0.48f;
    s.skeletonOffset = Vec2(24, -168);
    s.shadow = "Injuries/kw_work_toy_shadow.png";
    s.firstInstruction = "Instructions/kw_instruction_teddy_eye.png";
    s.diagnosis = "Checklist/kw_diagnosis_teddy.png";
    s.leftPupil = "L pupil";
    s.rightPupil = "R pupil";
    s.openingVoice = {"teddy/VO/kw_teddy_idle_sigh_%d.mp3", 2, 0.55f};
    s.animationVoices = {{"sigh", {"teddy/VO/kw_teddy_idle_sigh_%d.mp3", 2, 0.55f}},
                         {"head turn slowed", {"teddy/VO/kw_teddy_idle_%d.mp3", 3, 0}}};
    // Each pair is a task number and the tag its untreated injuries carry; the task counts as done
    // once no injury with that tag is left.
    s.taggedTasks = {{1, kTearTag}, {2, kSpotTag}};
    s.toolParkedModes = {kModePatchMenu, kModeStitching};
    s.destructorMessage = "test patient deconstructor!!";
    return initWithSheet(std::move(s));
}

// Tool moves use both mechanisms without a null check, so they have to be created here, before a
// tool can be carried.
void TestPatient::addTools()
{
    TreatmentScene::addTools();
    ChoiceMenuSpec menu;
    menu.itemFormat = "MenuItems/kw_teddy_patch_btn_%d.png";
    menu.choiceFormat = "MenuItems/kw_teddy_patch_%d.png";
    _menuTray = addMechanism<ChoiceMenuTray>(menu);
    StitchingSpec stitch;
    stitch.magnifier = "kw_teddy_mag.png";
    stitch.tear = "Injuries/kw_teddy_mag_tear.png";
    stitch.toolTag = 1;
    // Counted from 0, while the tool tag above counts from 1: both mean the glove.
    stitch.buttonIndex = 0;
    _stitching = addMechanism<MagnifierStitching>(stitch);
}

void TestPatient::addInjuries()
{
    InjuryPlacement tears;
    tears.image = "Injuries/kw_teddy_tear_fold.png";
    tears.slot = "Torso";
    tears.candidates = {{-0.35f, -0.25f}, {0.28f, 0.22f}, {0.35f, -0.15f}};
    // Fewer than the three candidates, so the positions can differ between visits while the number
    // of tears stays at two.
    tears.count = 2;
    tears.untreatedTag = kTearTag;
    tears.orient = RandomPlacement::turnRandomly;
    RandomPlacement::place(*this, tears);

    InjuryPlacement spot;
    spot.image = "Injuries/kw_teddy_stuffing_spot_2.png";
    spot.slot = "Head";
    spot.candidates = {{0.18f, 0.27f}};
    spot.untreatedTag = kSpotTag;
    spot.orient = RandomPlacement::flipOnEven;
    RandomPlacement::place(*this, spot);

    ParticleSystem* foam = ParticleSystem::create("spongeBubbles.plist");
    if (foam) {
        foam->setVisible(false);
        addChild(foam, kToolsZ - 1);
    }
    WipingSpec wipe;
    wipe.toolTag = 3;
    wipe.task = 3;
    wipe.instruction = "Instructions/kw_instruction_teddy_stains.png";
    // The foam may be null here if its file did not load; the wiping is created either way.
    _wiping = addMechanism<StainWiping>(wipe, foam);
    if (PLSpineSprite* stain = PLSpineSprite::create("Injuries/kw_teddy_oil_stains_bottom.png", getSkeleton(), "Torso")) {
        getSkeleton()->addChild(stain, 0, kStainTag);
        bindSprite(stain);
        // Registered last, once the stain hangs on the skeleton and is bound. If the image fails
        // to load, the three steps are skipped together.
        _wiping->addStain(stain);
    }
}

void TestPatient::getCurrentTool(int tag)
{
    // Returns before the base class can put a tool in hand. Pressing the button again skips the
    // completion but still goes through the return.
    if (tag == 5) {
        // Taking the x-ray is its whole treatment here: no tool in hand.
        if (!getTray()->isTaskComplete(5)) completeTask(5);
        returnToOrigin();
        return;
    }
    TreatmentScene::getCurrentTool(tag);
}

void TestPatient::toolMoved(int tag, const Vec2& p)
{
    Node* tool = getCurrentToolNode();
    if (tag == 1 && !_stitching->isOpen()) {
        // Compares world positions because tear and tool need not share a parent. The break lets
        // one move open at most one tear.
        for (Node* child : getSkeleton()->getChildren())
            if (child->getTag() == kTearTag && worldPositionOf(child).distance(worldPositionOf(tool)) < 20) {
                _stitching->open(child);
                break;
            }
    } else if (tag == 2 && !_menuTray->isOpen()) {
        for (Node* child : getSkeleton()->getChildren())
            if (child->getTag() == kSpotTag && worldPositionOf(child).distance(worldPositionOf(tool)) < 20) {
                // Retagged before the tray opens, so later moves no longer find this spot and
                // cannot open the menu for it twice.
                child->setTag(kUntreatedTag);
                _menuTray->open(child);
                break;
            }
    } else if (tag == 4 && !getTray()->isTaskComplete(4)) {
        // Measured from the point passed in, not from the tool node as above. The completion test
        // in the condition stops further moves over the head from completing the task again.
        if (p.distance(skeletonToWorld(kHeadCentre)) < 40) completeTask(4);
    }
}
