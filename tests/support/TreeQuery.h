#pragma once
// Finding what a player sees in the running scene's node tree, and
// touching it where it stands on screen: whole-level tests reach the game
// only through these and the harness's touches, never through scene code.
//
// Lookups walk the tree depth-first in drawing order from the running
// scene (or `root`). A picture name is what the game loads: a file or a
// sheet frame ("Tools/kw_sponge.png"); a sprite shows it when its frame is
// that sheet frame or the whole of that file's texture.

#include "engine/base/Geometry.h"
#include "tests/support/NodeSearch.h"

#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace testsupport {

class EngineHarness;

std::vector<engine::Node*> allByTag(int tag, engine::Node* root = nullptr);
// nodeNamed() from the running scene (a bare name or a path of names).
engine::Node* byName(const std::string& name, engine::Node* root = nullptr);
std::vector<engine::Node*> allByPicture(const std::string& picture, engine::Node* root = nullptr);
engine::Node* byPicture(const std::string& picture, engine::Node* root = nullptr);
// By the class name the tree dump shows ("PLTray", "SkeletonAnimation").
engine::Node* byClass(const std::string& description, engine::Node* root = nullptr);
std::vector<engine::Node*> allByClass(const std::string& description, engine::Node* root = nullptr);

// Shown on screen (shownOnScreen) and inside the running scene.
bool isShown(const engine::Node* node);
// The node's content box in world points (a node without a size, such as
// a skeleton, by its bounding box); its centre is worldCentre().
engine::Rect worldBox(const engine::Node* node);
// Where the node stands (its position through its parent), world points.
engine::Vec2 worldPosition(const engine::Node* node);

// A tap at the node's world centre (no-op for null: the caller asserts).
void tapNode(EngineHarness& harness, const engine::Node* node);
// Finger down at `from`, one move a frame to `to` over `seconds`, up.
void dragPath(EngineHarness& harness, const std::vector<engine::Vec2>& points, double secondsPerLeg, int finger = 0,
              bool lift = true);

} // namespace testsupport
