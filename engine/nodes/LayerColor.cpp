/*
 * Draws one flat rectangle of the content size as a four-corner polygon in world coordinates. The
 * colour and alpha given at creation become the node's own colour and opacity. Drawing reads the
 * displayed values instead, so later tints, fades and a cascading parent all reach the fill.
 */
#include "engine/nodes/LayerColor.h"

#include "engine/director/Director.h"

namespace engine {

LayerColor* LayerColor::create() { return createWithInit<LayerColor>(); }

LayerColor* LayerColor::create(const Color4B& color)
{
    Size size = Director::getInstance()->getWinSize();
    return create(color, size.width, size.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::init()
{
    Size size = Director::getInstance()->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    if (!Layer::init()) return false;
    // Replaces the window size that Layer::init has just set.
    setContentSize(Size(width, height));
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& toWorld)
{
    // With straight alpha a zero opacity leaves the target as it was, so the polygon can be
    // skipped; another blend function may still change pixels.
    if (_displayedOpacity == 0 && _blendFunc == BlendFunc::ALPHA_NON_PREMULTIPLIED) return;
    Vec2 corners[4] = {toWorld.apply({0, 0}), toWorld.apply({_contentSize.width, 0}),
                       toWorld.apply({_contentSize.width, _contentSize.height}),
                       toWorld.apply({0, _contentSize.height})};
    Color4F fill(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                 _displayedOpacity / 255.0f);
    renderer.drawPolygon(corners, 4, fill, _blendFunc);
}

} // namespace engine
