/*
 * Cuts a node to a rounded rectangle by drawing the outline as a stencil polygon and adding the
 * node as the clipped child. init stores the sizes before addNodeForClipping, which computes the
 * outline from them; a size changed later through a setter does not redraw the stencil.
 */
#include "promotion/PLClipCornerNode.h"

#include "engine/nodes/DrawNode.h"

#include <algorithm>
#include <cmath>

using namespace engine;

PLClipCornerNode* PLClipCornerNode::create(Node* node, int width, int height, float cornerSizeScale)
{
    auto* clip = new PLClipCornerNode();
    if (!clip->init(node, width, height, cornerSizeScale)) {
        clip->release();
        return nullptr;
    }
    clip->autorelease();
    return clip;
}

bool PLClipCornerNode::init(Node* node, int width, int height, float cornerSizeScale)
{
    _clipWidth = width;
    _clipHeight = height;
    _cornerSizeScale = cornerSizeScale;
    addNodeForClipping(node);
    return true;
}

void PLClipCornerNode::buildRoundedPoints(std::vector<Vec2>& points, const Vec2& centre) const
{
    points.clear();
    const float r = _cornerSizeScale * static_cast<float>(std::min(_clipWidth, _clipHeight));
    Vec2 arc[10];
    for (int i = 0; i < 10; ++i) {
        // Degrees to radians: i = 5 gives 45 degrees, about 0.785. The arc climbs from (-r, 0)
        // towards (0, r) and stops at 81 degrees, since the next corner's arc begins at its own
        // (0, r).
        const float a = 9.0f * i * 0.017453292f;
        arc[i] = Vec2(-r * std::cos(a), r * std::sin(a));
    }
    // Integer halves: a width of 101 gives 50.
    const float hw = static_cast<float>(_clipWidth / 2), hh = static_cast<float>(_clipHeight / 2);
    struct Corner {
        float radians;
        Vec2 at;
    };
    const Corner corners[4] = {{0.0f, Vec2(-hw + r, hh - r)},
                               {4.712389f, Vec2(hw - r, hh - r)},
                               {3.1415927f, Vec2(hw - r, -hh + r)},
                               {1.5707964f, Vec2(-hw + r, -hh + r)}};
    // The corners run top left, top right, bottom right, bottom left, so the outline goes round
    // without crossing itself.
    for (const Corner& corner : corners) {
        // Counter-clockwise by the corner's angle.
        const float c = std::cos(corner.radians), s = std::sin(corner.radians);
        for (const Vec2& p : arc) points.push_back(centre + corner.at + Vec2(p.x * c - p.y * s, p.x * s + p.y * c));
    }
}

void PLClipCornerNode::addNodeForClipping(Node* node)
{
    std::vector<Vec2> outline;
    buildRoundedPoints(outline, Vec2(0, 0));
    Node* stencil = Node::create();
    DrawNode* shape = DrawNode::create();
    // The stencil's shape counts, not its colour.
    shape->drawPolygon(outline, Color4F(0, 0, 0, 0), 1, Color4F(0, 0, 0, 0));
    stencil->addChild(shape);
    ClippingNode::init(stencil);
    if (node) addChild(node);
}
