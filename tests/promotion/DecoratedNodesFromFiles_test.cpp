// The shadowed label and the auto-updating label as node-graph files make
// them: their custom properties, what happens once they are loaded, and
// the formats a file may give (one integer conversion, nothing else).

#include "engine/base/RefValues.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Label.h"
#include "engine/ui/NodeGraphReader.h"
#include "engine/ui/NodeLoaderLibrary.h"
#include "promotion/PLAutoUpdateLabel.h"
#include "promotion/PLDropShadowNode.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace engine;

namespace {

// The amounts a game would keep; the label asks for them.
std::map<int, int> gAmounts;

// Gives the auto-updating label a source of amounts the tests can change. The initial text "start"
// serves as a marker: a label still showing it has never been updated.
class AmountLabel : public PLAutoUpdateLabel {
public:
    static AmountLabel* create()
    {
        auto* label = new AmountLabel();
        label->initWithText("start", "Arial-BoldMT", 12, Size(), TextHAlignment::Left, TextVAlignment::Top);
        label->autorelease();
        return label;
    }
    // A type missing from the map is inserted by operator[] and reads as 0.
    Integer* amountForType(eType t) override { return Integer::create(gAmounts[t]); }
};

class DecoratedNodesTest : public testsupport::EngineTest {
protected:
    // gAmounts is global and one test changes it, so it is filled afresh each time. The loaders
    // must be registered before read() is called, since the reader looks up the node names of a
    // file in this library.
    void SetUp() override
    {
        EngineTest::SetUp();
        gAmounts = {{PLAutoUpdateLabel::kCoinsAmount, 7}, {PLAutoUpdateLabel::kGemsAmount, 3}};
        library = NodeLoaderLibrary::createWithDefaults();
        library->registerNodeLoader("PLDropShadowNode", PLDropShadowNode::createLoader());
        library->registerNodeLoader("AmountLabel", LabelLoader::create([] { return static_cast<Node*>(AmountLabel::create()); }));
    }
    // Puts the format's header line before the body, so tests write only nodes. The problem count
    // is overwritten by each call and describes the last read alone.
    Node* read(const std::string& body)
    {
        NodeGraphReader reader(library.get());
        Node* node = reader.readNodeGraphFromText("toytown-ui 1\n" + body, "test.ui");
        problems = reader.getProblemCount();
        return node;
    }
    // Gives null when the reader built no node or one of another class, so callers check the
    // result first.
    AmountLabel* label(const std::string& type, const std::string& format)
    {
        return dynamic_cast<AmountLabel*>(
            read("AmountLabel {\n  custom type \"" + type + "\"\n  custom formatString \"" + format + "\"\n}\n"));
    }

