#pragma once
// Real PNG files for the app tests, written into a temporary folder.

#include "engine/nodes/Image.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace apptest {

// A w x h pixel picture of one opaque colour; returns its full path.
inline std::string writePicture(const testsupport::TempDir& folder, const std::string& name, int w, int h,
                                std::uint8_t r = 200, std::uint8_t g = 80, std::uint8_t b = 40)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    engine::Image image;
    image.initWithRGBA(w, h, std::move(rgba));
    const std::string path = folder.file(name);
    image.saveToPNG(path);
    return path;
}

} // namespace apptest
