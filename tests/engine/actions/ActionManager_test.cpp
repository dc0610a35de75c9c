// Ownership and removal: what the action manager keeps alive, and what
// callbacks may do to the actions being stepped.

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "tests/engine/actions/ActionTestFixture.h"

#include <memory>

using namespace engine;
using actiontest::ActionTest;
using actiontest::WatchedNode;

// Checks who owns running actions and their nodes, and what happens when a callback stops, removes
// or replaces things while the manager is stepping. Lifetimes are made visible by a shared token
// captured in a callback, whose use count falls when the action dies, and by nodes that set a flag
// on destruction. Moves of 60 units in one second advance one unit per frame, so a position tells
// how many steps an action got. Several results depend on the order in which actions were added.
TEST_F(ActionTest, TheManagerKeepsARunningActionAliveAndLetsItGoWhenDone)
{
    auto token = std::make_shared<int>(0);
    node->runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([token] { ++*token; })}));
    frames(10);   // the autorelease pool has been drained many times
    EXPECT_GT(token.use_count(), 1);
    frames(20);
    EXPECT_EQ(*token, 1);
    EXPECT_EQ(token.use_count(), 1);   // the finished action is gone
}

TEST_F(ActionTest, TheManagerKeepsTheTargetAliveUntilItsActionsEnd)
{
    bool destroyed = false;
    Node* watched = WatchedNode::create(&destroyed);
    scene->addChild(watched);
    watched->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    scene->removeChild(watched, false);   // detached, its actions kept (paused)
    // These frames drain the autorelease pool. With the parent gone too, the paused action is what
    // keeps the node alive through the manager.
    frames(3);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(watched->getNumberOfRunningActions(), 1u);
    watched->stopAllActions();
    frames(1);
    EXPECT_TRUE(destroyed);
}

