#pragma once
// A text picture of a node tree: one line a node, indented by depth, with
// class, tag, position, size and visibility.

#include <string>

namespace engine {

class Node;

std::string dumpTree(const Node* root);

} // namespace engine
