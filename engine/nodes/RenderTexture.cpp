/*
 * Keeps a texture, a renderer that draws into it and a sprite that shows it. initWithSize() builds
 * all three and has to succeed before anything else is called, since clear(), end() and
 * saveToFile() use the renderer unchecked. Drawing goes through begin(), drawNode() and end(),
 * with the _drawing flag guarding the order. The sprite is not a child, so drawing, entering,
 * leaving and cleanup are passed on to it by hand.
 */
#include "engine/nodes/RenderTexture.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/render/TextureRenderers.h"
#include "engine/storage/FileUtils.h"

#include <cmath>
#include <vector>

namespace engine {

RenderTexture::RenderTexture() = default;
// Defined here because the header only forward-declares Renderer, and unique_ptr needs the full
// type to delete it. Members go in reverse order, so the renderer is destroyed before the texture
// reference is dropped.
RenderTexture::~RenderTexture() = default;

RenderTexture* RenderTexture::create(int width, int height)
{
    auto* rt = new RenderTexture();
    if (!rt->initWithSize(width, height)) {
        rt->release();
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

bool RenderTexture::initWithSize(int width, int height)
{
    Node::init();
    float scale = Director::getInstance()->getContentScaleFactor();
    // Written as a negation so that NaN also falls back to 1.
    if (!(scale > 0)) scale = 1;
    // Rounded up so that a partial pixel still gets room: 101 points at scale 1.5 need 152 pixels.
    // Doubles keep huge sizes from overflowing before the limit is checked.
    double pw = std::ceil(double(width) * scale), ph = std::ceil(double(height) * scale);
    if (width <= 0 || height <= 0 || pw > MAX_TEXTURE_SIDE || ph > MAX_TEXTURE_SIDE) {
        log("RenderTexture: size %dx%d refused (%gx%g pixels; largest side allowed: %d)", width, height, pw, ph,
            MAX_TEXTURE_SIDE);
        return false;
    }
    int w = int(pw), h = int(ph);
    // Zero bytes make every pixel transparent; the size_t cast comes first so the whole product is
    // computed in that type.
    _texture = Texture2D::createWithPremultipliedRGBA(w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0));
    if (!_texture) return false;
    _texture->setScale(scale);
    _sprite = Sprite::createWithTexture(_texture.get());
    if (!_sprite) return false;
    _renderer = makeTextureRenderer(_texture.get());
    if (!_renderer) return false;

    setContentSize(Size(float(width), float(height)));
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _sprite->setPosition(Vec2(width / 2.0f, height / 2.0f));
    return true;
}

void RenderTexture::begin()
{
    // Calls do not nest: a second begin() changes nothing, and a single end() closes the drawing.
    if (_drawing) {
        log("RenderTexture::begin: already drawing; end() first");
        return;
    }
    _drawing = true;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a)
{
    begin();
    clear(r, g, b, a);
}

void RenderTexture::end()
{
    if (!_drawing) {
        log("RenderTexture::end: not drawing");
        return;
    }
    // Whatever the drawing left set does not leak into the next begin().
    _renderer->setColorMask(ColorMask());
    // Pushes out the drawing still queued before the flag drops.
    _renderer->flush();
    _drawing = false;
}

void RenderTexture::clear(float r, float g, float b, float a)
{
    _renderer->clear(Color4F(r, g, b, a));
    // Outside begin() and end() no later end() would flush the fill, so it is done here.
    if (!_drawing) _renderer->flush();
}

void RenderTexture::drawNode(Node* node)
{
    if (!node) return;
    if (!_drawing) {
        log("RenderTexture::drawNode: begin() first; the node is not drawn");
        return;
    }
    node->visit(*_renderer, AffineTransform::identity());
}

Renderer* RenderTexture::getRenderer() { return _drawing ? _renderer.get() : nullptr; }

bool RenderTexture::saveToFile(const std::string& name) const
{
    if (name.empty()) {
        log("RenderTexture::saveToFile: no file name");
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->isAbsolutePath(name) ? name : files->getWritablePath() + name;
    // Drawing may still be pending, so it is flushed before the texture is read for the file.
    _renderer->flush();
    if (!SoftwareRenderer(_texture.get()).saveToPNG(path, false)) {
        log("RenderTexture::saveToFile: could not write %s", path.c_str());
        return false;
    }
    return true;
}

void RenderTexture::draw(Renderer& renderer, const AffineTransform& toWorld)
{
    if (_sprite) _sprite->visit(renderer, toWorld);
}

void RenderTexture::onEnter()
{
    Node::onEnter();
    if (_sprite) _sprite->onEnter();
}

void RenderTexture::onExit()
{
    // Mirrors onEnter(): the sprite leaves before the node that shows it.
    if (_sprite) _sprite->onExit();
    Node::onExit();
}

void RenderTexture::cleanup()
{
    if (_sprite) _sprite->cleanup();
    Node::cleanup();
}

} // namespace engine
