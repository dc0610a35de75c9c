// The bar progress timer (the shown part for midpoints and change rates,
// drawn pixels) and the actions that run its percentage.

#include "engine/actions/ActionInterval.h"
#include "engine/actions/ProgressFromTo.h"
#include "engine/actions/ProgressTo.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/SoftwareRenderer.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// 1:1 design points and pixels keep the pixel arithmetic plain.
class ProgressTest : public testsupport::EngineTest {
protected:
    testsupport::HarnessOptions options() const override
    {
        testsupport::HarnessOptions o;
        o.frame = Size(200, 100);
        o.design = Size(200, 100);
        o.contentScale = 1;
        o.resolutionFolder = "";
        return o;
    }

    // A 100 x 20 picture: red on its left half, blue on its right half.
    static Sprite* twoColourBar()
    {
        std::vector<std::uint8_t> rgba(100 * 20 * 4);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 100; ++x) {
                std::uint8_t* p = &rgba[std::size_t(y * 100 + x) * 4];
                p[x < 50 ? 0 : 2] = 255;
                p[3] = 255;
            }
        }
        return Sprite::createWithTexture(Texture2D::createWithPremultipliedRGBA(100, 20, std::move(rgba)));
    }

    // The timer centred at (100, 50): its picture spans x 50..150, y 40..60.
    ProgressTimer* bar(Vec2 midpoint, Vec2 rate, float percentage)
    {
        ProgressTimer* timer = ProgressTimer::create(twoColourBar());
        timer->setMidpoint(midpoint);
        timer->setBarChangeRate(rate);
        timer->setPercentage(percentage);
        timer->setPosition(100, 50);
        return timer;
    }

    // Colour of the pixel column x (in the middle row of the bar): 'r', 'b'
    // or '.' for nothing drawn.
    static std::string row(Node* node, int y = 50)
    {
        Scene* scene = Scene::create();
        scene->addChild(node);
        SoftwareRenderer renderer(200, 100);
        renderer.useDirectorMapping();
        renderer.drawTree(scene, Color4F(0, 0, 0, 1));
        std::string out;
        for (int x = 45; x < 155; x += 5) {
            Color4B c = renderer.colorAt(x, 100 - y);
            out += c.r > 200 ? 'r' : c.b > 200 ? 'b' : '.';
        }
        scene->removeAllChildren();
        return out;
    }
};

struct FractionCase {
    const char* name;
    Vec2 midpoint, rate;
    float percentage;
    Rect expected;   // fractions of the picture
};

class ShownPart : public ProgressTest, public ::testing::WithParamInterface<FractionCase> {};

