// The one-line text field with the keyboard the host drives: touches that
// start and stop editing, what typing does to the text, and the keyboard
// events the screens listen for.

#include "engine/base/AutoreleasePool.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Keyboard.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TouchProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using testsupport::TouchProbe;

namespace {

class EditBoxTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        // The base class comes first, because h() and the scene rely on the engine it starts.
        EngineTest::SetUp();
        h().runScene(TouchProbe::sceneWith(&probe));
        // Both observers are registered under this fixture, so TearDown can remove them with one
        // call. Each lambda copies its name, since the loop variable changes.
        for (const char* name : {Keyboard::kDisplayedEvent, Keyboard::kDismissedEvent})
            NotificationCenter::getInstance()->addObserver(this, name, [this, name](Ref*) { events.push_back(name); });
    }
    void TearDown() override
    {
        // Has to happen before the engine shuts down, as the callbacks point into this fixture.
        NotificationCenter::getInstance()->removeAllObservers(this);
        EngineTest::TearDown();
    }
    // The box becomes a child of the probe, so the probe must already be in place. The returned
    // pointer is meant for use while the box stays in the scene.
    EditBox* addBox(Vec2 at)
    {
        EditBox* box = EditBox::create(Size(200, 25), Scale9Sprite::create("plcollect/main/green_edit.png"));
        box->setPosition(at);
        box->setTouchEnabled(true);
        box->setFontColor(Color3B(0, 0, 0));
        probe->addChild(box, 1);
        return box;
    }
    // Filled in by sceneWith() during SetUp. Its tap count tells whether a touch got past the
    // field.
    TouchProbe* probe = nullptr;
    std::vector<std::string> events;
};

TEST_F(EditBoxTest, ATapOnTheFieldOpensTheKeyboardAndTypingFillsIt)
{
    EditBox* box = addBox(Vec2(160, 300));
    int returns = 0;
    // Counts a return only if the callback names this very box as the sender.
    box->setReturnCallback([&](EditBox* sender) { returns += sender == box; });
    EXPECT_FALSE(Keyboard::typeText("lost")) << "no field is editing";

    h().tap(Vec2(160, 300));
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(probe->taps, 0) << "the touch was the field's";
    h().frame();
    EXPECT_EQ(events, std::vector<std::string>{Keyboard::kDisplayedEvent});

    EXPECT_TRUE(Keyboard::typeText("mum@"));
    EXPECT_TRUE(Keyboard::typeText("exa\nmple\t.com"));
    EXPECT_EQ(box->getText(), "mum@example.com") << "one line: control characters dropped";
    // The trailing bar is the cursor. It belongs to the label alone while editing; getText() never
    // includes it, and it is gone once return is pressed.
    EXPECT_EQ(box->getTextLabel()->getString(), "mum@example.com|");
    EXPECT_TRUE(Keyboard::deleteBackward());
    EXPECT_EQ(box->getText(), "mum@example.co");

    EXPECT_TRUE(Keyboard::pressReturn());
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(returns, 1);
    h().frame();
    EXPECT_EQ(events, (std::vector<std::string>{Keyboard::kDisplayedEvent, Keyboard::kDismissedEvent}));
    EXPECT_EQ(box->getTextLabel()->getString(), "mum@example.co");
}

TEST_F(EditBoxTest, TheTextIsCutAtTheMaximumLengthInCharacters)
{
    EditBox* box = addBox(Vec2(160, 300));
    box->setMaxLength(5);
    box->beginEditing();
    Keyboard::typeText("ab\xC3\xA9");   // a, b, e-acute
    // The literal is split because a hex escape takes in every hex digit that follows, and "c" is
    // one.
    Keyboard::typeText("\xE2\x82\xAC" "cdef");   // euro sign, then more than fits
    // a, b, e-acute and the euro sign make four characters, so only "c" of "cdef" fits. The result
    // is five characters but eight bytes, which shows that bytes are not what is counted.
    EXPECT_EQ(box->getText(), "ab\xC3\xA9\xE2\x82\xAC" "c");
    Keyboard::deleteBackward();
    Keyboard::deleteBackward();
    EXPECT_EQ(box->getText(), "ab\xC3\xA9") << "a whole character at a time";
    // Lowering the limit shortens text that is already there, and setText() below obeys the same
    // limit.
    box->setMaxLength(2);
    EXPECT_EQ(box->getText(), "ab");
    box->setText(std::string(300, 'x'));
    EXPECT_EQ(box->getText(), "xx");
}

TEST_F(EditBoxTest, ATouchElsewhereStopsEditingAndPassesOn)
{
    EditBox* box = addBox(Vec2(160, 300));
    box->beginEditing();
    h().tap(Vec2(160, 100));
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(probe->taps, 1);
    // Down on the field, up elsewhere: no editing.
    h().touchDown(0, Vec2(160, 300));
    h().touchUp(0, Vec2(160, 100));
    EXPECT_FALSE(box->isEditing());
}

TEST_F(EditBoxTest, TheKeyboardPassesBetweenFieldsQuietlyAndLeavesAFieldThatGoes)
{
    EditBox* first = addBox(Vec2(160, 300));
    EditBox* second = addBox(Vec2(160, 400));
    first->beginEditing();
    second->beginEditing();
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(second->isEditing());
    Keyboard::typeText("x");
    EXPECT_EQ(second->getText(), "x");
    EXPECT_EQ(first->getText(), "");
    h().frame();
    // The handover sends neither a dismissed event nor a second displayed one.
    EXPECT_EQ(events, std::vector<std::string>{Keyboard::kDisplayedEvent}) << "one opening";

    second->removeFromParent();
    // Clearing the pool drops references that were still waiting for release, so the removed box
    // really goes away while it is being edited.
    AutoreleasePool::current().clear();
    EXPECT_FALSE(Keyboard::isOpen());
    EXPECT_FALSE(Keyboard::typeText("into nothing"));
    h().frame();
    EXPECT_EQ(events.back(), Keyboard::kDismissedEvent);
}

TEST_F(EditBoxTest, ThePlaceholderShowsWhileEmptyAndLongTextShowsItsEnd)
{
    EditBox* box = addBox(Vec2(160, 300));
    box->setPlaceHolder("your e-mail");
    box->setPlaceholderFontColor(Color3B(200, 200, 200));
    EXPECT_EQ(box->getTextLabel()->getString(), "your e-mail");
    EXPECT_EQ(box->getTextLabel()->getColor(), Color3B(200, 200, 200));
    box->beginEditing();
    Keyboard::typeText("a.very.long.address.that.will.not.fit@mail.example.com");
    const std::string shown = box->getTextLabel()->getString();
    EXPECT_EQ(box->getTextLabel()->getColor(), Color3B(0, 0, 0));
    // The shown text includes the cursor, hence the + 1: without it, the visible part must be
    // shorter than the full text.
    EXPECT_LT(shown.size(), box->getText().size() + 1);
    EXPECT_EQ(shown.back(), '|');
    EXPECT_NE(box->getText().find(shown.substr(0, shown.size() - 1)), std::string::npos);
    // Takes the 11 characters before the cursor by starting 12 from the end. Both sides must be
    // "example.com".
    EXPECT_EQ(box->getText().substr(box->getText().size() - 11), shown.substr(shown.size() - 12, 11)) << "the end shows";
    EXPECT_LE(box->getTextLabel()->getContentSize().width, box->getContentSize().width);
}

} // namespace
