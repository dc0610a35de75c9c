#pragma once
// A node showing a picture: a whole texture or one frame of a sheet.
//
// create(name) looks the name up as a file first, then as a frame of the
// loaded sheets; a name that is neither gives null and one log line.
// Frames swap by name (setSpriteFrame), textures by file (setTexture).
// A sprite remembers the name of the file or frame it shows, so tools that
// read the tree can tell pictures apart.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/render/Renderer.h"

#include <string>

namespace engine {

class Texture2D;

class Sprite : public Node {
public:
    static Sprite* create();
    static Sprite* create(const std::string& name);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rectInPoints);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& frameName);

    bool init() override;
    bool initWithSpriteFrame(SpriteFrame* frame);
    const char* getDescription() const override { return "Sprite"; }

    // Shows the whole texture (content size follows it).
    virtual void setTexture(Texture2D* texture);
    // Shows the picture file `name` (looked up like create(name)).
    bool setTexture(const std::string& name);
    Texture2D* getTexture() const;
    virtual void setSpriteFrame(SpriteFrame* frame);
    bool setSpriteFrame(const std::string& frameName);
    void setDisplayFrame(SpriteFrame* frame) { setSpriteFrame(frame); }
    SpriteFrame* getSpriteFrame() const { return _frame.get(); }
    // Shows part of the current texture; the rectangle is in points.
    void setTextureRect(const Rect& rectInPoints);
    Rect getTextureRect() const;
    // The file or sheet-frame name of the picture shown now; "" when the
    // picture was handed over as a texture or frame object.
    const std::string& getPictureName() const;

    void setFlipX(bool flip) { _flipX = flip; }
    void setFlipY(bool flip) { _flipY = flip; }
    bool isFlipX() const { return _flipX; }
    bool isFlipY() const { return _flipY; }
    void setFlippedX(bool flip) { _flipX = flip; }
    void setFlippedY(bool flip) { _flipY = flip; }

    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    // The quad this sprite draws, in world points (tests and render textures).
    Quad quadInWorld(const AffineTransform& nodeToWorld) const;

    Sprite();

protected:
    ~Sprite() override;

    RefPtr<SpriteFrame> _frame;
    bool _flipX = false, _flipY = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

private:
    // Names the frame shown now (a later frame handed over directly, as an
    // animation does, leaves the name behind until this frame returns).
    void rememberPictureName(const std::string& name);
    std::string _pictureName;
    RefPtr<SpriteFrame> _namedFrame;
};

} // namespace engine
