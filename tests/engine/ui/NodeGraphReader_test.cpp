// The node-graph reader on small texts: the tree it builds, what it binds
// to the owner and to the nodes themselves, and what it does with lines and
// files it cannot use (logged and skipped; a broken file builds nothing).

#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Keyboard.h"
#include "engine/ui/MemberVariableAssigner.h"
#include "engine/ui/NodeGraphReader.h"
#include "engine/ui/NodeLoaderListener.h"
#include "engine/ui/SelectorResolver.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The code that loads a file: takes two members and one selector.
class Owner : public Ref, public MemberVariableAssigner, public SelectorResolver {
public:
    bool onAssignMember(Ref* target, const std::string& name, Node* node) override
    {
        // Takes a name only when the target is this very owner. A member offered with another
        // object as its target stays out of the map and fails the size check in the binding test.
        if (target != this || (name != "mTitle" && name != "mButton")) return false;
        members[name] = node;
        // What the owner sees must be finished: its children already added.
        childrenWhenBound[name] = node->getChildrenCount();
        return true;
    }
    MenuItem::Callback onResolveMenuItemSelector(Ref* target, const std::string& name) override
    {
        if (name != "onPress") return nullptr;
        // The callback keeps a raw this, so the owner must outlive any press. It stores the
        // sender's tag, which lets the test tell which item was pressed.
        return [this](Ref* sender) { presses.push_back(static_cast<Node*>(sender)->getTag()); };
    }
    ControlCallback onResolveControlSelector(Ref*, const std::string& name) override
    {
        if (name != "onDone") return nullptr;
        return [this](Ref* sender) { controls.push_back(static_cast<Node*>(sender)->getName()); };
    }
    std::vector<std::string> controls;
    std::map<std::string, Node*> members;
    // Child counts at the moment of binding, by member name. mTitle must read 1 although its inner
    // Node stands after the member line in the text, so binding has to wait for the children.
    std::map<std::string, std::size_t> childrenWhenBound;
    std::vector<int> presses;
};

// A node kind of a game's own: takes custom properties and hears when it is done.
class Gadget : public Node, public MemberVariableAssigner, public NodeLoaderListener {
public:
    static Gadget* create() { return createWithInit<Gadget>(); }
    // Takes no members: the interface is here for the custom properties below.
    bool onAssignMember(Ref*, const std::string&, Node*) override { return false; }
    bool onAssignCustomProperty(Ref*, const std::string& name, const Value& value) override
    {
        // Name and type must both match. A known name with a value of another type falls through
        // to false, which refuses the property.
        if (name == "speed" && value.getType() == Value::Type::Integer) {
            events.push_back("speed=" + std::to_string(value.asInt()));
            return true;
        }
        if (name == "label" && value.isString()) {
            events.push_back("label=" + value.asString());
            return true;
        }
        return false;
    }
    void onNodeLoaded(Node*, NodeLoader*) override { events.push_back("loaded with " + std::to_string(getChildrenCount())); }
    // One list for properties and the loaded call, so that their order can be checked as well as
    // their content.
    std::vector<std::string> events;
};

class NodeGraphReaderTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        library = NodeLoaderLibrary::createWithDefaults();
        // Added to the default kinds, so a text can open a Gadget block by that name.
        library->registerNodeLoader("Gadget", NodeLoader::create([] { return Gadget::create(); }));
    }
    // A logged line of the text read, at its line number.
    int loggedAt(int line, const std::string& fragment)
    {
        int n = 0;
        for (const std::string& logged : h().logLines())
            if (logged.rfind("test.ui:" + std::to_string(line) + ": ", 0) == 0 && logged.find(fragment) != std::string::npos)
                ++n;
        return n;
    }
    Node* read(const std::string& body, Ref* owner = nullptr)
    {
        NodeGraphReader reader(library.get());
        Node* root = reader.readNodeGraphFromText("toytown-ui 1\n" + body, "test.ui", owner);
        problems = reader.getProblemCount();
        return root;
    }
    RefPtr<NodeLoaderLibrary> library;
    int problems = 0;
};

