// Instant actions on real nodes and sprites.

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/Sprite.h"
#include "tests/engine/actions/ActionTestFixture.h"

using namespace engine;
using actiontest::ActionTest;

// Runs instant actions on a plain node or a sprite and steps frames to see their effect. Running
// an action changes nothing by itself; the effect comes with the next frame, or when a sequence
// reaches that part.
TEST_F(ActionTest, ShowHideAndPlaceActInTheNextFrame)
{
    node->runAction(Hide::create());
    EXPECT_TRUE(node->isVisible());
    h().frame();
    EXPECT_FALSE(node->isVisible());

    // Parts without length do not use up a frame each, so both take effect in the single frame
    // below.
    node->runAction(Sequence::create({Place::create(Vec2(3, 4)), Show::create()}));
    h().frame();
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getPosition(), Vec2(3, 4));
}

TEST_F(ActionTest, ShowAndHideReverseIntoEachOther)
{
    EXPECT_STREQ(Show::create()->reverse()->getDescription(), "Hide");
    EXPECT_STREQ(Hide::create()->reverse()->getDescription(), "Show");
}

TEST_F(ActionTest, FlipXMirrorsASpriteAndItsReverseUndoesIt)
{
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    scene->addChild(sprite);
    auto* flip = FlipX::create(true);
    FlipX* unflip = flip->reverse();
    // The reversed action is not running yet, so the pool drain in the next frame would destroy
    // it. The release comes after runAction(), when the manager holds its own reference.
    unflip->retain();
    sprite->runAction(flip);
    h().frame();
    EXPECT_TRUE(sprite->isFlipX());
    sprite->runAction(unflip);
    unflip->release();
    h().frame();
    EXPECT_FALSE(sprite->isFlipX());
}

TEST_F(ActionTest, FlipXOnANodeThatIsNoSpriteOnlyLogs)
{
    h().clearLog();
    node->runAction(FlipX::create(true));
    h().frame();
    EXPECT_EQ(h().countLog("not a sprite"), 1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CallFuncNIsGivenTheNodeItRunsOn)
{
    Node* seen = nullptr;
    node->runAction(Sequence::create({DelayTime::create(0.1f), CallFuncN::create([&](Node* n) { seen = n; })}));
    frames(6);
    EXPECT_EQ(seen, node);
}

TEST_F(ActionTest, RemoveSelfWithoutCleanupKeepsTheOtherActionsForLater)
{
    node->retain();
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    node->runAction(Sequence::create({DelayTime::create(0.5f), RemoveSelf::create(false)}));
    // The removal falls in frame 30, with the move at 30 of 60 units. The other 10 frames add
    // nothing, and the 30 frames after re-adding finish the move.
    frames(40);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 1e-3f);   // waiting while detached
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    scene->addChild(node);
    frames(30);
    EXPECT_EQ(node->getPositionX(), 60.0f);
    node->release();
}
