/*
 * Finds nodes in the running scene and turns them into world points and touches. Lookups by tag,
 * picture and class share collect, which walks the tree and keeps what a predicate accepts, while
 * byName goes through nodeNamed. tapNode and dragPath then drive the harness frame by frame.
 */
#include "tests/support/TreeQuery.h"

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/EngineHarness.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace engine;

namespace testsupport {

namespace {

Node* rootOr(Node* root) { return root ? root : Director::getInstance()->getRunningScene(); }

// Visits a child before that child's own children. The starting node itself is not visited, so a
// root passed to a lookup through collect is not among its results.
void walk(Node* node, const std::function<void(Node*)>& visit)
{
    if (!node) return;
    for (Node* child : node->getChildren()) {
        visit(child);
        walk(child, visit);
    }
}

std::vector<Node*> collect(Node* root, const std::function<bool(Node*)>& match)
{
    std::vector<Node*> found;
    walk(rootOr(root), [&](Node* n) {
        if (match(n)) found.push_back(n);
    });
    return found;
}

} // namespace

std::vector<Node*> allByTag(int tag, Node* root)
{
    return collect(root, [tag](Node* n) { return n->getTag() == tag; });
}

Node* byName(const std::string& name, Node* root) { return nodeNamed(rootOr(root), name); }

std::vector<Node*> allByPicture(const std::string& picture, Node* root)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findSpriteFrame(picture);
    // The name may exist only as a sheet frame, so the file is loaded only after it has been
    // found.
    Texture2D* file = FileUtils::getInstance()->isFileExist(picture) ? TextureCache::getInstance()->addImage(picture)
                                                                       : nullptr;
    return collect(root, [&](Node* n) {
        auto* sprite = dynamic_cast<Sprite*>(n);
        if (!sprite || !sprite->getSpriteFrame()) return false;
        // Frames are compared by identity: the sprite must hold the very object the cache
        // returned.
        if (frame && sprite->getSpriteFrame() == frame) return true;
        if (!file || sprite->getTexture() != file) return false;
        // The same texture is not enough, as a sprite may show just a part of it. On a texture of
        // 512 by 512, a frame of 64 by 64 is refused.
        const Rect rect = sprite->getSpriteFrame()->getRectInPixels();
        return rect.size.width == static_cast<float>(file->getPixelsWide()) &&
               rect.size.height == static_cast<float>(file->getPixelsHigh());
    });
}

Node* byPicture(const std::string& picture, Node* root)
{
    auto found = allByPicture(picture, root);
    return found.empty() ? nullptr : found.front();
}

std::vector<Node*> allByClass(const std::string& description, Node* root)
{
    return collect(root, [&](Node* n) { return description == n->getDescription(); });
}

Node* byClass(const std::string& description, Node* root)
{
    auto found = allByClass(description, root);
    return found.empty() ? nullptr : found.front();
}

bool isShown(const Node* node)
{
    if (!shownOnScreen(node)) return false;
    // A node can be visible and yet hang in a tree that is not running, so the topmost ancestor
    // has to be the running scene.
    const Node* root = node;
    while (root->getParent()) root = root->getParent();
    return root == Director::getInstance()->getRunningScene();
}

Rect worldBox(const Node* node)
{
    if (!node) return Rect();
    const Size size = node->getContentSize();
    if (size.width <= 0 || size.height <= 0) {
        // A node without a size of its own (a skeleton): its bounding box.
        const Node* parent = node->getParent();
        const Rect box = node->getBoundingBox();
        // The bounding box is in the parent's space and takes the parent's transform, whereas the
        // content rectangle below is in the node's own space.
        return parent ? parent->nodeToWorldTransform().applyToRect(box) : box;
    }
    return node->nodeToWorldTransform().applyToRect(Rect(0, 0, size.width, size.height));
}

Vec2 worldPosition(const Node* node)
{
    if (!node) return Vec2();
    const Node* parent = node->getParent();
    // Without a parent the position already counts as a world point.
    return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

void tapNode(EngineHarness& harness, const Node* node)
{
    if (!node) return;
    harness.tap(worldCentre(node));
}

void dragPath(EngineHarness& harness, const std::vector<Vec2>& points, double secondsPerLeg, int finger, bool lift)
{
    if (points.empty()) return;
    harness.touchDown(finger, points.front());
    harness.frame();
    // Every leg gets the same number of frames, so the finger moves faster on a longer leg. At
    // least one step keeps the division below defined.
    const long steps = std::max(1L, std::lround(secondsPerLeg / EngineHarness::kFrame));
    // A single point has no leg: the finger just goes down there and, with lift set, up again.
    for (std::size_t leg = 1; leg < points.size(); ++leg) {
        const Vec2 from = points[leg - 1];
        const Vec2 to = points[leg];
        for (long i = 1; i <= steps; ++i) {
            harness.touchMove(finger, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            harness.frame();
        }
    }
    // With lift false the finger stays down on the last point, and the caller has to raise it.
    if (lift) {
        harness.touchUp(finger, points.back());
        harness.frame();
    }
}

} // namespace testsupport
