// The dialog toolkit with real touches: the dark layer that closes on a
// tap, the one-picture button, the modal menu, the alert dialog built from
// the shipped node-graph files, and the loader that reads them.

#include "dialogs/PLAlertDialog.h"
#include "dialogs/PLAlertDialogDelegate.h"
#include "dialogs/PLCloseOnTouchDarkLayer.h"
#include "dialogs/PLMenuItemImage.h"
#include "dialogs/PLModalMenu.h"
#include "dialogs/PLNodeLoaderManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/ui/NodeGraphReader.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TouchProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using testsupport::nodeNamed;
using testsupport::TouchProbe;
using testsupport::worldCentre;

namespace {

// Gives the tests a scene with a probe that counts the taps reaching it, so an unchanged count
// proves that something above took the touch.
class ToolkitTest : public testsupport::EngineTest {
protected:
    TouchProbe* openProbe()
    {
        TouchProbe* probe = nullptr;
        h().runScene(TouchProbe::sceneWith(&probe));
        return probe;
    }
    Vec2 centre() const
    {
        const Size s = Director::getInstance()->getVisibleSize();
        return Vec2(s.width / 2, s.height / 2);
    }
};

// Dark layer -----------------------------------------------------------------

TEST_F(ToolkitTest, TheDarkLayerSwallowsTouchesAndClosesWithItsChildrenAfterATap)
{
    TouchProbe* probe = openProbe();
    // The RefPtr keeps the layer alive after it leaves its parent, so its parent and touch state
    // can still be asked at the end.
    RefPtr<PLCloseOnTouchDarkLayer> dark(PLCloseOnTouchDarkLayer::create());
    Sprite* card = Sprite::create("AlertView/pl_notice_card.png");
    dark->addChild(card);
    EXPECT_EQ(dark->getOpacity(), 0) << "its users fade it in";

    // Before it is in any scene it already takes the touch.
    h().tap(centre());
    EXPECT_EQ(probe->taps, 0);

    probe->addChild(dark.get(), 10);
    // The layer starts at opacity 0, so without this the later check for 0 would pass even if
    // nothing faded.
    dark->setOpacity(160);
    h().tap(centre());
    EXPECT_EQ(probe->taps, 0);
    // At 0.55 s the card has shrunk and the layer has faded, but the layer is still attached; 0.2
    // s more makes 0.75 s, just past its removal at 0.7 s.
    h().advance(0.55);
    EXPECT_FALSE(card->isVisible());
    EXPECT_FLOAT_EQ(card->getScale(), 0);
    EXPECT_EQ(dark->getOpacity(), 0);
    EXPECT_NE(dark->getParent(), nullptr) << "still there until 0.7 s after the tap";
    h().advance(0.2);
    EXPECT_EQ(dark->getParent(), nullptr);
    EXPECT_FALSE(dark->isTakingTouches());
    h().tap(centre());
    EXPECT_EQ(probe->taps, 1) << "touches reach the scene again";
}

TEST_F(ToolkitTest, ASecondTapWhileClosingStillRemovesTheLayerOnce)
{
    TouchProbe* probe = openProbe();
    RefPtr<PLCloseOnTouchDarkLayer> dark(PLCloseOnTouchDarkLayer::create());
    probe->addChild(dark.get(), 10);
    h().tap(centre());
    // The second tap lands 0.3 s into the closing. A fresh 0.7 s countdown from it would end at
    // 1.0 s, and the clock stops at 1.3 s, so a second removal would have had time to show.
    h().advance(0.3);
    h().tap(centre());
    EXPECT_EQ(probe->taps, 0);
    h().advance(1.0);
    EXPECT_EQ(dark->getParent(), nullptr);
    EXPECT_FALSE(Director::getInstance()->getTouchDispatcher()->hasDelegate(dark.get()));
    EXPECT_EQ(probe->getChildrenCount(), 1u) << "only the probe's own menu is left";
    h().tap(centre());
    EXPECT_EQ(probe->taps, 1);
}

TEST_F(ToolkitTest, ADarkLayerNobodyKeepsStopsTakingTouchesWhenItGoes)
{
    TouchProbe* probe = openProbe();
    TouchDispatcher* touches = Director::getInstance()->getTouchDispatcher();
    const std::size_t before = touches->delegateCount();
    // Nobody keeps the result, so only the autorelease pool holds the layer, while create has
    // already registered it for touches. Clearing the pool must destroy it and take it off the
    // dispatcher, which would fail if registration kept the layer alive.
    PLCloseOnTouchDarkLayer::create();
    EXPECT_EQ(touches->delegateCount(), before + 1);
    AutoreleasePool::current().clear();
    EXPECT_EQ(touches->delegateCount(), before);
    h().tap(centre());
    EXPECT_EQ(probe->taps, 1);
}

// One-picture button -----------------------------------------------------------

TEST_F(ToolkitTest, TheOnePictureButtonsPressedLookIsATintedCopyOfTheSameFrame)
{
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("intro.plist");
    struct Case {
        const char* picture;   // a file, then a frame of a sheet
        int brightness;
        // Expected value of each colour channel. The brightness is cut to a byte, so 300 becomes
        // 300 - 256 = 44, while 200 stays 200 and the default gives 125.
        std::uint8_t channel;
    };
    for (const Case& c : {Case{"AlertView/pl_alert_btn.png", PLMenuItemImage::kDefaultSelectedBrightness, 125},
                          Case{"kw_intro_new_btn_play.png", 200, 200}, Case{"AlertView/pl_alert_btn.png", 300, 44}}) {
        PLMenuItemImage* item = PLMenuItemImage::create(c.picture, nullptr, c.brightness);
        ASSERT_NE(item, nullptr) << c.picture;
        auto* normal = dynamic_cast<Sprite*>(item->getNormalImage());
        auto* pressed = dynamic_cast<Sprite*>(item->getSelectedImage());
        ASSERT_NE(pressed, nullptr);
        // Two nodes are needed because the tint belongs to the node: one shared sprite would
        // darken the normal look too. Sharing the frame keeps a picture from a sheet cut to its
        // own part.
        EXPECT_NE(pressed, normal);
        EXPECT_EQ(pressed->getSpriteFrame(), normal->getSpriteFrame()) << "the frame, not the whole sheet page";
        EXPECT_EQ(pressed->getContentSize(), normal->getContentSize()) << c.picture;
        EXPECT_EQ(pressed->getColor(), Color3B(c.channel, c.channel, c.channel)) << c.picture;
        EXPECT_EQ(normal->getColor(), Color3B::WHITE);
        item->selected();
        EXPECT_TRUE(pressed->isVisible());
        EXPECT_FALSE(normal->isVisible());
    }
    EXPECT_EQ(PLMenuItemImage::create("no/such/picture.png", nullptr), nullptr);
}

TEST_F(ToolkitTest, OneSpriteGivenAsBothPicturesBecomesTwo)
{
    PLMenuItemImage* item = PLMenuItemImage::createEmpty();
    Sprite* picture = Sprite::create("AlertView/pl_alert_btn.png");
    // A node can have only one parent, and the two looks are shown and hidden separately, so the
    // item has to make a second sprite for the pressed look. The given one stays the normal
    // picture, which makes two children.
    item->setImages(picture, picture);
    ASSERT_NE(item->getSelectedImage(), nullptr);
    EXPECT_NE(item->getSelectedImage(), picture);
    EXPECT_EQ(item->getNormalImage(), picture);
    EXPECT_EQ(item->getSelectedImage()->getParent(), item);
    EXPECT_EQ(picture->getParent(), item);
    EXPECT_EQ(item->getChildrenCount(), 2u);
    // Both pictures are replaced. With none given for the pressed look, setImages leaves it empty
    // and makes no tinted copy as create does.
    item->setImages(Sprite::create("AlertView/pl_alert_btn_small.png"), nullptr);
    EXPECT_EQ(picture->getParent(), nullptr) << "the old picture leaves; nothing points at it";
    EXPECT_EQ(item->getSelectedImage(), nullptr);
}

TEST_F(ToolkitTest, AButtonFromAFileTakesItsBrightnessOrTheDefault)
{
    PLNodeLoaderManager* manager = PLNodeLoaderManager::sharedInstance();
    NodeGraphReader reader(manager->getNodeLoaderLibrary());
    Node* root = reader.readNodeGraphFromText(R"(toytown-ui 1
Menu {
    PLMenuItemImage {
        name "dim"
        custom selected_brightness 40
        normal "AlertView/pl_alert_btn.png"
    }
    PLMenuItemImage {
        name "plain"
        normal "AlertView/pl_alert_btn.png"
    }
    PLMenuItemImage {
        name "own"
        normal "AlertView/pl_alert_btn.png"
        selected "AlertView/pl_alert_btn_small.png"
        custom selected_brightness "bright"
    }
}
)",
                                              "buttons.ui");
    ASSERT_NE(root, nullptr);
    auto pressedColour = [&](const char* name) {
        auto* item = dynamic_cast<PLMenuItemImage*>(nodeNamed(root, name));
        // (1, 2, 3) is a colour no check below expects, so a missing button or pressed picture
        // fails the comparison instead of crashing the test.
        return item && item->getSelectedImage() ? item->getSelectedImage()->getColor() : Color3B(1, 2, 3);
    };
    EXPECT_EQ(pressedColour("dim"), Color3B(40, 40, 40)) << "given before the picture, used after";
    EXPECT_EQ(pressedColour("plain"), Color3B(125, 125, 125));
    EXPECT_EQ(pressedColour("own"), Color3B::WHITE) << "a pressed picture of its own is kept";
    EXPECT_EQ(reader.getProblemCount(), 1) << "a text is not a brightness";
}

