#pragma once
// Decoded pictures: PNG (libpng) and JPEG (libjpeg) from bytes or files,
// to straight (not premultiplied) RGBA8, and PNG encoding for screenshots
// and generated assets.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Image {
public:
    // The largest side a picture may have; larger ones are refused.
    static constexpr int MAX_SIDE = 8192;

    bool initWithBytes(const std::uint8_t* data, std::size_t size);
    bool initWithFile(const std::string& fullPath);
    bool initWithRGBA(int width, int height, std::vector<std::uint8_t> rgba);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    // Rows top to bottom, 4 bytes a pixel.
    const std::vector<std::uint8_t>& getData() const { return _data; }
    std::vector<std::uint8_t>& getData() { return _data; }
    bool hasAlpha() const { return _hasAlpha; }

    bool saveToPNG(const std::string& path) const;
    static bool encodePNG(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& out);

private:
    bool decodePNG(const std::uint8_t* data, std::size_t size);
    bool decodeJPEG(const std::uint8_t* data, std::size_t size);

    int _width = 0, _height = 0;
    bool _hasAlpha = false;
    std::vector<std::uint8_t> _data;
};

} // namespace engine
