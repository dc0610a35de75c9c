// A treatment-like scene rendered to a screenshot: the generated patient
// skeleton playing its idle animation, a star burst from the stock
// explosion, and a progress bar at 60 %. The picture is written to
// <build>/screenshots/patient_scene.png for a person to look at; the test
// checks the pixels that matter.

#include "engine/base/Random.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "tests/engine/skeleton/PatientFixture.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace engine;

namespace {

const Color4B kSky(150, 200, 235, 255);
const Color4B kFill(40, 200, 60, 255);
const Color4B kBorder(30, 30, 30, 255);

Texture2D* solid(int w, int h, Color4B c, int border = 0, Color4B edge = Color4B())
{
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool onEdge = x < border || y < border || x >= w - border || y >= h - border;
            Color4B p = border > 0 ? (onEdge ? edge : Color4B(0, 0, 0, 0)) : c;
            std::uint8_t* q = &rgba[(std::size_t(y) * w + x) * 4];
            q[0] = p.r;
            q[1] = p.g;
            q[2] = p.b;
            q[3] = p.a;
        }
    }
    return Texture2D::createWithPremultipliedRGBA(w, h, std::move(rgba));
}

bool near(Color4B a, Color4B b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class PatientScene : public testsupport::EngineTest {};

TEST_F(PatientScene, PatientBurstAndProgressBarRenderAsExpected)
{
    seedRandom(5);
    patient::Files files = patient::write(h().dataDir(), "TeddyX");
    const float W = 320, H = 568, scale = 0.48f;

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(kSky, W, H), -10);

    SkeletonAnimation* patient = SkeletonAnimation::createWithFile(files.skeleton, files.atlas, scale);
    ASSERT_NE(patient, nullptr);
    const Vec2 at(W / 2 + 24, H / 2 - 168);
    patient->setPosition(at);
    scene->addChild(patient, 1);
    patient->addAnimation(0, "Blinking", false);
    patient->addAnimation(1, "Blinking", false);

    // The burst as the treatment scenes fire it.
    ParticleSystem* burst = ParticleSystem::createWithPreset(ParticlePreset::Explosion);
    ASSERT_NE(burst, nullptr);
    burst->setLife(1.2f);
    burst->setBlendAdditive(true);
    burst->setSpeed(300);
    burst->setStartSize(20);
    burst->setScale(0.5f);
    const Vec2 burstAt(W / 2, H * 0.75f);
    burst->setPosition(burstAt);
    scene->addChild(burst, 5000);

    // The progress bar: a 200 x 24 fill filling from the left, with a frame.
    ProgressTimer* bar = ProgressTimer::create(Sprite::createWithTexture(solid(400, 48, kFill)));
    ASSERT_NE(bar, nullptr);
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setPercentage(60);
    const Vec2 barAt(W / 2 + 16, 40);
    bar->setPosition(barAt);
    Sprite* frame = Sprite::createWithTexture(solid(408, 56, Color4B(), 4, kBorder));
    frame->setPosition(Vec2(bar->getContentSize().width / 2, bar->getContentSize().height / 2));
    bar->addChild(frame);
    scene->addChild(bar, 200);

    h().runScene(scene);
    h().advance(0.25);

    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    renderer.drawTree(scene, Color4F(0, 0, 0, 1));
    std::filesystem::create_directories(TOYTOWN_BINARY_ROOT "/screenshots");
    EXPECT_TRUE(renderer.saveToPNG(TOYTOWN_BINARY_ROOT "/screenshots/patient_scene.png", true));
    auto colorAt = [&](Vec2 p) {
        Vec2 px = renderer.pointToPixel(p);
        return renderer.colorAt(int(px.x), int(px.y));
    };

    // The patient: torso, head, a pupil, a leg, and sky beside it.
    EXPECT_TRUE(near(colorAt(at + Vec2(0, 180) * scale), patient::regionColor("Body parts/Torso")));
    EXPECT_TRUE(near(colorAt(at + Vec2(30, 300) * scale), patient::regionColor("Body parts/Head")));
    EXPECT_TRUE(near(colorAt(at + Vec2(-40, 40) * scale), patient::regionColor("Body parts/Left leg")));
    EXPECT_TRUE(near(colorAt(at + Vec2(-200, 180) * scale), kSky));

    // The bar: green over its first 60 %, sky over the rest, framed.
    const float left = barAt.x - 100, y = barAt.y;
    EXPECT_TRUE(near(colorAt(Vec2(left + 10, y)), kFill));
    EXPECT_TRUE(near(colorAt(Vec2(left + 118, y)), kFill));
    EXPECT_TRUE(near(colorAt(Vec2(left + 122, y)), kSky));
    EXPECT_TRUE(near(colorAt(Vec2(left + 190, y)), kSky));
    EXPECT_TRUE(near(colorAt(Vec2(left + 201, y)), kBorder));
    EXPECT_TRUE(near(colorAt(Vec2(left - 1, y)), kBorder));

    // The burst: additive light around its centre, nothing far from it.
    int lit = 0;
    for (int dy = -60; dy <= 60; dy += 2)
        for (int dx = -60; dx <= 60; dx += 2) {
            Color4B c = colorAt(burstAt + Vec2(float(dx), float(dy)));
            if (c.r + c.g + c.b > kSky.r + kSky.g + kSky.b + 30) ++lit;
        }
    EXPECT_GT(lit, 40);
    EXPECT_TRUE(near(colorAt(Vec2(20, H - 20)), kSky));
}

} // namespace
