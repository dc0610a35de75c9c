/*
 * Holds one process-wide maker pointer and calls it, or the software maker when it is null.
 */
#include "engine/render/TextureRenderers.h"

#include "engine/render/SoftwareRenderer.h"

namespace engine {

namespace {
TextureRendererMaker gMaker = nullptr;
}

void setTextureRendererMaker(TextureRendererMaker maker) { gMaker = maker; }

std::unique_ptr<Renderer> makeSoftwareTextureRenderer(Texture2D* target)
{
    // A constructor cannot return failure, so an invalid renderer is destroyed here and becomes
    // null.
    auto renderer = std::make_unique<SoftwareRenderer>(target);
    if (!renderer->isValid()) return nullptr;
    return renderer;
}

std::unique_ptr<Renderer> makeTextureRenderer(Texture2D* target)
{
    return gMaker ? gMaker(target) : makeSoftwareTextureRenderer(target);
}

} // namespace engine
