#pragma once
// Screenshots of a scene's moments with a check of what they show: the
// running scene is written to screenshots/<name>.png under the build
// folder, and each named piece must be shown, lie on the screen (a piece
// whose name holds "reaches in from the edge" may stand partly off it) and
// be really drawn: hiding it changes at least `atLeast` of its box's pixels.

#include <string>
#include <utility>
#include <vector>

namespace engine {
class Node;
}

namespace testsupport {

using Pieces = std::vector<std::pair<std::string, engine::Node*>>;

// Gtest failures for each piece that is not as above; returns the PNG's path.
std::string shootMoment(const std::string& name, const Pieces& pieces, double atLeast = 0.2);

// The share of the node's box whose pixels change when it is hidden.
double drawnShare(engine::Node* node);

} // namespace testsupport
