// The map drawn by the software renderer on a tall phone (640x1136) and on
// a tablet (768x1024), written as PNG under the build folder
// (screenshots/map_*.png) and read back: each picture stands where the
// map places it, at both sizes.

#include "tests/scenes/map_fixture.h"

#include "engine/nodes/Image.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "hosts/common/Screenshots.h"

#include <gtest/gtest.h>

#include "engine/actions/ActionManager.h"
#include "engine/nodes/Menu.h"
#include "engine/render/SoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <string>

using namespace engine;
using namespace testsupport;

namespace {

// Whether a part of the town reaches the screen is judged by drawing the running scene twice, once
// with that node hidden, and counting the pixels that differ. A ScreenCase supplies the window and
// design sizes, which options() passes to the harness. Each test opens the map, lets it settle and
// removes all running actions, so that nothing else moves between two drawings. The first test
// then measures each picture's share, while the second compares the brightness of chosen points
// with and without the spotlight.
struct ScreenCase {
    const char* name;
    Size frame;
    Size design;   // as the launch computes it for that frame
};

// gtest finds this overload by argument-dependent lookup and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class MapScreenshotTest : public maptest::MapTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    testsupport::HarnessOptions options() const override
    {
        testsupport::HarnessOptions o;
        o.frame = GetParam().frame;
        o.design = GetParam().design;
        return o;
    }

    // The share of the node's on-screen box whose pixels change when the
    // node is hidden: what of it the screen really shows.
    double shownShare(host::FrameRenderer& frame, Node* node)
    {
        Scene* scene = h().runningScene();
        const SoftwareRenderer* canvas = frame.draw(scene);
        // A copy, so that the comparison does not depend on the canvas keeping the first picture
        // once the scene is drawn again.
        const std::vector<std::uint8_t> with(canvas->getPixels(),
                                             canvas->getPixels() + canvas->getWidth() * canvas->getHeight() * 4);
        // A node that was already hidden gives two equal pictures and so a share of 0. It is left
        // visible afterwards in either case, which is why the parts expected to be hidden are
        // measured last.
        node->setVisible(false);
        canvas = frame.draw(scene);
        node->setVisible(true);

        const Size size = node->getContentSize();
        const Rect box = node->nodeToWorldTransform().applyToRect(Rect(0, 0, size.width, size.height));
        // World y grows upwards and pixel rows grow downwards, so the box's top left pixel comes
        // from its least x and greatest y.
        const Vec2 a = canvas->pointToPixel(Vec2(box.getMinX(), box.getMaxY()));
        const Vec2 b = canvas->pointToPixel(Vec2(box.getMaxX(), box.getMinY()));
        // Only the part of the box on the canvas counts: on a canvas 640 wide, a box from 600 to
        // 700 is judged by columns 600 to 639.
        const int x0 = std::max(0, static_cast<int>(a.x)), y0 = std::max(0, static_cast<int>(a.y));
        const int x1 = std::min(canvas->getWidth(), static_cast<int>(b.x));
        const int y1 = std::min(canvas->getHeight(), static_cast<int>(b.y));
        long changed = 0, total = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                ++total;
                // Four bytes a pixel, row by row: at width 640, pixel (10, 2) starts at byte (2 *
                // 640 + 10) * 4 = 5160. A difference in one channel is enough to count.
                const std::size_t at = (static_cast<std::size_t>(y) * canvas->getWidth() + x) * 4;
                if (std::memcmp(&with[at], canvas->getPixels() + at, 4) != 0) ++changed;
            }
        // A box wholly off the canvas has no pixels; it yields 0 instead of a division by zero,
        // and so misses its minimum.
        return total ? static_cast<double>(changed) / total : 0;
    }

    // The background's picture standing at this fraction of it (the n-th
    // in drawing order when several stand there); `drift` allows for a
    // picture that moves from side to side.
    Sprite* sceneryAt(ChooseScene* m, Vec2 fraction, int nth = 0, float drift = 0.01f) const
    {
        Sprite* bg = mapBackground(*harness);
        const Size size = bg->getContentSize();
        const Vec2 at(size.width * fraction.x, size.height * fraction.y);
        for (Node* child : bg->getChildren()) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            if (!sprite || sprite == mapAmbulance(*harness)) continue;
            const Vec2 p = sprite->getPosition();
            // The count goes down only when the position matches, because && stops at the first
            // false term. With nth = 2, two matching sprites are passed over and the third is
            // returned. The drift widens x only; y must always fit.
            if (std::fabs(p.y - at.y) < 0.01f && std::fabs(p.x - at.x) <= drift && nth-- == 0) return sprite;
        }
        return nullptr;
    }
};