TEST_F(NodeGraphReaderTest, BuildsTheTreeTheFileDescribes)
{
    // The second sprite names a frame of this sheet, not a file, so the sheet has to be in the
    // cache before the text is read.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("intro.plist");
    Node* root = read(R"(
# A card with a title, a stretched frame and a button.
Node {
    contentSize 200 100
    tag 7
    name "root"
    Sprite {
        picture "AlertView/pl_alert_dialog.png"   # a file
        position 50% 25%
        anchor 0 1
        scale 0.5 2
        rotation 90
        opacity 128
        color 10 20 30
        z 5
    }
    Sprite {
        picture "kw_intro_new_btn_play.png"       # a frame of a sheet
        visible false
        z -1
    }
    Label {
        text "Hello \"there\""
        fontSize 18
        dimensions 100% 0
        align left
        position 10 -20
    }
    Scale9Sprite {
        picture "plcollect/main/green_edit.png"
        contentSize 150 25
        insets 5 5 30 30
    }
    Menu {
        priority -300
        MenuItemImage {
            normal "AlertView/pl_alert_btn.png"
            enabled false
        }
    }
}
)");
    // Checked first and fatal, so a refused line shows the log instead of a puzzling failure in
    // one of the casts below.
    ASSERT_EQ(problems, 0) << ::testing::PrintToString(h().logLines());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTag(), 7);
    EXPECT_EQ(root->getName(), "root");
    ASSERT_EQ(root->getChildrenCount(), 5u);

    // Children in drawing order: z -1 first, then z 0 in file order, z 5 last.
    const auto& kids = root->getChildren();
    auto* frame = dynamic_cast<Sprite*>(kids[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_GT(frame->getContentSize().width, 0);
    auto* label = dynamic_cast<Label*>(kids[1]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Hello \"there\"");
    EXPECT_FLOAT_EQ(label->getFontSize(), 18);
    // 100% of the root's width of 200. The root's contentSize therefore has to be set before the
    // label works out its dimensions.
    EXPECT_FLOAT_EQ(label->getDimensions().width, 200);
    EXPECT_EQ(label->getPosition(), Vec2(10, -20));
    auto* nine = dynamic_cast<Scale9Sprite*>(kids[2]);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->getContentSize(), Size(150, 25));
    EXPECT_EQ(nine->getCapInsets(), Rect(5, 5, 30, 30));
    auto* menu = dynamic_cast<Menu*>(kids[3]);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getPosition(), Vec2(0, 0)) << "a menu from a file starts at its parent's origin";
    EXPECT_EQ(menu->getTouchPriority(), -300);
    auto* item = dynamic_cast<MenuItemImage*>(menu->getChildren().at(0));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(item->getContentSize(), Size(120, 40));
    auto* card = dynamic_cast<Sprite*>(kids[4]);
    ASSERT_NE(card, nullptr);
    // 50% of 200 is 100 and 25% of 100 is 25.
    EXPECT_EQ(card->getPosition(), Vec2(100, 25)) << "percentages are of the parent's size";
    EXPECT_EQ(card->getAnchorPoint(), Vec2(0, 1));
    EXPECT_FLOAT_EQ(card->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(card->getScaleY(), 2);
    EXPECT_FLOAT_EQ(card->getRotation(), 90);
    EXPECT_EQ(card->getOpacity(), 128);
    EXPECT_EQ(card->getColor(), Color3B(10, 20, 30));
    // The content size is reported unscaled: with scale 0.5 2 applied it would be 140 by 400.
    EXPECT_EQ(card->getContentSize(), Size(280, 200));
}

TEST_F(NodeGraphReaderTest, TheRootsPercentagesAreOfTheScreen)
{
    Node* root = read("LayerColor {\n contentSize 50% 100%\n position 25% 0\n}\n");
    ASSERT_NE(root, nullptr);
    const Size visible = Director::getInstance()->getVisibleSize();
    EXPECT_EQ(root->getContentSize(), Size(visible.width / 2, visible.height));
    // Tells the screen from the root's own size: 25% of a root already half as wide as the screen
    // would give an eighth of the width, not a quarter.
    EXPECT_FLOAT_EQ(root->getPositionX(), visible.width / 4);
}

