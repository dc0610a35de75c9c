/*
 * Plays the dinosaur level by touch, taking its cues from visible nodes, tool pictures and the
 * skeleton's bones and slots. Patches and tears are handed to the teddy helpers; goo, breath and
 * tooth are played here. The tooth runs in a fixed order: spot the wiggling one, pull it, drop it,
 * fit a new one. Those steps share `lastSeen`, which keeps a tooth's place after its slot has
 * emptied, so toothPoint must have run while the tooth was still there.
 */
#include "tests/support/DinoPlayer.h"

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/skeleton/Bone.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TeddyPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <cmath>
#include <string>

using namespace engine;

namespace testsupport::dino {

using namespace treatment;

namespace {

constexpr double kFrame = EngineHarness::kFrame;
const Vec2 kPliersTip(0.1f, 0.9f);

Vec2 centre()
{
    const Size visible = Director::getInstance()->getVisibleSize();
    return Vec2(visible.width / 2, visible.height / 2);
}

// Null when the patient is missing or is not a skeleton animation; callers check for it.
SkeletonAnimation* skeleton() { return dynamic_cast<SkeletonAnimation*>(patient()); }

// Where each tooth was last seen, in the skeleton's space.
Vec2 lastSeen[4];

// The tool's point sits at some offset from its position, and the finger is shifted by the
// opposite amount. With the point 20 above the position, the finger aims 20 below the target.
Vec2 fingerForToolPoint(int tag, Vec2 fraction, Vec2 target)
{
    Node* t = tool(tag);
    if (!t) return target;
    const Size s = t->getContentSize();
    return target - (t->convertToWorldSpace(Vec2(fraction.x * s.width, fraction.y * s.height)) - worldPosition(t));
}

} // namespace

void letItSettle(EngineHarness& h) { h.advance(2.6); }

// The middle of two opposite corners is the tooth's centre: (10, 20) and (30, 40) give (20, 30).
// It is stored in the skeleton's space and converted on each call, so the point follows the body.
// When the slot gives no corners, the stored value is used. Numbers outside 1 to 3 return a
// default point.
Vec2 toothPoint(int n)
{
    SkeletonAnimation* s = skeleton();
    if (!s || n < 1 || n > 3) return Vec2();
    RegionAttachment::Corners corners;
    if (s->getSlotVertices("Tooth " + std::to_string(n), corners)) lastSeen[n] = (corners[0] + corners[2]) * 0.5f;
    return s->convertToWorldSpace(lastSeen[n]);
}

bool treatGoo(EngineHarness& h)
{
    // Each spot gets its own carry and lift, with at most 420 frames of rubbing. Spots that are
    // absent or already hidden are skipped, so the treatment can be called again.
    for (int tag : {kBodyGooTag, kLeftFootGooTag, kRightFootGooTag}) {
        auto found = injuries(tag);
        Node* goo = found.empty() ? nullptr : found.front();
        if (!goo || !goo->isVisible()) continue;
        carryToolOnto(h, kSponge, goo, 0.4, 0);
        for (int i = 0; i < 7 * 60 && goo->isVisible(); ++i) {
            h.touchMove(0, worldPosition(goo) + Vec2(i % 20 < 10 ? 10.0f : -10.0f, i % 14 < 7 ? 4.0f : -4.0f));
            h.frame();
        }
        h.touchMove(0, worldPosition(goo));
        h.frame();
        lift(h, worldPosition(goo));
        h.advance(0.5);
    }
    return taskDone(kSponge);
}

bool treatPatches(EngineHarness& h)
{
    // Six spots a round; the dinosaur has nine.
    for (int round = 0; round < 3 && !injuries(kStuffingTag).empty(); ++round) teddy::treatPatches(h, 2 + 5 * round);
    h.advance(0.3);
    return taskDone(kPatch);
}

bool treatTears(EngineHarness& h)
{
    // Even rounds sew with strokes and odd ones with taps, so both ways are exercised when there
    // are two tears or more. One failed tear ends the treatment.
    for (int guard = 0; guard < 7 && !injuries(kTearTag).empty(); ++guard)
        if (!teddy::sewOneTear(h, guard % 2 ? teddy::Sewing::Taps : teddy::Sewing::Strokes)) return false;
    h.advance(0.3);
    return taskDone(kGlove);
}

// Visible breath smoke is the sign that the spray has reached the mouth. The finger waits up to 30
// frames at the centre for it, and the smoke is checked again after the lift.
bool parkTheSpray(EngineHarness& h)
{
    Node* smoke = byName("breath smoke");
    carryTool(h, kSpray, centre() + Vec2(30, 30), 0.4);
    for (int i = 0; i < 30 && !(smoke && smoke->isVisible()); ++i) {
        h.touchMove(0, centre());
        h.frame();
    }
    lift(h, centre());
    h.advance(0.5);   // it settles at the mouth
    return smoke && smoke->isVisible();
}

void pressTheSpray(EngineHarness& h, double seconds, bool lift)
{
    // The spray must already be parked, since the press lands on the tool itself and not on its
    // tray button.
    const Vec2 at = worldCentre(tool(kSpray));
    h.touchDown(0, at);
    h.frame();
    // One frame has already run with the touch down, so it is taken off. With frames of 1/60 s,
    // 3.2 s is 192 frames: that one and 191 more.
    const long frames = std::lround(seconds / kFrame) - 1;
    for (long i = 0; i < frames; ++i) h.frame();
    // The parameter hides the helper function `lift`, so the release is written out here.
    if (lift) {
        h.touchUp(0, at);
        h.frame();
    }
}

bool treatBreath(EngineHarness& h)
{
    if (taskDone(kSpray)) return true;
    if (!parkTheSpray(h)) return false;
    pressTheSpray(h, 3.2);
    h.advance(0.5);   // the spray flies back with the release
    return taskDone(kSpray);
}

int takePliersAndSpotTheWigglingTooth(EngineHarness& h)
{
    pressTrayButton(h, kPliers);
    SkeletonAnimation* s = skeleton();
    if (!s) return 0;
    for (int frame = 0; frame < 60; ++frame) {
        // The finger keeps moving, 40 to the right of the button and one unit higher each frame,
        // while the teeth are watched.
        h.touchMove(0, worldCentre(trayButton(kPliers)) + Vec2(40, static_cast<float>(frame)));
        h.frame();
        for (int n = 1; n <= 3; ++n) {
            // Called only for its side effect: it records where the tooth is now, so the gap can
            // still be found once the tooth is out.
            toothPoint(n);
            // A bone turned by more than 1 either way counts as wiggling; smaller turns are
            // ignored.
            if (Bone* bone = s->findBone("Tooth " + std::to_string(n)); bone && std::fabs(bone->getRotation()) > 1)
                return n;
        }
    }
    return 0;
}

// The pliers' picture with a tooth in it ends the loop, at the latest after 120 frames. The aim is
// renewed each frame because the tooth moves with the skeleton.
bool pullTheTooth(EngineHarness& h, int tooth)
{
    Node* held = nullptr;
    for (int frame = 0; frame < 120 && !held; ++frame) {
        h.touchMove(0, fingerForToolPoint(kPliers, kPliersTip, toothPoint(tooth)));
        h.frame();
        held = byPicture("Tools/kw_dino_pliers_right_tooth.png");
    }
    return held != nullptr;
}

// The finger follows the side tray until its picture shows the tooth. It lifts even if that never
// happens, but not when the tray is missing.
bool dropTheTooth(EngineHarness& h)
{
    Node* side = byName("pulled tooth tray");
    if (!side) return false;
    Vec2 at;
    bool dropped = false;
    for (int frame = 0; frame < 120 && !dropped; ++frame) {
        at = fingerForToolPoint(kPliers, kPliersTip, worldPosition(side));
        h.touchMove(0, at);
        h.frame();
        dropped = byPicture("Tools/kw_work_tray_tooth.png") != nullptr;
    }
    lift(h, at);
    return dropped;
}

namespace {
bool fitToothInto(EngineHarness& h, int tooth)
{
    Node* toothTray = byName("tooth tray");
    if (!toothTray) return false;
    h.advance(1.0);   // the tooth tray comes up
    // Read after the wait, because the tray's place changes while it comes up.
    const Vec2 from = worldCentre(toothTray);
    h.touchDown(0, from);
    h.frame();
    for (int i = 1; i <= 30; ++i) {
        // Covers the way in 30 equal parts, with i = 15 at the midpoint. The end point is looked
        // up each time, so the last move meets the gap where it is now.
        h.touchMove(0, from + (toothPoint(tooth) - from) * (i / 30.0f));
        h.frame();
    }
    lift(h, toothPoint(tooth));
    h.advance(0.5);
    return taskDone(kPliers);
}
} // namespace

bool fitANewTooth(EngineHarness& h)
{
    // The gap is the first tooth slot without an attachment, so this works without knowing which
    // tooth was pulled.
    for (int n = 1; n <= 3; ++n)
        if (SkeletonAnimation* s = skeleton(); s && !s->getAttachment("Tooth " + std::to_string(n)))
            return fitToothInto(h, n);
    return false;
}

bool treatTooth(EngineHarness& h)
{
    const int tooth = takePliersAndSpotTheWigglingTooth(h);
    // A step that fails skips the rest, and the finger is then lifted away from the patient.
    if (!tooth || !pullTheTooth(h, tooth) || !dropTheTooth(h)) {
        lift(h, Vec2(100, 100));
        return false;
    }
    return fitToothInto(h, tooth);
}

bool closeChecklistAndGoOn(EngineHarness& h) { return teddy::closeChecklistAndGoOn(h); }

bool playToTheEnd(EngineHarness& h)
{
    if (!dismissDiagnosis(h)) return false;
    h.advance(0.3);
    letItSettle(h);
    bool ok = treatGoo(h);
    letItSettle(h);
    // Calling first and combining afterwards lets later treatments run after a failure; only the
    // checklist at the end needs them all.
    ok = treatPatches(h) && ok;
    letItSettle(h);
    ok = treatTears(h) && ok;
    letItSettle(h);
    ok = treatBreath(h) && ok;
    letItSettle(h);
    ok = treatTooth(h) && ok;
    return ok && closeChecklistAndGoOn(h);
}

} // namespace testsupport::dino
