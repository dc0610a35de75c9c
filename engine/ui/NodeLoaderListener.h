#pragma once
// A node told that the reader has finished it: every property, custom
// property and child of its block applied, before it is bound to the
// owner's members and added to its parent.

namespace engine {

class Node;
class NodeLoader;

class NodeLoaderListener {
public:
    virtual ~NodeLoaderListener() = default;
    virtual void onNodeLoaded(Node* node, NodeLoader* loader) = 0;
};

} // namespace engine
