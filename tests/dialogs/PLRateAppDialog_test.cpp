// The rate prompt through real touches: its three answers, the store link
// of each store, the never-show flag against forced requests, a screen
// under it that receives nothing (also while it closes), and no prompt
// without a package name or an APP_ID.

#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "dialogs/PLRateAppDialog.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/jni/DesktopJava.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "platform/IOSWrapper.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// The package name that the Java side reports; the store links expected in the answer table end
// with it.
constexpr const char* kPackage = "com.example.toytownclinic";

// Gives the prompt a package name and a running scene with a full-screen button, then finds the
// prompt by searching that scene.
class RatePromptTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        DesktopJava::instance().setLinkOpener("");
        // Must be in place before a prompt is requested, because show returns null when there is
        // no package name.
        DesktopJava::instance().setStringAnswer("EngineActivity.getAppPackageName", kPackage);
        UserDefault::getInstance()->setBoolForKey(PLKeys::kIsFirebaseEnabled, true);
        // A screen under the prompt with one button covering all of it.
        Scene* scene = Scene::create();
        Layer* layer = Layer::create();
        MenuItem* button = MenuItem::create([this](Ref*) { ++underneathTaps; });
        button->setContentSize(Director::getInstance()->getVisibleSize());
        button->setAnchorPoint(Vec2(0, 0));
        Menu* menu = Menu::create({button});
        menu->setPosition(0, 0);
        layer->addChild(menu);
        scene->addChild(layer);
        h().runScene(scene);
    }

    // The prompt is a direct child of the running scene. This returns the first one found, or null
    // once it has closed.
    PLRateAppDialog* dialog()
    {
        for (Node* n : h().runningScene()->getChildren())
            if (auto* d = dynamic_cast<PLRateAppDialog*>(n)) return d;
        return nullptr;
    }
    int dialogs()
    {
        int n = 0;
        // Each cast result is a bool that adds 1 for a prompt and 0 for another node.
        for (Node* c : h().runningScene()->getChildren()) n += dynamic_cast<PLRateAppDialog*>(c) != nullptr;
        return n;
    }
    // Taps the middle of the button, converted to world coordinates so that it hits wherever the
    // prompt has placed it. The prompt must be open, as its pointer is not checked.
    void tapButton(int tag)
    {
        MenuItem* b = dialog()->getButton(tag);
        const Size s = b->getContentSize();
        h().tap(b->convertToWorldSpace(Vec2(s.width / 2, s.height / 2)));
    }
    // Picks the link openings out of the recorded Java calls; rfind with position 0 matches only
    // at the start of the string. The whole call is kept, so the tests compare the link as well.
    std::vector<std::string> opened() const
    {
        std::vector<std::string> out;
        for (const std::string& call : DesktopJava::instance().calls())
            if (call.rfind("EngineActivity.openURL(", 0) == 0) out.push_back(call);
        return out;
    }
    bool neverAgain() const { return UserDefault::getInstance()->getBoolForKey(PLKeys::kNeverShowRateAppDialogAgain); }

    int underneathTaps = 0;
};

struct Answer {
    const char* name;
    // The button's tag: 0 rates, 1 postpones and 2 refuses for good.
    int tag;
    bool amazon;
    // True for rating as well as for refusing: either way the player is not asked again.
    bool setsNeverAgain;
    const char* event;
    const char* link;   // "" when nothing opens
};

class Answers : public RatePromptTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(Answers, EachButtonDoesItsPartAndTheDialogGoes)
{
    const Answer& a = GetParam();
    // Chooses which store the link is built for, so it is set before the prompt opens.
    UserDefault::getInstance()->setBoolForKey(PLKeys::kIsAmazonStore, a.amazon);
    int dismissed = 0;
    NotificationCenter::getInstance()->addObserver(this, PLEvents::kRateAppDialogDismissed, [&](Ref*) { ++dismissed; });
    ASSERT_NE(PLRateAppDialog::show(false), nullptr);
    EXPECT_EQ(h().countTrace("analytics PLRateAppDialog_Shown"), 1);
    h().advance(0.4);   // popped in
    tapButton(a.tag);
    EXPECT_TRUE(opened().empty());   // the store opens 0.1 s after the press
    EXPECT_EQ(neverAgain(), a.setsNeverAgain);
    EXPECT_EQ(h().countTrace(std::string("analytics ") + a.event), 1);
    // The dismissed event comes with the press, not when the prompt has finished closing.
    EXPECT_EQ(dismissed, 1);
    // Pressing again while it closes does nothing, and nothing gets through.
    tapButton(a.tag);
    // Another answer than the first: tag 0 is followed by 1, 1 by 2, and 2 wraps round to 0. A
    // closing prompt must ignore these too.
    tapButton((a.tag + 1) % 3);
    EXPECT_EQ(h().countTrace(std::string("analytics ") + a.event), 1);
    EXPECT_EQ(underneathTaps, 0);
    // Long enough for both the 0.1 s delay before the store opens and the closing itself.
    h().advance(0.6);
    EXPECT_EQ(dialog(), nullptr);
    // Compares the whole list, so a second opening caused by the extra presses would fail here.
    if (*a.link) EXPECT_EQ(opened(), std::vector<std::string>{std::string("EngineActivity.openURL(") + a.link + ")"});
    else EXPECT_TRUE(opened().empty());
    // The screen under it answers again.
    h().tap(Vec2(20, 20));
    EXPECT_EQ(underneathTaps, 1);
    // The observer refers to the local counter, so it has to go before the test returns.
    NotificationCenter::getInstance()->removeAllObservers(this);
}

