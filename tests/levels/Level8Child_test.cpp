// A small child let loose on the toy-store finale for five simulated
// minutes per seed (three seeds) under the sanitizers: taps
// anywhere, on the toys and the balloons, scribbles, two to four fingers
// at once, the app sent to the background and back, the cog now and then
// (and back in through the map). Whatever was done, the finale stays
// consistent: bursts go, balloons come home, toys play only their own
// animations, the pop-up never comes back, and a toy still answers a tap.

#include "app/GameApplication.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "scenes/MenuClass.h"
#include "tests/support/FinalePlayer.h"
#include "tests/support/LevelTest.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace engine;
using namespace testsupport;
using namespace testsupport::finale;
using testsupport::treatment::waitUntil;

namespace {

// Everything a toy of the finale may play on track 0.
const std::map<int, std::set<std::string>> kAnimations = {
    {kTeddy, {"Sad to happy", "Fixed", "head turn slowed", "reaction"}},
    {kRagDoll, {"Sad to happy", "Fixed", "head turn slowed", "reaction"}},
    {kDinosaur, {"Sad to happy", "Fixed slow", "Roar", "leg movement"}},
    {kRobot, {"From sad to happy", "Fixed", "Electricity bulb fx"}},
    {kFireEngine, {"Sad to happy", "toy fixed", "siren and back light fixed", "back light fixed"}},
    {kLensCreature, {"Sad to happy", "Fixed", "Happy dancing"}},
};

class Level8ChildTest : public LevelTest, public ::testing::WithParamInterface<unsigned> {
protected:
    struct Home {
        Vec2 position;
        float height = 0;
    };
    Home _balloonHomes[2];
    bool _dismissedOnce = false;

    void enter()
    {
        ASSERT_TRUE(enterFromTheMap(h(), 9));
        for (int which : {0, 1}) {
            Node* b = balloon(which);
            ASSERT_NE(b, nullptr);
            _balloonHomes[which] = {b->getPosition(), b->getContentSize().height};
        }
        _dismissedOnce = false;
    }

    // What holds at any moment in the finale.
    void checkAnyTime(const char* after)
    {
        if (!inFinale()) return;
        EXPECT_TRUE(MenuClass::_isEndScene) << after;
        EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("Progression"), 9) << after;
        for (const auto& [tag, names] : kAnimations) {
            const std::string now = playing(tag);
            EXPECT_TRUE(now.empty() || names.count(now)) << after << ": toy " << tag << " plays " << now;
        }
        for (int which : {0, 1}) {
            Node* b = balloon(which);
            const Home& home = _balloonHomes[which];
            EXPECT_EQ(b->getPositionX(), home.position.x) << after;
            EXPECT_GE(b->getPositionY(), -0.5f * home.height - 8) << after;
            // The elastic rise overshoots a little, never far.
            EXPECT_LE(b->getPositionY(), home.position.y + 0.1f * home.height + 8) << after;
        }
        if (!isShown(panel())) _dismissedOnce = true;
        else EXPECT_FALSE(_dismissedOnce && panel()->getScale() > 0.5f) << after << ": the pop-up came back";
        EXPECT_LT(allByClass("ParticleSystem").size(), 200u) << after;
    }
    // After a long pause with no finger down.
    void checkSettled(const char* after)
    {
        if (!inFinale()) return;
        EXPECT_TRUE(allByClass("ParticleSystem").empty()) << after << ": bursts stay";
        for (int which : {0, 1})
            // Its bob (7 points) goes on during a rise, so it may come home a bob lower or higher.
            EXPECT_NEAR(balloon(which)->getPositionY(), _balloonHomes[which].position.y, 15) << after << ": balloon away";
    }
};