TEST_P(ShownPart, FollowsMidpointRateAndPercentage)
{
    const FractionCase& c = GetParam();
    ProgressTimer* timer = bar(c.midpoint, c.rate, c.percentage);
    Rect shown = timer->getShownFraction();
    EXPECT_NEAR(shown.origin.x, c.expected.origin.x, 1e-5);
    EXPECT_NEAR(shown.origin.y, c.expected.origin.y, 1e-5);
    EXPECT_NEAR(shown.size.width, c.expected.size.width, 1e-5);
    EXPECT_NEAR(shown.size.height, c.expected.size.height, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Bar, ShownPart,
    ::testing::Values(FractionCase{"FromTheLeft", {0, 0}, {1, 0}, 60, Rect(0, 0, 0.6f, 1)},
                      FractionCase{"FromTheRight", {1, 0}, {1, 0}, 60, Rect(0.4f, 0, 0.6f, 1)},
                      FractionCase{"FromTheMiddle", {0.5f, 0}, {1, 0}, 50, Rect(0.25f, 0, 0.5f, 1)},
                      FractionCase{"FromTheBottom", {0, 0}, {0, 1}, 25, Rect(0, 0, 1, 0.25f)},
                      FractionCase{"BothAxesToTheCentre", {0.5f, 0.5f}, {1, 1}, 50, Rect(0.25f, 0.25f, 0.5f, 0.5f)},
                      FractionCase{"HalfRate", {0, 0}, {0.5f, 0}, 0, Rect(0, 0, 0.5f, 1)},
                      FractionCase{"Empty", {0, 0}, {1, 0}, 0, Rect(0, 0, 0, 1)},
                      FractionCase{"Full", {0, 0}, {1, 0}, 100, Rect(0, 0, 1, 1)},
                      FractionCase{"AboveHundredIsClamped", {0, 0}, {1, 0}, 250, Rect(0, 0, 1, 1)},
                      FractionCase{"BelowZeroIsClamped", {0, 0}, {1, 0}, -5, Rect(0, 0, 0, 1)}),
    [](const ::testing::TestParamInfo<FractionCase>& info) { return std::string(info.param.name); });

TEST_F(ProgressTest, DrawsThePartialPictureWithItsOwnTexels)
{
    // Columns every 5 points from x 45: the bar starts at 50 and ends at 150;
    // red up to 100, blue beyond.
    EXPECT_EQ(row(bar({0, 0}, {1, 0}, 100)), ".rrrrrrrrrrbbbbbbbbbb.");
    // 60 % from the left shows all the red and a tenth of the blue.
    EXPECT_EQ(row(bar({0, 0}, {1, 0}, 60)), ".rrrrrrrrrrbb.........");
    // 30 % from the right shows only blue, at the right end.
    EXPECT_EQ(row(bar({1, 0}, {1, 0}, 30)), "...............bbbbbb.");
    EXPECT_EQ(row(bar({0, 0}, {1, 0}, 0)), "......................");
    // Rising from the bottom: the middle row is drawn only past half way.
    EXPECT_EQ(row(bar({0, 0}, {0, 1}, 40)), "......................");
    EXPECT_EQ(row(bar({0, 0}, {0, 1}, 60)), ".rrrrrrrrrrbbbbbbbbbb.");
}

TEST_F(ProgressTest, ChildrenDrawOverTheBar)
{
    ProgressTimer* timer = bar({0, 0}, {1, 0}, 100);
    std::vector<std::uint8_t> green(10 * 10 * 4);
    for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    Sprite* frame = Sprite::createWithTexture(Texture2D::createWithPremultipliedRGBA(10, 10, green));
    frame->setPosition(Vec2(25, 10));   // the timer's content is 100 x 20
    timer->addChild(frame);
    EXPECT_EQ(row(timer), ".rrrr..rrrrbbbbbbbbbb.");
}

TEST_F(ProgressTest, NullSpriteIsRefused)
{
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
    EXPECT_EQ(h().countLog("null sprite"), 1);
}

TEST_F(ProgressTest, ProgressFromToRunsThePercentageOverItsDuration)
{
    Scene* scene = Scene::create();
    ProgressTimer* timer = bar({0, 0}, {1, 0}, 0);
    scene->addChild(timer);
    h().runScene(scene);
    timer->runAction(ProgressFromTo::create(0.3f, 20, 40));
    h().advance(0.15);
    EXPECT_NEAR(timer->getPercentage(), 30, 0.01);
    h().advance(0.15);
    EXPECT_EQ(timer->getPercentage(), 40);   // exactly the end value
    h().advance(0.2);
    EXPECT_EQ(timer->getPercentage(), 40);

    // Reversed it runs back; in a sequence it starts when its turn comes.
    ProgressFromTo* back = ProgressFromTo::create(0.3f, 20, 40)->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getFrom(), 40);
    EXPECT_EQ(back->getTo(), 20);
    timer->runAction(Sequence::create({DelayTime::create(0.2f), back}));
    h().advance(0.2);
    EXPECT_NEAR(timer->getPercentage(), 40, 0.01);
    h().advance(0.3);
    EXPECT_EQ(timer->getPercentage(), 20);
}

TEST_F(ProgressTest, ProgressToStartsFromTheCurrentValue)
{
    Scene* scene = Scene::create();
    ProgressTimer* timer = bar({0, 0}, {1, 0}, 10);
    scene->addChild(timer);
    h().runScene(scene);
    ProgressTo* to = ProgressTo::create(1, 60);
    ProgressTo* copy = to->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTo(), 60);
    timer->runAction(Sequence::create({DelayTime::create(0.5f), to}));
    timer->setPercentage(50);   // changed before the action's turn
    h().advance(1.0);
    EXPECT_NEAR(timer->getPercentage(), 55, 0.01);
    h().advance(0.5);
    EXPECT_EQ(timer->getPercentage(), 60);
}

TEST_F(ProgressTest, OnANodeThatIsNotATimerTheActionsDoNothing)
{
    Scene* scene = Scene::create();
    Sprite* sprite = twoColourBar();
    scene->addChild(sprite);
    h().runScene(scene);
    sprite->runAction(ProgressFromTo::create(0.1f, 0, 100));
    sprite->runAction(ProgressTo::create(0.1f, 100));
    h().advance(0.2);
    EXPECT_EQ(h().countLog("ProgressFromTo: the target is not a progress timer"), 1);
    EXPECT_EQ(h().countLog("ProgressTo: the target is not a progress timer"), 1);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

} // namespace
