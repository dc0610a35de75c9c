#pragma once
// Draws its children only where its stencil node covers (or, inverted,
// only where it does not).
//
// The stencil is drawn into an alpha mask, never onto the screen. With the
// alpha threshold at 1 (the default) every pixel the stencil's geometry
// covers counts, even fully transparent ones, so a transparent polygon is
// a fine stencil; below 1 only pixels whose drawn alpha is greater than the
// threshold count. The stencil is placed in this node's space, like a
// child. Without a stencil the children are drawn unclipped; an invisible
// stencil covers nothing.
//
// A clipping rectangle (in this node's space) can be set instead of or as
// well as a stencil; it clips the children to the rectangle's world
// bounds, the cheap form scroll views use.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"

namespace engine {

class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    bool init() override;
    virtual bool init(Node* stencil);
    const char* getDescription() const override { return "ClippingNode"; }

    Node* getStencil() const { return _stencil.get(); }
    void setStencil(Node* stencil);
    float getAlphaThreshold() const { return _alphaThreshold; }
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    bool isInverted() const { return _inverted; }
    void setInverted(bool inverted) { _inverted = inverted; }

    void setClippingRect(const Rect& rectInNodeSpace);
    void clearClippingRect() { _hasClipRect = false; }
    bool hasClippingRect() const { return _hasClipRect; }
    const Rect& getClippingRect() const { return _clipRect; }

    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void cleanup() override;

    ClippingNode();

protected:
    ~ClippingNode() override;

private:
    RefPtr<Node> _stencil;
    float _alphaThreshold = 1;
    bool _inverted = false;
    bool _hasClipRect = false;
    Rect _clipRect;
};

} // namespace engine