TEST_P(Level8ChildTest, MinutesOfRandomPlayLeaveAFinaleThatStillAnswers)
{
    std::mt19937 rng(GetParam());
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    GameApplication app;
    enter();
    const Size visible = Director::getInstance()->getVisibleSize();
    auto anywhere = [&] { return Vec2(uniform(0, visible.width), uniform(0, visible.height)); };
    auto somethingToAimAt = [&]() -> Vec2 {
        if (chance(20)) return knotOf(balloon(static_cast<int>(rng() % 2))) + Vec2(uniform(-30, 30), uniform(-30, 30));
        if (chance(60)) return worldCentre(toy(kToyTags[rng() % 6])) + Vec2(uniform(-20, 20), uniform(-20, 20));
        return anywhere();
    };

    int cogs = 0, backgrounds = 0;
    for (double t = 0; t < 300;) {
        if (!inFinale()) {
            ASSERT_TRUE(waitUntil(h(), [] { return onTitle(); }, 2)) << "the cog leads to the title";
            enter();
        }
        const int pick = static_cast<int>(rng() % 100);
        if (pick < 45) {   // a tap
            h().tap(somethingToAimAt());
        } else if (pick < 60) {   // a drag or a scribble
            const Vec2 from = somethingToAimAt(), to = chance(50) ? somethingToAimAt() : anywhere();
            const int steps = 5 + static_cast<int>(rng() % 40);
            h().touchDown(0, from);
            h().frame();
            for (int i = 1; i <= steps; ++i) {
                h().touchMove(0, from + (to - from) * (static_cast<float>(i) / steps) + Vec2(uniform(-8, 8), uniform(-8, 8)));
                h().frame();
            }
            h().touchUp(0, to);
            h().frame();
        } else if (pick < 80) {   // several fingers, lifted in any order
            const int fingers = 2 + static_cast<int>(rng() % 3);
            std::vector<Vec2> at;
            for (int f = 0; f < fingers; ++f) {
                at.push_back(somethingToAimAt());
                h().touchDown(f, at.back());
                if (chance(50)) h().frame();
            }
            for (int i = 0; i < 10; ++i) {
                for (int f = 0; f < fingers; ++f) h().touchMove(f, at[f] + Vec2(uniform(-20, 20), uniform(-20, 20)));
                h().frame();
            }
            for (int f = fingers - 1; f >= 0; --f) h().touchUp(f, at[f]);
            h().frame();
        } else if (pick < 90) {   // hammering one spot
            const Vec2 at = somethingToAimAt();
            for (int i = 0; i < 8; ++i) h().tap(at);
        } else if (pick < 96) {   // away and back, maybe with a finger down
            if (chance(50)) h().touchDown(0, somethingToAimAt());
            Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
            app.applicationDidEnterBackground();
            h().advance(uniform(0.5f, 3));
            app.applicationWillEnterForeground();
            ++backgrounds;
        } else {   // the cog, now and then
            tapCog(h());
            ++cogs;
            h().advance(uniform(0.1f, 1.0f));
            t += 1;
            continue;
        }
        checkAnyTime("random play");
        const double pause = chance(10) ? 5.6 : uniform(0.05f, 1.0f);
        h().advance(pause);
        t += pause + 0.3;
        checkAnyTime("a pause");
        if (pause > 5) checkSettled("a long pause");
        if (::testing::Test::HasFailure()) break;
    }
    RecordProperty("cogs", cogs);
    RecordProperty("backgrounds", backgrounds);

    // Whatever happened, a toy still answers a tap.
    if (!inFinale()) {
        ASSERT_TRUE(waitUntil(h(), [] { return onTitle(); }, 2));
        enter();
    }
    if (isShown(panel())) {
        ASSERT_TRUE(dismissClosingPopUp(h()));
    }
    h().advance(4.5);
    ASSERT_TRUE(waitForToysToStandStill(h(), 8));
    Vec2 at;
    ASSERT_TRUE(pointOnlyOn(kFireEngine, at));
    h().tap(at);
    EXPECT_NE(playing(kFireEngine), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, Level8ChildTest, ::testing::Values(5u, 17u, 61u));

} // namespace
