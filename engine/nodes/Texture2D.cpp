/*
 * Holds a picture's pixels, premultiplying colour by alpha when they come from an Image. Both
 * factories end in initWithPremultipliedRGBA, which checks the size, takes over the buffer,
 * records the scale and bumps the generation. It can run again on a live texture, as the texture
 * cache does on reload, so holders see the new pixels through the same object.
 */
#include "engine/nodes/Texture2D.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Image.h"

namespace engine {

Texture2D::Texture2D() = default;

Texture2D* Texture2D::createWithImage(const Image& image)
{
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image)) {
        delete texture;
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

Texture2D* Texture2D::createWithPremultipliedRGBA(int width, int height, std::vector<std::uint8_t> rgba)
{
    auto* texture = new Texture2D();
    if (!texture->initWithPremultipliedRGBA(width, height, std::move(rgba))) {
        delete texture;
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

bool Texture2D::initWithImage(const Image& image)
{
    const auto& src = image.getData();
    if (image.getWidth() <= 0 || image.getHeight() <= 0 || src.empty()) {
        log("Texture2D: empty image");
        return false;
    }
    std::vector<std::uint8_t> pixels(src.size());
    // Steps four bytes a pixel, alpha last. Adding 127 rounds to nearest: 201 at alpha 128 gives
    // 25855 / 255 = 101, where plain division would give 100.
    for (std::size_t i = 0; i < src.size(); i += 4) {
        unsigned a = src[i + 3];
        pixels[i + 0] = static_cast<std::uint8_t>((src[i + 0] * a + 127) / 255);
        pixels[i + 1] = static_cast<std::uint8_t>((src[i + 1] * a + 127) / 255);
        pixels[i + 2] = static_cast<std::uint8_t>((src[i + 2] * a + 127) / 255);
        pixels[i + 3] = static_cast<std::uint8_t>(a);
    }
    return initWithPremultipliedRGBA(image.getWidth(), image.getHeight(), std::move(pixels));
}

bool Texture2D::initWithPremultipliedRGBA(int width, int height, std::vector<std::uint8_t> rgba)
{
    // Checked before any member changes, so a refused call leaves a live texture as it was. A 2x3
    // picture must bring exactly 24 bytes.
    if (width <= 0 || height <= 0 || width > Image::MAX_SIDE || height > Image::MAX_SIDE ||
        rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        log("Texture2D: invalid or oversized pixels for %dx%d", width, height);
        return false;
    }
    _width = width;
    _height = height;
    _pixels = std::move(rgba);
    _scale = Director::getInstance()->getContentScaleFactor();
    // Keeps getContentSize from dividing by zero.
    if (_scale <= 0) _scale = 1;
    ++_generation;
    return true;
}

Size Texture2D::getContentSize() const { return Size(_width / _scale, _height / _scale); }

std::uint32_t Texture2D::pixelAt(int x, int y) const
{
    // Outside the picture reads as fully transparent.
    if (x < 0 || y < 0 || x >= _width || y >= _height) return 0;
    const std::uint8_t* p = _pixels.data() + (static_cast<std::size_t>(y) * _width + x) * 4;
    // Red goes in the top byte and alpha in the lowest, so opaque red is 0xFF0000FF.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace engine