// Modal menu -------------------------------------------------------------------

TEST_F(ToolkitTest, TheModalMenuFollowsOneFingerAndNothingWhileHidden)
{
    TouchProbe* probe = openProbe();
    std::vector<int> pressed;
    auto button = [&](int tag, float x) {
        PLMenuItemImage* item = PLMenuItemImage::create("AlertView/pl_alert_btn_small.png",
                                                        [&pressed](Ref* sender) { pressed.push_back(static_cast<Node*>(sender)->getTag()); });
        item->setTag(tag);
        item->setPosition(x, 300);
        return item;
    };
    PLMenuItemImage* left = button(1, 80);
    PLMenuItemImage* right = button(2, 240);
    PLModalMenu* menu = PLModalMenu::create({left, right, nullptr, button(3, 160)});
    menu->setPosition(0, 0);
    Node* holder = Node::create();
    holder->addChild(menu);
    probe->addChild(holder, 5);
    EXPECT_EQ(menu->getChildrenCount(), 2u) << "the list ends at the first none";

    // A second finger while the first is down is not taken by the menu.
    h().touchDown(0, worldCentre(left));
    h().touchDown(1, worldCentre(right));
    EXPECT_TRUE(left->isSelected());
    EXPECT_FALSE(right->isSelected());
    h().touchUp(1, worldCentre(right));
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(probe->taps, 1) << "the second finger passed on to the scene below";
    // Sliding over to the other button moves the highlight; lifting there presses it.
    h().touchMove(0, worldCentre(right));
    EXPECT_FALSE(left->isSelected());
    EXPECT_TRUE(right->isSelected());
    h().touchUp(0, worldCentre(right));
    // The button under the finger at lifting fires; the left one, where the touch began, does not.
    EXPECT_EQ(pressed, std::vector<int>{2});

    // Off every button the touch passes on to the scene below.
    const int before = probe->taps;
    h().tap(Vec2(160, 100));
    EXPECT_EQ(probe->taps, before + 1);

    // First the holder alone is hidden, then the menu alone, so each tap tests one cause: the menu
    // has to heed its ancestors' visibility as well as its own.
    holder->setVisible(false);
    h().tap(worldCentre(left));
    menu->setVisible(false);
    holder->setVisible(true);
    h().tap(worldCentre(left));
    EXPECT_EQ(pressed, std::vector<int>{2}) << "hidden, or under a hidden ancestor, it takes nothing";
}

