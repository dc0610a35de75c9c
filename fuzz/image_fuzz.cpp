// Picture decoding: any bytes must decode or be refused without a fault,
// and a decoded picture must be as large as its pixel buffer says and make
// a texture.
#include "engine/base/Log.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Texture2D.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool quiet = [] {
        engine::setLogSink([](const std::string&) {});
        engine::setLogToStderr(false);
        return true;
    }();
    (void)quiet;

    engine::Image image;
    if (!image.initWithBytes(data, size)) return 0;
    const std::size_t expected = static_cast<std::size_t>(image.getWidth()) * image.getHeight() * 4;
    if (image.getWidth() <= 0 || image.getHeight() <= 0 || image.getWidth() > engine::Image::MAX_SIDE ||
        image.getHeight() > engine::Image::MAX_SIDE || image.getData().size() != expected)
        std::abort();
    engine::Texture2D texture;
    if (!texture.initWithImage(image)) std::abort();
    return 0;
}
