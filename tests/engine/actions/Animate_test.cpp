// Frame animation of a real sprite with real frames of one texture.

#include "engine/actions/Animate.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/Texture2D.h"
#include "tests/engine/actions/ActionTestFixture.h"

#include <vector>

using namespace engine;
using actiontest::ActionTest;

namespace {

// Gives every test a sprite showing a frame of its own plus four other frames to animate, so a
// test can tell which one is on screen.
class AnimateTest : public ActionTest {
protected:
    void SetUp() override
    {
        // Must come first: scene, used below, is not set up by this class.
        ActionTest::SetUp();
        // A strip of four pixels, one frame each.
        std::vector<std::uint8_t> rgba(4 * 4, 255);
        Texture2D* texture = Texture2D::createWithPremultipliedRGBA(4, 1, rgba);
        ASSERT_NE(texture, nullptr);
        for (int i = 0; i < 4; ++i) strip.push_back(SpriteFrame::create(texture, Rect(static_cast<float>(i), 0, 1, 1)));
        original = SpriteFrame::createWithTexture(texture);
        sprite = Sprite::createWithSpriteFrame(original);
        ASSERT_NE(sprite, nullptr);
        scene->addChild(sprite);
    }

    // Compares pointers, not pixels, as the strip is one colour throughout. Returns the index in
    // strip, -1 for the frame the sprite began with and -2 for anything else.
    int shownIndex() const
    {
        for (std::size_t i = 0; i < strip.size(); ++i)
            if (sprite->getSpriteFrame() == strip[i]) return static_cast<int>(i);
        return sprite->getSpriteFrame() == original ? -1 : -2;
    }

    std::vector<SpriteFrame*> strip;   // kept alive by the animations and the sprite
    SpriteFrame* original = nullptr;
    Sprite* sprite = nullptr;
};

} // namespace

TEST_F(AnimateTest, ShowsEachFrameForItsShareOfTheTimeAndEndsOnTheLast)
{
    auto* animate = Animate::create(Animation::create(strip, 0.05f));
    ASSERT_NE(animate, nullptr);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.2f);
    sprite->runAction(animate);
    std::vector<int> shown;
    // Each sample is taken after the step. The third update reaches 0.05 s and already shows frame
    // 1, so frame 0 appears only twice. The animation ends in update 12; the two samples after it
    // show that the last frame stays.
    for (int i = 0; i < 14; ++i) {
        h().frame();
        shown.push_back(shownIndex());
    }
    // 0.05 s a frame = three frames of 1/60 s each.
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
}

TEST_F(AnimateTest, RepeatedForeverItStartsOverAfterTheLastFrame)
{
    sprite->runAction(RepeatForever::create(Animate::create(Animation::create(strip, 0.05f))));
    std::vector<int> shown;
    for (int i = 0; i < 24; ++i) {
        h().frame();
        shown.push_back(shownIndex());
    }
    // The second loop starts in the update in which the first one ends.
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0}));
    // 120 updates are ten whole loops of 12, so the sprite must be back at the same point, on
    // frame 0.
    frames(12 * 10);
    EXPECT_EQ(shownIndex(), 0);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u);
}

TEST_F(AnimateTest, ReversedItPlaysTheFramesBackwards)
{
    sprite->runAction(Animate::create(Animation::create(strip, 0.05f))->reverse());
    h().frame();
    EXPECT_EQ(shownIndex(), 3);
    // 13 updates in all, one more than the 0.2 s need, so the reversed run has ended on the
    // strip's first frame.
    frames(12);
    EXPECT_EQ(shownIndex(), 0);
}

TEST_F(AnimateTest, StoppedItCanPutTheOriginalFrameBack)
{
    Animation* animation = Animation::create(strip, 0.05f);
    animation->setRestoreOriginalFrame(true);
    Action* animate = sprite->runAction(Animate::create(animation));
    // 5/60 s is 0.083 s, inside the second frame's share, so the stop below comes in
    // mid-animation.
    frames(5);
    EXPECT_EQ(shownIndex(), 1);
    sprite->stopAction(animate);
    EXPECT_EQ(shownIndex(), -1);
}

TEST_F(AnimateTest, MissingFrameNamesAreSkippedWithALogLine)
{
    // Empties the log first, so that the count below covers this test's call alone.
    h().clearLog();
    Animation* animation = Animation::createWithFrameNames({"no/such/frame.png"}, 0.1f);
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->getFrames().empty());
    EXPECT_EQ(h().countLog("no sprite frame named no/such/frame.png"), 1);
    node->runAction(Animate::create(animation));   // on a plain node and without frames: nothing happens
    frames(3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}
