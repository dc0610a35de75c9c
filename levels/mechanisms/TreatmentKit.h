#pragma once
// Small set-up steps several patients share, too small to be mechanisms of
// their own:
// - glue(): one injury (or prop) glued to a skeleton slot: a PLSpineSprite
//   on the skeleton at z, offset by a fraction of its own size, tagged and
//   bound to the scene so it follows the slot every frame.
// - particles(): a particle file drawn for a larger screen, shown at half:
//   speed, speed variance, gravity, start size and end size halved; then
//   hidden and stopped until the level starts it (null when missing).
// - slotCentre(): the middle of a slot's shown attachment (its first and
//   third corners) in the skeleton's space; false when the slot is empty.

#include "engine/base/Geometry.h"

#include <string>

namespace engine {
class ParticleSystem;
class SkeletonAnimation;
}

class PLSpineSprite;
class TreatmentScene;

class TreatmentKit {
public:
    static PLSpineSprite* glue(TreatmentScene& scene, const std::string& image, const std::string& slot,
                               const engine::Vec2& fractionOfOwnSize, int tag, int z = 0);
    static engine::ParticleSystem* particles(const std::string& file);
    // The halving alone, for systems made another way (stock presets).
    static void halveMotion(engine::ParticleSystem& system);
    static bool slotCentre(const engine::SkeletonAnimation* skeleton, const std::string& slot, engine::Vec2& centre);
};
