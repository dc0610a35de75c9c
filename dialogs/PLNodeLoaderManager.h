#pragma once
// Loads nodes and whole scenes from node-graph files ("ubf/" is added to
// the file search paths, where the shipped files live).
//
// The loader library starts with the engine's kinds and the shared
// library's own: "PLAlertDialog", "PLMenuItemImage", "PLModalMenu". A game
// adds its kinds with registerNodeLoader(). One manager per process:
// created by the first sharedInstance(), dropped by destroyInstance().

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/ui/NodeLoaderLibrary.h"

#include <string>

namespace engine {
class Node;
class Scene;
}

class PLNodeLoaderManager : public engine::Ref {
public:
    static constexpr const char* kSearchPath = "ubf";

    static PLNodeLoaderManager* sharedInstance();
    static void destroyInstance();

    void registerNodeLoader(const std::string& className, engine::NodeLoader* loader);
    engine::NodeLoaderLibrary* getNodeLoaderLibrary() const { return _library.get(); }

    // The file's root node (autoreleased), or null (logged).
    engine::Node* loadNodeFromBuilderFile(const std::string& path);
    // The root node in a new scene, or null.
    engine::Scene* loadSceneFromBuilderFile(const std::string& path);

private:
    PLNodeLoaderManager();
    engine::RefPtr<engine::NodeLoaderLibrary> _library;
};
