/*
 * Plays the candy level by sending finger moves to the harness and reading the outcome back from
 * the node tree: the picture a tool or tray shows, whether a mark is still visible, whether the
 * task counts as done. Taking a sweet and dropping it are separate steps that share one held
 * finger. pullTheLollipop and pickABean leave it down, so dropOnTheTray has to follow while the
 * sweet is still held. Rubbing treatments share rubAway and need no tray.
 */
#include "tests/support/CandyTeddyPlayer.h"

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <vector>

using namespace engine;

namespace testsupport::candy {

using namespace treatment;

namespace {

Vec2 centre()
{
    const Size visible = Director::getInstance()->getVisibleSize();
    return Vec2(visible.width / 2, visible.height / 2);
}

// Hidden marks are passed over, so null means none with this tag is left to treat.
Node* firstShown(int tag)
{
    for (Node* n : injuries(tag))
        if (n->isVisible()) return n;
    return nullptr;
}

bool holdingLollipop() { return byPicture("Tools/kw_pilers_stuck_lolly.png") != nullptr; }
bool holdingBean() { return byPicture("Tools/kw_candy_tweezer_bean.png") != nullptr; }

// Rubs a mark with the tool until it has gone.
bool rubAway(EngineHarness& h, int tool, int markTag)
{
    // With no mark showing there is nothing to rub, and the answer is whether the task already
    // counts as done.
    Node* mark = firstShown(markTag);
    if (!mark) return taskDone(tool);
    carryToolOnto(h, tool, mark, 0.4, 0);
    // Gives up after 540 frames. The sideways offset flips every 10 frames and the upright one
    // every 7, so the rub does not retrace one line: i = 8 gives (10, -4), i = 12 gives (-10, -4).
    for (int i = 0; i < 9 * 60 && mark->isVisible(); ++i) {
        h.touchMove(0, worldPosition(mark) + Vec2(i % 20 < 10 ? 10.0f : -10.0f, i % 14 < 7 ? 4.0f : -4.0f));
        h.frame();
    }
    lift(h, worldPosition(mark));
    h.advance(0.6);
    return taskDone(tool);
}

} // namespace

void letItSettle(EngineHarness& h) { h.advance(2.6); }

Node* sideTray() { return byName("candy tray"); }

// The tray must be past the right edge by half its own width: with a view 320 wide and a tray 100
// wide, x has to exceed 370. A missing tray gives false.
bool sideTrayOutOfView()
{
    Node* tray = sideTray();
    return tray && worldPosition(tray).x > Director::getInstance()->getVisibleSize().width +
                                               tray->getContentSize().width / 2;
}

// Takes the world offset from the tool's position to its point and subtracts it from the target. A
// point at (-30, 40) from the position and a target of (200, 100) put the finger at (230, 60).
// This relies on the tool's position following the finger.
Vec2 fingerForToolPoint(int tag, Vec2 fraction, Vec2 target)
{
    Node* t = tool(tag);
    if (!t) return target;
    const Size s = t->getContentSize();
    return target - (t->convertToWorldSpace(Vec2(fraction.x * s.width, fraction.y * s.height)) - worldPosition(t));
}

// Aims afresh each frame, because the target may move. `done` is asked before each move, so the
// finger stops as soon as it holds, and once more after the last frame.
bool steerToolPoint(EngineHarness& h, int tag, Vec2 fraction, const Node* target, bool (*done)(), double seconds)
{
    const int frames = static_cast<int>(seconds / EngineHarness::kFrame);
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        h.touchMove(0, fingerForToolPoint(tag, fraction, worldPosition(target)));
        h.frame();
    }
    return done();
}

bool pullTheLollipop(EngineHarness& h)
{
    auto found = injuries(kLollipopTag);
    if (found.empty()) return false;
    Node* lolly = found.front();
    // The carry ends 60 right of and 60 below the sweet; steering covers the rest.
    carryTool(h, kPliers, worldPosition(lolly) + Vec2(60, -60), 0.4);
    return steerToolPoint(h, kPliers, kPliersGrip, lolly, holdingLollipop);
}

