#pragma once
// Finding nodes in the tree description (engine/nodes/TreeDump.h), the
// way the driver's `find` and the autoplay look for what to touch. Every
// field given must match exactly; a query with no fields matches every node.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace host {

struct NodeQuery {
    std::optional<std::string> className, name, picture, text;
    std::optional<long long> tag;
    std::optional<bool> visible, shown;

    bool matches(const nlohmann::json& node) const;
};

// The query in a request's fields "class", "name", "picture", "text",
// "tag", "visible", "shown" (other fields named in `ignored` are skipped);
// false with a message for a wrong type or an unknown field.
bool nodeQueryFrom(const nlohmann::json& fields, const std::vector<std::string>& ignored, NodeQuery& query,
                   std::string& error);

// Every node of the tree that matches, depth first in drawing order, so
// the last one is drawn on top.
std::vector<const nlohmann::json*> findNodes(const nlohmann::json& tree, const NodeQuery& query);

// The centre of a node's world box, in design points.
void boxCentre(const nlohmann::json& node, double& x, double& y);

// The running scene as the trace names it: its name, else its first
// layer's class (a transition: its own class).
std::string sceneLabel(const engine::Scene* scene);

} // namespace host
