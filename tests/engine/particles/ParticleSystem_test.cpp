// Particle systems: counts over time from emission rate and life, stop and
// reset, duration and the one-shot explosion, particle files, stock
// presets, motion, position types, colours above 1, blending and removal
// when finished.

#include "engine/base/Random.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/storage/Plist.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace engine;

namespace {

// One frame at 60 frames a second; the expected counts and positions below are worked out from
// this step.
constexpr float kFrame = 1.0f / 60.0f;

// Steps the system by itself, frame by frame.
void run(ParticleSystem* system, float seconds)
{
    // Rounded, not truncated: 0.55 s must be 33 frames even if the float division comes out just
    // under 33.
    int frames = static_cast<int>(std::lround(seconds / kFrame));
    for (int i = 0; i < frames; ++i) system->update(kFrame);
}

// A plain emitter: no motion, no variance. With a rate of 60 or more the
// first particle leaves in the first frame.
ParticleSystem* steady(float rate, float life, int total)
{
    // The total is a ceiling on live particles. Tests that follow one particle pass 1, so index 0
    // stays the same particle for as long as it lives.
    ParticleSystem* system = ParticleSystem::createWithTotalParticles(total);
    system->setEmissionRate(rate);
    system->setLife(life);
    system->setStartSize(10);
    system->setEndSize(10);
    return system;
}

class ParticleTest : public testsupport::EngineTest {
protected:
    // Draws the tree from scratch over opaque black and reads one point, so a red value of 0 means
    // that nothing red was drawn there.
    Color4B pixel(Node* root, Vec2 point)
    {
        SoftwareRenderer renderer(640, 1136);
        renderer.useDirectorMapping();
        renderer.drawTree(root, Color4F(0, 0, 0, 1));
        // Tests give positions in points, while the renderer's picture is 640 x 1136 pixels.
        Vec2 px = renderer.pointToPixel(point);
        return renderer.colorAt(int(px.x), int(px.y));
    }
};

struct CountCase {
    const char* name;
    float rate, life;
    int total;
    float at;       // seconds after the start
    int expected;   // particles alive then (within one)
};

class ParticleCount : public ParticleTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ParticleCount, FollowsEmissionRateAndLife)
{
    const CountCase& c = GetParam();
    ParticleSystem* system = steady(c.rate, c.life, c.total);
    run(system, c.at);
    // One particle of slack, because a birth or death may fall on either side of a frame boundary.
    // The ceiling in the next check has no slack.
    EXPECT_NEAR(system->getParticleCount(), c.expected, 1) << "after " << c.at << " s";
    EXPECT_LE(system->getParticleCount(), c.total);
}

