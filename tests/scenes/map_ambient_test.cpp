// The town's life between drives: the sun, the jumping fish and their
// splashes, trees that bounce when tapped, the toy store's confetti.

#include "tests/scenes/map_fixture.h"

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;
using namespace testsupport;
using maptest::MapTest;
using Op = RecordingAudioEngine::Op;

namespace {

// Opens the map with the introduction already done and then steps time by hand, because the town's
// movements are judged by where nodes are at given moments. Nodes are found by name, or by their
// properties where the test has no name to go by, and sounds are counted in the recording audio
// engine. Taps go through visiblePartOf(), which keeps the point on the screen.
class MapAmbientTest : public MapTest {
protected:
    ChooseScene* openQuietMap() { return openMap({.progression = 2, .previewNumber = 1, .introSequenceDone = true}); }
    // A point on the node that is on screen (tree 2 stands half off the right edge).
    Vec2 visiblePartOf(const Node* node) const
    {
        // A bounding box is given in the parent's space, so it is the parent's transform that
        // takes it to the screen.
        const Rect box = node->getParent()->nodeToWorldTransform().applyToRect(node->getBoundingBox());
        const Size visible = Director::getInstance()->getVisibleSize();
        Vec2 p(box.getMidX(), box.getMidY());
        // Only the right edge is guarded: with a visible width of 320, a centre at x = 330 becomes
        // 316.
        p.x = std::min(p.x, visible.width - 4);
        return p;
    }
};

TEST_F(MapAmbientTest, FishJumpOnTheirOwnIntervalsAndSplashInAndOut)
{
    ASSERT_NE(openQuietMap(), nullptr);
    Sprite* fishes[2] = {named<Sprite>(h(), "fish1"), named<Sprite>(h(), "fish2")};
    ASSERT_TRUE(fishes[0] && fishes[1]);
    for (Sprite* f : fishes) EXPECT_FALSE(f->isVisible());
    Sprite* fish = fishes[0];
    // Taken while the fish is still hidden, to compare with the place it returns to.
    const Vec2 home = fish->getPosition();

    // Frame by frame, noting when each fish first leaves the water.
    double t = 0;
    // -1 stands for a fish that has not been seen jumping yet.
    double firstJump[2] = {-1, -1};
    auto step = [&](double seconds) {
        // `t` is a sum of frame lengths and picks up rounding errors; the small margin stops such
        // an error from adding a frame.
        for (double end = t + seconds; t < end - 1e-9;) {
            h().frame();
            t += testsupport::EngineHarness::kFrame;
            for (int i = 0; i < 2; ++i)
                if (firstJump[i] < 0 && fishes[i]->isVisible()) firstJump[i] = t;
        }
    };
    while (firstJump[0] < 0 && t < 5.1) step(testsupport::EngineHarness::kFrame);
    // The loop above gives up at 5.1 s, so a fish that stays under water fails here instead of
    // hanging the test.
    ASSERT_GE(firstJump[0], 0) << "fish 1 jumps within 5 s";
    EXPECT_GE(h().audio().countOf(Op::PlayEffect, "audio/splash_1.mp3"), 1u);
    step(0.1);
    EXPECT_GT(fish->getPositionY(), home.y) << "out of the water";
    // Out for 1.15 s, then back under at home.
    step(1.2);
    EXPECT_FALSE(fish->isVisible());
    EXPECT_EQ(fish->getPosition(), home);
    EXPECT_FLOAT_EQ(fish->getRotation(), 90);
    EXPECT_GE(h().audio().countOf(Op::PlayEffect, "audio/splash_2.mp3"), 1u);

    while (firstJump[1] < 0 && t < 5.1) step(testsupport::EngineHarness::kFrame);
    // Each fish has its own interval, drawn from [3, 5) s.
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(firstJump[i], 3.0) << "fish " << i + 1;
        // A jump is noted at the end of the frame in which it shows, so it may read up to one
        // frame late.
        EXPECT_LT(firstJump[i], 5.0 + testsupport::EngineHarness::kFrame) << "fish " << i + 1;
    }
    EXPECT_NE(firstJump[0], firstJump[1]);

    // The jumps repeat on the same intervals.
    const std::size_t jumps = h().audio().countOf(Op::PlayEffect, "audio/splash_1.mp3");
    // Runs on to just past the slower fish's second jump. With first jumps at 3.2 and 4.8 s that
    // is 9.7 s: fish 1 jumps again at 6.4 and 9.6 s and fish 2 at 9.6 s. The quicker fish may fit
    // in an extra jump, hence at least two more splashes.
    step(2 * std::max(firstJump[0], firstJump[1]) + 0.1 - t);
    EXPECT_GE(h().audio().countOf(Op::PlayEffect, "audio/splash_1.mp3"), jumps + 2);
}

TEST_F(MapAmbientTest, SplashesShowWhereTheFishLeavesTheWater)
{
    ChooseScene* m = openQuietMap();
    ASSERT_NE(m, nullptr);
    // Called directly instead of waiting for the interval. As the intervals start at 3 s, no other
    // jump falls into this short test.
    m->fish2Jump();
    h().frame();
    // The second fish's splash is among the map's particle systems, visible and emitting.
    int emitting = 0;
    for (Node* child : mapBackground(h())->getChildren())
        if (auto* splash = dynamic_cast<ParticleSystem*>(child))
            if (splash->isVisible() && splash->isActive()) ++emitting;
    // Exactly one, so the first fish's splash must be still.
    EXPECT_EQ(emitting, 1);
    h().advance(0.6);
    // The second fish is under again after 0.6 s and rests at -90 degrees, where the first rests
    // at 90.
    EXPECT_FALSE(named<Sprite>(h(), "fish" + std::to_string(2))->isVisible());
    EXPECT_FLOAT_EQ(named<Sprite>(h(), "fish" + std::to_string(2))->getRotation(), -90);
}

