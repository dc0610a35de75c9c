#pragma once
// Whether a moment's pieces really show, drawn by the software renderer:
// shootMoment() writes the running scene to screenshots/<name>.png under
// the build folder (its size must be the frame's), then checks each piece:
// - it is shown (visible itself and through every ancestor);
// - it lies on the screen: within half a point of the visible area's
//   edges; a piece marked `mayReachOff` (a toy's arm, a balloon at the
//   side) may stand past them by a quarter of its box's longer side, and a
//   piece whose name holds "reaches in from the edge" is not bounded at all;
// - it is really drawn: hiding it changes at least its `atLeast` share of
//   its box's pixels (a negative share: the moment's).
// Each failure is a gtest failure naming the piece; a missing node (null)
// is one too, and the other pieces are still checked.

#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
}
namespace host {
class FrameRenderer;
}

namespace testsupport {

struct Piece {
    std::string name;
    engine::Node* node = nullptr;
    double atLeast = -1;
    bool mayReachOff = false;
};
using Pieces = std::vector<Piece>;

// Returns the PNG's path.
std::string shootMoment(const std::string& name, const Pieces& pieces, double atLeast = 0.2);

// The share of the node's world box whose pixels change when it is hidden
// (its visibility is restored after); 0 for a node with an empty box or
// one wholly off the canvas. `frame` may be reused across calls.
double drawnShare(host::FrameRenderer& frame, engine::Scene* scene, engine::Node* node);

} // namespace testsupport
