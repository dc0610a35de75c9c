#pragma once
// Where a render texture's renderer comes from. By default it draws in
// software into the texture's pixels; a backend that draws elsewhere (the
// GL ES 2 renderer, into a framebuffer object) installs its own maker while
// it runs, and render textures made from then on draw through it.

#include <memory>

namespace engine {

class Renderer;
class Texture2D;

// Null when the target is refused (and logged).
using TextureRendererMaker = std::unique_ptr<Renderer> (*)(Texture2D* target);

// Null puts the software maker back.
void setTextureRendererMaker(TextureRendererMaker maker);
std::unique_ptr<Renderer> makeTextureRenderer(Texture2D* target);
// The software maker, for a backend's maker to fall back on.
std::unique_ptr<Renderer> makeSoftwareTextureRenderer(Texture2D* target);

} // namespace engine
