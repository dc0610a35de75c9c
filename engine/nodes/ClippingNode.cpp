/*
 * Limits the drawing of a node and its children to a rectangle, the shape of a stencil node, or
 * both at once. visit() pushes the clips, draws through Node::visit() and pops them again. The
 * stencil is held apart from the children, so the lifecycle methods pass their events on to it by
 * hand.
 */
#include "engine/nodes/ClippingNode.h"

#include "engine/render/Renderer.h"

namespace engine {

ClippingNode::ClippingNode() = default;
ClippingNode::~ClippingNode() = default;

ClippingNode* ClippingNode::create() { return createWithInit<ClippingNode>(); }

ClippingNode* ClippingNode::create(Node* stencil) { return createWithInit<ClippingNode>(stencil); }

bool ClippingNode::init() { return init(nullptr); }

bool ClippingNode::init(Node* stencil)
{
    if (!Node::init()) return false;
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil)
{
    if (stencil == _stencil.get()) return;
    // Keeps the old stencil alive for its exit calls after the member is overwritten.
    RefPtr<Node> old = _stencil;
    _stencil = stencil;
    // A node already on stage gets no further enter event, so the swap delivers the missing exit
    // and enter calls itself.
    if (isRunning()) {
        if (old) {
            old->onExitTransitionDidStart();
            old->onExit();
        }
        if (_stencil) {
            _stencil->onEnter();
            _stencil->onEnterTransitionDidFinish();
        }
    }
}

void ClippingNode::setClippingRect(const Rect& rect)
{
    _clipRect = rect;
    _hasClipRect = true;
}

void ClippingNode::visit(Renderer& renderer, const AffineTransform& parentToWorld)
{
    // Leaves before anything is pushed, so there is nothing to pop.
    if (!_visible) return;
    AffineTransform toWorld = nodeToParentTransform().concat(parentToWorld);

    // An axis-aligned rectangle clips cheaply; a turned one becomes a mask.
    int masks = 0;
    bool rectClip = false;
    if (_hasClipRect) {
        // With b and c at 0 there is no rotation or skew, and the rectangle stays axis-aligned in
        // world space. A quarter turn has non-zero b and c and takes the mask path.
        if (toWorld.b == 0 && toWorld.c == 0) {
            renderer.pushClipRect(toWorld.applyToRect(_clipRect));
            rectClip = true;
        } else {
            Vec2 corners[4] = {toWorld.apply(_clipRect.origin),
                               toWorld.apply(Vec2(_clipRect.getMaxX(), _clipRect.getMinY())),
                               toWorld.apply(Vec2(_clipRect.getMaxX(), _clipRect.getMaxY())),
                               toWorld.apply(Vec2(_clipRect.getMinX(), _clipRect.getMaxY()))};
            renderer.beginMask(1);
            renderer.drawPolygon(corners, 4, Color4F(0, 0, 0, 0), BlendFunc::ALPHA_PREMULTIPLIED);
            renderer.endMask(false);
            ++masks;
        }
    }
    if (_stencil) {
        renderer.beginMask(_alphaThreshold);
        _stencil->visit(renderer, toWorld);
        // Inversion applies to the stencil alone; the rectangle's mask above passes false.
        renderer.endMask(_inverted);
        ++masks;
    }

    // Gets the parent's transform, not toWorld, which already includes this node's own.
    Node::visit(renderer, parentToWorld);

    while (masks-- > 0) renderer.popMask();
    if (rectClip) renderer.popClipRect();
}

void ClippingNode::onEnter()
{
    Node::onEnter();
    if (_stencil) _stencil->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    if (_stencil) _stencil->onEnterTransitionDidFinish();
}

void ClippingNode::onExitTransitionDidStart()
{
    // Exit events reach the stencil before the node, the reverse of the enter order.
    if (_stencil) _stencil->onExitTransitionDidStart();
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit()
{
    if (_stencil) _stencil->onExit();
    Node::onExit();
}

void ClippingNode::cleanup()
{
    if (_stencil) _stencil->cleanup();
    Node::cleanup();
}

} // namespace engine