TEST_P(MapScreenshotTest, EveryPartOfTheTownIsWhereTheMapPlacesIt)
{
    const ScreenCase& c = GetParam();
    ChooseScene* m = openMap({.progression = 3, .previewNumber = 3, .ambulancePosition = 6, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    h().advance(0.6);   // the preview has popped in
    // Stop the town moving, so that two drawings differ only by what is hidden.
    Director::getInstance()->getActionManager()->removeAllActions();

    const std::string path = std::string(TOYTOWN_BINARY_ROOT) + "/screenshots/map_" + c.name + ".png";
    ASSERT_TRUE(host::writeScreenshot(path));
    Image image;
    ASSERT_TRUE(image.initWithFile(path));
    // The picture has the window's pixels, not the design's points: 640 wide for a design 320
    // wide.
    EXPECT_EQ(image.getWidth(), static_cast<int>(c.frame.width));
    EXPECT_EQ(image.getHeight(), static_cast<int>(c.frame.height));

    struct Shown {
        std::string name;
        Node* node;
        double atLeast;   // of its box the screen shows
    };
    // Clear pixels and pixels covered by later pictures do not change when a node is hidden, so
    // the minimum varies by part. The toy store's back and front stand on one spot, and the back
    // needs only 8 % against the front's 50 %. The mists were stopped somewhere in their swing,
    // hence the drift of 20.5.
    std::vector<Shown> parts = {
        {"ambulance", mapAmbulance(h()), 0.3},
        {"preview 3", mapPreview(h(), 3), 0.3},
        {"maker button", named<Menu>(h(), "map/levels")->getChildByTag(ChooseScene::kMakerButtonTag), 0.5},
        {"cog", h().nodeNamed("cog"), 0.3},
        {"tree 1", named<Sprite>(h(), "tree" + std::to_string(1)), 0.3},
        {"tree 2 (half off the right edge)", named<Sprite>(h(), "tree" + std::to_string(2)), 0.3},
        {"factory", mapBackground(h())->getChildByTag(ChooseScene::kFactoryTag), 0.5},
        {"hydrant", mapBackground(h())->getChildByTag(ChooseScene::kHydrantTag), 0.3},
        {"toy store back", sceneryAt(m, {0.275f, 0.702f}, 0), 0.08},
        {"toy store middle", named<Sprite>(h(), "toyStoreMiddle"), 0.15},
        {"toy store front", sceneryAt(m, {0.275f, 0.702f}, 2), 0.5},
        {"fire station", sceneryAt(m, {0.624f, 0.663f}), 0.5},
        {"candy store", sceneryAt(m, {0.175f, 0.557f}), 0.5},
        {"pothole", sceneryAt(m, {0.32f, 0.32f}), 0.2},
        {"bridge (under preview 3)", sceneryAt(m, {0.545f, 0.4875f}), 0.2},
        {"mist", sceneryAt(m, {0.8f, 0.76f}, 0, 20.5f), 0.2},
        {"flipped mist", sceneryAt(m, {0.95f, 0.75f}, 0, 20.5f), 0.2},
    };
    for (int level = 1; level <= ChooseScene::kLevelCount; ++level)
        parts.push_back({"level button " + std::to_string(level), mapLevelButton(h(), level), 0.5});
    for (Node* lock : mapLocks(h())) parts.push_back({"lock", lock, 0.5});
    EXPECT_EQ(mapLocks(h()).size(), 5u);

    host::FrameRenderer frame;
    for (const Shown& part : parts) {
        // sceneryAt() returns null when nothing stands at the expected place, so a moved picture
        // is reported here by name before shownShare() would use the pointer.
        ASSERT_NE(part.node, nullptr) << part.name;
        EXPECT_GE(shownShare(frame, part.node), part.atLeast) << part.name << " on " << c.name;
    }
    // Hidden until a jump.
    EXPECT_EQ(shownShare(frame, named<Sprite>(h(), "fish" + std::to_string(1))), 0) << "fish 1";
    EXPECT_EQ(shownShare(frame, mapPreview(h(), 1)), 0) << "preview 1";
}

TEST_P(MapScreenshotTest, FirstVisitDimsAllButTheFirstPatient)
{
    const ScreenCase& c = GetParam();
    ChooseScene* m = openMap({});
    ASSERT_NE(m, nullptr);
    h().advance(2.2);
    tapOn(h(), named<MenuItem>(h(), "introContinue"));
    h().advance(2.8);   // the spotlight has faded in
    ASSERT_NE(h().nodeNamed("spotlight"), nullptr);
    ASSERT_TRUE(host::writeScreenshot(std::string(TOYTOWN_BINARY_ROOT) + "/screenshots/map_intro_" + c.name + ".png"));
    Director::getInstance()->getActionManager()->removeAllActions();

    host::FrameRenderer frame;
    auto brightness = [&](const SoftwareRenderer* canvas, Vec2 p) {
        const Vec2 px = canvas->pointToPixel(p);
        const Color4B colour = canvas->colorAt(static_cast<int>(px.x), static_cast<int>(px.y));
        return colour.r + colour.g + colour.b;
    };
    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 light = h().nodeNamed("spotlight")->getPosition();
    const Vec2 far[] = {{8, visible.height - 60}, {visible.width - 8, 8}, {visible.width - 8, visible.height - 80},
                        {8, 8}, {visible.width / 2, visible.height * 0.7f}};
    // The hand may cover the light's centre: look beside it.
    const Vec2 near = light + Vec2(-30, 30);

    // The undimmed scene is measured first, as the reference for both the dark points and the lit
    // one.
    h().nodeNamed("spotlight")->setVisible(false);
    const SoftwareRenderer* canvas = frame.draw(h().runningScene());
    int before[5];
    for (int i = 0; i < 5; ++i) before[i] = brightness(canvas, far[i]);
    const int nearBefore = brightness(canvas, near);

    h().nodeNamed("spotlight")->setVisible(true);
    canvas = frame.draw(h().runningScene());
    // A point of brightness 600 (red, green and blue added up) must fall to 600 * 105 / 255, about
    // 247, within 12 + 18 = 30.
    for (int i = 0; i < 5; ++i) {
        // Black at 150 of 255 over it: about 41 % of the light stays.
        EXPECT_NEAR(brightness(canvas, far[i]), before[i] * (255 - 150) / 255.0, 12 + before[i] * 0.03)
            << "corner " << i << " on " << c.name;
    }
    EXPECT_NEAR(brightness(canvas, near), nearBefore, 12) << "the first patient stays lit";
    EXPECT_TRUE(named<Sprite>(h(), "tutorialHand")->isVisible());
}

// Both designs are 568 high, and the width follows the window's shape: 768 / 1024 * 568 = 426.
INSTANTIATE_TEST_SUITE_P(Screens, MapScreenshotTest,
                         ::testing::Values(ScreenCase{"640x1136", {640, 1136}, {320, 568}},
                                           ScreenCase{"768x1024", {768, 1024}, {426, 568}}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             // The name becomes part of the test's name, where gtest accepts only
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