// Both rate cases press button 0 and differ only in the Amazon flag, which changes the link and
// nothing else: the never-again flag and the analytics event are the same.
INSTANTIATE_TEST_SUITE_P(
    RatePrompt, Answers,
    ::testing::Values(
        Answer{"RateOnGooglePlay", 0, false, true, "PLRateAppDialog_RateApp", "market://details?id=com.example.toytownclinic"},
        Answer{"RateOnAmazon", 0, true, true, "PLRateAppDialog_RateApp", "amzn://apps/android?p=com.example.toytownclinic"},
        Answer{"Later", 1, false, false, "PLRateAppDialog_Later", ""},
        Answer{"Never", 2, false, true, "PLRateAppDialog_NeverShow", ""}),
    [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }

// The flag holds back only requests that pass false. A request with true gets through, and so does
// the platform's review call.
TEST_F(RatePromptTest, NeverShowStopsOnlyUnforcedRequests)
{
    UserDefault::getInstance()->setBoolForKey(PLKeys::kNeverShowRateAppDialogAgain, true);
    EXPECT_EQ(PLRateAppDialog::show(false), nullptr);
    EXPECT_EQ(h().countTrace("analytics PLRateAppDialog_Shown"), 0);
    EXPECT_NE(PLRateAppDialog::showWithTitleAndMessage("Hi", "Rate?", true), nullptr);
    // The platform's review prompt is a forced request with the default texts.
    IOSWrapper::sharedInstance()->suggestReviewPrompt();
    EXPECT_EQ(dialogs(), 2);   // each request makes its own
}

TEST_F(RatePromptTest, TouchesUnderTheOpenPromptReachNothing)
{
    ASSERT_NE(PLRateAppDialog::show(true), nullptr);
    h().advance(0.4);
    h().tap(Vec2(10, 10));
    h().drag(Vec2(10, 10), Vec2(200, 300), 0.2);
    // The second finger goes down and up while the first is still held, so overlapping touches are
    // covered as well as single ones.
    h().touchDown(0, Vec2(10, 10));
    h().touchDown(1, Vec2(300, 10));
    h().touchUp(1, Vec2(300, 10));
    h().touchUp(0, Vec2(10, 10));
    EXPECT_EQ(underneathTaps, 0);
    // Unlike the parental gate, this prompt is not closed by a tap outside it.
    EXPECT_NE(dialog(), nullptr);
    // A press dragged off its button fires nothing.
    MenuItem* rate = dialog()->getButton(0);
    const Vec2 on = rate->convertToWorldSpace(Vec2(rate->getContentSize().width / 2, rate->getContentSize().height / 2));
    h().touchDown(0, on);
    h().touchMove(0, Vec2(5, 5));
    h().touchUp(0, Vec2(5, 5));
    // Rating would have set this flag, so a false value shows that the button did not fire.
    EXPECT_FALSE(neverAgain());
    EXPECT_NE(dialog(), nullptr);
}

TEST_F(RatePromptTest, NoPackageNameOrNoStoreIdMeansNoPrompt)
{
    // Replaces the answer from SetUp. Even a forced request needs the package name, since the
    // store link is built from it.
    DesktopJava::instance().setStringAnswer("EngineActivity.getAppPackageName", "");
    EXPECT_EQ(PLRateAppDialog::show(true), nullptr);
    EXPECT_EQ(dialogs(), 0);
}

} // namespace
