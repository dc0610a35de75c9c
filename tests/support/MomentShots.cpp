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

double drawnShare(Node* node)
{
    host::FrameRenderer frame;
    Scene* scene = Director::getInstance()->getRunningScene();
    const SoftwareRenderer* canvas = frame.draw(scene);
    const std::size_t bytes = static_cast<std::size_t>(canvas->getWidth()) * canvas->getHeight() * 4;
    const std::vector<std::uint8_t> with(canvas->getPixels(), canvas->getPixels() + bytes);
    const bool visible = node->isVisible();
    node->setVisible(false);
    canvas = frame.draw(scene);
    node->setVisible(visible);
    const Rect box = worldBox(node);
    const Vec2 a = canvas->pointToPixel(Vec2(box.origin.x, box.origin.y + box.size.height));
    const Vec2 b = canvas->pointToPixel(Vec2(box.origin.x + box.size.width, box.origin.y));
    long changed = 0, total = 0;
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
    const std::string path = std::string(TOYTOWN_BINARY_ROOT) + "/screenshots/" + name + ".png";
    EXPECT_TRUE(host::writeScreenshot(path));
    Image image;
    EXPECT_TRUE(image.initWithFile(path));
    EXPECT_EQ(image.getWidth(), static_cast<int>(Director::getInstance()->getFrameSize().width));

    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();
    for (const auto& [piece, node] : pieces) {
        if (!node) {
            ADD_FAILURE() << piece << " is missing";
            continue;
        }
        EXPECT_TRUE(isShown(node)) << piece;
        const Rect box = worldBox(node);
        if (piece.find("reaches in from the edge") == std::string::npos) {
            EXPECT_GE(box.origin.x, origin.x - 0.5f) << piece << " off the left edge";
            EXPECT_GE(box.origin.y, origin.y - 0.5f) << piece << " off the bottom";
            EXPECT_LE(box.origin.x + box.size.width, origin.x + visible.width + 0.5f) << piece << " off the right edge";
            EXPECT_LE(box.origin.y + box.size.height, origin.y + visible.height + 0.5f) << piece << " off the top";
        }
        EXPECT_GE(drawnShare(node), atLeast) << piece;
    }
    return path;
}

} // namespace testsupport
