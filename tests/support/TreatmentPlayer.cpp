#include "tests/support/TreatmentPlayer.h"

#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TreeQuery.h"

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
    if (Node* p = patient())
        for (Node* child : p->getChildren())
            if (child->getTag() == tag) found.push_back(child);
    return found;
}

bool taskDone(int tag)
{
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
    const long steps = std::max(1L, std::lround(seconds / kFrame));
    for (long i = 1; i <= steps; ++i) {
        h.touchMove(finger, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        h.frame();
    }
}

namespace {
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
        const Vec2 to = worldPosition(target);
        h.touchMove(finger, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        h.frame();
    }
    for (double t = 0; t < settle && !(done && done()); t += kFrame) {
        h.touchMove(finger, worldPosition(target));
        h.frame();
    }
}

void tapWith(EngineHarness& h, int finger, const Node* node)
{
    if (!node) return;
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
    return done();
}

Vec2 fingerForNeedlePoint(Vec2 target)
{
    auto* needle = dynamic_cast<Sprite*>(byName("needle"));
    if (!needle) return target;
    const Size s = needle->getContentSize();
    const Vec2 point = needle->convertToWorldSpace(Vec2(0.8f * s.width, 0.3f * s.height));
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

} // namespace testsupport::treatment
