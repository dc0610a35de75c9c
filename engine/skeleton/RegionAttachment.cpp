/*
 * Computes the corners and texture coordinates of a picture attached to a bone. Geometry and trim
 * fractions both feed the corner offsets in bone space, so changing either one recomputes them.
 * Those offsets are cached and only pass through the bone's world transform when vertices are
 * requested, which means the bone must have been updated first.
 */
#include "engine/skeleton/RegionAttachment.h"

#include "engine/base/Log.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Bone.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
}

RegionAttachment::RegionAttachment(std::string name, std::string path) : _name(std::move(name)), _path(std::move(path))
{
    updateOffsets();
}

void RegionAttachment::setGeometry(float x, float y, float rotation, float scaleX, float scaleY, float width,
                                   float height)
{
    _x = x;
    _y = y;
    _rotation = rotation;
    _scaleX = scaleX;
    _scaleY = scaleY;
    _width = width;
    _height = height;
    updateOffsets();
}

void RegionAttachment::setRegion(const AtlasRegion& region, Texture2D* texture)
{
    _texture = texture;

    // Trimmed pictures: which part of the full rectangle the packed one covers.
    if (region.originalWidth > 0 && region.originalHeight > 0) {
        float ow = float(region.originalWidth), oh = float(region.originalHeight);
        _trimLeft = std::clamp(region.offsetX / ow, 0.0f, 1.0f);
        _trimBottom = std::clamp(region.offsetY / oh, 0.0f, 1.0f);
        // With an original width of 100, an offset of 10 and a packed width of 50, the fractions
        // are 0.1 and 0.6. Using the left fraction as the lower bound keeps right from falling
        // below left.
        _trimRight = std::clamp((region.offsetX + region.width) / ow, _trimLeft, 1.0f);
        _trimTop = std::clamp((region.offsetY + region.height) / oh, _trimBottom, 1.0f);
    } else {
        _trimLeft = _trimBottom = 0;
        _trimRight = _trimTop = 1;
    }
    // Must follow the trim fractions, which the offsets are computed from.
    updateOffsets();

    // The area the region covers in the page (a rotated one is turned).
    float x = float(region.x), y = float(region.y);
    float storedW = float(region.rotate ? region.height : region.width);
    float storedH = float(region.rotate ? region.width : region.height);
    if (texture) {
        float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
        if (x + storedW > tw || y + storedH > th) {
            log("RegionAttachment: region \"%s\" reaches outside its page; clipped", region.name.c_str());
            // The start is limited first so that the remaining space cannot be negative. For a 256
            // texel wide page, x = 250 and a stored width of 20 leave 6.
            x = std::min(x, tw);
            y = std::min(y, th);
            storedW = std::min(storedW, tw - x);
            storedH = std::min(storedH, th - y);
        }
    }
    if (region.rotate) {
        // Stored turned 90 degrees clockwise: the picture's top edge is the
        // stored right edge.
        _uvs[0] = {x, y};                      // bottom-left
        _uvs[1] = {x + storedW, y};            // top-left
        _uvs[2] = {x + storedW, y + storedH};  // top-right
        _uvs[3] = {x, y + storedH};            // bottom-right
    } else {
        // Texel y grows downwards, so the bottom corners take the larger y.
        _uvs[0] = {x, y + storedH};
        _uvs[1] = {x, y};
        _uvs[2] = {x + storedW, y};
        _uvs[3] = {x + storedW, y + storedH};
    }
}

void RegionAttachment::updateOffsets()
{
    // Subtracting a half measures from the rectangle's centre: fractions 0.1 and 0.6 of a width of
    // 100 give -40 and 10 at scale 1.
    float left = (_trimLeft - 0.5f) * _width * _scaleX;
    float right = (_trimRight - 0.5f) * _width * _scaleX;
    float bottom = (_trimBottom - 0.5f) * _height * _scaleY;
    float top = (_trimTop - 0.5f) * _height * _scaleY;
    float radians = _rotation * kDegreesToRadians;
    float c = std::cos(radians), s = std::sin(radians);
    if (_rotation == 0) {
        c = 1;
        s = 0;
    }
    auto place = [&](float px, float py) { return Vec2(_x + px * c - py * s, _y + px * s + py * c); };
    _offsets[0] = place(left, bottom);
    _offsets[1] = place(left, top);
    _offsets[2] = place(right, top);
    _offsets[3] = place(right, bottom);
}

RegionAttachment::Corners RegionAttachment::computeWorldVertices(float x, float y, const Bone& bone) const
{
    const AffineTransform& world = bone.getWorldTransform();
    Corners out;
    // The skeleton's origin is added after the bone's transform, so the bone neither turns nor
    // scales it.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = world.apply(_offsets[i]) + Vec2(x, y);
    return out;
}

} // namespace engine
