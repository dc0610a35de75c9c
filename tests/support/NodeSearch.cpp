/*
 * Finds nodes by name and tells where they are and whether they show. A bare name is searched
 * through the whole tree below the root, while a path goes down one level of direct children per
 * name.
 */
#include "tests/support/NodeSearch.h"

#include "engine/nodes/Node.h"

namespace testsupport {

namespace {
engine::Node* findDepthFirst(engine::Node* root, std::string_view name)
{
    for (engine::Node* child : root->getChildren()) {
        // A child is tested before its own subtree, and the root itself is never a match.
        if (child->getName() == name) return child;
        if (engine::Node* found = findDepthFirst(child, name)) return found;
    }
    return nullptr;
}
}

engine::Node* nodeNamed(engine::Node* root, std::string_view path)
{
    if (!root) return nullptr;
    if (path.find('/') == std::string_view::npos) return findDepthFirst(root, path);
    engine::Node* node = root;
    while (node && !path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        engine::Node* next = nullptr;
        for (engine::Node* child : node->getChildren())
            if (child->getName() == name) next = child;
        node = next;
        // "card/buttons" leaves "buttons", then an empty path, which ends the walk.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return node;
}

engine::Vec2 worldCentre(const engine::Node* node)
{
    const engine::Size size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

bool shownOnScreen(const engine::Node* node)
{
    for (const engine::Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return node != nullptr;
}

} // namespace testsupport
