/*
 * Finds nodes in a JSON dump of the scene tree by the values of their fields. A query is first
 * built from a JSON object, with unknown fields and wrong types refused, and is then tested
 * against the nodes while the tree is walked through its "children" arrays. Small helpers give the
 * centre of a node's box, for aiming a touch, and a readable label for a scene.
 */
#include "hosts/common/NodeQuery.h"

#include "engine/nodes/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace host {

using nlohmann::json;

namespace {

// A field the query leaves unset matches anything, even a node without that key. A field that is
// set needs the key present with the same JSON type: a tag of 3 does not match 3.0 or "3".
template <typename T>
bool fieldIs(const json& node, const char* key, const std::optional<T>& wanted)
{
    if (!wanted) return true;
    auto it = node.find(key);
    if (it == node.end()) return false;
    if constexpr (std::is_same_v<T, std::string>)
        return it->is_string() && it->template get_ref<const std::string&>() == *wanted;
    else if constexpr (std::is_same_v<T, bool>)
        return it->is_boolean() && it->template get<bool>() == *wanted;
    else
        return it->is_number_integer() && it->template get<long long>() == *wanted;
}

// Walks depth first and lists a parent before its children. A match does not end the descent, so
// nodes nested inside a matching node are found as well.
void collect(const json& node, const NodeQuery& query, std::vector<const json*>& out)
{
    if (!node.is_object()) return;
    if (query.matches(node)) out.push_back(&node);
    auto children = node.find("children");
    if (children == node.end() || !children->is_array()) return;
    for (const json& child : *children) collect(child, query, out);
}

} // namespace

// All set fields must agree, so a query with none set matches every node object.
bool NodeQuery::matches(const json& node) const
{
    return fieldIs(node, "class", className) && fieldIs(node, "name", name) && fieldIs(node, "picture", picture) &&
           fieldIs(node, "text", text) && fieldIs(node, "tag", tag) && fieldIs(node, "visible", visible) &&
           fieldIs(node, "shown", shown);
}

bool nodeQueryFrom(const json& fields, const std::vector<std::string>& ignored, NodeQuery& query, std::string& error)
{
    // Starts from an empty query, so nothing carries over from an earlier use. After an error it
    // may hold the fields read so far and should not be used.
    query = NodeQuery{};
    if (!fields.is_object()) {
        error = "a query is an object";
        return false;
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::string& key = it.key();
        const json& value = it.value();
        // Lets the caller keep its own fields in the same object as the query without their being
        // refused as unknown.
        if (std::find(ignored.begin(), ignored.end(), key) != ignored.end()) continue;
        // Each key selects the member it fills. At most one of the two pointers is set; when both
        // are null the key is either "tag" or unknown.
        std::optional<std::string>* text = key == "class"     ? &query.className
                                           : key == "name"    ? &query.name
                                           : key == "picture" ? &query.picture
                                           : key == "text"    ? &query.text
                                                              : nullptr;
        std::optional<bool>* flag = key == "visible" ? &query.visible : key == "shown" ? &query.shown : nullptr;
        if (text) {
            if (!value.is_string()) {
                error = "\"" + key + "\" wants a string";
                return false;
            }
            *text = value.get<std::string>();
        } else if (flag) {
            if (!value.is_boolean()) {
                error = "\"" + key + "\" wants true or false";
                return false;
            }
            *flag = value.get<bool>();
        } else if (key == "tag") {
            if (!value.is_number_integer()) {
                error = "\"tag\" wants a whole number";
                return false;
            }
            query.tag = value.get<long long>();
        } else {
            error = "unknown field \"" + key + "\"";
            return false;
        }
    }
    return true;
}

// The results point into the given tree, so it must outlive them and stay unchanged while they are
// used. No match gives an empty list.
std::vector<const json*> findNodes(const json& tree, const NodeQuery& query)
{
    std::vector<const json*> out;
    collect(tree, query, out);
    return out;
}

void boxCentre(const json& node, double& x, double& y)
{
    // A node without a box yields (0, 0), which the caller cannot tell from a box really centred
    // there.
    x = y = 0;
    auto box = node.find("box");
    if (box == node.end() || !box->is_object()) return;
    // A missing or non-numeric entry counts as 0. With x 10 and w 40 the centre lies at 30;
    // without w it would be 10.
    auto number = [&](const char* key) {
        auto it = box->find(key);
        return it != box->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    x = number("x") + number("w") / 2;
    y = number("y") + number("h") / 2;
}

// Prefers the scene's own name. An unnamed ordinary scene is described by its first child, while a
// transition or an empty scene is described by itself; a null scene gives an empty label.
std::string sceneLabel(const engine::Scene* scene)
{
    if (!scene) return "";
    if (!scene->getName().empty()) return scene->getName();
    const auto& children = scene->getChildren();
    if (scene->isTransition() || children.empty()) return scene->getDescription();
    return children.front()->getDescription();
}

} // namespace host
