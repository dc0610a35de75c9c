#pragma once
// The node tree as data: what --dump-tree prints, what the automation
// driver sends and what the autoplay reads. Every node is one object:
//
//   class     the node's class (Node::getDescription)
//   tag, z    the tag and local z-order
//   name      the node's name ("" when none)
//   id        Node::getSerial(): the same while the node lives, never reused
//   picture   sprites: the file or sheet-frame name shown; image menu items:
//             the picture of the state shown (normal, pressed, disabled);
//             absent for nodes without a named picture
//   text      labels only
//   visible   the node's own flag
//   shown     visible with every ancestor and, for a node that draws
//             (sprites, labels, colour layers, draw nodes, skeletons,
//             particles, image menu items), a displayed opacity above 0
//   opacity   the node's own, 0..255
//   scale     [x, y]; rotation: degrees, positive clockwise
//   box       the world bounding box in design points {x, y, w, h}, (x, y)
//             its lower-left corner
//   enabled   menu items only
//   slots     skeletons only: [{name, attachment}] in drawing order
//             (attachment "" for an empty slot)
//   children  the same objects, in drawing order
//
// Reals are rounded to a thousandth of a point, so the description of a
// replayed run compares equal text for text.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace engine {

class Node;

// The description of root and everything under it; null for a null root.
nlohmann::json describeTree(const Node* root);
// The same description as text: one line a node, indented two spaces a
// level ("Sprite tag=3 z=0 id=41 picture=kw_bg.png ... box=(0,0,320,568)").
std::string dumpTree(const Node* root);

} // namespace engine