// A changed tray picture is the proof of the drop: the lollipop one for the pliers, the bean one
// for any other tag. After 120 frames without it the finger lifts anyway and the result is false.
bool dropOnTheTray(EngineHarness& h, int tag, Vec2 dropPoint)
{
    Node* tray = sideTray();
    if (!tray) return false;
    h.advance(1.0);   // the tray slides in while the finger waits
    const char* full = tag == kPliers ? "Tools/kw_work_tray_lolly.png" : "Tools/kw_work_tray_bean.png";
    bool dropped = false;
    Vec2 at;
    for (int i = 0; i < 120 && !dropped; ++i) {
        at = fingerForToolPoint(tag, dropPoint, worldPosition(tray));
        h.touchMove(0, at);
        h.frame();
        dropped = byPicture(full) != nullptr;
    }
    lift(h, at);
    return dropped;
}

bool treatLollipop(EngineHarness& h)
{
    if (!pullTheLollipop(h)) {
        lift(h, centre());
        return false;
    }
    const bool dropped = dropOnTheTray(h, kPliers, kPliersDrop);
    h.advance(0.6);
    return dropped && taskDone(kPliers);
}

bool pickABean(EngineHarness& h)
{
    Node* bean = firstShown(kBeanTag);
    if (!bean) return false;
    carryTool(h, kTweezers, worldPosition(bean) + Vec2(60, 60), 0.4);
    return steerToolPoint(h, kTweezers, kTweezersTip, bean, holdingBean);
}

bool treatBeans(EngineHarness& h)
{
    // The guard ends the loop after ten rounds even if a bean stays visible.
    for (int guard = 0; guard < 10 && firstShown(kBeanTag); ++guard) {
        // The next bean comes off only once the tray has gone again.
        waitUntil(h, sideTrayOutOfView, 3);
        if (!pickABean(h) || !dropOnTheTray(h, kTweezers, kTweezersTip)) {
            lift(h, centre());
            return false;
        }
        h.advance(0.5);
    }
    h.advance(0.5);
    return taskDone(kTweezers);
}

bool treatStomach(EngineHarness& h) { return rubAway(h, kGlove, kStomachTag); }
bool treatGum(EngineHarness& h) { return rubAway(h, kPad, kGumTag); }

bool parkThePerfume(EngineHarness& h)
{
    // Where the bottle must come to rest, within 1 unit. It differs from the point where the
    // finger lets go, which is the centre.
    const Vec2 parked = centre() + Vec2(80, -48);
    carryTool(h, kPerfume, centre() + Vec2(100, 100), 0.4);
    for (int i = 0; i < 20; ++i) {
        h.touchMove(0, centre() + Vec2(100.0f - 5 * i, 100.0f - 5 * i));
        h.frame();
    }
    lift(h, centre());
    h.advance(0.6);
    Node* bottle = tool(kPerfume);
    return bottle && worldPosition(bottle).distance(parked) < 1;
}

void squeezeTheBulb(EngineHarness& h)
{
    Node* bulb = byName("perfume bulb");
    if (!bulb) return;
    const Vec2 at = worldCentre(bulb);
    // Press and release each get a frame of their own, so the level can handle them one after the
    // other.
    h.touchDown(0, at);
    h.frame();
    h.touchUp(0, at);
    h.frame();
    h.advance(0.8);
}

bool treatSmell(EngineHarness& h)
{
    if (!parkThePerfume(h)) return false;
    for (int i = 0; i < 3; ++i) squeezeTheBulb(h);
    h.advance(2.2);   // the last puff, then the bottle goes back
    return taskDone(kPerfume);
}

bool playToTheEnd(EngineHarness& h)
{
    if (!dismissDiagnosis(h)) return false;
    h.advance(0.3);
    letItSettle(h);
    bool ok = treatLollipop(h);
    letItSettle(h);
    // The treatment stands left of &&, so it runs even after an earlier one failed, while `ok`
    // stays false from then on.
    ok = treatBeans(h) && ok;
    letItSettle(h);
    ok = treatStomach(h) && ok;
    letItSettle(h);
    ok = treatGum(h) && ok;
    letItSettle(h);
    ok = treatSmell(h) && ok;
    if (!ok) return false;
    Node* next = byName("next");
    // The button can be in the tree before it has grown, so the tap waits until its scale passes
    // 0.5, for at most 3 s.
    if (!next || !waitUntil(h, [next] { return next->getScale() > 0.5f; }, 3)) return false;
    tapNode(h, next);
    return true;
}

} // namespace testsupport::candy
