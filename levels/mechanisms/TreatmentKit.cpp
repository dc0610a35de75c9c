/*
 * Stateless helpers that build or measure pieces of a patient's scene. Those that can fail tell
 * the caller by null or false and log nothing, so results need a check before use.
 */
#include "levels/mechanisms/TreatmentKit.h"

#include "engine/nodes/ParticleSystem.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/TreatmentScene.h"
#include "widgets/PLSpineSprite.h"

using namespace engine;

PLSpineSprite* TreatmentKit::glue(TreatmentScene& scene, const std::string& image, const std::string& slot,
                                  const Vec2& fractionOfOwnSize, int tag, int z)
{
    SkeletonAnimation* skeleton = scene.getSkeleton();
    PLSpineSprite* sprite = skeleton ? PLSpineSprite::create(image, skeleton, slot) : nullptr;
    if (!sprite) return nullptr;
    const Size size = sprite->getContentSize();
    // The fraction is of the sprite's own picture, not of the slot's attachment: 0.5 on a picture
    // 80 wide gives an x offset of 40.
    sprite->setOffset(Vec2(fractionOfOwnSize.x * size.width, fractionOfOwnSize.y * size.height));
    skeleton->addChild(sprite, z, tag);
    scene.bindSprite(sprite);
    sprite->updatePosition();
    return sprite;
}

void TreatmentKit::halveMotion(ParticleSystem& system)
{
    // Changes the values in place, so a second call would leave a quarter; systems from
    // particles() have already been through it.
    system.setSpeed(system.getSpeed() / 2);
    system.setSpeedVar(system.getSpeedVar() / 2);
    system.setGravity(system.getGravity() / 2);
    system.setStartSize(system.getStartSize() / 2);
    system.setEndSize(system.getEndSize() / 2);
}

ParticleSystem* TreatmentKit::particles(const std::string& file)
{
    ParticleSystem* system = ParticleSystem::create(file);
    if (!system) return nullptr;
    halveMotion(*system);
    system->setVisible(false);
    system->stopSystem();
    return system;
}

bool TreatmentKit::slotCentre(const SkeletonAnimation* skeleton, const std::string& slot, Vec2& centre)
{
    RegionAttachment::Corners corners{};
    if (!skeleton || !skeleton->getSlotVertices(slot, corners)) return false;
    // Opposite corners (10, 20) and (50, 40) give (30, 30). On failure centre keeps its old value.
    centre = (corners[0] + corners[2]) * 0.5f;
    return true;
}