TEST_F(NodeGraphReaderTest, BindsMembersAndSelectorsToTheOwnerAndCustomPropertiesToTheNode)
{
    RefPtr<Owner> owner(new Owner());
    // The RefPtr holds a reference of its own beside the one from new. Dropping the first leaves
    // the pointer as sole holder, so the owner goes when the test ends.
    owner->release();
    Node* root = read(R"(
Gadget {
    custom speed 3
    custom label "fast"
    Label {
        member mTitle
        text "T"
        Node { }
    }
    EditBox {
        name "field"
        contentSize 150 30
        background "plcollect/main/green_edit.png"
        placeholder "e-mail"
        fontColor 0 0 0
        maxLength 5
        text "abcdefgh"
        control onDone
    }
    Menu {
        MenuItemImage {
            tag 4
            member mButton
            normal "AlertView/pl_alert_btn.png"
            selector onPress
        }
    }
}
)",
                      owner.get());
    ASSERT_EQ(problems, 0) << ::testing::PrintToString(h().logLines());
    auto* gadget = dynamic_cast<Gadget*>(root);
    ASSERT_NE(gadget, nullptr);
    // Custom properties come in file order, and the loaded call comes last, when the label, the
    // edit box and the menu have been added.
    EXPECT_EQ(gadget->events, (std::vector<std::string>{"speed=3", "label=fast", "loaded with 3"}));
    auto* field = dynamic_cast<EditBox*>(gadget->getChildren().at(1));
    ASSERT_NE(field, nullptr);
    // maxLength 5 stands before the text in the block, so the eight letters are cut to five.
    EXPECT_EQ(field->getText(), "abcde");
    EXPECT_EQ(field->getPlaceHolder(), "e-mail");
    ASSERT_NE(field->getBackground(), nullptr);
    EXPECT_EQ(field->getBackground()->getContentSize(), Size(150, 30));
    // Return ends an edit, so one has to be under way first. The control callback then records the
    // name of its sender, the edit box.
    field->beginEditing();
    Keyboard::pressReturn();
    EXPECT_EQ(owner->controls, std::vector<std::string>{"field"});
    // Must come before the lookups below: operator[] on a map adds a null entry for a name it
    // lacks, which would spoil the count.
    ASSERT_EQ(owner->members.size(), 2u);
    EXPECT_NE(dynamic_cast<Label*>(owner->members["mTitle"]), nullptr);
    EXPECT_EQ(owner->childrenWhenBound["mTitle"], 1u);
    auto* button = dynamic_cast<MenuItem*>(owner->members["mButton"]);
    ASSERT_NE(button, nullptr);
    button->activate();
    EXPECT_EQ(owner->presses, std::vector<int>{4});
}

TEST_F(NodeGraphReaderTest, TheRootIsTheOwnerWhenNoneIsGiven)
{
    library->registerNodeLoader("Owner", NodeLoader::create([] {
        // A node that owns its own file.
        struct OwnerNode : Node, MemberVariableAssigner {
            bool onAssignMember(Ref* target, const std::string& name, Node* node) override
            {
                // A wrong target or name clears bound and returns false, which the reader counts
                // as a problem.
                bound = target == this && name == "mPart" ? node : nullptr;
                return bound != nullptr;
            }
            Node* bound = nullptr;
        };
        auto* node = new OwnerNode();
        node->autorelease();
        return static_cast<Node*>(node);
    }));
    Node* root = read("Owner {\n  Sprite {\n    member mPart\n  }\n}\n");
    ASSERT_NE(root, nullptr);
    // This is the proof of the binding: OwnerNode is local to the factory, so its bound field
    // can't be read here, but a member not taken would have counted as a problem.
    EXPECT_EQ(problems, 0);
    ASSERT_EQ(root->getChildrenCount(), 1u);
}

struct ProblemLine {
    const char* what;
    const char* line;   // put inside a Node block with a good sprite after it
    const char* logged;
    int at = 4;   // the line logged
};

// Found by GoogleTest through the argument's type, so a failing row shows its short name instead
// of raw bytes.
void PrintTo(const ProblemLine& c, std::ostream* os) { *os << c.what; }

