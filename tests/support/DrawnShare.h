#pragma once
// Whether a node really shows in a screenshot: the share of its world box
// whose pixels change when it is hidden, drawn by the software renderer.

namespace engine {
class Node;
class Scene;
}
namespace host {
class FrameRenderer;
}

namespace testsupport {

// 0 for a node with an empty box or one wholly off the canvas.
double drawnShare(host::FrameRenderer& frame, engine::Scene* scene, engine::Node* node);

} // namespace testsupport
