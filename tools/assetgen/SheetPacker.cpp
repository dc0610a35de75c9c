/*
 * Tries power-of-two page widths from 64 up to maxSide, fills shelves at each one and keeps the
 * best. pack() sorts indices instead of the items, so callers get their items back in the order
 * they passed them, with only x and y changed. shelfPack() writes those positions on every run, so
 * the winning width has to be packed once more after the search.
 */
#include "tools/assetgen/SheetPacker.h"

#include <algorithm>
#include <numeric>

namespace assetgen {

namespace {

// Shelf packing at a fixed width; the height used, or -1 when an item is wider.
int shelfPack(std::vector<SheetPacker::Item>& items, const std::vector<std::size_t>& order, int padding, int width)
{
    int x = padding, y = padding, shelf = 0;
    for (std::size_t i : order) {
        auto& it = items[i];
        int w = it.width + padding, h = it.height + padding;
        if (it.width + 2 * padding > width) return -1;
        // w already holds the right-hand padding, so an item that ends exactly at the edge still
        // fits.
        if (x + w > width) {
            y += shelf;
            x = padding;
            shelf = 0;
        }
        it.x = x;
        it.y = y;
        x += w;
        shelf = std::max(shelf, h);
    }
    return y + shelf;
}

} // namespace

bool SheetPacker::pack(std::vector<Item>& items, int padding, int maxSide, int& pageWidth, int& pageHeight)
{
    pageWidth = pageHeight = 0;
    if (items.empty()) {
        pageWidth = pageHeight = 4;
        return true;
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].height != items[b].height) return items[a].height > items[b].height;
        return items[a].width > items[b].width;
    });

    // The page whose longer side is shortest (GPUs limit the side, not the
    // area), then the smaller one.
    long bestArea = -1;
    int bestWidth = 0, bestSide = 0;
    for (int width = 64; width <= maxSide; width *= 2) {
        int height = shelfPack(items, order, padding, width);
        if (height < 0 || height > maxSide) continue;
        // Rounds up to a multiple of 4: 61 becomes 64 / 4 * 4 = 64, and 64 stays 64.
        height = (height + 3) / 4 * 4;
        long area = static_cast<long>(width) * height;
        int side = std::max(width, height);
        if (bestArea < 0 || side < bestSide || (side == bestSide && area < bestArea)) {
            bestArea = area;
            bestWidth = width;
            bestSide = side;
        }
    }
    // Still -1 when no width worked; the page size then stays 0 x 0.
    if (bestArea < 0) return false;
    int height = shelfPack(items, order, padding, bestWidth);
    pageWidth = bestWidth;
    pageHeight = std::max(4, (height + 3) / 4 * 4);
    return true;
}

} // namespace assetgen