class ProblemLineTest : public NodeGraphReaderTest, public ::testing::WithParamInterface<ProblemLine> {};

TEST_P(ProblemLineTest, IsLoggedWithItsLineAndSkipped)
{
    const ProblemLine& c = GetParam();
    Node* root = read(std::string("Node {\n    tag 1\n    ") + c.line + "\n    Sprite {\n        tag 2\n    }\n}\n");
    ASSERT_NE(root, nullptr) << "the rest of the file still builds";
    // Also shows that a skipped block keeps its contents to itself: the tag 9 inside the Robot
    // block would otherwise replace the root's 1.
    EXPECT_EQ(root->getTag(), 1);
    // The sprite stands after the bad line. If the closing brace of a refused block were taken for
    // the Node's own, this sprite would fall outside the root and not be found.
    EXPECT_NE(root->getChildByTag(2), nullptr);
    EXPECT_GE(problems, 1);
    EXPECT_GE(loggedAt(c.at, c.logged), 1) << c.line << "\n" << ::testing::PrintToString(h().logLines());
}

const ProblemLine kProblemLines[] = {
    {"unknown kind", "Robot {\n  tag 9\n  Sprite { \n  }\n  }", "unknown node kind Robot"},
    {"not a kind", "\"Sprite\" {\n}", "not a node kind"},
    {"kind with extra word", "Sprite big {\n}", "a block opens with one kind name"},
    {"unknown key", "wobble 3", "Node has no property wobble"},
    {"missing value", "position 3", "bad value for position"},
    {"text for a number", "rotation \"ninety\"", "bad value for rotation"},
    {"infinite number", "scale 1e999", "is not a value"},
    {"hexadecimal", "rotation 0x10", "is not a value"},
    {"NaN", "rotation nan", "bad value for rotation"},
    {"too large", "contentSize 1e9 10", "bad value for contentSize"},
    {"opacity above a byte", "opacity 256", "bad value for opacity"},
    {"fractional colour", "color 1.5 2 3", "bad value for color"},
    {"percent anchor", "anchor 50% 50%", "bad value for anchor"},
    {"tag not whole", "tag 1.5", "tag wants one whole number"},
    {"member nobody takes", "member mNothing", "member mNothing is not taken"},
    {"selector nobody resolves", "selector onPress", "selector onPress is not resolved"},
    {"control on a plain node", "control onDone", "control onDone is not resolved"},
    {"custom on a plain node", "custom speed 3", "custom property speed is not taken by this Node"},
    {"custom without value", "custom speed", "custom wants a name and one value"},
    {"unclosed text", "name \"root", "a text is not closed"},
    {"unknown escape", "name \"a\\qb\"", "unknown escape"},
    {"sprite picture missing", "Sprite {\n picture \"no/such.png\"\n }", "bad value for picture of Sprite", 5},
};

INSTANTIATE_TEST_SUITE_P(Lines, ProblemLineTest, ::testing::ValuesIn(kProblemLines));

// Unlike a ProblemLine, the text is the whole file with its header, and a string because some rows
// are built by the helpers below.
struct BrokenFile {
    const char* what;
    std::string text;
    const char* logged;
};

void PrintTo(const BrokenFile& c, std::ostream* os) { *os << c.what; }

class BrokenFileTest : public NodeGraphReaderTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenFileTest, BuildsNothing)
{
    const BrokenFile& c = GetParam();
    // Uses a reader of its own, because read() would add the very header that some rows leave out
    // or change.
    NodeGraphReader reader(library.get());
    EXPECT_EQ(reader.readNodeGraphFromText(c.text, "broken.ui"), nullptr);
    EXPECT_GE(h().countLog(c.logged), 1) << c.what;
}

// Blocks one inside the other, the root counting as the first: a depth of 2 gives two openings
// followed by two closings.
std::string nested(int depth)
{
    std::string text = "toytown-ui 1\n";
    for (int i = 0; i < depth; ++i) text += "Node {\n";
    for (int i = 0; i < depth; ++i) text += "}\n";
    return text;
}

