/*
 * Draws the scene twice, with the node and without it, and compares the pixels inside the node's
 * world box. A node covered by something opaque changes nothing and scores 0, even though it is
 * marked visible. The node's visibility is put back before the comparison.
 */
#include "tests/support/DrawnShare.h"

#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "hosts/common/Screenshots.h"
#include "tests/support/TreeQuery.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace engine;

namespace testsupport {

double drawnShare(host::FrameRenderer& frame, Scene* scene, Node* node)
{
    const SoftwareRenderer* canvas = frame.draw(scene);
    const std::size_t bytes = static_cast<std::size_t>(canvas->getWidth()) * canvas->getHeight() * 4;
    // A copy, so the second draw cannot overwrite the first picture.
    const std::vector<std::uint8_t> with(canvas->getPixels(), canvas->getPixels() + bytes);
    const bool wasVisible = node->isVisible();
    node->setVisible(false);
    canvas = frame.draw(scene);
    node->setVisible(wasVisible);
    const Rect box = worldBox(node);
    // World y grows upwards and pixel rows grow downwards, so the box's top left corner gives the
    // smallest row and column.
    const Vec2 a = canvas->pointToPixel(Vec2(box.origin.x, box.origin.y + box.size.height));
    const Vec2 b = canvas->pointToPixel(Vec2(box.origin.x + box.size.width, box.origin.y));
    long changed = 0, total = 0;
    for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(canvas->getHeight(), static_cast<int>(b.y)); ++y)
        for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(canvas->getWidth(), static_cast<int>(b.x)); ++x) {
            ++total;
            const std::size_t at = (static_cast<std::size_t>(y) * canvas->getWidth() + x) * 4;
            if (std::memcmp(&with[at], canvas->getPixels() + at, 4) != 0) ++changed;
        }
    // Only pixels on the canvas are counted: 50 changed out of 200 give 0.25.
    return total ? static_cast<double>(changed) / total : 0;
}

} // namespace testsupport
