#pragma once
// Shapes drawn in the node's space: discs, round-ended segments and
// polygons (convex or not) with an optional border centred on the outline.
//
// Colours are straight (not premultiplied). With the default blend (source
// factor One) the node premultiplies them on the way, as texture texels
// are; with a source factor of SrcAlpha they go to the blend as given. The
// node's displayed opacity scales every shape's alpha. Shapes of zero alpha
// are kept and drawn, so a transparent shape still serves as a stencil.

#include "engine/nodes/Node.h"
#include "engine/render/Renderer.h"

#include <vector>

namespace engine {

class DrawNode : public Node {
public:
    static DrawNode* create();
    bool init() override;
    const char* getDescription() const override { return "DrawNode"; }

    void drawDot(const Vec2& position, float radius, const Color4F& color);
    // A line from `from` to `to`, `radius` on each side, with round ends.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // A border width of 0 (or a border of zero alpha with a fill) draws the
    // fill only.
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fill, float borderWidth, const Color4F& border);
    void drawPolygon(const std::vector<Vec2>& vertices, const Color4F& fill, float borderWidth, const Color4F& border);
    void clear();
    std::size_t getShapeCount() const { return _shapes.size(); }

    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    DrawNode();

protected:
    ~DrawNode() override;

private:
    enum class Kind { Polygon, Dot, Segment };
    struct Shape {
        Kind kind = Kind::Polygon;
        std::vector<Vec2> points;  // polygon outline; dot centre; segment ends
        float radius = 0;          // dot and segment
        float borderWidth = 0;     // polygon
        Color4F fill, border;
    };

    Color4F sourceColor(const Color4F& straight) const;

    std::vector<Shape> _shapes;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
};

} // namespace engine
