// The particle files the asset generator writes read cleanly, with their
// pictures, and emit; the star picture the bursts use loads by name.

#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace engine;

namespace {

// One test body run once for each file name; h() comes from the engine fixture.
class GeneratedParticles : public testsupport::EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GeneratedParticles, ReadCleanlyAndEmit)
{
    const std::string file = GetParam();
    // The generated files may be absent from a checkout, which skips the case rather than failing
    // it.
    if (!FileUtils::getInstance()->isFileExist(file)) GTEST_SKIP() << "the generated asset tree has no " << file;
    Scene* scene = Scene::create();
    ParticleSystem* system = ParticleSystem::create(file);
    ASSERT_NE(system, nullptr);
    // The message is evaluated only when the check fails, and then the log holds at least one
    // line, so front() is valid.
    EXPECT_EQ(h().countLog("ParticleSystem:"), 0) << h().logLines().front();
    ASSERT_NE(system->getTexture(), nullptr);
    EXPECT_GT(system->getTotalParticles(), 0);
    scene->addChild(system);
    h().runScene(scene);
    h().advance(0.1);   // short enough for the one-shot files
    EXPECT_GT(system->getParticleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Assets, GeneratedParticles,
                         ::testing::Values("spongeBubbles.plist", "hairdryerAirParticle.plist", "smoke.plist",
                                           "hammerParticle.plist", "perfumeSmoke.plist",
                                           "Particles/smokeParticle.plist", "Particles/confettiExplosionParticle.plist",
                                           "Particles/splashParticle.plist", "Particles/waterHoseParticle.plist"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // everything but letters and digits is dropped. The folder name stays
                             // in, which keeps "smokeplist" apart from
                             // "ParticlessmokeParticleplist".
                             std::string name = info.param;
                             std::string out;
                             for (char c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) out += c;
                             return out;
                         });

// A plain TEST has no engine fixture, so it creates a harness of its own that lives until the test
// ends.
TEST(GeneratedStars, BurstTextureLoadsByName)
{
    testsupport::EngineHarness harness;
    if (!FileUtils::getInstance()->isFileExist("stars-grayscale.png")) GTEST_SKIP() << "no generated stars";
    ParticleSystem* burst = ParticleSystem::createWithPreset(ParticlePreset::Explosion);
    // Remembered so that the last check can tell that the named picture really replaced the
    // preset's texture.
    Texture2D* dot = burst->getTexture();
    ASSERT_TRUE(burst->setTexture("stars-grayscale.png"));
    EXPECT_NE(burst->getTexture(), dot);
}

} // namespace
