#pragma once
// A layer filled with one colour at an opacity.

#include "engine/nodes/Layer.h"
#include "engine/render/Renderer.h"

namespace engine {

class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color, float width, float height);
    const char* getDescription() const override { return "LayerColor"; }

    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

private:
    // The fill is a straight (not premultiplied) colour.
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
};

} // namespace engine
