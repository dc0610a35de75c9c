#pragma once
// Finding what to touch the way a player finds it on screen: nodes by name
// (a bare name searched depth-first, or a path "card/buttons/button0" of
// names from the root) and the world point at a node's centre.

#include "engine/base/Geometry.h"

#include <string_view>

namespace engine {
class Node;
}

namespace testsupport {

engine::Node* nodeNamed(engine::Node* root, std::string_view path);
// The centre of the node's content, in world (design) points.
engine::Vec2 worldCentre(const engine::Node* node);
// Visible itself and through every ancestor.
bool shownOnScreen(const engine::Node* node);

} // namespace testsupport