TEST_F(ActionTest, ACallbackThatStopsItsOwnActionEndsItThere)
{
    int after = 0;
    // Declared apart from its creation because the callback captures the variable by reference and
    // reads it when it fires, by which time it holds the finished sequence.
    Action* sequence = nullptr;
    sequence = Sequence::create({CallFunc::create([&] { node->stopAction(sequence); }),
                                 CallFunc::create([&] { ++after; }), MoveBy::create(1.0f, Vec2(60, 0))});
    node->runAction(sequence);
    frames(70);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(node->getPositionX(), 0.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ACallbackDeepInsideARepeatCanStopTheWholeRepeat)
{
    int rounds = 0;
    // One outer pass lasts 0.1 + 2 × 0.05 = 0.2 s and calls back twice, so the third call comes in
    // the second pass, at about 0.3 s. The 120 frames would allow some 20 calls if the stop did
    // not reach the outermost action from two levels down.
    Action* loop = RepeatForever::create(Sequence::create(
        {DelayTime::create(0.1f), Repeat::create(Sequence::create({CallFunc::create([&] {
                                                                      if (++rounds == 3) node->stopActionByTag(7);
                                                                  }),
                                                                  DelayTime::create(0.05f)}),
                                                2)}));
    loop->setTag(7);
    node->runAction(loop);
    frames(120);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
}

TEST_F(ActionTest, ACallbackThatStopsEveryActionOfItsNodeStopsTheOthersAtOnce)
{
    int after = 0;
    node->runAction(Sequence::create({CallFunc::create([&] { node->stopAllActions(); }),
                                      CallFunc::create([&] { ++after; })}));
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));   // stepped after the callback in the same frame
    frames(70);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(node->getPositionX(), 0.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ACallbackCanStopTheActionsOfNodesSteppedBeforeAndAfterIt)
{
    Node* before = Node::create();
    Node* after = Node::create();
    scene->addChild(before);
    scene->addChild(after);
    before->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    // Nodes are stepped in the order they got their actions: before, node, after. The callback
    // therefore changes entries on both sides of the one being stepped, and the manager's walk has
    // to survive that.
    node->runAction(CallFunc::create([&] {
        before->stopAllActions();
        after->stopAllActions();
    }));
    after->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(30);
    EXPECT_NEAR(before->getPositionX(), 1.0f, 1e-4f);   // it had its step before the callback
    EXPECT_EQ(after->getPositionX(), 0.0f);              // it never got one
    EXPECT_EQ(before->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(after->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ACallbackCanRemoveEveryActionOfEveryNode)
{
    Node* before = Node::create();
    Node* later = Node::create();
    scene->addChild(before);
    scene->addChild(later);
    before->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    node->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([] {
                                          Director::getInstance()->getActionManager()->removeAllActions();
                                      })}));
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    later->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(60);
    // The callback fires in the sixth frame: what comes after it in that
    // frame is not stepped any more.
    EXPECT_NEAR(before->getPositionX(), 6.0f, 1e-3f);
    // This move was added after the sequence on the same node, so it misses the sixth step, just
    // as the move on the later node does.
    EXPECT_NEAR(node->getPositionX(), 5.0f, 1e-3f);
    EXPECT_NEAR(later->getPositionX(), 5.0f, 1e-3f);
    for (Node* n : {before, node, later}) EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ACallbackCanRemoveItsNodeWhoseOnlyOwnerWasTheParent)
{
    bool destroyed = false;
    int after = 0;
    Node* doomed = WatchedNode::create(&destroyed);
    scene->addChild(doomed);
    // The callback removes the node it is running on. The manager's hold on its target keeps the
    // node valid until the callback returns, and the node is gone by the end of that frame.
    doomed->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([doomed] { doomed->removeFromParent(); }),
                                        CallFunc::create([&] { ++after; })}));
    doomed->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(6);
    EXPECT_TRUE(destroyed);
    frames(30);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(ActionTest, RemoveSelfTakesTheNodeOutAndEndsItsActions)
{
    bool destroyed = false;
    int after = 0;
    Node* doomed = WatchedNode::create(&destroyed);
    scene->addChild(doomed);
    doomed->runAction(Sequence::create({FadeOut::create(0.2f), RemoveSelf::create(), CallFunc::create([&] { ++after; })}));
    // The fade takes 0.2 s, which is 12 frames. After 11 the node is still there, and the twelfth
    // ends the fade and removes the node in the same step.
    frames(11);
    EXPECT_FALSE(destroyed);
    h().frame();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(after, 0);
}

TEST_F(ActionTest, ACallbackCanReplaceTheSceneAndTheCodeAfterItStillRuns)
{
    bool nodeDestroyed = false;
    Node* watched = WatchedNode::create(&nodeDestroyed);
    scene->addChild(watched);
    int sameUpdate = 0;
    int later = 0;
    // The second callback has no delay before it and runs in the same update as the scene change.
    // The third is due 0.1 s later, after the old scene has been cleaned up, and so is lost.
    watched->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([] {
                                             Director::getInstance()->replaceScene(Scene::create());
                                         }),
                                         CallFunc::create([&] { ++sameUpdate; }), DelayTime::create(0.1f),
                                         CallFunc::create([&] { ++later; })}));
    frames(6);
    EXPECT_EQ(sameUpdate, 1);   // the swap waits for the next frame
    frames(30);
    EXPECT_EQ(later, 0);        // the old scene's clean-up stopped the rest
    EXPECT_TRUE(nodeDestroyed);
    EXPECT_EQ(h().runningScene()->getChildrenCount(), 0u);   // the new, empty scene
}

