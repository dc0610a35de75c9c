#pragma once
// A picture stretched by nine slices: the corners keep their size, the
// edges stretch along one axis and the centre along both, so a frame or a
// text-field background keeps crisp borders at any size.
//
// Cap insets are in points of the picture, measured from its top-left
// corner: origin = (left inset, top inset), size = the stretchable centre.
// A zero rectangle makes the middle third of each side stretch. When the
// preferred size is smaller than the two caps together, the caps shrink in
// proportion. The content size is the preferred size.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/render/Renderer.h"

#include <string>

namespace engine {

class SpriteFrame;

class Scale9Sprite : public Node {
public:
    // A picture file first, else a frame of the loaded sheets, as sprites
    // look names up. Null (and a log line) when neither exists.
    static Scale9Sprite* create(const std::string& name, const Rect& capInsets = Rect());
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect());
    static Scale9Sprite* createWithSpriteFrameName(const std::string& frameName, const Rect& capInsets = Rect());
    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    const char* getDescription() const override { return "Scale9Sprite"; }

    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return _frame.get(); }
    void setCapInsets(const Rect& insets) { _capInsets = insets; }
    const Rect& getCapInsets() const { return _capInsets; }
    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return _contentSize; }
    // The picture's own size in points.
    Size getOriginalSize() const;

    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    Scale9Sprite();

protected:
    ~Scale9Sprite() override;

private:
    RefPtr<SpriteFrame> _frame;
    Rect _capInsets;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
};

} // namespace engine
