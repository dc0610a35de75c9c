#pragma once
// The node kinds a node-graph file may name, each with its loader.
// createWithDefaults() knows the engine's own kinds: Node, Layer,
// LayerColor, Sprite, Scale9Sprite, Label, Menu, MenuItemImage, EditBox. A game
// registers its own kinds (a class name and a loader with a factory);
// registering a name again replaces its loader.

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/ui/NodeLoader.h"

#include <map>
#include <string>

namespace engine {

class NodeLoaderLibrary : public Ref {
public:
    static NodeLoaderLibrary* create();
    static NodeLoaderLibrary* createWithDefaults();

    void registerNodeLoader(const std::string& className, NodeLoader* loader);
    void unregisterNodeLoader(const std::string& className);
    // The loader for a kind, or null.
    NodeLoader* getNodeLoader(const std::string& className) const;

private:
    NodeLoaderLibrary() = default;
    std::map<std::string, RefPtr<NodeLoader>> _loaders;
};

} // namespace engine
