// The node tree as the driver, --dump-tree and the autoplay see it
// (engine/nodes/TreeDump): picture names, shown, world boxes, skeleton
// slots and the text form.

#include "engine/nodes/Label.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/TreeDump.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/Slot.h"
#include "hosts/common/NodeQuery.h"
#include "tests/support/EngineHarness.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace engine;
using nlohmann::json;

namespace {

// The engine fixture plus a lookup by node name, so that a test can name the nodes it cares about
// and ask for them wherever they sit in the described tree.
class TreeDescriptionTest : public testsupport::EngineTest {
protected:
    // The result refers into the given tree and stays valid as long as that tree does. A name
    // found twice or not at all fails the expectation, but the test goes on: with the first match,
    // or with a null value when there is none.
    const json& named(const json& tree, const std::string& name)
    {
        host::NodeQuery query;
        query.name = name;
        // Static, because the function returns a reference: a local null value would be gone by
        // the time the caller indexes it.
        static const json none;
        auto found = host::findNodes(tree, query);
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? none : *found.front();
    }
};

TEST_F(TreeDescriptionTest, PicturesNameTheFileOrFrameShownAndTheButtonState)
{
    // The frames have to be in the cache before they are asked for by name, in
    // createWithSpriteFrameName and in setSpriteFrame below.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("choose.plist");
    Scene* scene = Scene::create();
    Sprite* file = Sprite::create("kw_bg.png");
    Sprite* frame = Sprite::createWithSpriteFrameName("kw_map_btn_2_grey.png");
    Sprite* swapped = Sprite::create("kw_bg.png");
    Label* label = Label::create("Level 1: Teddy bear", "Arial-BoldMT", 20);
    MenuItemImage* button = MenuItemImage::create("kw_btn_cog.png", "kw_choose_btn_home.png", nullptr);
    ASSERT_TRUE(file && frame && swapped && label && button);
    // This sprite starts out from a file and is then switched to a cached frame, so its
    // description must follow what is shown now and not what it was created with.
    ASSERT_TRUE(swapped->setSpriteFrame("kw_map_btn_3_grey.png"));
    file->setName("file");
    frame->setName("frame");
    swapped->setName("swapped");
    label->setName("label");
    button->setName("button");
    for (Node* node : {static_cast<Node*>(file), static_cast<Node*>(frame), static_cast<Node*>(swapped),
                       static_cast<Node*>(label)})
        scene->addChild(node);
    // The button goes in through a Menu and so sits one level deeper than the other nodes; finding
    // it by name also shows that the search goes below the scene's direct children.
    scene->addChild(Menu::create({button}));

    json tree = describeTree(scene);
    EXPECT_EQ(named(tree, "file")["picture"], "kw_bg.png");
    EXPECT_EQ(named(tree, "frame")["picture"], "kw_map_btn_2_grey.png");
    EXPECT_EQ(named(tree, "swapped")["picture"], "kw_map_btn_3_grey.png");
    EXPECT_EQ(named(tree, "label")["text"], "Level 1: Teddy bear");
    // A label draws text and has no picture of its own; the key is absent, not present with an
    // empty value.
    EXPECT_FALSE(named(tree, "label").contains("picture"));
    EXPECT_EQ(named(tree, "button")["picture"], "kw_btn_cog.png");
    EXPECT_EQ(named(tree, "button")["enabled"], true);
    EXPECT_EQ(named(tree, "button")["class"], "MenuItemImage");

    // Pressed, the button shows its selected picture; a frame handed over
    // as an object has no name to give.
    button->selected();
    swapped->setSpriteFrame(SpriteFrame::createWithTexture(file->getTexture()));
    // A description is a snapshot taken at the call, so it has to be made again after the button
    // and the sprite have changed.
    tree = describeTree(scene);
    EXPECT_EQ(named(tree, "button")["picture"], "kw_choose_btn_home.png");
    EXPECT_FALSE(named(tree, "swapped").contains("picture"));
}

// The tree is scene, layer, then holder with child on one side and faded on the other. Changing
// the layer therefore reaches all three named nodes, while the holder's opacity could at most
// touch the holder and the child.
TEST_F(TreeDescriptionTest, ShownNeedsEveryAncestorVisibleAndOpacityWhereItDraws)
{
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    Sprite* child = Sprite::create("kw_bg.png");
    Sprite* faded = Sprite::create("kw_bg.png");
    Node* holder = Node::create();
    ASSERT_TRUE(child && faded);
    child->setName("child");
    faded->setName("faded");
    holder->setName("holder");
    scene->addChild(layer);
    layer->addChild(holder);
    holder->addChild(child);
    layer->addChild(faded);

    struct Case {
        const char* what;
        bool layerVisible;
        std::uint8_t holderOpacity, fadedOpacity;
        bool childShown, fadedShown, holderShown;
    };
    // The second row is the subtle one: the holder is a plain node that draws nothing, so at
    // opacity 0 it still counts as shown, and so does its child at 255. In the third row the
    // sprite itself would draw, so its own opacity 0 does hide it.
    const Case cases[] = {
        {"all visible", true, 255, 255, true, true, true},
        {"a container's opacity hides nothing", true, 0, 255, true, true, true},
        {"a sprite at opacity 0 is not shown", true, 255, 0, true, false, true},
        {"a hidden ancestor hides everything under it", false, 255, 255, false, false, false},
    };
    // The same nodes serve all rows, so a row sets all three inputs again and nothing carries over
    // from the row before.
    for (const Case& c : cases) {
        layer->setVisible(c.layerVisible);
        holder->setOpacity(c.holderOpacity);
        faded->setOpacity(c.fadedOpacity);
        const json tree = describeTree(scene);
        EXPECT_EQ(named(tree, "child")["shown"], c.childShown) << c.what;
        EXPECT_EQ(named(tree, "faded")["shown"], c.fadedShown) << c.what;
        EXPECT_EQ(named(tree, "holder")["shown"], c.holderShown) << c.what;
        // The own flag stays the node's own.
        EXPECT_EQ(named(tree, "child")["visible"], true) << c.what;
    }
}

// Worked through: the parent is at (100, 50) with scale 0.5 and the sprite at (20, 40) inside it,
// so the sprite's centre lands at (100 + 20 * 0.5, 50 + 40 * 0.5) = (110, 70), and its box has
// half the content size.
TEST_F(TreeDescriptionTest, BoxesAreInWorldPointsThroughEveryAncestor)
{
    Scene* scene = Scene::create();
    Node* parent = Node::create();
    Sprite* sprite = Sprite::create("kw_bg.png");
    ASSERT_NE(sprite, nullptr);
    sprite->setName("sprite");
    parent->setPosition(100, 50);
    parent->setScale(0.5f);
    sprite->setPosition(20, 40);
    scene->addChild(parent);
    parent->addChild(sprite);

    const Size size = sprite->getContentSize();
    // The expected corner comes from the node's own transform, which already includes the parent.
    // The centre is checked further down by plain arithmetic, so an error in the transform itself
    // would not go unnoticed.
    const Rect expected = sprite->nodeToWorldTransform().applyToRect(Rect(0, 0, size.width, size.height));
    // The tree here is a temporary and the lookup returns a reference into it, so the box is taken
    // by value; a reference would dangle after this statement.
    const json box = named(describeTree(scene), "sprite")["box"];
    EXPECT_NEAR(box["x"].get<double>(), expected.origin.x, 1e-3);
    EXPECT_NEAR(box["y"].get<double>(), expected.origin.y, 1e-3);
    EXPECT_NEAR(box["w"].get<double>(), size.width * 0.5, 1e-3);
    EXPECT_NEAR(box["h"].get<double>(), size.height * 0.5, 1e-3);
    // The centre of the sprite (anchor 0.5) lands where the parent puts it.
    EXPECT_NEAR(box["x"].get<double>() + box["w"].get<double>() / 2, 100 + 20 * 0.5, 1e-3);

    // A subtree described on its own keeps the world place.
    const json alone = describeTree(sprite);
    EXPECT_EQ(alone["box"], box);
}

TEST_F(TreeDescriptionTest, SkeletonsListTheirSlotsWithTheAttachmentShown)
{
    SkeletonAnimation* teddy = SkeletonAnimation::createWithFile("TeddyX.pl9", "TeddyX.atlas", 0.5f);
    ASSERT_NE(teddy, nullptr);
    const auto& slots = teddy->getSkeleton().getSlots();
    ASSERT_FALSE(slots.empty());
    // The name is copied before the slot is changed, and the first slot is used because the size
    // check above guarantees that it exists.
    const std::string emptied = slots.front().getName();
    ASSERT_TRUE(teddy->setAttachment(emptied, ""));

    const json described = describeTree(teddy)["slots"];
    // The sizes must agree before the loop, which walks both lists by the same index; the
    // description has to keep the skeleton's slot order.
    ASSERT_EQ(described.size(), slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(described[i]["name"], slots[i].getName());
        // A slot may hold no attachment, which comes back as a null pointer and is described as an
        // empty string, so the pointer is tested before its name is read.
        const RegionAttachment* shown = slots[i].getAttachment();
        EXPECT_EQ(described[i]["attachment"], shown ? shown->getName() : "");
    }
    // The loop compares the description with the skeleton and would also pass if the slot had kept
    // its picture; this line makes sure that an emptied slot was really among those compared.
    EXPECT_EQ(described[0]["attachment"], "");
}

TEST_F(TreeDescriptionTest, TheTextFormHasALineANodeWithTheSameFields)
{
    Scene* scene = Scene::create();
    scene->setName("Shop");
    Sprite* sprite = Sprite::create("kw_bg.png");
    ASSERT_NE(sprite, nullptr);
    sprite->setTag(7);
    sprite->setVisible(false);
    scene->addChild(sprite, 3);
    const std::string text = dumpTree(scene);
    const json tree = describeTree(scene);
    // The id is taken from the JSON form instead of being written down here, so the text form has
    // to give the same node the same id.
    const std::string id = tree["children"][0]["id"].dump();
    // Searching backwards from position 0 can match at the very start only, so this is a "starts
    // with" check: the root comes first and without indentation. The scene's tag was never set and
    // reads -1.
    EXPECT_EQ(text.rfind("Scene tag=-1 z=0 id=", 0), 0u) << text;
    EXPECT_NE(text.find(" name=Shop "), std::string::npos) << text;
    // The child is indented by two spaces, and its z is the 3 given to addChild. It is hidden by
    // its own flag, so visible and shown are both 0 while the opacity stays at 255.
    EXPECT_NE(text.find("\n  Sprite tag=7 z=3 id=" + id + " picture=kw_bg.png visible=0 shown=0 opacity=255"),
              std::string::npos)
        << text;
    // Two nodes make two lines, and the last one ends with a newline too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

} // namespace