// Alert dialog -----------------------------------------------------------------

// A screen that is the alert's delegate by being its parent.
class AlertHost : public TouchProbe, public PLAlertDialogDelegate {
public:
    static AlertHost* create() { return createWithInit<AlertHost>(); }
    // Each answer is recorded as the index of its button, which equals the tag the button carries
    // in the shipped files, so tests can compare answers with tags directly.
    void alertDialogFirstButtonPressed(PLAlertDialog*) override { answers.push_back(0); }
    void alertDialogSecondButtonPressed(PLAlertDialog*) override { answers.push_back(1); }
    void alertDialogThirdButtonPressed(PLAlertDialog*) override { answers.push_back(2); }
    std::vector<int> answers;
};

// Puts a dialog under a host that is both the touch probe and the delegate, so one object shows
// which answers came and which taps got past the dialog.
class AlertTest : public ToolkitTest {
protected:
    PLAlertDialog* openAlert(const char* file)
    {
        Scene* scene = Scene::create();
        host = AlertHost::create();
        scene->addChild(host);
        h().runScene(scene);
        PLAlertDialog* dialog = PLAlertDialog::createFromFile(file);
        // The dialog takes its parent as delegate, so it has to be added to the host for the
        // answers to arrive. A file that cannot be loaded leaves a null result for the test to
        // assert.
        if (dialog) host->addChild(dialog, 10);
        return dialog;
    }
    // Replaced by each openAlert call along with the scene it sits in, so a copy of this pointer
    // is not to be kept past the next call.
    AlertHost* host = nullptr;
};

