/*
 * Plays the creature's treatments with finger 0, aiming at positions read from the live node tree
 * instead of fixed coordinates. A treatment takes a tool or part in hand, drags it with chase() or
 * rub() until a condition holds, then calls lift() and reads its result from the task or the
 * nodes, not from how the drag went. The drag helpers leave the finger down, so a lift has to
 * follow before the next tool is taken. treatAll() runs the treatments in order with settling
 * pauses between them, and playToTheEnd() wraps that with the pop-up before and the next button
 * after.
 */
#include "tests/support/LensCreaturePlayer.h"

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/RobotPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace engine;

namespace testsupport::lens {

using namespace treatment;

namespace {

constexpr double kFrame = EngineHarness::kFrame;

// Finger 0 from `from` to `target()` (which may move) over `seconds`, then
// on it until `done()` or `settle` seconds; the finger stays down.
bool chase(EngineHarness& h, Vec2 from, const std::function<Vec2()>& target, double seconds, double settle,
           const std::function<bool()>& done)
{
    // At least one step, so a very short `seconds` still moves the finger and never divides by
    // zero.
    const long steps = std::max(1L, std::lround(seconds / kFrame));
    for (long i = 1; i <= steps && !done(); ++i) {
        // The target is read again on each frame, so the last step (i == steps) lands on where it
        // is by then, even if it moved during the drag.
        h.touchMove(0, from + (target() - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        h.frame();
    }
    for (double t = 0; t < settle && !done(); t += kFrame) {
        h.touchMove(0, target());
        h.frame();
    }
    return done();
}

void lift(EngineHarness& h, Vec2 at)
{
    h.touchUp(0, at);
    h.frame();
}

bool moving(const Node* node) { return node && node->getNumberOfRunningActions() > 0; }

float screenWidth() { return Director::getInstance()->getVisibleSize().width; }

// Rubs the tool in hand over `stain` (small circles on it) until `done()`.
void rub(EngineHarness& h, const Node* stain, const std::function<bool()>& done, double limit = 12)
{
    // The limit is counted at 60 frames to the second: the default 12 gives at most 720 frames. A
    // stain that is hidden ends the rub too, even if the task is not done yet.
    for (int i = 0; i < static_cast<int>(limit * 60) && !done() && stain->isVisible(); ++i) {
        // The x offset flips every frame and y is -4 on every third one: (-8,-4), (8,4), (-8,4),
        // (8,-4), (-8,4), (8,4), then again. The finger therefore keeps moving while it stays
        // close to the stain.
        h.touchMove(0, worldPosition(stain) + Vec2(i % 2 ? 8.0f : -8.0f, i % 3 ? 4.0f : -4.0f));
        h.frame();
    }
}

// A part carried from the tray onto the slot's middle until it vanishes in place.
bool fitPart(EngineHarness& h, int tag, const std::string& slot)
{
    Node* part = tool(tag);
    pressTrayButton(h, tag);
    // The drag's own result is dropped; the task, read half a second after the lift, decides.
    chase(h, worldCentre(trayButton(tag)), [&] { return robot::slotCentre(slot); }, 0.4, 0.5,
          [&] { return !part->isVisible(); });
    lift(h, robot::slotCentre(slot));
    h.advance(0.5);
    return taskDone(tag);
}

} // namespace

Node* legTray() { return tool(kLegTrayTag); }

Node* chart()
{
    auto found = allByTag(kChartTag);
    return found.empty() ? nullptr : found.front();
}

int chartPage()
{
    Node* c = chart();
    if (!c) return 0;
    // A page counts only when the node found with that picture is the chart itself.
    for (int page = 1; page <= 4; ++page)
        if (byPicture("Injuries/kw_lenny_eye_chart_" + std::to_string(page) + ".png", c->getParent()) == c) return page;
    return 0;
}

Vec2 legPoint() { return robot::slotCentre(kLegSlot, kBrokenLeg); }

void letTheCreatureSettle(EngineHarness& h) { h.advance(3.0); }

bool wipeFog(EngineHarness& h)
{
    auto fog = injuries(kFogTag);
    // With no fog left to wipe nothing is touched, and the answer is whether the task was already
    // done.
    if (fog.empty() || !fog.front()->isVisible()) return taskDone(kTissue);
    Node* stain = fog.front();
    carryTool(h, kTissue, worldPosition(stain), 0.4);
    rub(h, stain, [] { return taskDone(kTissue); });
    lift(h, worldPosition(stain));
    h.advance(0.5);
    return taskDone(kTissue);
}

bool washMud(EngineHarness& h)
{
    auto body = injuries(kBodyMudTag);
    auto head = injuries(kHeadMudTag);
    if (body.empty() || head.empty()) return taskDone(kSponge);
    carryTool(h, kSponge, worldPosition(body.front()), 0.4);
    for (Node* mud : {body.front(), head.front()}) {
        // Start and target are the same point and `done` is never true, so the finger goes to this
        // mud and holds there for the full 0.2 s. It is not lifted between the two muds, which
        // keeps the sponge in hand.
        chase(h, worldPosition(mud), [mud] { return worldPosition(mud); }, 0.2, 0, [] { return false; });
        rub(h, mud, [] { return taskDone(kSponge); });
    }
    lift(h, worldPosition(head.front()));
    h.advance(0.5);
    return taskDone(kSponge);
}

bool unscrewLeg(EngineHarness& h)
{
    Node* broken = tool(kBrokenLegTag);
    // A broken leg already on show means the wrench has done its work, so a repeated call touches
    // nothing.
    if (isShown(broken)) return true;
    pressTrayButton(h, kWrench);
    chase(h, worldCentre(trayButton(kWrench)), legPoint, 0.4, 0.5, [&] { return isShown(broken); });
    lift(h, worldPosition(broken));
    return isShown(broken);
}

bool dropBrokenLeg(EngineHarness& h)
{
    Node* broken = tool(kBrokenLegTag);
    Node* tray = legTray();
    if (!isShown(broken) || !tray) return false;
    // The tray gets up to 2 s to stop; the drag goes ahead either way, as onTray is read anew on
    // each frame.
    waitUntil(h, [&] { return !moving(tray); }, 2);
    const float edge = screenWidth() - 1;
    auto onTray = [&] {
        // The tray's position may lie past the right edge, where a finger can't go, so x is held
        // one point inside: with a width of 640, a tray at 700 is aimed at as 639.
        const Vec2 at = worldPosition(tray);
        return Vec2(std::min(at.x, edge), at.y);
    };
    const Vec2 from = worldPosition(broken);
    h.touchDown(0, from);
    h.frame();
    chase(h, from, onTray, 0.4, 1.0, [&] { return !isShown(broken); });
    lift(h, onTray());
    return !isShown(broken);
}

bool fitNewLeg(EngineHarness& h)
{
    Node* leg = tool(kNewLegTag);
    Node* tray = legTray();
    if (!leg || !tray) return false;
    // A hidden leg is still in the tray and is taken by touching the tray, once that shows the new
    // leg and stands still. A leg already out is picked up where it lies.
    if (!isShown(leg)) {
        if (!waitUntil(h, [&] { return robot::trayShows(kTrayNew) && !moving(tray); }, 4)) return false;
        h.touchDown(0, worldPosition(tray));
        h.frame();
        // One frame after the touch the leg must be in hand; if not, the finger is lifted so that
        // the caller doesn't inherit a held touch.
        if (!isShown(leg)) {
            lift(h, worldPosition(tray));
            return false;
        }
    } else {
        h.touchDown(0, worldPosition(leg));
        h.frame();
    }
    chase(h, worldPosition(leg), legPoint, 0.4, 0.5, [&] { return !isShown(leg); });
    lift(h, legPoint());
    // The whole swap belongs to the wrench's task, which is why fitting the leg is checked there.
    return taskDone(kWrench);
}

bool swapLeg(EngineHarness& h)
{
    if (taskDone(kWrench)) return true;
    Node* broken = tool(kBrokenLegTag);
    Node* leg = tool(kNewLegTag);
    // Any one of these signs means an earlier call got past the wrench: a leg on show, a tray
    // picture other than the empty one, or a tray standing left of the screen's right edge. The
    // wrench is used only when none holds.
    const bool started = isShown(broken) || isShown(leg) || !robot::trayShows(kTrayEmpty) ||
                         worldPosition(legTray()).x < screenWidth();
    if (!started && !unscrewLeg(h)) return false;
    if (isShown(broken) && !dropBrokenLeg(h)) return false;
    h.advance(0.1);
    return fitNewLeg(h);
}

bool fitFocusWheel(EngineHarness& h) { return fitPart(h, kFocusWheel, "Focus wheel"); }

bool fitLens(EngineHarness& h) { return fitPart(h, kLens, "Cracked lens"); }

bool treatAll(EngineHarness& h)
{
    bool ok = wipeFog(h);
    letTheCreatureSettle(h);
    // The treatment stands left of `&& ok` so that it runs even after an earlier one failed;
    // swapped round, the first failure would skip all the later ones.
    ok = washMud(h) && ok;
    letTheCreatureSettle(h);
    ok = swapLeg(h) && ok;
    letTheCreatureSettle(h);
    ok = fitFocusWheel(h) && ok;
    letTheCreatureSettle(h);
    return fitLens(h) && ok;
}

bool playToTheEnd(EngineHarness& h)
{
    if (!dismissDiagnosis(h)) return false;
    h.advance(0.5);
    if (!treatAll(h)) return false;
    Node* next = byName("next");
    // The button has to grow past half its size within a second before it is tapped.
    if (!next || !waitUntil(h, [next] { return next->getScale() > 0.5f; }, 1)) return false;
    tapNode(h, next);
    return true;
}

} // namespace testsupport::lens