    RefPtr<NodeLoaderLibrary> library;
    int problems = 0;
};

TEST_F(DecoratedNodesTest, AShadowNodeFromAFileShadowsItsFirstLabel)
{
    auto* node = dynamic_cast<PLDropShadowNode*>(read(R"(PLDropShadowNode {
  custom shadowRedValue 200
  custom shadowGreenValue 10
  custom shadowBlueValue 20
  custom shadowOffsetX 3
  custom shadowOffsetY -4.5
  Label {
    text "Score"
    fontSize 20
    position 10 20
  }
}
)"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(problems, 0);
    ASSERT_NE(node->getLabel(), nullptr);
    ASSERT_NE(node->getShadowLabel(), nullptr);
    EXPECT_EQ(node->getString(), "Score");
    EXPECT_EQ(node->getShadowLabel()->getString(), "Score");
    EXPECT_EQ(node->getShadowLabel()->getColor(), Color3B(200, 10, 20));
    EXPECT_FLOAT_EQ(node->getShadowLabel()->getFontSize(), 20);
    // One point right and below, whatever offset the file keeps.
    EXPECT_EQ(node->getShadowLabel()->getPosition(), Vec2(11, 19));
    // A lower z-order draws first, which puts the shadow behind the text.
    EXPECT_LT(node->getShadowLabel()->getZOrder(), node->getLabel()->getZOrder());
    EXPECT_EQ(node->getShadowOffset(), Vec2(3, -4.5f));
    node->setString("Best");
    EXPECT_EQ(node->getShadowLabel()->getString(), "Best");
}

TEST_F(DecoratedNodesTest, ABadShadowPropertyOrNoLabelBuildsNoShadow)
{
    auto* node = dynamic_cast<PLDropShadowNode*>(read(R"(PLDropShadowNode {
  custom shadowRedValue 300
  custom shadowGlow 5
  custom shadowBlueValue "blue"
  Sprite { }
}
)"));
    ASSERT_NE(node, nullptr);
    // The three are 300, too large for a colour byte, the unknown name shadowGlow, and text where
    // a number belongs. The Sprite is accepted but is no label.
    EXPECT_EQ(problems, 3) << "each refused line is reported";
    EXPECT_EQ(node->getLabel(), nullptr);
    EXPECT_EQ(node->getShadowLabel(), nullptr);
    // With neither label present, both setters must do nothing rather than follow a null pointer.
    node->setString("still safe");
    node->setShadowColor(Color3B(1, 2, 3));
}

TEST_F(DecoratedNodesTest, AnAmountLabelShowsItsAmountThroughItsFormatAndFollowsItsEvent)
{
    struct Case {
        const char* format;
        const char* shown;   // after loading, coins = 7
    };
    // The first three formats hold exactly one %d, where a zero-padded width and a literal %% are
    // allowed. The others are refused and the text stays "start": given an int, %s would read it
    // as a pointer, %n would write through it, and %ld or a second %d would read an argument of
    // the wrong size or none at all.
    for (const Case& c : {Case{"%d coins", "7 coins"}, Case{"Coins: %05d", "Coins: 00007"}, Case{"%d%%", "7%"},
                          Case{"%s", "start"}, Case{"%n", "start"}, Case{"%d and %d", "start"}, Case{"%ld", "start"},
                          Case{"no number", "start"}, Case{"", "start"}}) {
        SCOPED_TRACE(c.format);
        AmountLabel* coins = label("kCoinsAmount", c.format);
        ASSERT_NE(coins, nullptr);
        EXPECT_EQ(coins->getType(), PLAutoUpdateLabel::kCoinsAmount);
        EXPECT_EQ(coins->getString(), c.shown);
    }

    AmountLabel* coins = label("kCoinsAmount", "%d coins");
    AmountLabel* gems = label("kGemsAmount", "%d gems");
    // create() autoreleases its labels, so the test takes its own reference to each while it uses
    // the raw pointers, and gives it back at the end.
    coins->retain();
    gems->retain();
    EXPECT_EQ(gems->getString(), "3 gems");
    gAmounts[PLAutoUpdateLabel::kCoinsAmount] = 12;
    gAmounts[PLAutoUpdateLabel::kGemsAmount] = 4;
    // Changing the map alone alters no text; a label asks for its amount again when its type's
    // event is posted. Both amounts have changed by now, so gems still showing 3 proves that only
    // the coins event went out.
    PLAutoUpdateLabel::updateLabels(PLAutoUpdateLabel::kCoinsAmount);
    EXPECT_EQ(coins->getString(), "12 coins");
    EXPECT_EQ(gems->getString(), "3 gems") << "another amount's event";
    EXPECT_EQ(PLAutoUpdateLabel::getEventStringFromType(PLAutoUpdateLabel::kCoinsAmount), "kCoinsAmountEvent");
    coins->release();
    gems->release();
}

TEST_F(DecoratedNodesTest, AnUnknownTypeIsNotTakenAndTheLabelNeverChanges)
{
    AmountLabel* stars = label("kStarsAmount", "%d stars");
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(problems, 1);
    EXPECT_EQ(stars->getType(), PLAutoUpdateLabel::kNone);
    // The event name is the type's name followed by "Event", and kNone adds nothing in front.
    EXPECT_EQ(PLAutoUpdateLabel::getEventStringFromType(PLAutoUpdateLabel::kNone), "Event");
    // Had the label subscribed under this bare name, it would now ask for kNone, find no entry in
    // gAmounts and show "0 stars".
    NotificationCenter::getInstance()->postNotification("Event");
    EXPECT_EQ(stars->getString(), "start");
}

} // namespace
