// Node-graph reader: any bytes give a tree or nothing, without a fault,
// with the shared library's own kinds (alert dialog, one-picture button,
// modal menu) binding members, selectors and custom properties; the tree
// is then drawn and its buttons pressed.
#include "dialogs/PLNodeLoaderManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Node.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/NodeGraphReader.h"

#include <cstdint>
#include <string>

using namespace engine;

namespace {
void pressEveryButton(Node* node, int& budget)
{
    for (Node* child : node->getChildren()) {
        if (--budget < 0) return;
        if (auto* item = dynamic_cast<MenuItem*>(child)) item->activate();
        pressEveryButton(child, budget);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SoftwareRenderer* renderer = [] {
        setLogToStderr(false);
        setLogSink([](const std::string&) {});
        Director::getInstance()->setFrameSize(Size(64, 64));
        Director::getInstance()->setDesignResolutionSize(64, 64, ResolutionPolicy::NoBorder);
        return new SoftwareRenderer(16, 16);
    }();
    NodeGraphReader reader(PLNodeLoaderManager::sharedInstance()->getNodeLoaderLibrary());
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (Node* root = reader.readNodeGraphFromText(text, "fuzz.ui")) {
        RefPtr<Node> keep(root);
        root->visit(*renderer, AffineTransform::identity());
        int budget = 200;
        pressEveryButton(root, budget);
    }
    AutoreleasePool::current().clear();
    return 0;
}
