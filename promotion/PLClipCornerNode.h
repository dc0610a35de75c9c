#pragma once
// Shows a node only inside a rounded rectangle of clip width x clip
// height centred on this node's origin, whose corner radius is the corner
// size scale times the shorter side. The outline is 40 points: ten per
// corner, every 9 degrees from 0 to 81, clockwise from the left edge.

#include "engine/nodes/ClippingNode.h"

#include <vector>

class PLClipCornerNode : public engine::ClippingNode {
public:
    static PLClipCornerNode* create(engine::Node* node, int width, int height, float cornerSizeScale);
    bool init() override { return true; }
    bool init(engine::Node* node, int width, int height, float cornerSizeScale);
    const char* getDescription() const override { return "PLClipCornerNode"; }

    int getClipWidth() const { return _clipWidth; }
    void setClipWidth(int width) { _clipWidth = width; }
    int getClipHeight() const { return _clipHeight; }
    void setClipHeight(int height) { _clipHeight = height; }
    float getCornerSizeScale() const { return _cornerSizeScale; }
    void setCornerSizeScale(float scale) { _cornerSizeScale = scale; }

    void addNodeForClipping(engine::Node* node);
    void buildRoundedPoints(std::vector<engine::Vec2>& points, const engine::Vec2& centre) const;

private:
    PLClipCornerNode() = default;
    int _clipWidth = 0;
    int _clipHeight = 0;
    float _cornerSizeScale = 0;
};
