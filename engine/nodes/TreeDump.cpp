/*
 * Walks a node tree and turns it into JSON and, where text is wanted, into indented lines.
 * describeTree() works out the transform and visibility that root inherits from its ancestors, and
 * describe() carries both down the recursion, so a dump of a subtree still gives world boxes and
 * true visibility. dumpTree() prints from that JSON and not from the nodes, so a field added to
 * describe() reaches the text only once dumpLine() prints it too.
 */
#include "engine/nodes/TreeDump.h"

#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/Slot.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace engine {

namespace {

using nlohmann::json;

// Works in double: 0.12345 becomes 123.45, rounds to 123 and comes back as 0.123. Infinities and
// NaN pass through untouched.
double rounded(float value)
{
    if (!std::isfinite(value)) return value;
    return std::round(static_cast<double>(value) * 1000.0) / 1000.0;
}

// For an image menu item the sprite is the image of its current state, not the item itself; null
// when the item shows no image or one that is not a sprite.
const Sprite* shownSprite(const Node* node)
{
    if (auto* item = dynamic_cast<const MenuItemSprite*>(node))
        return dynamic_cast<const Sprite*>(item->getShownImage());
    return dynamic_cast<const Sprite*>(node);
}

// Nodes whose own pixels fade with their opacity; containers draw nothing.
bool opacityShows(const Node* node)
{
    return dynamic_cast<const Sprite*>(node) || dynamic_cast<const LayerColor*>(node) ||
           dynamic_cast<const DrawNode*>(node) || dynamic_cast<const ParticleSystem*>(node) ||
           dynamic_cast<const ProgressTimer*>(node) || dynamic_cast<const Scale9Sprite*>(node) ||
           dynamic_cast<const SkeletonAnimation*>(node);
}

int displayedOpacity(const Node* node)
{
    if (auto* item = dynamic_cast<const MenuItemSprite*>(node)) {
        const Node* image = item->getShownImage();
        // An item without an image counts as fully transparent, so describe() reports it as not
        // shown.
        return image ? image->getDisplayedOpacity() : 0;
    }
    return node->getDisplayedOpacity();
}

// parentToWorld maps the space of the node's parent to the world; ancestorsVisible leaves out the
// node's own flag.
json describe(const Node* node, const AffineTransform& parentToWorld, bool ancestorsVisible)
{
    json out;
    out["class"] = node->getDescription();
    out["tag"] = node->getTag();
    out["z"] = node->getZOrder();
    out["name"] = node->getName();
    out["id"] = node->getSerial();
    if (const Sprite* sprite = shownSprite(node); sprite && !sprite->getPictureName().empty())
        out["picture"] = sprite->getPictureName();
    if (auto* label = dynamic_cast<const Label*>(node)) out["text"] = label->getString();
    const bool visible = node->isVisible();
    bool shown = ancestorsVisible && visible;
    // Opacity counts only for nodes that draw: a plain container at opacity 0 is still shown if
    // the visible flags allow it.
    if (shown && (opacityShows(node) || dynamic_cast<const MenuItemSprite*>(node)))
        shown = displayedOpacity(node) > 0;
    out["visible"] = visible;
    out["shown"] = shown;
    out["opacity"] = node->getOpacity();
    out["scale"] = {rounded(node->getScaleX()), rounded(node->getScaleY())};
    out["rotation"] = rounded(node->getRotation());
    // The bounding box is already in the parent's space, so the node's own transform must not be
    // applied to it again.
    const Rect box = parentToWorld.applyToRect(node->getBoundingBox());
    out["box"] = {{"x", rounded(box.origin.x)},
                  {"y", rounded(box.origin.y)},
                  {"w", rounded(box.size.width)},
                  {"h", rounded(box.size.height)}};
    if (auto* item = dynamic_cast<const MenuItem*>(node)) out["enabled"] = item->isEnabled();
    if (auto* skeleton = dynamic_cast<const SkeletonAnimation*>(node)) {
        json slots = json::array();
        for (const Slot& slot : skeleton->getSkeleton().getSlots()) {
            const RegionAttachment* attachment = slot.getAttachment();
            slots.push_back({{"name", slot.getName()}, {"attachment", attachment ? attachment->getName() : ""}});
        }
        // Written even when the array is empty, so the key itself marks a skeleton for dumpLine().
        out["slots"] = std::move(slots);
    }
    json children = json::array();
    // Children are placed in this node's space: the node's own transform comes first, then the
    // parent's.
    const AffineTransform toWorld = node->nodeToParentTransform().concat(parentToWorld);
    // Passes on the flags and not `shown`: a sprite at opacity 0 does not by itself mark its
    // children as hidden, since those that draw are judged by their own displayed opacity.
    for (const Node* child : node->getChildren()) children.push_back(describe(child, toWorld, ancestorsVisible && visible));
    out["children"] = std::move(children);
    return out;
}

// %g drops trailing zeros and keeps six significant digits: 320.0 prints as 320 and 1234.567 as
// 1234.57, so large values are coarser here than in the JSON.
std::string number(const json& value)
{
    if (!value.is_number_float()) return value.dump();
    char text[32];
    std::snprintf(text, sizeof text, "%g", value.get<double>());
    return text;
}

void dumpLine(const json& node, int depth, std::string& out)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += node["class"].get<std::string>();
    out += " tag=" + node["tag"].dump() + " z=" + node["z"].dump() + " id=" + node["id"].dump();
    if (const std::string& name = node["name"].get_ref<const std::string&>(); !name.empty()) out += " name=" + name;
    if (node.contains("picture")) out += " picture=" + node["picture"].get<std::string>();
    // dump() quotes the string and escapes line breaks, so a label of several lines still takes
    // one line of output.
    if (node.contains("text")) out += " text=" + node["text"].dump();
    out += " visible=" + std::to_string(node["visible"].get<bool>() ? 1 : 0);
    out += " shown=" + std::to_string(node["shown"].get<bool>() ? 1 : 0);
    out += " opacity=" + node["opacity"].dump();
    out += " scale=(" + number(node["scale"][0]) + "," + number(node["scale"][1]) + ")";
    out += " rotation=" + number(node["rotation"]);
    const json& box = node["box"];
    out += " box=(" + number(box["x"]) + "," + number(box["y"]) + "," + number(box["w"]) + "," + number(box["h"]) +
           ")";
    if (node.contains("enabled")) out += " enabled=" + std::to_string(node["enabled"].get<bool>() ? 1 : 0);
    if (node.contains("slots")) {
        out += " slots=[";
        bool first = true;
        for (const json& slot : node["slots"]) {
            if (!first) out += ' ';
            first = false;
            out += slot["name"].get<std::string>() + ":" + slot["attachment"].get<std::string>();
        }
        out += "]";
    }
    out += '\n';
    for (const json& child : node["children"]) dumpLine(child, depth + 1, out);
}

} // namespace

json describeTree(const Node* root)
{
    if (!root) return nullptr;
    bool ancestorsVisible = true;
    // describe() looks only downward, so a hidden ancestor above root has to be found here.
    for (const Node* p = root->getParent(); p; p = p->getParent()) ancestorsVisible = ancestorsVisible && p->isVisible();
    const AffineTransform parentToWorld =
        root->getParent() ? root->getParent()->nodeToWorldTransform() : AffineTransform::identity();
    return describe(root, parentToWorld, ancestorsVisible);
}

std::string dumpTree(const Node* root)
{
    std::string out;
    if (root) dumpLine(describeTree(root), 0, out);
    return out;
}

} // namespace engine
