#pragma once
// A picture fixed to a bone: a width x height rectangle centred at (x, y)
// in the bone's space, turned by `rotation` (degrees, counter-clockwise)
// and scaled, showing one region of an atlas page. Sizes and positions are
// in skeleton units already multiplied by the creation scale.
//
// Corners are always given in the order bottom-left, top-left, top-right,
// bottom-right, so the first and third are opposite and their midpoint is
// the rectangle's centre.

#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Texture2D.h"

#include <array>
#include <string>

namespace engine {

class Bone;
struct AtlasRegion;

class RegionAttachment {
public:
    using Corners = std::array<Vec2, 4>;

    RegionAttachment() = default;
    // name: the key in the skin; path: the atlas region it shows.
    RegionAttachment(std::string name, std::string path);

    const std::string& getName() const { return _name; }
    const std::string& getPath() const { return _path; }

    void setGeometry(float x, float y, float rotation, float scaleX, float scaleY, float width, float height);
    float getX() const { return _x; }
    float getY() const { return _y; }
    float getRotation() const { return _rotation; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    float getWidth() const { return _width; }
    float getHeight() const { return _height; }

    // Takes the region's picture from its page texture (may be null: the
    // attachment then has a shape but draws nothing). A region reaching
    // outside its texture is clipped to it.
    void setRegion(const AtlasRegion& region, Texture2D* texture);
    Texture2D* getTexture() const { return _texture.get(); }
    // Texture coordinates of the corners, in texels (origin top-left).
    const Corners& getUVs() const { return _uvs; }

    // The corners in the bone's own space (trimmed pictures cover only
    // part of the rectangle; these are the picture's corners).
    const Corners& getOffsets() const { return _offsets; }
    // The corners in the skeleton's space for a skeleton whose origin is
    // at (x, y), following the bone's current world transform.
    Corners computeWorldVertices(float x, float y, const Bone& bone) const;

private:
    void updateOffsets();

    std::string _name, _path;
    float _x = 0, _y = 0, _rotation = 0, _scaleX = 1, _scaleY = 1, _width = 0, _height = 0;
    // Part of the rectangle the packed picture covers (fractions, y up).
    float _trimLeft = 0, _trimBottom = 0, _trimRight = 1, _trimTop = 1;
    Corners _offsets{};
    Corners _uvs{};
    RefPtr<Texture2D> _texture;
};

} // namespace engine
