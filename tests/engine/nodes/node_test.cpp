/*
 * Checks the scene graph by building small trees and comparing them with results worked out by
 * hand: child order, coordinate conversion, cascading opacity and colour, lifecycle calls, timers
 * and destruction. Nodes come from create() and are autoreleased, so a node that must survive
 * frames outside a tree needs a reference of its own. The lifecycle test uses nodes that write
 * each call into a journal, which turns the order of calls into a list that can be compared. Tests
 * that depend on time or on a running scene drive the harness frame by frame.
 */
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using testsupport::EngineTest;

namespace {

// Records its lifecycle calls into a shared journal.
class JournalNode : public Node {
public:
    // The journal is borrowed, not owned, and note() uses it unchecked, so it must outlive the
    // node.
    static JournalNode* create(std::vector<std::string>* journal, const std::string& name)
    {
        auto* node = new JournalNode();
        node->_journal = journal;
        node->setName(name);
        node->autorelease();
        return node;
    }
    // Each override notes itself before calling the base, so a parent's entry comes ahead of those
    // its children write during the base call.
    void onEnter() override { note("onEnter"); Node::onEnter(); }
    void onEnterTransitionDidFinish() override { note("onEnterTransitionDidFinish"); Node::onEnterTransitionDidFinish(); }
    void onExitTransitionDidStart() override { note("onExitTransitionDidStart"); Node::onExitTransitionDidStart(); }
    void onExit() override { note("onExit"); Node::onExit(); }
    void cleanup() override { note("cleanup"); Node::cleanup(); }

private:
    void note(const char* what) { _journal->push_back(getName() + "." + what); }
    std::vector<std::string>* _journal = nullptr;
};

void expectNear(Vec2 actual, Vec2 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

// The journal outlives the harness, whose teardown ends the last scene.
class NodeLifecycleTest : public EngineTest {
protected:
    // TearDown runs after the test body has returned, so a local journal would be gone when the
    // last scene's nodes write to it.
    std::vector<std::string> journal;
};

} // namespace

TEST_F(EngineTest, ChildrenAreOrderedByZThenArrival)
{
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    Node* d = Node::create();
    parent->addChild(a, 1, 10);
    parent->addChild(b, -1, 11);
    parent->addChild(c, 1, 12);
    parent->addChild(d, 0, 13);
    std::vector<int> tags;
    for (Node* child : parent->getChildren()) tags.push_back(child->getTag());
    // Lowest z first: b (-1), d (0), then a and c, which share z 1 and keep the order they were
    // added in.
    EXPECT_EQ(tags, (std::vector<int>{11, 13, 10, 12}));

    // Reordering counts as a new arrival at the new z.
    parent->reorderChild(a, 1);
    tags.clear();
    for (Node* child : parent->getChildren()) tags.push_back(child->getTag());
    EXPECT_EQ(tags, (std::vector<int>{11, 13, 12, 10}));
    EXPECT_EQ(parent->getChildByTag(12), c);
    EXPECT_EQ(parent->getChildByTag(99), nullptr);
}

TEST_F(EngineTest, TransformsFollowPositionAnchorScaleAndClockwiseRotation)
{
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setRotation(90);   // clockwise: local +x points down the screen
    Node* child = Node::create();
    child->setContentSize(Size(20, 10));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setScale(2);
    child->setPosition(10, 0);
    parent->addChild(child);

    // The child's anchor sits at its position in the parent.
    expectNear(child->convertToWorldSpace(Vec2(10, 5)), Vec2(100, 40));
    // Its right edge centre: 10 local units right of the anchor, scaled 2.
    expectNear(child->convertToWorldSpace(Vec2(20, 5)), Vec2(100, 20));
    expectNear(child->convertToNodeSpace(Vec2(100, 20)), Vec2(20, 5));

    // The box is in the parent's space, before the parent's rotation: 20 x 10 scaled by 2 is 40 x
    // 20, centred on (10, 0).
    Rect box = child->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), -10, 1e-3f);
    EXPECT_NEAR(box.getMaxX(), 30, 1e-3f);
    EXPECT_NEAR(box.getMinY(), -10, 1e-3f);
    EXPECT_NEAR(box.getMaxY(), 10, 1e-3f);
}

