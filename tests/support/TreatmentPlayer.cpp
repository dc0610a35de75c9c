/*
 * Plays a treatment level through simulated touches and reads its progress back from the node
 * tree. Lookups by name and tag find the nodes, the touch helpers turn their world positions into
 * one finger move per frame, and larger steps such as treatAndTapNext chain these. Nothing is
 * remembered here between calls. The carry and chase helpers leave the finger down, so a caller
 * has to end them with lift or h.touchUp.
 */
#include "tests/support/TreatmentPlayer.h"

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/Slot.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TreeQuery.h"

#include <algorithm>
#include <cmath>

using namespace engine;

namespace testsupport::treatment {

namespace {
constexpr double kFrame = EngineHarness::kFrame;
}

Node* tray() { return byName("tray"); }

Node* trayButton(int tag)
{
    Node* t = tray();
    return t ? t->getChildByTag(tag) : nullptr;
}

Node* tool(int tag)
{
    Node* tools = byName("tools");
    return tools ? tools->getChildByTag(tag) : nullptr;
}

Node* patient() { return byName("patient"); }

std::vector<Node*> injuries(int tag)
{
    std::vector<Node*> found;
    // Only direct children are looked at, and without a patient the list stays empty.
    if (Node* p = patient())
        for (Node* child : p->getChildren())
            if (child->getTag() == tag) found.push_back(child);
    return found;
}

bool taskDone(int tag)
{
    // A missing tray, button or star reads as not done, so this can be asked at any moment of the
    // scene.
    Node* button = trayButton(tag);
    Node* star = button ? button->getChildByTag(kCompletionStarTag) : nullptr;
    return star && star->isVisible();
}

int tasksDone()
{
    int n = 0;
    for (int tag = 1; tag <= 5; ++tag) n += taskDone(tag) ? 1 : 0;
    return n;
}

bool dismissDiagnosis(EngineHarness& h, double limit)
{
    for (double t = 0; t < limit; t += kFrame) {
        Node* panel = byName("diagnosis");
        Node* button = byName("continue");
        // Both scales must have reached exactly 1. A pop-up that is still growing gets another
        // frame instead of a tap.
        if (panel && button && isShown(panel) && panel->getScale() == 1 && button->getScale() == 1) {
            tapNode(h, button);
            h.advance(0.3);
            return true;
        }
        h.frame();
    }
    return false;
}

void pressTrayButton(EngineHarness& h, int tag, int finger)
{
    h.touchDown(finger, worldCentre(trayButton(tag)));
    h.frame();
}

void carryTool(EngineHarness& h, int tag, Vec2 to, double seconds, int finger)
{
    const Vec2 from = worldCentre(trayButton(tag));
    h.touchDown(finger, from);
    h.frame();
    // At least one step, so that a time of 0 still takes the finger to its goal and the division
    // below has a divisor.
    const long steps = std::max(1L, std::lround(seconds / kFrame));
    for (long i = 1; i <= steps; ++i) {
        h.touchMove(finger, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        h.frame();
    }
}

namespace {
// The marks are children of the tear inside the magnifier, tagged with their stitch number; null
// while any link of that chain is missing.
Node* mark(int stitch)
{
    Node* magnifier = byName("magnifier");
    Node* tear = magnifier ? magnifier->getChildByTag(kMagnifierTearTag) : nullptr;
    return tear ? tear->getChildByTag(stitch) : nullptr;
}
} // namespace

void carryToolOnto(EngineHarness& h, int tag, const Node* target, double seconds, double settle,
                   const std::function<bool()>& done, int finger)
{
    const Vec2 from = worldCentre(trayButton(tag));
    h.touchDown(finger, from);
    h.frame();
    const long steps = std::max(1L, std::lround(seconds / kFrame));
    for (long i = 1; i <= steps; ++i) {
        // Read again on each frame, so the path bends after a moving target: at step 5 of 10 the
        // finger is halfway between its start and where the target is now.
        const Vec2 to = worldPosition(target);
        h.touchMove(finger, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        h.frame();
    }
    // Without a done function this runs for the whole settle time; with one that already holds it
    // runs no frame.
    for (double t = 0; t < settle && !(done && done()); t += kFrame) {
        h.touchMove(finger, worldPosition(target));
        h.frame();
    }
}

void tapWith(EngineHarness& h, int finger, const Node* node)
{
    if (!node) return;
    // Taken once, so the finger goes up where it came down even if the node moves in the frame
    // between.
    const Vec2 at = worldCentre(node);
    h.touchDown(finger, at);
    h.frame();
    h.touchUp(finger, at);
    h.frame();
}

void goHome(EngineHarness& h, int finger)
{
    constexpr int kCogTag = 2187466;
    constexpr int kHomeTag = 784154;
    const auto cogs = allByTag(kCogTag);
    if (cogs.empty()) return;
    tapWith(h, finger, cogs.front());
    // The home button is looked up and tapped only after this wait, because its position changes
    // while it slides out.
    h.advance(0.7);
    const auto homes = allByTag(kHomeTag);
    if (!homes.empty()) tapWith(h, finger, homes.front());
}

bool waitUntil(EngineHarness& h, const std::function<bool()>& done, double limit)
{
    for (double t = 0; t < limit; t += kFrame) {
        if (done()) return true;
        h.frame();
    }
    // Asked once more, since the last frame of the loop may be the one that made it hold. A limit
    // of 0 checks once and runs no frame.
    return done();
}

Vec2 fingerForNeedlePoint(Vec2 target)
{
    auto* needle = dynamic_cast<Sprite*>(byName("needle"));
    if (!needle) return target;
    const Size s = needle->getContentSize();
    const Vec2 point = needle->convertToWorldSpace(Vec2(0.8f * s.width, 0.3f * s.height));
    // Takes the offset from the needle's position to its point off the target. With the point 30
    // right of and 10 below the position, a target of (200, 300) needs the finger at (170, 310).
    // The offset is measured on each call, so it follows a needle that turns.
    return target - (point - worldPosition(needle));
}

Vec2 stitchStart(int stitch)
{
    Node* m = mark(stitch);
    if (!m) return Vec2();
    const Size s = m->getContentSize();
    return m->convertToWorldSpace(stitch % 2 == 1 ? Vec2(s.width, 0) : Vec2(0, s.height));
}

Vec2 stitchEnd(int stitch)
{
    Node* m = mark(stitch);
    if (!m) return Vec2();
    const Size s = m->getContentSize();
    return m->convertToWorldSpace(stitch % 2 == 1 ? Vec2(0, s.height) : Vec2(s.width, 0));
}

void sewInOneStroke(EngineHarness& h, int stitch)
{
    // Touch the needle first (it becomes the tool in hand), then draw.
    const Vec2 start = stitchStart(stitch);
    const Vec2 end = stitchEnd(stitch);
    h.touchDown(0, fingerForNeedlePoint(start));
    h.frame();
    // The child lifts the finger as soon as the stitch shows sewn.
    Node* sewn = mark(stitch);
    // Up to eleven moves cover the stroke in tenths. A mark at opacity 255 is a sewn stitch, which
    // ends the loop early; without a mark the finger only goes down and up.
    for (int i = 0; i <= 10 && sewn && sewn->getOpacity() != 255; ++i) {
        const Vec2 target = start + (end - start) * (static_cast<float>(i) / 10.0f);
        h.touchMove(0, fingerForNeedlePoint(target));
        h.frame();
    }
    h.touchUp(0, fingerForNeedlePoint(end));
    h.frame();
    h.advance(0.35);   // the needle's flip
}

void sewByTaps(EngineHarness& h)
{
    const Vec2 at = worldCentre(byName("magnifier"));
    for (int i = 0; i < 3; ++i) h.tap(at);
    h.advance(0.35);
}

void pullThread(EngineHarness& h)
{
    h.tap(worldCentre(byName("magnifier")));
}

void lift(EngineHarness& h, Vec2 at)
{
    h.touchUp(0, at);
    h.frame();
}

bool moving(const Node* node) { return node && node->getNumberOfRunningActions() > 0; }

float screenWidth() { return Director::getInstance()->getVisibleSize().width; }

Vec2 slotCentre(const std::string& slotName, const std::string& attachment)
{
    auto* s = dynamic_cast<SkeletonAnimation*>(patient());
    const Slot* slot = s ? s->findSlot(slotName) : nullptr;
    // A slot can only have been found through s, so s is not null from here on.
    if (!slot) return Vec2();
    const RegionAttachment* region = attachment.empty() ? slot->getAttachment() : s->getAttachment(slotName, attachment);
    if (!region) return Vec2();
    const auto corners = region->computeWorldVertices(s->getSkeleton().getX(), s->getSkeleton().getY(), slot->getBone());
    // Corners 0 and 2 lie opposite each other, so their midpoint is the middle of the picture even
    // when the bone is turned.
    return s->convertToWorldSpace((corners[0] + corners[2]) * 0.5f);
}

bool chaseFrames(EngineHarness& h, Vec2 from, const std::function<Vec2()>& target, long moveFrames, long settleFrames,
                 const std::function<bool()>& done)
{
    // done() is asked before each move, so nothing is touched when it already holds. With
    // moveFrames at 0 the loop is skipped, and with it the division.
    for (long i = 1; i <= moveFrames && !done(); ++i) {
        h.touchMove(0, from + (target() - from) * (static_cast<float>(i) / static_cast<float>(moveFrames)));
        h.frame();
    }
    for (long i = 0; i < settleFrames && !done(); ++i) {
        h.touchMove(0, target());
        h.frame();
    }
    return done();
}

bool chase(EngineHarness& h, Vec2 from, const std::function<Vec2()>& target, double seconds, double settle,
           const std::function<bool()>& done)
{
    // The settling frames counted as a loop adding frame times counts them.
    long settleFrames = 0;
    // A frame that has been started counts whole: with frames of 0.1 and a settle of 0.22 this
    // gives 3, where rounding would give 2.
    for (double t = 0; t < settle; t += kFrame) ++settleFrames;
    return chaseFrames(h, from, target, std::max(1L, std::lround(seconds / kFrame)), settleFrames, done);
}

void rub(EngineHarness& h, const std::function<Vec2()>& on, const std::function<bool()>& done, Vec2 swing, int frames)
{
    for (int i = 0; i < frames && !done(); ++i) {
        // The signs repeat after six frames: x goes -, +, -, +, -, + and y goes -, +, +, -, +, +.
        // The finger thus visits all four corners around the spot.
        h.touchMove(0, on() + Vec2(i % 2 ? swing.x : -swing.x, i % 3 ? swing.y : -swing.y));
        h.frame();
    }
}

bool dragOntoTray(EngineHarness& h, const Node* part, const Node* tray, double seconds)
{
    const float edge = screenWidth() - 1;
    auto onTray = [&] {
        const Vec2 at = worldPosition(tray);
        // A tray that is still sliding in may stand beyond the right edge. On a screen 320 wide, a
        // tray at x 400 puts the finger at 319.
        return Vec2(std::min(at.x, edge), at.y);
    };
    const Vec2 from = worldPosition(part);
    h.touchDown(0, from);
    h.frame();
    chase(h, from, onTray, seconds, 1.0, [&] { return !isShown(part); });
    lift(h, onTray());
    // Asked after the lift, so a part that goes in the release frame counts too.
    return !isShown(part);
}

bool treatInTurn(EngineHarness& h, const std::vector<std::function<bool(EngineHarness&)>>& treatments,
                 const std::function<void(EngineHarness&)>& settle)
{
    bool ok = true;
    for (std::size_t i = 0; i < treatments.size(); ++i) {
        if (i > 0) settle(h);
        // The call stands to the left of &&, so it runs even after an earlier treatment has
        // failed.
        ok = treatments[i](h) && ok;
    }
    return ok;
}

bool treatAndTapNext(EngineHarness& h, const std::function<bool(EngineHarness&)>& treatAll)
{
    if (!dismissDiagnosis(h)) return false;
    h.advance(0.5);
    if (!treatAll(h)) return false;
    Node* next = byName("next");
    // The button is looked up once, right after treatAll; one that is created later gives false.
    // Only its growth is waited for, up to a second.
    if (!next || !waitUntil(h, [next] { return next->getScale() > 0.5f; }, 1)) return false;
    tapNode(h, next);
    return true;
}

} // namespace testsupport::treatment