TEST_F(AlertTest, TheShippedLooksBindTheirLabelsAndButtons)
{
    struct Look {
        const char* file;
        int buttons;
    };
    for (const Look& look : {Look{PLAlertDialog::kOneButtonFile, 1}, Look{PLAlertDialog::kThreeButtonFile, 3}}) {
        PLAlertDialog* dialog = openAlert(look.file);
        ASSERT_NE(dialog, nullptr) << look.file;
        ASSERT_NE(dialog->getTitleLabel(), nullptr);
        ASSERT_NE(dialog->getMessageLabel(), nullptr);
        EXPECT_EQ(dialog->getDelegate(), static_cast<PLAlertDialogDelegate*>(host)) << "its parent is its delegate";
        EXPECT_EQ(dialog->getResult(), -1);
        // All three names are tried for both looks: the one-button look has to have button0 and
        // lack button1 and button2. The tag has to match the name because the tag decides the
        // answer.
        for (int tag = 0; tag < 3; ++tag) {
            Node* button = nodeNamed(dialog, "button" + std::to_string(tag));
            EXPECT_EQ(button != nullptr, tag < look.buttons) << look.file << " button " << tag;
            if (button) EXPECT_EQ(button->getTag(), tag);
        }
        const std::string title = dialog->getTitleLabel()->getString();
        dialog->setText("Hello", "");
        EXPECT_EQ(dialog->getMessageLabel()->getString(), "Hello");
        EXPECT_EQ(dialog->getTitleLabel()->getString(), title) << "an empty title keeps the old one";
        dialog->setText("Hi", "A title");
        EXPECT_EQ(dialog->getTitleLabel()->getString(), "A title");
    }
    EXPECT_EQ(h().countLog("ubf"), 0);
}

TEST_F(AlertTest, AButtonClosesTheDialogAndTellsTheDelegateWhichOne)
{
    PLAlertDialog* dialog = openAlert(PLAlertDialog::kThreeButtonFile);
    ASSERT_NE(dialog, nullptr);
    // The same dialog is shown three times with a different tag each time, so a result left from
    // the round before cannot pass for the new one.
    for (int tag : {1, 2, 0}) {
        dialog->show(0.5f);
        h().advance(0.6);
        EXPECT_FLOAT_EQ(dialog->getScale(), 1);
        // While it is shown the scene below gets nothing.
        h().tap(Vec2(5, 5));
        EXPECT_EQ(host->taps, 0);
        // The size is noted before the tap: the result is set at once, but the delegate is called
        // only after the closing, which 0.3 s is enough to finish.
        const std::size_t answered = host->answers.size();
        h().tap(worldCentre(nodeNamed(dialog, "button" + std::to_string(tag))));
        EXPECT_EQ(dialog->getResult(), tag);
        EXPECT_EQ(host->answers.size(), answered) << "the answer comes once it has shrunk away";
        h().advance(0.3);
        ASSERT_FALSE(host->answers.empty());
        EXPECT_EQ(host->answers.back(), tag);
        EXPECT_FLOAT_EQ(dialog->getScale(), 0);
        EXPECT_EQ(dialog->getParent(), host) << "it stays, to be shown again";
    }
    EXPECT_EQ(host->answers, (std::vector<int>{1, 2, 0}));
    h().tap(Vec2(5, 5));
    EXPECT_EQ(host->taps, 1) << "hidden, it takes no touch";
}

TEST_F(AlertTest, ATagWithoutAnAnswerOrNoDelegateTellsNobody)
{
    PLAlertDialog* dialog = openAlert(PLAlertDialog::kOneButtonFile);
    ASSERT_NE(dialog, nullptr);
    Node* button = nodeNamed(dialog, "button0");
    dialog->show(0.1f);
    h().advance(0.2);
    // The tag is read when the button is pressed, so changing it here takes effect. The delegate
    // has methods for tags 0 to 2; for 3 the dialog still stores the result and closes, but calls
    // nobody.
    button->setTag(3);
    h().tap(worldCentre(button));
    h().advance(0.3);
    EXPECT_EQ(dialog->getResult(), 3);
    EXPECT_FLOAT_EQ(dialog->getScale(), 0) << "tag 3 still hides it";
    EXPECT_TRUE(host->answers.empty());

    // Tag 0 would normally be answered, so what stops the press now is the missing delegate. The
    // result stays 3 from the earlier press, which shows that this one was dropped before storing
    // anything.
    dialog->setDelegate(nullptr);
    button->setTag(0);
    dialog->show(0.1f);
    h().advance(0.2);
    h().tap(worldCentre(button));
    h().advance(0.3);
    EXPECT_FLOAT_EQ(dialog->getScale(), 1) << "without a delegate a press does nothing";
    EXPECT_EQ(dialog->getResult(), 3);
}

