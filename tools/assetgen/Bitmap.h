#pragma once
// A picture as the generator hands it on: straight (not premultiplied)
// RGBA8, rows top to bottom.

#include <cstdint>
#include <vector>

namespace assetgen {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
    std::uint8_t* row(int y) { return rgba.data() + static_cast<std::size_t>(y) * width * 4; }
    const std::uint8_t* row(int y) const { return rgba.data() + static_cast<std::size_t>(y) * width * 4; }
    // Copies src with its top-left corner at (x, y); the part outside is cut.
    void blit(const Bitmap& src, int x, int y);
};

} // namespace assetgen
