/*
 * Screens a texture before it is drawn and returns the first problem found, or null; the side
 * checks come first, so the byte count is computed only for sides of 1 to 8192.
 */
#include "engine/render/Renderer.h"

#include "engine/nodes/Texture2D.h"

#include <cstddef>

namespace engine {

const char* textureProblem(const Texture2D& texture, const Texture2D* target)
{
    const int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
    if (w <= 0 || h <= 0) return "empty";
    if (w > MAX_TEXTURE_SIDE || h > MAX_TEXTURE_SIDE) return "larger than the renderer accepts";
    if (texture.getPixels().size() != std::size_t(w) * std::size_t(h) * 4)
        return "damaged (pixel data does not match its size)";
    if (target && &texture == target) return "the texture being drawn into";
    return nullptr;
}

} // namespace engine
