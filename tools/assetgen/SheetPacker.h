#pragma once
// Places rectangles on one page: shelves filled tallest first, the page
// width chosen among powers of two so that the page's longer side is as
// short as it can be. Used for the sprite-sheet pages and the skeleton
// atlas pages alike.

#include <string>
#include <vector>

namespace assetgen {

class SheetPacker {
public:
    struct Item {
        int width = 0, height = 0;  // pixels, without padding
        int x = 0, y = 0;           // top-left corner on the page, set by pack()
    };

    // padding: blank pixels kept around every item (no bleeding when drawn
    // with filtering). False when the items do not fit in maxSide x maxSide.
    static bool pack(std::vector<Item>& items, int padding, int maxSide, int& pageWidth, int& pageHeight);
};

} // namespace assetgen