TEST_F(AlertTest, ShowingWhileItHidesLeavesItShownAndTakingTouches)
{
    PLAlertDialog* dialog = openAlert(PLAlertDialog::kOneButtonFile);
    ASSERT_NE(dialog, nullptr);
    dialog->show(0.2f);
    h().advance(0.3);
    h().tap(worldCentre(nodeNamed(dialog, "button0")));
    // The tap starts the hide, which is still running 0.1 s later when show is called. The 0.5 s
    // that follow outlast both the new 0.2 s opening and the rest of the hide, so a hide that had
    // not been stopped would have hidden the dialog and called the delegate by then.
    h().advance(0.1);
    dialog->show(0.2f);
    h().advance(0.5);
    EXPECT_FLOAT_EQ(dialog->getScale(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(host->answers.empty()) << "the interrupted hide tells nobody";
    // The corner tap checks the touch side too: a dialog that looks open but had stopped taking
    // touches would let it through to the host.
    h().tap(Vec2(5, 5));
    EXPECT_EQ(host->taps, 0);
}

TEST_F(AlertTest, AMemberOfTheWrongKindIsRefusedAndAWrongRootIsNoDialog)
{
    PLNodeLoaderManager* manager = PLNodeLoaderManager::sharedInstance();
    NodeGraphReader reader(manager->getNodeLoaderLibrary());
    // The title member is given a Sprite and the message member a Label, so one binding is refused
    // and the other kept. A refused member costs only itself: the dialog is still built.
    auto* dialog = dynamic_cast<PLAlertDialog*>(reader.readNodeGraphFromText(
        "toytown-ui 1\nPLAlertDialog {\n  Sprite {\n    member mTitleLabel\n  }\n  Label {\n    member mMessageLabel\n  }\n}\n",
        "wrong.ui"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getTitleLabel(), nullptr);
    EXPECT_NE(dialog->getMessageLabel(), nullptr);
    EXPECT_EQ(h().countLog("mTitleLabel must be a label"), 1);
    dialog->setText("message", "title");   // an empty member is skipped, not touched

    EXPECT_EQ(PLAlertDialog::createFromFile("no-such-dialog.ui"), nullptr);
}

// Loader manager ---------------------------------------------------------------

TEST_F(ToolkitTest, TheManagerLoadsNodesAndScenesAndTakesNewKinds)
{
    PLNodeLoaderManager* manager = PLNodeLoaderManager::sharedInstance();
    EXPECT_EQ(manager, PLNodeLoaderManager::sharedInstance());
    Scene* scene = manager->loadSceneFromBuilderFile(PLAlertDialog::kOneButtonFile);
    ASSERT_NE(scene, nullptr);
    // The root read from the file is the scene's only child. A file that cannot be read gives no
    // scene at all, not an empty one.
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<PLAlertDialog*>(scene->getChildren()[0]), nullptr);
    EXPECT_EQ(manager->loadSceneFromBuilderFile("nothing-here.ui"), nullptr);

    // A kind of the game's own, through the manager's library.
    manager->registerNodeLoader("Card", SpriteLoader::create());
    NodeGraphReader reader(manager->getNodeLoaderLibrary());
    Node* card = reader.readNodeGraphFromText("toytown-ui 1\nCard {\n  picture \"AlertView/pl_alert_dialog.png\"\n}\n", "card.ui");
    ASSERT_NE(dynamic_cast<Sprite*>(card), nullptr);
    // The size comes from the picture, so it proves that the picture property was applied and not
    // just that a sprite was made.
    EXPECT_EQ(card->getContentSize(), Size(280, 200));
    // The manager pointer above is not used past this point. The next sharedInstance call has to
    // supply a manager that already has a library.
    PLNodeLoaderManager::destroyInstance();
    EXPECT_NE(PLNodeLoaderManager::sharedInstance()->getNodeLoaderLibrary(), nullptr);
}

} // namespace
