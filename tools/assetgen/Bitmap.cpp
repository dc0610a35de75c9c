/*
 * Copies one picture into another, row by row, clipped to the target.
 */
#include "tools/assetgen/Bitmap.h"

#include <algorithm>
#include <cstring>

namespace assetgen {

void Bitmap::blit(const Bitmap& src, int x, int y)
{
    // At x = -3 an 8 wide source fills target columns 0 to 4 from its columns 3 to 7.
    int x0 = std::max(0, x), x1 = std::min(width, x + src.width);
    if (x1 <= x0) return;
    for (int sy = 0; sy < src.height; ++sy) {
        int dy = y + sy;
        if (dy < 0 || dy >= height) continue;
        std::memcpy(row(dy) + x0 * 4, src.row(sy) + (x0 - x) * 4, static_cast<std::size_t>(x1 - x0) * 4);
    }
}

} // namespace assetgen