TEST_F(ActionTest, ACallbackCanStopEverythingOnItsNodeAndStartAfresh)
{
    node->runAction(MoveBy::create(1.0f, Vec2(0, 60)));
    node->runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([&] {
                                          node->stopAllActions();
                                          node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
                                      })}));
    frames(30);
    // Remembered to show that the vertical move really stopped: it reached this height in the
    // callback's frame and must not rise in the next one.
    const float y = node->getPositionY();
    EXPECT_EQ(node->getPositionX(), 0.0f);
    // An action started from a callback gets its first step in the following frame, hence 0 before
    // this line and 1 unit after it.
    h().frame();
    EXPECT_NEAR(node->getPositionX(), 1.0f, 1e-4f);
    EXPECT_EQ(node->getPositionY(), y);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, AnActionAlreadyRunningIsNotRunASecondTime)
{
    Action* move = MoveBy::create(1.0f, Vec2(60, 0));
    node->runAction(move);
    frames(30);
    Node* other = Node::create();
    scene->addChild(other);
    h().clearLog();
    // An action keeps its progress and target in itself, so it can serve one node at a time. The
    // second request is refused, and the first run must go on undisturbed to 60.
    other->runAction(move);
    EXPECT_EQ(h().countLog("already running"), 1);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);
    frames(30);
    EXPECT_EQ(node->getPositionX(), 60.0f);
    EXPECT_EQ(other->getPositionX(), 0.0f);
}

TEST_F(ActionTest, AFinishedActionCanBeRunAgain)
{
    Action* move = MoveBy::create(0.5f, Vec2(10, 0));
    // The manager drops its reference when the first run ends. Without this one the action would
    // be destroyed and the second runAction() would get a dangling pointer.
    move->retain();
    node->runAction(move);
    frames(30);
    node->runAction(move);
    frames(30);
    // The second run starts from where the node then is, so the two moves of 10 add up.
    EXPECT_EQ(node->getPositionX(), 20.0f);
    move->release();
}

TEST_F(ActionTest, TagsFindAndStopOneAction)
{
    Action* move = MoveBy::create(1.0f, Vec2(60, 0));
    Action* turn = RotateBy::create(1.0f, 60);
    move->setTag(1);
    turn->setTag(2);
    node->runAction(move);
    node->runAction(turn);
    EXPECT_EQ(node->getActionByTag(1), move);
    EXPECT_EQ(node->getActionByTag(2), turn);
    EXPECT_EQ(node->getActionByTag(3), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    frames(30);
    // Halfway through, the move is stopped at 30 units while the turn runs on to its full 60
    // degrees, which shows that a tag reaches one action and leaves its neighbour alone.
    node->stopActionByTag(1);
    EXPECT_EQ(node->getActionByTag(1), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 1e-3f);
    EXPECT_EQ(node->getRotation(), 60.0f);
}

TEST_F(ActionTest, PausedActionsWaitAndResumeWhereTheyWere)
{
    node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(30);
    node->pauseSchedulerAndActions();
    // Added during the pause, this turn stays at 0 until the node resumes. It then gets 30 frames
    // and reaches 30 degrees, while the older move completes its second half.
    node->runAction(RotateBy::create(1.0f, 60));   // joins its paused node
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 1e-3f);
    EXPECT_EQ(node->getRotation(), 0.0f);
    node->resumeSchedulerAndActions();
    frames(30);
    EXPECT_EQ(node->getPositionX(), 60.0f);
    EXPECT_NEAR(node->getRotation(), 30.0f, 1e-3f);
}

// The game's clean-up removes every action of the manager; nothing may
// survive it or fire afterwards.
TEST_F(ActionTest, RemovingAllActionsOutsideAFrameReleasesEverything)
{
    auto token = std::make_shared<int>(0);
    bool destroyed = false;
    Node* watched = WatchedNode::create(&destroyed);
    scene->addChild(watched);
    watched->runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([token] { ++*token; })}));
    node->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    frames(1);   // the autorelease pool lets go; the manager is the last owner
    // Detaching without cleanup keeps the actions, so the manager alone still holds the node. The
    // removeAllActions() call below must then destroy it at once, as no frame is stepped before
    // the checks.
    scene->removeChild(watched, false);
    Director::getInstance()->getActionManager()->removeAllActions();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(token.use_count(), 1);
    frames(60);
    EXPECT_EQ(*token, 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}
