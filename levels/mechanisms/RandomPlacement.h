#pragma once
// Random placement of injuries on a skeleton slot. A level lists candidate
// offsets as fractions (fx, fy) of the slot's current attachment (the
// offset is (fx * w, fy * h) for the attachment's width and height in the
// skeleton data); each placement takes a random candidate that is left and
// erases it, so two injuries of one call never share an offset. Each
// injury is a PLSpineSprite on the skeleton at z 0, bound to the scene
// (it follows the slot every frame) and tagged with its untreated tag, so
// untreated injuries are found again among the skeleton's children.

#include "engine/base/Geometry.h"

#include <functional>
#include <string>
#include <vector>

class PLSpineSprite;
class TreatmentScene;

struct InjuryPlacement {
    std::string image;
    std::string slot;
    std::vector<engine::Vec2> candidates;
    int count = 1;
    int untreatedTag = 0;
    // The level's orientation rule (a local rotation, a flip); may be empty.
    std::function<void(PLSpineSprite&)> orient;
};

class RandomPlacement {
public:
    // The placed injuries; never more than there are candidates (a larger
    // count is logged and capped). An unknown or empty slot places none.
    static std::vector<PLSpineSprite*> place(TreatmentScene& scene, const InjuryPlacement& placement);

    // Orientation rules the levels use.
    static void turnRandomly(PLSpineSprite& sprite);   // local rotation random mod 360
    static void flipOnEven(PLSpineSprite& sprite);     // flipped when a random number is even
};
