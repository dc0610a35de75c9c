#pragma once
// A texture that nodes are drawn into, shown through a sprite.
//
// The texture is width x height points (times the content scale factor in
// pixels) and starts transparent. Design point (0, 0) is its lower-left
// corner, so a node drawn into it lands where it would on a screen whose
// origin is that corner. Between begin() and end(), drawNode() draws a
// node and its subtree with the node's own transform (not its parents'),
// as the root of a tree would be drawn; getRenderer() gives the renderer
// for colour masks and clips. The texture's rows run top to bottom like
// every other texture, so the sprite shows it the right way up.
//
// As a node, the render texture shows its sprite centred on its position
// (anchor in the middle of its size); hide it to stop showing the picture.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"

#include <memory>
#include <string>

namespace engine {

class Renderer;
class Sprite;
class Texture2D;

class RenderTexture : public Node {
public:
    // Null (and a log line) for a size that is not positive or larger than
    // the renderer accepts.
    static RenderTexture* create(int width, int height);
    bool initWithSize(int width, int height);
    const char* getDescription() const override { return "RenderTexture"; }

    // Starts drawing into the texture, keeping what is there.
    void begin();
    // Starts drawing after filling the texture with the colour (0..1 each).
    void beginWithClear(float r, float g, float b, float a);
    void end();
    bool isDrawing() const { return _drawing; }
    // Fills the texture with the colour at once (inside or outside begin/end).
    void clear(float r, float g, float b, float a);

    // Between begin() and end(): draws the node and its subtree.
    void drawNode(Node* node);
    // Between begin() and end(): the renderer drawing into the texture; null
    // otherwise.
    Renderer* getRenderer();

    Sprite* getSprite() const { return _sprite.get(); }
    Texture2D* getTexture() const { return _texture.get(); }

    // Writes the texture as PNG (straight alpha). A relative name is put in
    // the writable folder.
    bool saveToFile(const std::string& name) const;

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    RenderTexture();

protected:
    ~RenderTexture() override;

private:
    RefPtr<Texture2D> _texture;
    RefPtr<Sprite> _sprite;
    std::unique_ptr<Renderer> _renderer;
    bool _drawing = false;
};

} // namespace engine
