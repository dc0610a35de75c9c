/*
 * Scatters copies of one picture over a skeleton slot and hands back the sprites it made. The
 * slot's attachment is measured once, so all offsets of a call scale from the same width and
 * height, while a working copy of the candidates shrinks by one per sprite. The two small
 * functions at the end fit the orient callback, which runs before a sprite joins the skeleton.
 */
#include "levels/mechanisms/RandomPlacement.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/TreatmentScene.h"
#include "widgets/PLSpineSprite.h"

using namespace engine;

std::vector<PLSpineSprite*> RandomPlacement::place(TreatmentScene& scene, const InjuryPlacement& placement)
{
    std::vector<PLSpineSprite*> placed;
    SkeletonAnimation* skeleton = scene.getSkeleton();
    const RegionAttachment* attachment = skeleton ? skeleton->getAttachment(placement.slot) : nullptr;
    if (!attachment) {
        log("RandomPlacement: slot \"%s\" shows nothing; no %s placed", placement.slot.c_str(),
            placement.image.c_str());
        return placed;
    }
    std::vector<Vec2> left = placement.candidates;
    int count = placement.count;
    if (count > static_cast<int>(left.size())) {
        log("RandomPlacement: %d of %s asked for %zu places", count, placement.image.c_str(), left.size());
        count = static_cast<int>(left.size());
    }
    const float w = attachment->getWidth();
    const float h = attachment->getHeight();
    for (int i = 0; i < count; ++i) {
        PLSpineSprite* sprite = PLSpineSprite::create(placement.image, skeleton, placement.slot);
        // A failed create ends the loop, so the caller can get fewer sprites than count.
        if (!sprite) break;
        // The cap on count keeps the list non-empty here: three candidates and count 3 give
        // divisors 3, 2 and 1, never 0.
        const std::size_t index = engine::random() % left.size();
        sprite->setOffset(Vec2(left[index].x * w, left[index].y * h));
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(index));
        if (placement.orient) placement.orient(*sprite);
        skeleton->addChild(sprite, 0, placement.untreatedTag);
        scene.bindSprite(sprite);
        sprite->updatePosition();
        placed.push_back(sprite);
    }
    return placed;
}

void RandomPlacement::turnRandomly(PLSpineSprite& sprite)
{
    sprite.setLocalRotation(static_cast<float>(engine::random() % 360));
}

void RandomPlacement::flipOnEven(PLSpineSprite& sprite) { sprite.setFlippedX(engine::random() % 2 == 0); }
