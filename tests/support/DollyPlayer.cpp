/*
 * Plays the doll level by touch: the box is cut open first, which brings in the tool tray the
 * later treatments depend on. Progress is read from the node tree, through tool pictures, visible
 * marks and the task state. pullOneThorn leaves the finger down for dropOnTheTray to carry on
 * with. Tears go through sewing, the thread and a patch menu, and the end is passed to the teddy
 * helper after a longer wait.
 */
#include "tests/support/DollyPlayer.h"

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TeddyPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <cmath>

using namespace engine;

namespace testsupport::dolly {

using namespace treatment;

namespace {

constexpr double kFrame = EngineHarness::kFrame;
const Vec2 kTweezerTip(0.1f, 0.1f);

// Treated marks may stay in the tree but hidden, so visibility decides what is left.
Node* firstVisible(int tag)
{
    for (Node* n : injuries(tag))
        if (n->isVisible()) return n;
    return nullptr;
}

// Finger 0 from where it is to `to` over `seconds`, one move a frame.
void moveFinger(EngineHarness& h, Vec2 from, Vec2 to, double seconds)
{
    // At least one step, which avoids dividing by zero and makes sure the finger arrives even for
    // a duration of 0. With frames of 1/60 s, 0.5 s gives 30 steps.
    const long steps = std::max(1L, std::lround(seconds / kFrame));
    for (long i = 1; i <= steps; ++i) {
        h.touchMove(0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        h.frame();
    }
}

float visibleHeight() { return Director::getInstance()->getVisibleSize().height; }

} // namespace

void letHerSettle(EngineHarness& h) { h.advance(2.6); }

// Goes straight up or down from the middle of the scissors, keeping x. Without scissors nothing is
// touched.
void dragScissors(EngineHarness& h, float toY, bool lift)
{
    Node* scissors = byName("scissors");
    if (!scissors) return;
    const Vec2 from = worldCentre(scissors);
    h.touchDown(0, from);
    h.frame();
    moveFinger(h, from, Vec2(from.x, toY), 0.5);
    if (lift) {
        h.touchUp(0, Vec2(from.x, toY));
        h.frame();
    }
}

bool cutTheBox(EngineHarness& h)
{
    // Ends at 0.6 of the height, a little past the cut at 0.55.
    dragScissors(h, 0.6f * visibleHeight());
    h.advance(1.0);   // the pieces fly, the tray slides in
    Node* t = tray();
    // The tray counts as arrived once its position is right of the screen's left edge.
    return t && worldPosition(t).x > 0;
}

// The offset is measured in world space, so the tool's own scale and rotation are included. If the
// tip is at (-40, -30) from the tool's position, a target of (100, 100) needs the finger at (140,
// 130). Without the tool the target itself is returned.
Vec2 fingerForToolPoint(int tag, Vec2 fraction, Vec2 target)
{
    Node* t = tool(tag);
    if (!t) return target;
    const Size s = t->getContentSize();
    return target - (t->convertToWorldSpace(Vec2(fraction.x * s.width, fraction.y * s.height)) - worldPosition(t));
}

bool pullOneThorn(EngineHarness& h)
{
    Node* thorn = firstVisible(kThornTag);
    if (!thorn) return false;
    // Any thorn the tip passes on the way comes off: holding one is what counts.
    auto holding = [] { return byPicture("Tools/kw_candy_tweezer_torn.png", byName("tools")) != nullptr; };
    const Vec2 from = worldCentre(trayButton(kTweezers));
    h.touchDown(0, from);
    h.frame();
    // The tool hangs off the finger: aim its tip at the thorn as the doll moves.
    const long steps = std::lround(0.4 / kFrame);
    // Each step goes a growing share of the way from the button to a freshly computed aim, so the
    // path bends after a moving doll and still ends on the thorn. It stops as soon as any thorn is
    // held.
    for (long i = 1; i <= steps && !holding(); ++i) {
        const Vec2 to = fingerForToolPoint(kTweezers, kTweezerTip, worldPosition(thorn));
        h.touchMove(0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        h.frame();
    }
    // Up to 30 more frames directly on the aim, for a thorn that has not come off by the end of
    // the approach.
    for (int i = 0; i < 30 && !holding(); ++i) {
        h.touchMove(0, fingerForToolPoint(kTweezers, kTweezerTip, worldPosition(thorn)));
        h.frame();
    }
    return holding();
}

void dropOnTheTray(EngineHarness& h)
{
    Node* side = byName("thorn tray");
    Vec2 at = fingerForToolPoint(kTweezers, kTweezerTip, worldPosition(side));
    for (int i = 0; i < 90; ++i) {   // the tray slides in; the finger follows it
        at = fingerForToolPoint(kTweezers, kTweezerTip, worldPosition(side));
        h.touchMove(0, at);
        h.frame();
        // Empty tweezers mean the thorn has been dropped. If that is not seen within 90 frames,
        // the finger lifts anyway.
        if (byPicture("Tools/kw_tweezer_empty.png", byName("tools"))) break;
    }
    h.touchUp(0, at);
    h.frame();
    h.advance(1.1);   // the tray slides out of view again
}

bool treatThorns(EngineHarness& h)
{
    // Six attempts in all, failed ones included: with five thorns there is room for one miss. A
    // miss lifts the finger away from the doll and tries again, unlike the tears, where a failure
    // ends the treatment.
    for (int guard = 0; guard < 6 && firstVisible(kThornTag); ++guard) {
        if (!pullOneThorn(h)) {
            h.touchUp(0, Vec2(100, 100));
            h.advance(0.5);
            continue;
        }
        dropOnTheTray(h);
    }
    h.advance(0.3);
    return taskDone(kTweezers);
}

bool treatWetPatches(EngineHarness& h)
{
    for (int tag : {kWetHeadTag, kWetBodyTag}) {
        auto found = injuries(tag);
        Node* patch = found.empty() ? nullptr : found.front();
        if (!patch || !patch->isVisible()) continue;
        carryToolOnto(h, kTowel, patch, 0.4, 0);
        // At most 480 frames a patch. The sideways offset changes sign every 10 frames and the
        // upright one every 7, so the towel covers an area and not a single line.
        for (int i = 0; i < 8 * 60 && patch->isVisible(); ++i) {
            h.touchMove(0, worldPosition(patch) + Vec2(i % 20 < 10 ? 10.0f : -10.0f, i % 14 < 7 ? 5.0f : -5.0f));
            h.frame();
        }
        h.touchMove(0, worldPosition(patch));   // the task is checked on a move
        h.frame();
        h.touchUp(0, worldPosition(patch));
        h.frame();
        h.advance(0.5);
    }
    return taskDone(kTowel);
}

bool sewAndPatchOneTear(EngineHarness& h, int choice)
{
    Node* tear = firstVisible(kTearTag);
    if (!tear) return false;
    Node* magnifier = byName("magnifier");
    // The glove is held on the tear until the magnifier shows, which is the sign that sewing can
    // begin.
    carryToolOnto(h, kGlove, tear, 0.4, 0.6, [&] { return magnifier && magnifier->isVisible(); });
    h.touchUp(0, Vec2(160, 200));
    h.frame();
    h.advance(1.0);
    // The stitches are sewn in order, 1 to 5, and the thread is pulled after the last.
    for (int stitch = 1; stitch <= 5; ++stitch) sewInOneStroke(h, stitch);
    pullThread(h);
    Node* border = byName("menu tray");
    // Waits for the menu to be visible and grown to almost full size, so the tap lands on an item
    // in its final place.
    if (!border || !waitUntil(h, [&] { return border->isVisible() && border->getScale() > 0.99f; }, 3)) return false;
    Node* menu = border->getChildByTag(54564);
    // Wraps any positive choice into tags 1 to 20: 20 stays 20 and 21 becomes 1.
    Node* item = menu ? menu->getChildByTag((choice - 1) % 20 + 1) : nullptr;
    if (!item) return false;
    tapNode(h, item);
    h.advance(0.6);
    return true;
}

bool treatTears(EngineHarness& h)
{
    // Choices run 3, 12, 21, and the last wraps to item 1, so three tears get three different
    // patches.
    int choice = 3;
    for (int guard = 0; guard < 3 && firstVisible(kTearTag); ++guard, choice += 9)
        if (!sewAndPatchOneTear(h, choice)) return false;
    h.advance(0.2);
    return taskDone(kGlove);
}

bool treatHair(EngineHarness& h)
{
    auto found = injuries(kFrizzTag);
    Node* frizz = found.empty() ? nullptr : found.front();
    if (!frizz) return taskDone(kDryer);
    // Aim a little below the hair: the dryer blows at it from the side.
    carryToolOnto(h, kDryer, frizz, 0.4, 0);
    // Runs until the task is done and not until the frizz is hidden, for at most 660 frames. The
    // aim swings 6 to each side, changing every 15 frames.
    for (int i = 0; i < 11 * 60 && !taskDone(kDryer); ++i) {
        h.touchMove(0, worldPosition(frizz) + Vec2(i % 30 < 15 ? 6.0f : -6.0f, 0));
        h.frame();
    }
    h.touchUp(0, worldPosition(frizz));
    h.frame();
    h.advance(0.5);
    return taskDone(kDryer);
}

// This tray button is simply tapped; no tool is carried.
bool closeTheNewBox(EngineHarness& h)
{
    tapNode(h, trayButton(kNewBox));
    h.advance(0.8);
    return taskDone(kNewBox);
}

bool closeChecklistAndGoOn(EngineHarness& h)
{
    // Two pop-ups, at 3 s and 3.5 s after the end began (1.8 s after the box):
    // the child closes the second.
    h.advance(1.8 + 3.5);
    // The 5.3 s wait has to come first, or the helper would meet the first pop-up and not the
    // second.
    return teddy::closeChecklistAndGoOn(h);
}

bool playToTheEnd(EngineHarness& h)
{
    if (!dismissDiagnosis(h)) return false;
    h.advance(1.0);   // the scissors come
    bool ok = cutTheBox(h);
    letHerSettle(h);
    // `ok` is the right operand on purpose: on the left, a failed box cut would skip the thorns
    // and everything after them.
    ok = treatThorns(h) && ok;
    letHerSettle(h);
    ok = treatWetPatches(h) && ok;
    letHerSettle(h);
    ok = treatTears(h) && ok;
    letHerSettle(h);
    ok = treatHair(h) && ok;
    letHerSettle(h);
    ok = closeTheNewBox(h) && ok;
    return ok && closeChecklistAndGoOn(h);
}

} // namespace testsupport::dolly