// Before the first deaths the count is rate x time: 30 x 0.5 = 15. After that it is rate x life:
// 120 x 0.26 is about 31. A rate of 100 with a life of 2 would reach 200 but stops at the total of
// 50. A rate or a life of zero gives none.
INSTANTIATE_TEST_SUITE_P(
    Emission, ParticleCount,
    ::testing::Values(CountCase{"RisingAtTheRate", 30, 1, 1000, 0.5f, 15},
                      // Once the first particles die the count holds at rate x life.
                      CountCase{"SteadyAtRateTimesLife", 30, 1, 1000, 3, 30},
                      CountCase{"ShortLifeFastRate", 120, 0.26f, 1000, 2, 31},
                      CountCase{"CappedByTotalParticles", 100, 2, 50, 3, 50},
                      CountCase{"NoRateNoParticles", 0, 1, 100, 1, 0},
                      CountCase{"NoLifeNoParticles", 60, 0, 100, 1, 0}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(ParticleTest, StopLetsLiveParticlesDieOutAndResetRestarts)
{
    ParticleSystem* system = steady(30, 1, 1000);
    // Two seconds is twice the life, so the count is level at 30 and the ages are spread evenly
    // over one second.
    run(system, 2);
    int alive = system->getParticleCount();
    ASSERT_NEAR(alive, 30, 1);

    system->stopSystem();
    EXPECT_FALSE(system->isActive());
    run(system, 0.5f);
    // Nothing new: the older half has died, the rest lives on.
    EXPECT_NEAR(system->getParticleCount(), 15, 1);
    // Together with the half second above this makes 63 frames since the stop, just over the 60
    // that the youngest particle could still live.
    run(system, 0.55f);
    EXPECT_EQ(system->getParticleCount(), 0);

    system->resetSystem();
    EXPECT_TRUE(system->isActive());
    run(system, 0.5f);
    EXPECT_NEAR(system->getParticleCount(), 15, 1);

    // Reset also clears the particles alive at the time.
    system->resetSystem();
    // Checked before another update runs, so the clearing must happen in resetSystem itself.
    EXPECT_EQ(system->getParticleCount(), 0);
}

TEST_F(ParticleTest, DurationStopsEmission)
{
    // A life of 5 s outlasts the whole test, so the count can only change through emission.
    ParticleSystem* system = steady(60, 5, 1000);
    system->setDuration(0.5f);
    // 27 frames fall short of the 30-frame duration; the 6 that follow pass it. Emission at 60 a
    // second for 0.5 s gives 30 particles.
    run(system, 0.45f);
    EXPECT_TRUE(system->isActive());
    run(system, 0.1f);
    EXPECT_FALSE(system->isActive());
    int emitted = system->getParticleCount();
    EXPECT_NEAR(emitted, 30, 1);
    run(system, 1);
    // Another second adds nothing and removes nothing, so the count must match exactly.
    EXPECT_EQ(system->getParticleCount(), emitted);
}

TEST_F(ParticleTest, ExplosionIsOneBurst)
{
    ParticleSystem* burst = ParticleSystem::createWithPreset(ParticlePreset::Explosion);
    ASSERT_NE(burst, nullptr);
    // A life well above the 0.15 s run below keeps particles from dying of age before they are
    // counted.
    burst->setLife(1.2f);
    const int total = burst->getTotalParticles();
    EXPECT_GT(total, 0);
    run(burst, 0.15f);
    EXPECT_FALSE(burst->isActive());
    // Particles whose life came out at 0 or less never show; the rest are out.
    int out = burst->getParticleCount();
    EXPECT_GT(out, total * 3 / 4);
    run(burst, 0.5f);
    EXPECT_LE(burst->getParticleCount(), out);   // nothing more is emitted
    // No particle lives longer than life plus variance, so waiting that long again outlasts them
    // all.
    run(burst, burst->getLife() + burst->getLifeVar());
    EXPECT_EQ(burst->getParticleCount(), 0);
}

TEST_F(ParticleTest, ShortBurstKeepsOnlyTheLifeVariance)
{
    ParticleSystem* burst = ParticleSystem::createWithPreset(ParticlePreset::Explosion);
    // With no base life, each particle's life comes from the variance alone, and those that come
    // out at zero or below never appear.
    burst->setLife(0);
    ASSERT_GT(burst->getLifeVar(), 0);
    run(burst, kFrame);
    ASSERT_GT(burst->getParticleCount(), 0);
    // The variance is therefore the upper bound for the time any particle has left.
    for (const auto& p : burst->getParticles()) EXPECT_LE(p.timeToLive, burst->getLifeVar());
    run(burst, burst->getLifeVar() + 0.2f);
    EXPECT_EQ(burst->getParticleCount(), 0);
}

TEST_F(ParticleTest, StockPresetsAllEmit)
{
    for (ParticlePreset preset : {ParticlePreset::Explosion, ParticlePreset::Fireworks, ParticlePreset::Smoke,
                                  ParticlePreset::Flower, ParticlePreset::Sun}) {
        ParticleSystem* system = ParticleSystem::createWithPreset(preset);
        ASSERT_NE(system, nullptr);
        ASSERT_NE(system->getTexture(), nullptr);   // the generated soft dot
        // Half a second is enough for the continuous presets to start and short enough that the
        // burst is still visible.
        run(system, 0.5f);
        EXPECT_GT(system->getParticleCount(), 0) << int(preset);
    }
    EXPECT_TRUE(ParticleSystem::createWithPreset(ParticlePreset::Sun)->isBlendAdditive());
}

TEST_F(ParticleTest, HalvedPresetSizesKeepEndSizeEqualToStart)
{
    // What level 5 does to the stock flower: every size value halved.
    ParticleSystem* flower = ParticleSystem::createWithPreset(ParticlePreset::Flower);
    flower->setStartSize(flower->getStartSize() / 2);
    flower->setStartSizeVar(flower->getStartSizeVar() / 2);
    flower->setEndSize(flower->getEndSize() / 2);
    flower->setEndSizeVar(flower->getEndSizeVar() / 2);
    run(flower, 0.5f);
    ASSERT_GT(flower->getParticleCount(), 0);
    for (const auto& p : flower->getParticles()) {
        EXPECT_GT(p.size, 0);
        // Compared exactly: when end and start size are equal there is no change to apply, not
        // even a rounding error.
        EXPECT_EQ(p.deltaSize, 0);
    }
}

TEST_F(ParticleTest, SameSeedSameParticles)
{
    auto positions = [](std::uint32_t seed) {
        // The generator is shared, so it is seeded before the system is created; a draw made
        // earlier would shift the whole sequence.
        seedRandom(seed);
        ParticleSystem* system = ParticleSystem::createWithPreset(ParticlePreset::Fireworks);
        run(system, 1);
        std::vector<float> out;
        // One number per particle is enough to compare runs. The floats are compared exactly,
        // since equal seeds must repeat the same arithmetic.
        for (const auto& p : system->getParticles()) out.push_back(p.pos.x + p.pos.y);
        return out;
    };
    EXPECT_EQ(positions(7), positions(7));
    EXPECT_NE(positions(7), positions(8));
}

TEST_F(ParticleTest, GravityAndSpeedMoveParticlesAsIntegratedByHand)
{
    // A life of 10 s and a total of 1 leave a single particle to follow through the whole run.
    ParticleSystem* system = steady(60, 10, 1);
    system->setGravity(Vec2(0, -120));
    system->setSpeed(60);
    system->setAngle(0);   // to the right
    // This frame only brings the particle out; the 60 frames counted in the formula come after it.
    system->update(kFrame);
    ASSERT_EQ(system->getParticleCount(), 1);
    run(system, 1);
    // Velocity then position, each frame: after n frames x = 60 n dt and
    // y = -120 dt^2 n (n + 1) / 2.
    const auto& p = system->getParticles()[0];
    EXPECT_NEAR(p.pos.x, 60, 1e-2);
    // With n = 60 and dt = 1/60 the sum is -120 x 1830 / 3600 = -61. Moving the position before
    // the velocity would give -59 instead.
    EXPECT_NEAR(p.pos.y, -120.0f * 61 / 120, 1e-2);
}

TEST_F(ParticleTest, RadiusModeCirclesTheSource)
{
    ParticleSystem* system = steady(60, 10, 1);
    system->setEmitterMode(ParticleSystem::Mode::Radius);
    system->setStartRadius(50);
    // This special value keeps the radius constant, so the distance checked below must still be 50
    // at the end.
    system->setEndRadius(ParticleSystem::START_RADIUS_EQUAL_TO_END_RADIUS);
    system->setRotatePerSecond(90);
    system->setAngle(0);
    system->update(kFrame);
    ASSERT_EQ(system->getParticleCount(), 1);
    // 90 degrees a second for one second is the quarter turn expected below.
    run(system, 1);
    const auto& p = system->getParticles()[0];
    EXPECT_NEAR(p.pos.length(), 50, 1e-2);
    // From angle 0 (at (-50, 0)) a quarter turn on: (0, -50).
    EXPECT_NEAR(p.pos.x, 0, 0.05);
    EXPECT_NEAR(p.pos.y, -50, 0.05);
}

TEST_F(ParticleTest, PositionTypesDecideWhatParticlesFollow)
{
    // Each case says which of two later moves the particle on screen should take part in: the
    // emitter's own, its parent's, both or neither.
    struct Case {
        ParticleSystem::PositionType type;
        bool followsEmitter, followsParent;
    };
    for (Case c : {Case{ParticleSystem::PositionType::Free, false, false},
                   Case{ParticleSystem::PositionType::Relative, false, true},
                   Case{ParticleSystem::PositionType::Grouped, true, true}}) {
        Scene* scene = Scene::create();
        Node* holder = Node::create();
        scene->addChild(holder);
        ParticleSystem* system = steady(60, 10, 1);
        // A particle 20 points wide reaches only 10 from its centre, while the moves are 50 and
        // 100, so the two probe points cannot touch the same particle.
        system->setStartSize(20);
        system->setEndSize(20);
        system->setStartColor(Color4F(1, 1, 1, 1));
        system->setEndColor(Color4F(1, 1, 1, 1));
        // 4 x 4 pixels of 4 bytes make the 64 values, all 255: solid white that adds no shading of
        // its own.
        system->setTexture(Texture2D::createWithPremultipliedRGBA(4, 4, std::vector<std::uint8_t>(64, 255)));
        system->setPositionType(c.type);
        holder->addChild(system);
        system->setPosition(100, 100);
        system->update(kFrame);   // one particle at (100, 100)
        ASSERT_EQ(system->getParticleCount(), 1);

        // No update follows these moves, so where the particle appears depends only on how drawing
        // applies the position type.
        system->setPosition(100, 200);   // the emitter moves up
        holder->setPosition(50, 0);      // its parent moves right
        // Free expects (100, 100), Relative (150, 100) and Grouped (150, 200).
        float x = 100 + (c.followsParent ? 50 : 0), y = c.followsEmitter ? 200 : 100;
        EXPECT_EQ(pixel(scene, Vec2(x, y)).r, 255) << int(c.type);
        // The same column at the other height must be black, so a particle drawn in both places,
        // or in the wrong one, fails.
        EXPECT_EQ(pixel(scene, Vec2(x, y == 100 ? 200.0f : 100.0f)).r, 0) << int(c.type);
    }
}

TEST_F(ParticleTest, ColoursAboveOneAreClampedWhenDrawn)
{
    Scene* scene = Scene::create();
    ParticleSystem* smoke = steady(60, 1, 1);
    smoke->setStartSize(40);
    smoke->setEndSize(40);
    smoke->setStartColor(Color4F(1.3f, 4.5f, 0.1f, 1));
    smoke->setEndColor(Color4F(0, 5, 0, 0.4f));
    smoke->setTexture(Texture2D::createWithPremultipliedRGBA(4, 4, std::vector<std::uint8_t>(64, 255)));
    // The middle of the picture: 640 x 1136 pixels at two to a point is 320 x 568 points.
    smoke->setPosition(160, 284);
    scene->addChild(smoke);
    smoke->update(kFrame);
    ASSERT_EQ(smoke->getParticleCount(), 1);
    // The colour itself keeps its values above 1...
    EXPECT_FLOAT_EQ(smoke->getParticles()[0].color.g, 4.5f);
    Color4B c = pixel(scene, Vec2(160, 284));
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    // Blue is within range and is only scaled: 0.1 x 255 is about 26.
    EXPECT_NEAR(c.b, 26, 1);
    // ...and red falls below 1 only after its first 23 % of life.
    run(smoke, 0.5f);
    c = pixel(scene, Vec2(160, 284));
    EXPECT_LT(c.r, 255);
    EXPECT_EQ(c.g > 0, true);
}

TEST_F(ParticleTest, AutoRemoveOnFinishTakesTheSystemOutOfTheScene)
{
    Scene* scene = Scene::create();
    ParticleSystem* burst = ParticleSystem::createWithPreset(ParticlePreset::Explosion);
    burst->setAutoRemoveOnFinish(true);
    scene->addChild(burst, 0, 77);
    h().runScene(scene);
    EXPECT_NE(scene->getChildByTag(77), nullptr);
    // The life getters are read before the first frame runs. Afterwards the system may be
    // destroyed, so it is looked up by tag and the pointer is not used again.
    h().advance(burst->getLife() + burst->getLifeVar() + 0.5f);
    EXPECT_EQ(scene->getChildByTag(77), nullptr);
}

TEST_F(ParticleTest, OnlyRunsWhileInTheRunningScene)
{
    Scene* scene = Scene::create();
    h().runScene(scene);
    ParticleSystem* system = steady(60, 1, 100);
    // Outside a tree nothing else holds the system, and the autorelease pool drained by the frames
    // would destroy it.
    RefPtr<ParticleSystem> keep(system);
    h().advance(0.5);
    EXPECT_EQ(system->getParticleCount(), 0);   // not in the tree: no updates
    scene->addChild(system);
    h().advance(0.5);
    // 60 a second for half a second, counted only from the moment it was added.
    EXPECT_NEAR(system->getParticleCount(), 30, 1);
}

TEST_F(ParticleTest, TotalParticlesCanShrinkAndIsCapped)
{
    ParticleSystem* system = steady(60, 5, 100);
    run(system, 1);
    ASSERT_NEAR(system->getParticleCount(), 60, 1);
    // Halving 100 to 50 while about 60 are alive must drop the surplus at once, without waiting
    // for an update.
    system->setTotalParticles(system->getTotalParticles() / 2);
    EXPECT_EQ(system->getTotalParticles(), 50);
    EXPECT_EQ(system->getParticleCount(), 50);
    system->setTotalParticles(1 << 30);
    EXPECT_EQ(system->getTotalParticles(), ParticleSystem::MAX_TOTAL_PARTICLES);
    // The one line comes from the oversized request; the valid shrink before it must not log.
    EXPECT_EQ(h().countLog("particles refused"), 1);
}

// Every key of docs/asset-formats.md, with values that tell them apart.
std::string particleFile(const std::string& extra)
{
    // The extra keys go in last, inside the same dictionary. The fixed part names no texture and
    // no blend factors, so tests add those, and a key repeated there comes after the fixed one.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>maxParticles</key><integer>120</integer>
  <key>duration</key><real>-1</real>
  <key>particleLifespan</key><real>2</real>
  <key>particleLifespanVariance</key><real>0.5</real>
  <key>angle</key><real>90</real>
  <key>angleVariance</key><real>15</real>
  <key>speed</key><real>80</real>
  <key>speedVariance</key><real>20</real>
  <key>gravityx</key><real>3</real>
  <key>gravityy</key><real>-40</real>
  <key>radialAcceleration</key><real>4</real>
  <key>radialAccelVariance</key><real>5</real>
  <key>tangentialAcceleration</key><real>6</real>
  <key>tangentialAccelVariance</key><real>7</real>
  <key>sourcePositionx</key><real>160</real>
  <key>sourcePositiony</key><real>240</real>
  <key>sourcePositionVariancex</key><real>12</real>
  <key>sourcePositionVariancey</key><real>13</real>
  <key>startParticleSize</key><real>32</real>
  <key>startParticleSizeVariance</key><real>8</real>
  <key>finishParticleSize</key><real>16</real>
  <key>finishParticleSizeVariance</key><real>2</real>
  <key>rotationStart</key><real>10</real>
  <key>rotationStartVariance</key><real>11</real>
  <key>rotationEnd</key><real>20</real>
  <key>rotationEndVariance</key><real>21</real>
  <key>startColorRed</key><real>0.9</real>
  <key>startColorGreen</key><real>0.8</real>
  <key>startColorBlue</key><real>0.7</real>
  <key>startColorAlpha</key><real>1</real>
  <key>startColorVarianceRed</key><real>0.1</real>
  <key>startColorVarianceGreen</key><real>0.2</real>
  <key>startColorVarianceBlue</key><real>0.3</real>
  <key>startColorVarianceAlpha</key><real>0</real>
  <key>finishColorRed</key><real>0.1</real>
  <key>finishColorGreen</key><real>0.2</real>
  <key>finishColorBlue</key><real>0.3</real>
  <key>finishColorAlpha</key><real>0</real>
  <key>finishColorVarianceRed</key><real>0.01</real>
  <key>finishColorVarianceGreen</key><real>0.02</real>
  <key>finishColorVarianceBlue</key><real>0.03</real>
  <key>finishColorVarianceAlpha</key><real>0.04</real>
  <key>emitterType</key><integer>0</integer>
  <key>maxRadius</key><real>100</real>
  <key>maxRadiusVariance</key><real>10</real>
  <key>minRadius</key><real>5</real>
  <key>rotatePerSecond</key><real>30</real>
  <key>rotatePerSecondVariance</key><real>3</real>
)" + extra + R"(
</dict></plist>)";
}

TEST_F(ParticleTest, ParticleFileSetsEveryProperty)
{
    std::vector<std::uint8_t> rgba(8 * 8 * 4, 255), png;
    ASSERT_TRUE(Image::encodePNG(8, 8, rgba.data(), png));
    // Picture and particle file share the Particles folder while the file names only "bubble.png",
    // so the picture has to be looked up beside the file.
    h().dataDir().write("Particles/bubble.png", std::string(png.begin(), png.end()));
    std::string path = h().dataDir().write(
        "Particles/bubbles.plist", particleFile("<key>blendFuncSource</key><integer>770</integer>\n"
                                                "<key>blendFuncDestination</key><integer>1</integer>\n"
                                                "<key>textureFileName</key><string>bubble.png</string>"));
    ParticleSystem* s = ParticleSystem::create(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTotalParticles(), 120);
    EXPECT_EQ(s->getDuration(), ParticleSystem::DURATION_INFINITY);
    EXPECT_FLOAT_EQ(s->getLife(), 2);
    EXPECT_FLOAT_EQ(s->getLifeVar(), 0.5f);
    // The file has no rate of its own, so it is derived: 120 / 2 = 60.
    EXPECT_FLOAT_EQ(s->getEmissionRate(), 60);   // maxParticles / particleLifespan
    EXPECT_FLOAT_EQ(s->getAngle(), 90);
    EXPECT_FLOAT_EQ(s->getAngleVar(), 15);
    EXPECT_FLOAT_EQ(s->getSpeed(), 80);
    EXPECT_FLOAT_EQ(s->getSpeedVar(), 20);
    EXPECT_EQ(s->getGravity(), Vec2(3, -40));
    EXPECT_FLOAT_EQ(s->getRadialAccel(), 4);
    EXPECT_FLOAT_EQ(s->getRadialAccelVar(), 5);
    EXPECT_FLOAT_EQ(s->getTangentialAccel(), 6);
    EXPECT_FLOAT_EQ(s->getTangentialAccelVar(), 7);
    EXPECT_EQ(s->getPosition(), Vec2(160, 240));
    EXPECT_EQ(s->getPosVar(), Vec2(12, 13));
    EXPECT_FLOAT_EQ(s->getStartSize(), 32);
    EXPECT_FLOAT_EQ(s->getStartSizeVar(), 8);
    EXPECT_FLOAT_EQ(s->getEndSize(), 16);
    EXPECT_FLOAT_EQ(s->getEndSizeVar(), 2);
    EXPECT_FLOAT_EQ(s->getStartSpin(), 10);
    EXPECT_FLOAT_EQ(s->getStartSpinVar(), 11);
    EXPECT_FLOAT_EQ(s->getEndSpin(), 20);
    EXPECT_FLOAT_EQ(s->getEndSpinVar(), 21);
    EXPECT_EQ(s->getStartColor(), Color4F(0.9f, 0.8f, 0.7f, 1));
    EXPECT_EQ(s->getStartColorVar(), Color4F(0.1f, 0.2f, 0.3f, 0));
    EXPECT_EQ(s->getEndColor(), Color4F(0.1f, 0.2f, 0.3f, 0));
    EXPECT_EQ(s->getEndColorVar(), Color4F(0.01f, 0.02f, 0.03f, 0.04f));
    EXPECT_EQ(s->getEmitterMode(), ParticleSystem::Mode::Gravity);
    // The radius values are read even though this file selects gravity mode. The start radius
    // comes from maxRadius and the end radius from minRadius.
    EXPECT_FLOAT_EQ(s->getStartRadius(), 100);
    EXPECT_FLOAT_EQ(s->getStartRadiusVar(), 10);
    EXPECT_FLOAT_EQ(s->getEndRadius(), 5);
    EXPECT_FLOAT_EQ(s->getRotatePerSecond(), 30);
    EXPECT_FLOAT_EQ(s->getRotatePerSecondVar(), 3);
    EXPECT_TRUE(s->isBlendAdditive());
    ASSERT_NE(s->getTexture(), nullptr);
    EXPECT_EQ(s->getTexture()->getPixelsWide(), 8);   // the file's picture, found next to it

    // What the levels do after loading: halve five values.
    s->setSpeed(s->getSpeed() / 2);
    // Both getters must return the loaded values for this to work: 80 becomes 40 and (3, -40)
    // becomes (1.5, -20).
    s->setGravity(s->getGravity() * 0.5f);
    EXPECT_FLOAT_EQ(s->getSpeed(), 40);
    EXPECT_EQ(s->getGravity(), Vec2(1.5f, -20));
}

struct BlendCase {
    const char* name;
    // Raw plist text passed to particleFile as its extra keys; empty leaves the file without blend
    // factors.
    const char* keys;
    BlendFunc expected;
};

class ParticleBlend : public ParticleTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(ParticleBlend, FromTheFilesFactors)
{
    bool ok = false;
    ValueMap d = parsePlist(particleFile(GetParam().keys), &ok).asValueMap();
    // Stops here on a parse error, so that a broken test file is not mistaken for a wrong blend
    // choice.
    ASSERT_TRUE(ok);
    ParticleSystem* s = ParticleSystem::createWithDictionary(d);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->getBlendFunc() == GetParam().expected) << GetParam().name;
}