TEST_F(EngineTest, LayersPositionByTheirLowerLeftCorner)
{
    Layer* layer = Layer::create();
    layer->setPosition(30, 40);
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(30, 40));
    EXPECT_EQ(layer->getContentSize(), Director::getInstance()->getWinSize());
}

TEST_F(EngineTest, OpacityAndColourCascadeOnlyWhenSwitchedOn)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(0);
    parent->setColor(Color3B(100, 100, 100));
    // Without cascading, a parent at opacity 0 leaves the child's displayed values alone.
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    EXPECT_EQ(child->getDisplayedColor(), Color3B::WHITE);

    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    parent->setOpacity(128);
    child->setOpacity(128);
    // Integer arithmetic: 128 * 128 / 255 gives 64. The parent's colour was set before cascading
    // was on and is not set again, yet it must reach the child.
    EXPECT_EQ(child->getDisplayedOpacity(), 128 * 128 / 255);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(100, 100, 100));
}

TEST_F(NodeLifecycleTest, AddingToARunningTreeEntersAndRemovingExitsAndCleansUp)
{
    Scene* scene = Scene::create();
    h().runScene(scene);
    JournalNode* parent = JournalNode::create(&journal, "p");
    // The child joins while its parent is still outside the running scene, so nothing is
    // journalled until the parent is added to it.
    parent->addChild(JournalNode::create(&journal, "c"));
    scene->addChild(parent);
    EXPECT_EQ(journal, (std::vector<std::string>{"p.onEnter", "c.onEnter", "p.onEnterTransitionDidFinish",
                                                 "c.onEnterTransitionDidFinish"}));
    EXPECT_TRUE(parent->isRunning());
    journal.clear();
    parent->removeFromParent();
    EXPECT_EQ(journal, (std::vector<std::string>{"p.onExitTransitionDidStart", "c.onExitTransitionDidStart",
                                                 "p.onExit", "c.onExit", "p.cleanup", "c.cleanup"}));
}

TEST_F(EngineTest, TimersOfADetachedNodeWaitUntilItEnters)
{
    Scene* scene = Scene::create();
    h().runScene(scene);
    RefPtr<Node> node = Node::create();   // kept across frames, which drain the pool
    int runs = 0;
    // An interval of 0 means a run in each frame, and half a second is 30 frames.
    node->schedule([&](float) { ++runs; }, 0.0f, "tick");
    h().advance(0.5);
    EXPECT_EQ(runs, 0);
    scene->addChild(node);
    h().advance(0.5);
    EXPECT_EQ(runs, 30);
    // Passing false skips the cleanup, so the timer survives and picks up when the node returns: 6
    // more frames bring the total to 36.
    node->removeFromParentAndCleanup(false);
    h().advance(0.5);
    EXPECT_EQ(runs, 30);   // detached: paused
    scene->addChild(node);
    h().advance(0.1);
    EXPECT_EQ(runs, 36);
}

TEST_F(EngineTest, ReplacedNodeTreeIsDestroyed)
{
    // Taken before the test creates anything, so objects that belong to the harness cancel out.
    std::int64_t before = Ref::liveCount();
    {
        Scene* scene = Scene::create();
        for (int i = 0; i < 10; ++i) scene->addChild(Node::create());
        h().runScene(scene);
        EXPECT_GT(Ref::liveCount(), before);
        Director::getInstance()->replaceScene(Scene::create());
        h().frame();
        h().frame();
    }
    // Only the new, empty scene remains.
    EXPECT_EQ(Ref::liveCount(), before + 1);
}
