#pragma once
// Bitmaps to file bytes: PNG through libpng (RGBA, or RGB when every pixel
// is opaque) and JPEG through libjpeg (flattened over white, for the names
// the game loads as .jpg).

#include "tools/assetgen/Bitmap.h"

#include <cstdint>
#include <vector>

namespace assetgen {

class ImageEncoder {
public:
    // level: zlib level 0..9. The generator uses a fast level; the
    // pictures are placeholders and the tree is rebuilt often.
    static bool encodePng(const Bitmap& bitmap, std::vector<std::uint8_t>& out, int level = 3);
    static bool encodeJpeg(const Bitmap& bitmap, std::vector<std::uint8_t>& out, int quality = 88);
};

} // namespace assetgen