TEST_F(MapAmbientTest, TappedTreesBounceOnceAtATime)
{
    ChooseScene* m = openQuietMap();
    ASSERT_NE(m, nullptr);
    struct Case {
        int tree;
        float rest;
    };
    // The trees rest at different scales, so each is compared with its own and not with 1.
    for (const Case c : {Case{1, 1.0f}, Case{2, 0.75f}}) {
        Sprite* tree = named<Sprite>(h(), "tree" + std::to_string(c.tree));
        ASSERT_NE(tree, nullptr);
        EXPECT_FLOAT_EQ(tree->getScale(), c.rest);
        // Worked out once while the tree is at rest, then used for all three taps, since the box
        // shrinks during the bounce.
        const Vec2 at = visiblePartOf(tree);
        h().tap(at);
        h().advance(0.2);
        const float squashed = tree->getScale();
        EXPECT_LT(squashed, c.rest) << "tree " << c.tree;
        h().tap(at);   // while it bounces: ignored
        h().advance(0.6);
        // 0.8 s after the first tap but only 0.6 s after the second, the tree must be exactly back
        // at rest with no action left running.
        EXPECT_FLOAT_EQ(tree->getScale(), c.rest) << "tree " << c.tree;
        EXPECT_EQ(tree->getNumberOfRunningActions(), 0u) << "tree " << c.tree;
        // And again once it is still.
        h().tap(at);
        h().advance(0.2);
        EXPECT_LT(tree->getScale(), c.rest) << "tree " << c.tree;
        // Lets this bounce finish before the next tree is tried.
        h().advance(0.6);
    }
}

TEST_F(MapAmbientTest, ToyStoreTapRestartsBothConfettiCannons)
{
    ChooseScene* m = openQuietMap();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(named<ParticleSystem>(h(), "confetti" + std::to_string(1)), nullptr);
    ASSERT_NE(named<ParticleSystem>(h(), "confetti" + std::to_string(2)), nullptr);
    EXPECT_FLOAT_EQ(named<ParticleSystem>(h(), "confetti" + std::to_string(2))->getAngle(), 130);
    h().advance(4);   // the opening burst is over
    // Both cannons must be idle before the tap, or finding them active afterwards would prove
    // nothing.
    EXPECT_FALSE(named<ParticleSystem>(h(), "confetti" + std::to_string(1))->isActive());
    EXPECT_FALSE(named<ParticleSystem>(h(), "confetti" + std::to_string(2))->isActive());
    h().tap(visiblePartOf(named<Sprite>(h(), "toyStoreMiddle")));
    // Checked with no further advance after the tap; the particles themselves are given 0.2 s to
    // appear.
    EXPECT_TRUE(named<ParticleSystem>(h(), "confetti" + std::to_string(1))->isActive());
    EXPECT_TRUE(named<ParticleSystem>(h(), "confetti" + std::to_string(2))->isActive());
    h().advance(0.2);
    EXPECT_GT(named<ParticleSystem>(h(), "confetti" + std::to_string(1))->getParticleCount(), 0);
}

TEST_F(MapAmbientTest, SunTurnsTwentyDegreesEveryFiveSeconds)
{
    ChooseScene* m = openQuietMap();
    ASSERT_NE(m, nullptr);
    // The sun is picked out by what it is: a sprite directly on the map layer, not the background,
    // at depth 0, with one running action and standing at exactly (0.25 * 320, 0.75 * 568) = (80,
    // 426). Moving it or giving it a second action makes the search come back empty.
    Sprite* sun = nullptr;
    for (Node* child : m->getChildren())
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            if (sprite->getNumberOfRunningActions() == 1 && sprite != mapBackground(h()) && sprite->getZOrder() == 0 &&
                sprite->getPosition() == Vec2(0.25f * 320, 0.75f * 568))
                sun = sprite;
    ASSERT_NE(sun, nullptr);
    // Two periods of five seconds give 2 * 20 = 40 degrees. The extra 0.02 s adds about 0.08 at
    // that rate, well inside the tolerance of 0.5.
    h().advance(10.02);
    EXPECT_NEAR(sun->getRotation(), 40, 0.5);
}

TEST_F(MapAmbientTest, ParticleFilesAreShownAtHalfTheirSpeedAndSize)
{
    ChooseScene* m = openQuietMap();
    ASSERT_NE(m, nullptr);
    // A second copy loaded straight from the file serves as the measure, so the test still holds
    // when the numbers in the file are changed.
    ParticleSystem* file = ParticleSystem::create("Particles/confettiExplosionParticle.plist");
    ASSERT_NE(file, nullptr);
    ParticleSystem* shown = named<ParticleSystem>(h(), "confetti" + std::to_string(1));
    EXPECT_FLOAT_EQ(shown->getSpeed(), file->getSpeed() / 2);
    EXPECT_FLOAT_EQ(shown->getSpeedVar(), file->getSpeedVar() / 2);
    EXPECT_FLOAT_EQ(shown->getGravity().y, file->getGravity().y / 2);
    EXPECT_FLOAT_EQ(shown->getStartSize(), file->getStartSize() / 2);
    EXPECT_FLOAT_EQ(shown->getEndSize(), file->getEndSize() / 2);
}

} // namespace
