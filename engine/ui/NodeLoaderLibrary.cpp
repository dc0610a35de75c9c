/*
 * Maps class names to shared loader objects, so that a kind is looked up by its name at run time.
 * A library starts empty or with the engine kinds registered, and both ways end in the same map,
 * so a game can replace or remove a built-in kind like its own.
 */
#include "engine/ui/NodeLoaderLibrary.h"

#include "engine/base/Log.h"

namespace engine {

NodeLoaderLibrary* NodeLoaderLibrary::create()
{
    auto* library = new NodeLoaderLibrary();
    library->autorelease();
    return library;
}

NodeLoaderLibrary* NodeLoaderLibrary::createWithDefaults()
{
    NodeLoaderLibrary* library = create();
    library->registerNodeLoader("Node", NodeLoader::create());
    library->registerNodeLoader("Layer", LayerLoader::create());
    library->registerNodeLoader("LayerColor", LayerColorLoader::create());
    library->registerNodeLoader("Sprite", SpriteLoader::create());
    library->registerNodeLoader("Scale9Sprite", Scale9SpriteLoader::create());
    library->registerNodeLoader("Label", LabelLoader::create());
    library->registerNodeLoader("Menu", MenuLoader::create());
    library->registerNodeLoader("MenuItemImage", MenuItemImageLoader::create());
    library->registerNodeLoader("EditBox", EditBoxLoader::create());
    return library;
}

void NodeLoaderLibrary::registerNodeLoader(const std::string& className, NodeLoader* loader)
{
    // A refused call leaves the map as it was, so an earlier loader under that name stays.
    if (className.empty() || !loader) {
        log("NodeLoaderLibrary: a loader needs a class name and a loader");
        return;
    }
    _loaders[className] = loader;
}

void NodeLoaderLibrary::unregisterNodeLoader(const std::string& className) { _loaders.erase(className); }

NodeLoader* NodeLoaderLibrary::getNodeLoader(const std::string& className) const
{
    auto it = _loaders.find(className);
    // The map keeps its reference; the caller gets a plain pointer.
    return it == _loaders.end() ? nullptr : it->second.get();
}

} // namespace engine
