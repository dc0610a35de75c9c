/*
 * Finds the finale's nodes by name or tag in the running scene and plays it with taps and waits.
 * enterFromTheMap prepares the saved state, shows the map and taps stop 8; after that the other
 * helpers can work on the stage. Nodes are looked up afresh on each call, so the wait conditions
 * follow the tree as frames pass.
 */
#include "tests/support/FinalePlayer.h"

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <functional>
#include <string>

using namespace engine;

namespace testsupport::finale {

namespace {

Scene* running() { return Director::getInstance()->getRunningScene(); }


} // namespace

Node* stage() { return byName("stage"); }

// Null when there is no stage, no child with the tag, or the child is not a skeleton.
SkeletonAnimation* toy(int tag)
{
    Node* s = stage();
    return s ? dynamic_cast<SkeletonAnimation*>(s->getChildByTag(tag)) : nullptr;
}

Node* panel() { return byName("diagnosis"); }

Node* continueButton() { return byName("continue"); }

Node* balloon(int which) { return byName(which == 0 ? "balloon left" : "balloon right"); }

// The point is computed in the balloon's own space and then converted: a 100 by 200 balloon gives
// (50, 164). The balloon must not be null.
Vec2 knotOf(const Node* balloon)
{
    const Size size = balloon->getContentSize();
    return balloon->convertToWorldSpace(Vec2(0.5f * size.width, 0.82f * size.height));
}

// A missing toy also gives "", so waitForToysToStandStill counts it as still.
std::string playing(int tag)
{
    SkeletonAnimation* t = toy(tag);
    TrackEntry* entry = t ? t->getCurrent(0) : nullptr;
    return entry ? entry->getAnimationName() : std::string();
}

bool inFinale()
{
    Scene* s = running();
    return s && !s->isTransition() && s->getName() == "Level8";
}

bool onTitle() { return runningLayerIs("IntroScene"); }

bool enterFromTheMap(EngineHarness& h, int progression)
{
    // The stored values are written before ChooseScene::scene() builds the map.
    UserDefault* store = UserDefault::getInstance();
    store->setBoolForKey("introSequenceDone", true);
    store->setIntegerForKey("Progression", progression);
    store->setIntegerForKey("AmbulancePosition", 24);
    store->setBoolForKey("NextLevel", false);
    // The map's rate prompt is another story.
    store->setBoolForKey("neverShowRateAppDialogAgain", true);
    // runScene is for a director with no scene yet; otherwise the map replaces the running one.
    if (!running()) h.runScene(ChooseScene::scene());
    else Director::getInstance()->replaceScene(ChooseScene::scene());
    if (!treatment::waitUntil(h, [] { return runningLayerIs("ChooseScene"); }, 2)) return false;
    h.advance(0.3);
    tapNode(h, byPicture("kw_map_btn_8.png"));
    return treatment::waitUntil(h, inFinale, 3);
}

bool dismissClosingPopUp(EngineHarness& h, double limit)
{
    const bool grown = treatment::waitUntil(
        h, [] { return panel() && isShown(panel()) && panel()->getScale() == 1 && continueButton()->getScale() == 1; },
        limit);
    if (!grown) return false;
    tapNode(h, continueButton());
    h.frame();
    // One frame after the tap, a panel that is hidden or has begun to shrink counts as dismissed.
    return !isShown(panel()) || panel()->getScale() < 1;
}

bool waitForToysToStandStill(EngineHarness& h, double limit)
{
    return treatment::waitUntil(
        h,
        [] {
            for (int tag : kToyTags)
                if (!playing(tag).empty()) return false;
            return true;
        },
        limit);
}

// Tries a grid of 23 by 23 points strictly inside the box and takes the first free one. A box 240
// wide is tried at 10, 20 and so on up to 230 from its left edge. `point` is left untouched on
// failure.
bool pointOnlyOn(int tag, Vec2& point)
{
    const Rect box = worldBox(toy(tag));
    constexpr int kSteps = 24;
    for (int i = 1; i < kSteps; ++i)
        for (int j = 1; j < kSteps; ++j) {
            const Vec2 p(box.origin.x + box.size.width * i / kSteps, box.origin.y + box.size.height * j / kSteps);
            bool earlier = false;
            for (int other : kToyTags) {
                // Relies on kToyTags being in ascending order: for 103 only 101 and 102 are
                // checked, and for 101 none, so its first grid point is taken.
                if (other >= tag) break;
                earlier = earlier || worldBox(toy(other)).containsPoint(p);
            }
            if (!earlier) {
                point = p;
                return true;
            }
        }
    return false;
}

void tapCog(EngineHarness& h)
{
    // With several cogs the first found is tapped; with none, nothing happens.
    const auto cogs = allByTag(kCogTag);
    if (!cogs.empty()) tapNode(h, cogs.front());
}

} // namespace testsupport::finale