// An unsupported factor and absent keys both end in premultiplied blending. The pair 1 and 1 is
// kept as given and not replaced by the additive constant.
INSTANTIATE_TEST_SUITE_P(
    Files, ParticleBlend,
    ::testing::Values(
        BlendCase{"Additive", "<key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key><integer>1</integer>",
                  BlendFunc::ADDITIVE},
        // Textures hold premultiplied colour: ordinary blending turns premultiplied.
        BlendCase{"Ordinary", "<key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key><integer>771</integer>",
                  BlendFunc::ALPHA_PREMULTIPLIED},
        BlendCase{"OneOne", "<key>blendFuncSource</key><integer>1</integer><key>blendFuncDestination</key><integer>1</integer>",
                  BlendFunc{BlendFactor::One, BlendFactor::One}},
        BlendCase{"Unsupported", "<key>blendFuncSource</key><integer>768</integer><key>blendFuncDestination</key><integer>1</integer>",
                  BlendFunc::ALPHA_PREMULTIPLIED},
        BlendCase{"None", "", BlendFunc::ALPHA_PREMULTIPLIED}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST_F(ParticleTest, BrokenFilesAndValuesFallBackSafely)
{
    EXPECT_EQ(ParticleSystem::create("Particles/none.plist"), nullptr);
    // The text ends inside open tags, so the file exists but does not parse; the case above covers
    // a file that is not there.
    std::string junk = h().dataDir().write("junk.plist", "<plist><dict><key>maxParticles</key>");
    EXPECT_EQ(ParticleSystem::create(junk), nullptr);

    bool ok = false;
    // emitterType appears twice, since the fixed part already sets 0. The test relies on the later
    // 7 being the value that is read.
    ValueMap d = parsePlist(particleFile("<key>textureFileName</key><string>../../etc/passwd</string>"
                                         "<key>emitterType</key><integer>7</integer>"),
                            &ok)
                     .asValueMap();
    ASSERT_TRUE(ok);
    // These are set as strings after parsing, so the conversion to numbers in createWithDictionary
    // is tested too.
    d["maxParticles"] = Value("99999999");
    d["speed"] = Value("nan");
    d["particleLifespan"] = Value("1e30");
    ParticleSystem* s = ParticleSystem::createWithDictionary(d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTotalParticles(), ParticleSystem::MAX_TOTAL_PARTICLES);
    // "nan" becomes 0 rather than spreading through the motion arithmetic, and a life of 1e30 is
    // cut to one million.
    EXPECT_FLOAT_EQ(s->getSpeed(), 0);
    EXPECT_FLOAT_EQ(s->getLife(), 1e6f);
    EXPECT_EQ(s->getEmitterMode(), ParticleSystem::Mode::Gravity);
    ASSERT_NE(s->getTexture(), nullptr);
    EXPECT_EQ(s->getTexture()->getPixelsWide(), 32);   // the soft dot
    EXPECT_EQ(h().countLog("refused (outside the asset folders)"), 1);
    EXPECT_EQ(h().countLog("unknown emitterType 7"), 1);
    // The rate is the total divided by the life, both of which were replaced by limits here, so
    // the quotient must still be an ordinary number.
    EXPECT_TRUE(std::isfinite(s->getEmissionRate()));
    run(s, 0.2f);   // and it runs (the sanitizers watch)
}

TEST_F(ParticleTest, MissingTextureUsesTheSoftDot)
{
    bool ok = false;
    ValueMap d = parsePlist(particleFile("<key>textureFileName</key><string>nothere.png</string>"), &ok).asValueMap();
    ParticleSystem* s = ParticleSystem::createWithDictionary(d);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getTexture(), nullptr);
    // Without a file there is no folder to look beside, and the missing picture is logged once
    // while creation still succeeds.
    EXPECT_EQ(h().countLog("\"nothere.png\" not found"), 1);
    // A texture given by name later replaces it; a missing one keeps it.
    Texture2D* before = s->getTexture();
    EXPECT_FALSE(s->setTexture("nothere.png"));
    // The pointer itself is compared: a failed setTexture must leave the current texture in place,
    // not build another dot.
    EXPECT_EQ(s->getTexture(), before);
}

} // namespace
