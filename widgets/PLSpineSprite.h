#pragma once
// A sprite glued to one slot of a skeleton animation: each updatePosition()
// moves it to the centre of the slot's current attachment (the midpoint of
// the attachment quad's first and third world vertices, for the skeleton's
// origin) plus an offset, and turns it with the slot:
// rotation = local rotation - (attachment rotation + bone world rotation)
// (bones turn counter-clockwise, nodes clockwise).
//
// The sprite lives in the skeleton node's own space (as its child). The
// skeleton is not retained: the sprite is expected to be its child. A slot
// that is missing or empty is logged once per sprite and leaves the sprite
// where it is.

#include "engine/nodes/Sprite.h"

#include <string>

namespace engine {
class SkeletonAnimation;
}

class PLSpineSprite : public engine::Sprite {
public:
    // Null when the frame (or file) is missing.
    static PLSpineSprite* create(const std::string& frameName, engine::SkeletonAnimation* skeleton,
                                 const std::string& slotName);
    bool init(const std::string& frameName, engine::SkeletonAnimation* skeleton, const std::string& slotName);
    const char* getDescription() const override { return "PLSpineSprite"; }

    void setOffset(const engine::Vec2& offset) { _offset = offset; }
    const engine::Vec2& getOffset() const { return _offset; }
    void setLocalRotation(float degrees) { _localRotation = degrees; }
    float getLocalRotation() const { return _localRotation; }
    const std::string& getSlotName() const { return _slotName; }
    // The picture's name as it was made.
    const std::string& getPictureName() const { return _pictureName; }

    void updatePosition();

    PLSpineSprite();

protected:
    ~PLSpineSprite() override;

private:
    std::string _slotName;
    std::string _pictureName;
    engine::SkeletonAnimation* _skeleton = nullptr;
    engine::Vec2 _offset;
    float _localRotation = 0;
    bool _reported = false;
};
