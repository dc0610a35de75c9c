#pragma once
// A picture in memory, ready to draw: premultiplied RGBA8 pixels, rows top
// to bottom. Its size in points is its size in pixels divided by the
// content scale factor in force when it was made.

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Image;

// What a renderer keeps with a texture, such as its copy on a graphics
// device; it lives and dies with the texture. The pixels stay the source:
// a renderer that finds the generation changed (or its copy gone with a
// lost context) uploads them again.
class TextureDeviceCopy {
public:
    virtual ~TextureDeviceCopy() = default;
};

class Texture2D : public Ref {
public:
    static Texture2D* createWithImage(const Image& image);
    // Premultiplied RGBA8 rows, top to bottom.
    static Texture2D* createWithPremultipliedRGBA(int width, int height, std::vector<std::uint8_t> rgba);

    bool initWithImage(const Image& image);
    bool initWithPremultipliedRGBA(int width, int height, std::vector<std::uint8_t> rgba);

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const;
    Size getContentSizeInPixels() const { return Size(float(_width), float(_height)); }
    const std::uint8_t* getData() const { return _pixels.data(); }
    std::uint8_t* getMutableData() { return _pixels.data(); }
    const std::vector<std::uint8_t>& getPixels() const { return _pixels; }
    // Colour of one pixel, premultiplied (tests and hit checks).
    std::uint32_t pixelAt(int x, int y) const;
    // Bumped whenever the pixels change (render textures), so renderers
    // can drop caches.
    std::uint64_t getGeneration() const { return _generation; }
    void markChanged() { ++_generation; }
    float getScale() const { return _scale; }
    void setScale(float scale) { _scale = scale; }

    // Smooth sampling when scaled (default) or nearest texel.
    void setAntiAliasTexParameters() { _smooth = true; }
    void setAliasTexParameters() { _smooth = false; }
    bool isSmooth() const { return _smooth; }

    TextureDeviceCopy* getDeviceCopy() const { return _deviceCopy.get(); }
    void setDeviceCopy(std::unique_ptr<TextureDeviceCopy> copy) { _deviceCopy = std::move(copy); }

    Texture2D();

protected:

private:
    int _width = 0, _height = 0;
    float _scale = 1;   // content scale factor at creation
    bool _smooth = true;
    std::uint64_t _generation = 0;
    std::vector<std::uint8_t> _pixels;
    std::unique_ptr<TextureDeviceCopy> _deviceCopy;
};

} // namespace engine
