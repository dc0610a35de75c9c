#include "tests/support/FireEnginePlayer.h"

#include "engine/nodes/Node.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/RobotPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <functional>

using namespace engine;

namespace testsupport::fireengine {

using namespace treatment;

namespace {

// Finger 0, already down, goes to wherever `aim()` says (the engine bobs)
// in `steps` frames, then stays on it until `done()` or a second passes.
bool steer(EngineHarness& h, Vec2 from, const std::function<Vec2()>& aim, const std::function<bool()>& done,
           int steps = 24)
{
    return chaseFrames(h, from, aim, steps, 60, done);
}

// The tube waits off screen to the right and shrinks to its button when it
// goes back: at full size on the screen it is in hand.
bool tubeInHand()
{
    const Node* tube = tool(kPump);
    return isShown(tube) && tube->getScale() > 0.5f && tube->getNumberOfRunningActions() == 0 &&
           worldPosition(tube).x < screenWidth();
}

bool risen()
{
    const Node* unit = pumpUnit();
    return unit && unit->getNumberOfRunningActions() == 0 && worldPosition(unit).y > 0 && pumpHandle() &&
           pumpHandle()->getNumberOfRunningActions() == 0;
}

} // namespace

Vec2 partCentre(const std::string& slot) { return slotCentre(slot); }

Node* pumpUnit() { return tool(kPumpUnitTag); }

Node* pumpHandle()
{
    Node* unit = pumpUnit();
    return unit ? unit->getChildByTag(kPumpHandleTag) : nullptr;
}

Vec2 fingerForTubeTip(Vec2 target)
{
    const Node* tube = tool(kPump);
    if (!tube) return target;
    const Size s = tube->getContentSize();
    return target - (tube->convertToWorldSpace(Vec2(s.width, s.height)) - worldPosition(tube));
}

Vec2 onPump(float fx, float fy)
{
    const Node* unit = pumpUnit();
    if (!unit) return Vec2();
    const Size s = unit->getContentSize();
    return unit->convertToWorldSpace(Vec2(fx * s.width, fy * s.height));
}

void letTheEngineSettle(EngineHarness& h) { h.advance(2.5); }

bool wipeMud(EngineHarness& h)
{
    auto mud = injuries(kMudTag);
    if (mud.empty()) return taskDone(kSponge);
    Node* stain = mud.front();
    carryTool(h, kSponge, worldCentre(stain), 0.4);
    rub(h, [stain] { return worldCentre(stain); }, [] { return taskDone(kSponge); }, Vec2(6, 3));
    lift(h, worldCentre(stain));
    h.advance(0.5);
    return taskDone(kSponge);
}

namespace {
bool fitPart(EngineHarness& h, int tag, const char* slot)
{
    Node* part = tool(tag);
    pressTrayButton(h, tag);
    steer(h, worldCentre(trayButton(tag)), [slot] { return partCentre(slot); }, [part] { return !part->isVisible(); });
    lift(h, partCentre(slot));
    h.advance(0.5);
    return taskDone(tag);
}
} // namespace

bool fitSiren(EngineHarness& h) { return fitPart(h, kSiren, "Siren"); }

bool fitHeadlights(EngineHarness& h) { return fitPart(h, kHeadlights, "Front light right"); }

bool chooseBackLight(EngineHarness& h, int colour)
{
    Node* border = byName("menu tray");
    pressTrayButton(h, kBackLight);
    steer(h, worldCentre(trayButton(kBackLight)), [] { return partCentre("Back light"); },
          [border] { return border && border->isVisible(); });
    lift(h, partCentre("Back light"));
    h.advance(0.7);   // the tray grows
    Node* menu = border ? border->getChildByTag(kMenuTag) : nullptr;
    Node* item = menu ? menu->getChildByTag(colour) : nullptr;
    if (!item) return false;
    tapNode(h, item);
    h.advance(0.6);
    return taskDone(kBackLight);
}

bool bringTubeTo(EngineHarness& h, const std::string& wheel)
{
    Node* tube = tool(kPump);
    if (!tube) return false;
    Vec2 from;
    if (tubeInHand()) {
        // Left in hand by the last pump: the next finger takes it up.
        from = worldPosition(tube);
        h.touchDown(0, from);
        h.frame();
    } else {
        pressTrayButton(h, kPump);
        from = worldCentre(trayButton(kPump));
    }
    auto aim = [&wheel] { return fingerForTubeTip(partCentre(wheel)); };
    // After the other tyre the pump first goes down out of sight.
    waitUntil(h, [] { return pumpUnit() && pumpUnit()->getNumberOfRunningActions() == 0; }, 2);
    // The pump is on its way up once the unit moves.
    steer(h, from, aim, [] { return pumpUnit() && pumpUnit()->getNumberOfRunningActions() > 0; });
    lift(h, aim());
    return waitUntil(h, risen, 2);
}

void pumpOnce(EngineHarness& h, Pumping how)
{
    if (how == Pumping::ByTaps) {
        tapNode(h, pumpUnit());
    } else {
        // Down from the top band past its bottom, then up.
        const Vec2 top = onPump(0.65f, 1.45f);
        h.touchDown(0, top);
        h.frame();
        for (int i = 1; i <= 12; ++i) {
            h.touchMove(0, top + (onPump(0.65f, 1.0f) - top) * (static_cast<float>(i) / 12));
            h.frame();
        }
        lift(h, onPump(0.65f, 1.0f));
    }
    h.advance(0.4);
}

bool pumpTyres(EngineHarness& h, Pumping how)
{
    for (const char* wheel : {kFrontWheel, kBackWheel}) {
        if (robot::slotShows(wheel) == std::string("Body parts/") + wheel) continue;   // already full
        if (!bringTubeTo(h, wheel)) return false;
        for (int i = 0; i < 3; ++i) pumpOnce(h, how);
    }
    putTubeBack(h);
    return taskDone(kPump);
}

void putTubeBack(EngineHarness& h)
{
    Node* tube = tool(kPump);
    if (tubeInHand()) {
        h.touchDown(0, worldPosition(tube));
        h.frame();
        lift(h, worldPosition(tube));
    }
    h.advance(0.5);
}

bool treatAll(EngineHarness& h)
{
    return treatInTurn(h,
                       {wipeMud, fitSiren, [](EngineHarness& e) { return chooseBackLight(e); }, fitHeadlights,
                        [](EngineHarness& e) { return pumpTyres(e); }},
                       letTheEngineSettle);
}

bool playToTheEnd(EngineHarness& h) { return treatAndTapNext(h, treatAll); }

} // namespace testsupport::fireengine
