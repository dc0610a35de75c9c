/*
 * Checks by pixels that nodes really appear in the running scene. shootMoment() writes the
 * picture, reads it back to compare its size with the frame, then tests each piece's visibility,
 * position and drawn share. drawnShare() renders the scene with and without the node and compares
 * the two results inside the node's box. Checks are expectations, not assertions, so one bad piece
 * doesn't stop the rest.
 */
#include "tests/support/MomentShots.h"

#include "engine/director/Director.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "hosts/common/Screenshots.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace engine;

namespace testsupport {

double drawnShare(host::FrameRenderer& frame, Scene* scene, Node* node)
{
    const SoftwareRenderer* canvas = frame.draw(scene);
    const std::size_t bytes = static_cast<std::size_t>(canvas->getWidth()) * canvas->getHeight() * 4;
    // A copy is needed because the second draw may reuse the renderer's pixel buffer.
    const std::vector<std::uint8_t> with(canvas->getPixels(), canvas->getPixels() + bytes);
    const bool wasVisible = node->isVisible();
    node->setVisible(false);
    canvas = frame.draw(scene);
    // Restored straight after the draw, so the node is hidden for that one rendering only.
    node->setVisible(wasVisible);
    const Rect box = worldBox(node);
    // World y grows upwards and pixel rows grow downwards, so the box's top left corner gives the
    // smallest row and column, and its bottom right corner the end of both ranges.
    const Vec2 a = canvas->pointToPixel(Vec2(box.origin.x, box.origin.y + box.size.height));
    const Vec2 b = canvas->pointToPixel(Vec2(box.origin.x + box.size.width, box.origin.y));
    long changed = 0, total = 0;
    // Rows and columns are clipped to the canvas, so only the part of the box on it counts:
    // columns -10 to 30 are compared from 0 to 29. If 2,500 of 10,000 compared pixels differ, the
    // share is 0.25.
    for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(canvas->getHeight(), static_cast<int>(b.y)); ++y)
        for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(canvas->getWidth(), static_cast<int>(b.x)); ++x) {
            ++total;
            const std::size_t at = (static_cast<std::size_t>(y) * canvas->getWidth() + x) * 4;
            if (std::memcmp(&with[at], canvas->getPixels() + at, 4) != 0) ++changed;
        }
    return total ? static_cast<double>(changed) / total : 0;
}

std::string shootMoment(const std::string& name, const Pieces& pieces, double atLeast)
{
    SCOPED_TRACE(name);
    Director* director = Director::getInstance();
    const std::string path = std::string(TOYTOWN_BINARY_ROOT) + "/screenshots/" + name + ".png";
    EXPECT_TRUE(host::writeScreenshot(path));
    Image image;
    if (image.initWithFile(path)) {
        EXPECT_EQ(image.getWidth(), static_cast<int>(director->getFrameSize().width));
        EXPECT_EQ(image.getHeight(), static_cast<int>(director->getFrameSize().height));
    } else {
        ADD_FAILURE() << "no picture at " << path;
    }

    const Size visible = director->getVisibleSize();
    const Vec2 origin = director->getVisibleOrigin();
    host::FrameRenderer frame;
    for (const Piece& piece : pieces) {
        if (!piece.node) {
            ADD_FAILURE() << piece.name << " is missing";
            continue;
        }
        EXPECT_TRUE(isShown(piece.node)) << piece.name;
        const Rect box = worldBox(piece.node);
        if (piece.name.find("reaches in from the edge") == std::string::npos) {
            // For a piece that may reach off, a box of 200 by 80 points gives a slack of 50 on
            // every side.
            const float slack = piece.mayReachOff ? 0.25f * std::max(box.size.width, box.size.height) : 0.5f;
            EXPECT_GE(box.origin.x, origin.x - slack) << piece.name << " off the left edge";
            EXPECT_GE(box.origin.y, origin.y - slack) << piece.name << " off the bottom";
            EXPECT_LE(box.getMaxX(), origin.x + visible.width + slack) << piece.name << " off the right edge";
            EXPECT_LE(box.getMaxY(), origin.y + visible.height + slack) << piece.name << " off the top";
        }
        // A share of 0 or more set on the piece wins over the moment's; the default of -1 falls
        // back to it.
        EXPECT_GE(drawnShare(frame, director->getRunningScene(), piece.node), piece.atLeast < 0 ? atLeast : piece.atLeast)
            << piece.name;
    }
    return path;
}

} // namespace testsupport
