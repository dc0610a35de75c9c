/*
 * Reads node-graph files through one manager that owns the loader library. Its constructor
 * registers the shared library's kinds; a game's own kinds must be registered before a file that
 * names them is read. After destroyInstance() the next sharedInstance() builds a new manager, to
 * which a game has to add its kinds again.
 */
#include "dialogs/PLNodeLoaderManager.h"

#include "dialogs/PLAlertDialog.h"
#include "dialogs/PLMenuItemImage.h"
#include "dialogs/PLModalMenu.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/NodeGraphReader.h"

using namespace engine;

namespace {
PLNodeLoaderManager* gManager = nullptr;
}

PLNodeLoaderManager* PLNodeLoaderManager::sharedInstance()
{
    if (!gManager) gManager = new PLNodeLoaderManager();
    return gManager;
}

void PLNodeLoaderManager::destroyInstance()
{
    if (!gManager) return;
    gManager->release();
    gManager = nullptr;
}

PLNodeLoaderManager::PLNodeLoaderManager() : _library(NodeLoaderLibrary::createWithDefaults())
{
    // The engine's loaders are handed a factory, so they build this library's classes in place of
    // the engine's.
    _library->registerNodeLoader("PLAlertDialog", LayerLoader::create([] { return PLAlertDialog::create(); }));
    _library->registerNodeLoader("PLMenuItemImage",
                                 MenuItemImageLoader::create([] { return PLMenuItemImage::createEmpty(); }));
    _library->registerNodeLoader("PLModalMenu", MenuLoader::create([] { return PLModalMenu::create(); }));
    FileUtils::getInstance()->addSearchPath(kSearchPath);
}

void PLNodeLoaderManager::registerNodeLoader(const std::string& className, NodeLoader* loader)
{
    _library->registerNodeLoader(className, loader);
}

Node* PLNodeLoaderManager::loadNodeFromBuilderFile(const std::string& path)
{
    // The file services may have been started afresh since the manager was.
    FileUtils::getInstance()->addSearchPath(kSearchPath);
    // The reader lasts for one call and uses the manager's library, so kinds registered since the
    // last load count.
    NodeGraphReader reader(_library.get());
    return reader.readNodeGraphFromFile(path);
}

Scene* PLNodeLoaderManager::loadSceneFromBuilderFile(const std::string& path)
{
    Node* root = loadNodeFromBuilderFile(path);
    // Checked first, so a failed load makes no empty scene.
    if (!root) return nullptr;
    Scene* scene = Scene::create();
    scene->addChild(root);
    return scene;
}