// The root comes on top of the count, so siblings(kMaxNodes) holds kMaxNodes + 1 nodes, one over
// the limit.
std::string siblings(int count)
{
    std::string text = "toytown-ui 1\nNode {\n";
    for (int i = 0; i < count; ++i) text += "Node {\n}\n";
    return text + "}\n";
}

// Each limit is passed by a text that is otherwise well formed or harmless, so only the limit can
// explain the message. The last row is a header and one long comment: without the size check it
// would be refused too, but with a different message. In the unknown root row, the Node inside
// Robot must not be moved up to become the root.
const BrokenFile kBrokenFiles[] = {
    {"empty", "", "an empty file"},
    {"comments only", "# nothing\n\n", "an empty file"},
    {"no header", "Node {\n}\n", "not a node-graph file"},
    {"other version", "toytown-ui 2\nNode {\n}\n", "not a node-graph file"},
    {"unclosed block", "toytown-ui 1\nNode {\n  Node {\n}\n", "ends inside a block"},
    {"unknown root", "toytown-ui 1\nRobot {\n  Node {\n  }\n}\n", "no node was built"},
    {"only properties", "toytown-ui 1\ntag 3\n", "outside any block"},
    {"too deep", nested(NodeGraphReader::kMaxDepth + 1), "nested deeper"},
    {"too many nodes", siblings(NodeGraphReader::kMaxNodes), "more than"},
    {"too large", "toytown-ui 1\n" + std::string(NodeGraphReader::kMaxFileBytes, '#'), "larger than"},
};

INSTANTIATE_TEST_SUITE_P(Files, BrokenFileTest, ::testing::ValuesIn(kBrokenFiles));

TEST_F(NodeGraphReaderTest, ExtraTopLevelBlocksAndStrayBracesAreSkipped)
{
    Node* root = read("}\nNode {\n  tag 1\n}\nSprite {\n  Node {\n  }\n}\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTag(), 1);
    // The Node inside the refused second block must not end up under the first root.
    EXPECT_EQ(root->getChildrenCount(), 0u);
    EXPECT_EQ(h().countLog("without its block"), 1);
    // Exactly one line for the whole extra block: its inner Node is skipped without a message of
    // its own.
    EXPECT_EQ(h().countLog("only one node may stand at the top"), 1);
}

TEST_F(NodeGraphReaderTest, AFactoryThatMakesTheWrongKindIsRefused)
{
    // The loader is the one for sprites, but its factory makes a plain Node, so the mismatch only
    // shows once the node exists.
    library->registerNodeLoader("FakeSprite", SpriteLoader::create([] { return Node::create(); }));
    Node* root = read("Node {\n  FakeSprite {\n    picture \"AlertView/pl_alert_btn.png\"\n  }\n}\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getChildrenCount(), 0u) << "no property of a sprite reached a plain node";
    EXPECT_EQ(h().countLog("not a Sprite"), 1);
}

TEST_F(NodeGraphReaderTest, ALabelNumberFillsOnlyAPatternWithOneIntegerConversion)
{
    // The text above the number serves as its pattern, so 3 turns "%d stars" into "3 stars". The
    // second pattern asks for a string and a write through a pointer, which one integer can't
    // supply.
    Node* root = read("Node {\n  Label {\n    tag 1\n    text \"%d stars\"\n    number 3\n  }\n"
                      "  Label {\n    tag 2\n    text \"%s%n\"\n    number 3\n  }\n}\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(static_cast<Label*>(root->getChildByTag(1))->getString(), "3 stars");
    EXPECT_EQ(static_cast<Label*>(root->getChildByTag(2))->getString(), "%s%n") << "refused, the text is kept";
    // Only the second label's number counts as a problem; the first label adds none.
    EXPECT_EQ(problems, 1);
}

TEST_F(NodeGraphReaderTest, AMissingFileIsLogged)
{
    NodeGraphReader reader(library.get());
    // A missing file ends like a broken one: a null result and a log line, here naming the path
    // asked for.
    EXPECT_EQ(reader.readNodeGraphFromFile("no/such.ui"), nullptr);
    EXPECT_EQ(h().countLog("no file no/such.ui"), 1);
}

} // namespace
