/*
 * Steers the simulated finger at nodes of the running level and reads the outcome back from those
 * nodes. Most treatments follow one path: pressTrayButton picks the tool, chase leads it to a
 * target until a stop condition holds, lift lets go, h.advance gives the level time to animate,
 * and taskDone gives the result. Nothing is remembered here between calls, so progress is judged
 * from tags, visibility and pictures. That lets swapArm resume a half-finished arm swap by
 * choosing among unscrewArm, dropBrokenArm and fitMendedArm.
 */
#include "tests/support/RobotPlayer.h"

#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/Slot.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TeddyPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <algorithm>

using namespace engine;

namespace testsupport::robot {

using namespace treatment;

namespace {

// Rubs the tool in hand over `stain` (small circles on its middle) until
// the task is done.
void rubStain(EngineHarness& h, const Node* stain, int task)
{
    // Both lambdas look things up afresh on every call, so the rubbing can follow a stain that
    // moves with the robot.
    rub(h, [stain] { return worldCentre(stain); }, [task] { return taskDone(task); }, Vec2(8, 4));
}

} // namespace

std::string slotShows(const std::string& slotName)
{
    // A missing patient, one that is not a skeleton, an unknown slot and an empty slot all end in
    // the same empty string.
    auto* s = dynamic_cast<SkeletonAnimation*>(patient());
    const Slot* slot = s ? s->findSlot(slotName) : nullptr;
    return slot && slot->getAttachment() ? slot->getAttachment()->getName() : std::string();
}

Vec2 fingerForHammerHead(Vec2 target)
{
    const Node* hammer = tool(kHammer);
    if (!hammer) return target;
    const Size s = hammer->getContentSize();
    // The head is taken as the point at the right edge, 95% of the way up the picture, converted
    // through the node so that its present rotation and scale count.
    const Vec2 head = hammer->convertToWorldSpace(Vec2(s.width, 0.95f * s.height));
    // Shifts the target back by the head's offset from the hammer's position. With the head 30
    // right of and 40 above that position, the finger goes 30 left of and 40 below the target.
    return target - (head - worldPosition(hammer));
}

Node* armTray() { return tool(kArmTrayTag); }

bool trayShows(const char* picture)
{
    Node* tray = armTray();
    return tray && byPicture(picture, tray->getParent()) == tray;
}

void letTheRobotSettle(EngineHarness& h) { h.advance(3.2); }

bool wipeMud(EngineHarness& h)
{
    // One stain is rubbed per call. With no mud left, the answer is whatever the task already
    // shows.
    auto mud = injuries(kMudTag);
    if (mud.empty()) return taskDone(kSponge);
    Node* stain = mud.front();
    carryTool(h, kSponge, worldCentre(stain), 0.4);
    rubStain(h, stain, kSponge);
    lift(h, worldCentre(stain));
    h.advance(0.5);
    return taskDone(kSponge);
}

bool fitBattery(EngineHarness& h)
{
    Node* battery = tool(kBattery);
    pressTrayButton(h, kBattery);
    const Vec2 from = worldCentre(trayButton(kBattery));
    // Held on its place until it may go in (3 s after the pick).
    int wiggle = 0;
    // The target alternates between 3 points right and 3 points left of the slot, so the finger
    // keeps moving while the battery waits for its place to accept it.
    chase(h, from, [&] { return slotCentre("Battery") + Vec2((++wiggle % 2) ? 3.0f : -3.0f, 0); }, 0.4, 4.0,
          [&] { return moving(battery); });   // it flies into its place
    lift(h, slotCentre("Battery"));
    h.advance(1.0);
    return taskDone(kBattery);
}

bool replaceCog(EngineHarness& h, int choice)
{
    Node* border = byName("menu tray");
    pressTrayButton(h, kCog);
    // The menu becoming visible is the sign that the cog seat took the tool, and it ends the
    // chase.
    chase(h, worldCentre(trayButton(kCog)), [] { return slotCentre("1", "Body parts/Cog"); }, 0.4, 0.5,
          [&] { return border && border->isVisible(); });
    lift(h, slotCentre("1", "Body parts/Cog"));
    h.advance(0.7);   // the tray grows
    Node* menu = border ? border->getChildByTag(54564) : nullptr;
    // The choice is the tag of a menu item. If the menu never opened or has no such item, the
    // treatment fails here without a tap.
    Node* item = menu ? menu->getChildByTag(choice) : nullptr;
    if (!item) return false;
    tapNode(h, item);
    h.advance(0.6);
    return taskDone(kCog);
}

bool strikeDents(EngineHarness& h)
{
    // The limit ends the loop even if dents keep being found; taskDone then decides the result.
    for (int guard = 0; guard < 8; ++guard) {
        auto dents = injuries(kDentTag);
        if (dents.empty()) break;
        Node* dent = dents.front();
        pressTrayButton(h, kHammer);
        // The aim is a function because the hammer's head and the dent can both move during the
        // chase. A changed tag on the dent means that the hit was taken.
        chase(h, worldCentre(trayButton(kHammer)), [&] { return fingerForHammerHead(worldPosition(dent)); }, 0.4, 0.5,
              [&] { return dent->getTag() != kDentTag; });
        lift(h, worldPosition(dent));
        h.advance(1.4);   // two swings, then the hammer flies back
        // A dent that still has its tag was not struck. Stopping here avoids trying the same dent
        // again until the limit.
        if (dent->getTag() == kDentTag) return false;
    }
    h.advance(0.2);
    return taskDone(kHammer);
}

bool unscrewArm(EngineHarness& h)
{
    Node* broken = tool(kBrokenArmTag);
    // An arm already in view needs no wrench, so no touch is made.
    if (isShown(broken)) return true;
    pressTrayButton(h, kWrench);
    chase(h, worldCentre(trayButton(kWrench)), [] { return slotCentre("Left arm", "Body parts/Left arm damaged"); }, 0.4,
          0.5, [&] { return isShown(broken); });
    lift(h, worldPosition(broken));
    return isShown(broken);
}

bool dropBrokenArm(EngineHarness& h, Timing when)
{
    Node* broken = tool(kBrokenArmTag);
    Node* tray = armTray();
    if (!isShown(broken) || !tray) return false;
    const float edge = screenWidth() - 1;
    // The result of either wait is ignored: the drag is tried even when the time runs out. For a
    // screen 320 wide, the sliding case starts once the tray's x is below 339, when it may still
    // be past the edge.
    if (when == Timing::OnceTheTrayStands) waitUntil(h, [&] { return !moving(tray); }, 2);
    else waitUntil(h, [&] { return worldPosition(tray).x < edge + 20; }, 2);
    return dragOntoTray(h, broken, tray, when == Timing::OnceTheTrayStands ? 0.4 : 0.1);
}

bool fitMendedArm(EngineHarness& h, Timing when)
{
    Node* mended = tool(kMendedArmTag);
    Node* tray = armTray();
    if (!mended || !tray) return false;
    const float edge = screenWidth() - 1;
    if (!isShown(mended)) {
        if (!waitUntil(h, [] { return trayShows(kTrayMended); }, 3)) return false;
        if (when == Timing::OnceTheTrayStands) waitUntil(h, [&] { return !moving(tray); }, 2);
        else waitUntil(h, [&] { return worldPosition(tray).x < edge + 40; }, 2);
        const Vec2 at = worldPosition(tray);
        // The touch is held on the screen while the tray's position is still beyond the right
        // edge: with a width of 320, a tray at 350 is touched at 319.
        h.touchDown(0, Vec2(std::min(at.x, edge), at.y));
        h.frame();
        // The mended arm has to appear within one frame of the touch. Otherwise the finger is
        // lifted before giving up, so the next step does not start with it down.
        if (!isShown(mended)) {
            lift(h, Vec2(std::min(at.x, edge), at.y));
            return false;
        }
    } else {
        h.touchDown(0, worldPosition(mended));
        h.frame();
    }
    // In both branches finger 0 is already down here. The loose arm disappearing means that the
    // joint took it.
    chase(h, worldPosition(mended), [] { return slotCentre("Left arm", "Body parts/Left arm"); }, 0.4, 0.5,
          [&] { return !isShown(mended); });
    lift(h, slotCentre("Left arm", "Body parts/Left arm"));
    return taskDone(kWrench);
}

bool swapArm(EngineHarness& h)
{
    if (taskDone(kWrench)) return true;
    Node* broken = tool(kBrokenArmTag);
    Node* mended = tool(kMendedArmTag);
    // Any of these signs means the wrench step is behind us. The order matters: trayShows is false
    // for a missing tray, so the last test runs with a tray that exists.
    const bool started = isShown(broken) || isShown(mended) || !trayShows(kTrayEmpty) ||
                         worldPosition(armTray()).x < screenWidth();
    if (!started && !unscrewArm(h)) return false;
    if (isShown(broken) && !dropBrokenArm(h)) return false;
    h.advance(0.1);
    return fitMendedArm(h);
}

bool treatAll(EngineHarness& h)
{
    // replaceCog is wrapped because its default choice is lost when the function is passed as a
    // value.
    return treatInTurn(h, {wipeMud, fitBattery, [](EngineHarness& e) { return replaceCog(e); }, strikeDents, swapArm},
                       letTheRobotSettle);
}

bool playToTheEnd(EngineHarness& h)
{
    if (!dismissDiagnosis(h)) return false;
    h.advance(0.5);
    const bool ok = treatAll(h);
    // The checklist is not touched when a treatment failed.
    return ok && teddy::closeChecklistAndGoOn(h);
}

} // namespace testsupport::robot
