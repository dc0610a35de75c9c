// Atlas reader: any bytes must be read or refused without a fault, and
// every region read must give an attachment sane texture coordinates.
#include "engine/base/Log.h"
#include "engine/nodes/Texture2D.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/RegionAttachment.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace engine;

namespace {

Texture2D* page()
{
    static Texture2D* texture = [] {
        setLogToStderr(false);
        setLogSink([](const std::string&) {});
        Texture2D* t = Texture2D::createWithPremultipliedRGBA(32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 255));
        t->retain();
        return t;
    }();
    return texture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Texture2D* texture = page();
    auto atlas = Atlas::createFromText(std::string(reinterpret_cast<const char*>(data), size), "", false);
    if (!atlas) return 0;
    for (const AtlasRegion& region : atlas->getRegions()) {
        if (atlas->findRegion(region.name) == nullptr) std::abort();   // every region is found by its name
        RegionAttachment attachment(region.name, region.name);
        attachment.setGeometry(1, 2, 30, 1, 1, 20, 10);
        attachment.setRegion(region, texture);
        // Clipped to the page: never outside it.
        for (const Vec2& uv : attachment.getUVs())
            if (!(uv.x >= 0 && uv.y >= 0 && uv.x <= 32 && uv.y <= 32)) std::abort();
        for (const Vec2& corner : attachment.getOffsets())
            if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) std::abort();
    }
    return 0;
}
