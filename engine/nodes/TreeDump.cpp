#include "engine/nodes/TreeDump.h"

#include "engine/nodes/Node.h"

#include <cstdio>

namespace engine {

namespace {
void dumpNode(const Node* node, int depth, std::string& out)
{
    char line[256];
    std::snprintf(line, sizeof line, "%*s%s tag=%d pos=(%.1f,%.1f) size=(%.1f,%.1f) visible=%d", depth * 2, "",
                  node->getDescription(), node->getTag(), node->getPosition().x, node->getPosition().y,
                  node->getContentSize().width, node->getContentSize().height, node->isVisible() ? 1 : 0);
    out += line;
    if (!node->getName().empty()) out += " name=" + node->getName();
    out += '\n';
    for (const Node* child : node->getChildren()) dumpNode(child, depth + 1, out);
}
}

std::string dumpTree(const Node* root)
{
    std::string out;
    if (root) dumpNode(root, 0, out);
    return out;
}

} // namespace engine
