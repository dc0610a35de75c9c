/*
 * Takes a test into a level from the map and out again, and repeats such visits to compare live
 * object counts. Scene changes are awaited by polling the running scene's name, where a transition
 * reports its description instead. Leaving uses finger 1, so that finger 0 can still be down on
 * the level. liveCountAfterWarmUp() holds the visiting loop, and visitAndLeave() wraps each visit
 * with the way home.
 */
#include "tests/support/LevelVisits.h"

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/UserDefault.h"
#include "scenes/ChooseScene.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

using namespace engine;

namespace testsupport {

namespace {
constexpr int kCogTag = 2187466;
constexpr int kHomeTag = 784154;

std::string sceneName(EngineHarness& h)
{
    Scene* s = h.runningScene();
    if (!s) return "none";
    return s->isTransition() ? s->getDescription() : s->getName();
}
} // namespace

bool enterStopFromTheMap(EngineHarness& h, int stop, double limit)
{
    UserDefault* store = UserDefault::getInstance();
    // The stored values are written before the map scene is created, so it is built with them in
    // place.
    store->setBoolForKey("introSequenceDone", true);
    store->setIntegerForKey("Progression", stop);
    store->setBoolForKey("NextLevel", false);
    if (!Director::getInstance()->getRunningScene()) h.runScene(ChooseScene::scene());
    else Director::getInstance()->replaceScene(ChooseScene::scene());
    // Time for the map to come up before its button is looked for.
    h.advance(0.6);
    tapNode(h, byPicture("kw_map_btn_" + std::to_string(stop) + ".png"));
    const std::string level = "Level" + std::to_string(stop);
    const bool entered = treatment::waitUntil(h, [&] { return sceneName(h) == level; }, limit);
    h.advance(0.1);
    return entered;
}

bool homeWithASecondFinger(EngineHarness& h, const std::string& levelScene, std::size_t& mark,
                           const std::function<void()>& rightAfterHome)
{
    const auto cogs = allByTag(kCogTag);
    if (cogs.empty()) return false;
    treatment::tapWith(h, 1, cogs.front());
    h.advance(0.7);
    // Taken after the menu has had 0.7 s to open, so sounds from opening it lie before the mark.
    // If the cog is missing, `mark` is left as it was.
    mark = h.audio().calls().size();
    const auto homes = allByTag(kHomeTag);
    if (homes.empty()) return false;
    treatment::tapWith(h, 1, homes.front());
    if (rightAfterHome) rightAfterHome();
    h.touchMove(0, Vec2(150, 150));   // a finger still down on the old level
    h.touchUp(0, Vec2(150, 150));
    // Both names are ruled out, since the fade replaces the level's name before the level has
    // gone.
    return treatment::waitUntil(
        h, [&] { return sceneName(h) != levelScene && sceneName(h) != "TransitionFade"; }, 2);
}

Rect aroundTheCog(float margin)
{
    const auto cogs = allByTag(kCogTag);
    if (cogs.empty()) return Rect();
    Rect box = worldBox(cogs.front());
    box.origin = box.origin - Vec2(margin, margin);
    box.size = Size(box.size.width + 2 * margin, box.size.height + 2 * margin);
    return box;
}

int soundsSince(const EngineHarness& h, std::size_t from, const std::vector<std::string>& parts)
{
    const auto& calls = h.audio().calls();
    int n = 0;
    // A call counts once for each part its path holds: a path with two of the parts adds 2.
    for (std::size_t i = from; i < calls.size(); ++i)
        for (const std::string& part : parts)
            if (calls[i].path.find(part) != std::string::npos) ++n;
    return n;
}

std::int64_t liveCountAfterWarmUp(EngineHarness& h, int warmUps, int counted, const std::function<void(int)>& visit)
{
    if (!Director::getInstance()->getRunningScene()) h.runScene(Scene::create());
    h.advance(0.1);
    std::int64_t before = 0;
    for (int i = 0; i < warmUps + counted; ++i) {
        // Read just before the first counted visit, when the last warm-up has been replaced by a
        // blank scene. With 1 warm-up and 3 counted visits, `visit` gets 0 to 3 and the count is
        // taken before visit 1. With `counted` 0 it is never read and the result stays 0.
        if (i == warmUps) before = Ref::liveCount();
        visit(i);
        Director::getInstance()->replaceScene(Scene::create());
        h.advance(0.2);
    }
    return before;
}

std::int64_t visitAndLeave(EngineHarness& h, int plays, const std::function<void(int)>& visit)
{
    return liveCountAfterWarmUp(h, 1, plays, [&](int play) {
        visit(play);
        treatment::goHome(h, 1);
        // Finger 0 may still be down from the visit; it is lifted before the next one starts.
        h.touchUp(0, Vec2(100, 100));
        h.advance(1.0);
    });
}

} // namespace testsupport
