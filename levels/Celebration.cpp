/*
 * Spawns star-burst particle systems on a layer and chains them into a timed celebration. Each
 * route ends in burst, which adds the system to the layer and leaves its removal to an action
 * there. nextBurst arms itself again through the layer's timer until the caller's counter reaches
 * the limit, so that counter must outlive the timer.
 */
#include "levels/Celebration.h"

#include "app/PLAudio.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Random.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace engine;

ParticleSystem* Celebration::burst(Layer& layer, const Vec2& point, float life, bool withSound)
{
    if (withSound) PLAudio::sharedInstance()->playEffectNoCheck(kBurstSound);
    ParticleSystem* system = ParticleSystem::createWithPreset(ParticlePreset::Explosion);
    if (!system) return nullptr;
    system->setTexture(kBurstPicture);
    system->setLife(life);
    system->setBlendAdditive(true);
    system->setSpeed(300);
    system->setStartSize(20);
    system->setScale(0.5f);
    system->setPosition(point);
    layer.addChild(system, kBurstZ);
    // The reference keeps the system alive until the action runs, even if it leaves the layer
    // sooner.
    RefPtr<ParticleSystem> held(system);
    layer.runAction(Sequence::create(
        {DelayTime::create(kBurstLifetime), CallFunc::create([held] { removeEmitter(held.get()); })}));
    return system;
}

void Celebration::explosion(Layer& layer, const Vec2& point) { burst(layer, point, 1.2f, true); }

void Celebration::explosionShort(Layer& layer, const Vec2& point) { burst(layer, point, 0, false); }

void Celebration::removeEmitter(ParticleSystem* system)
{
    if (!system) return;
    system->setVisible(false);
    system->removeFromParentAndCleanup(true);
}

void Celebration::nextBurst(Layer& layer, const Size& area, int& count)
{
    ++count;
    // At least 1, so the modulo below never divides by zero; a width of 480.6 gives x from 0 to
    // 479.
    const auto w = static_cast<std::uint32_t>(std::max(1.0f, std::floor(area.width)));
    const auto h = static_cast<std::uint32_t>(std::max(1.0f, std::floor(area.height)));
    const std::uint32_t x = engine::random() % w;
    const std::uint32_t y = engine::random() % h;
    explosion(layer, Vec2(static_cast<float>(x), static_cast<float>(y)));
    // Starting from 0, the tenth call makes count 10 and arms no timer: ten bursts, nine delays,
    // about 2.07 s.
    if (count < kBursts) {
        Layer* target = &layer;
        int* counter = &count;
        const Size size = area;
        layer.scheduleOnce([target, counter, size](float) { nextBurst(*target, size, *counter); }, kNextBurstDelay,
                           "celebration");
    }
}
