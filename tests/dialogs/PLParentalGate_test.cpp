// The parental gate driven by real touches: the instruction picture over
// the screen, the fingers read by the swipe recognisers, the event it posts
// and checks, and what a client gets back. A full-screen button under the
// gate shows whether a touch got past it.

#include "app/GameApplication.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "dialogs/PLParentalGate.h"
#include "dialogs/PLParentalGateDelegate.h"
#include "dialogs/PLSwipe.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace engine;
using testsupport::swipe;
using testsupport::twoFingerSwipeDown;

namespace {

// The id given to the gate in SetUp and expected back through gotValidSwipe.
constexpr int kItem = 4242;

// What a client screen saw; kept by the test, so it outlives the screen.
struct Seen {
    // One entry per gotValidSwipe call, so comparing it with a one-element vector checks both the
    // id and that the grant came only once.
    std::vector<int> granted;
    // Counts activations of the full-screen button; it stays 0 for as long as the prompt takes the
    // touches.
    int buttonTaps = 0;
};

// A client screen: a layer that is the gate's delegate, with a button
// covering the whole screen below the gate.
class ClientLayer : public Layer, public PLParentalGateDelegate {
public:
    // Hands the pointer on to init. It must not be null, because the button callback and
    // gotValidSwipe both dereference it without a check.
    static ClientLayer* create(Seen* seen) { return createWithInit<ClientLayer>(seen); }
    bool init(Seen* seen)
    {
        if (!Layer::init()) return false;
        _seen = seen;
        MenuItem* button = MenuItem::create([this](Ref*) { ++_seen->buttonTaps; });
        button->setContentSize(getContentSize());
        // With the anchor at the lower left and the menu at 0, 0, the button spans the layer from
        // its origin to its full content size, so a tap that gets past the gate is counted
        // wherever it lands.
        button->setAnchorPoint(Vec2(0, 0));
        Menu* menu = Menu::create({button});
        menu->setPosition(0, 0);
        addChild(menu);
        return true;
    }
    void gotValidSwipe(int itemId) override { _seen->granted.push_back(itemId); }

private:
    // Borrowed from the test and never freed here.
    Seen* _seen = nullptr;
};

// A client that is not a layer.
class PlainClient : public PLParentalGateDelegate {
public:
    void gotValidSwipe(int itemId) override { granted.push_back(itemId); }
    std::vector<int> granted;
};

// Puts the shared gate on a running client screen and records each swipe event that is posted. The
// gate is a singleton, so each test has to start with a new one and destroy it at the end.
class ParentalGateTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Set before the gate is used, since the tests count the analytics lines that a swipe
        // leaves in the trace.
        UserDefault::getInstance()->setBoolForKey(PLKeys::kIsFirebaseEnabled, true);
        Scene* scene = Scene::create();
        client = ClientLayer::create(&seen);
        scene->addChild(client);
        h().runScene(scene);
        gate = PLParentalGate::sharedInstance();
        // One pointer fills two roles: the client becomes the gate's parent node and the receiver
        // of the grant.
        gate->setParentLayerAndDelegate(client);
        gate->setItemId(kItem);
        // Copies the two numbers out of the record, so nothing here depends on the PLSwipe after
        // the event has been delivered. An event without a PLSwipe fails the cast and is not
        // recorded.
        NotificationCenter::getInstance()->addObserver(this, PLEvents::kSwipeGesture, [this](Ref* object) {
            if (auto* swipe = dynamic_cast<PLSwipe*>(object))
                posted.push_back({swipe->getDirection(), swipe->getNumberOfTouches()});
        });
    }
    // The observer goes first because its lambda captures this fixture. The gate is then destroyed
    // while the engine is still up, so that no prompt, delegate or item id carries over into the
    // next test.
    void TearDown() override
    {
        NotificationCenter::getInstance()->removeAllObservers(this);
        PLParentalGate::destroyInstance();
        EngineTest::TearDown();
    }

    // The tests give finger positions as offsets from this point; y grows upwards, so a downward
    // swipe has a negative y travel.
    Vec2 centre() const
    {
        const Size visible = Director::getInstance()->getVisibleSize();
        return Vec2(visible.width / 2, visible.height / 2);
    }
    // getParentalGate returns the instruction sprite, not the gate node itself. The sprite exists
    // before show is called and is only hidden, so the tests can query it at any point after
    // SetUp.
    Sprite* picture() const { return gate->getParentalGate(); }

    Seen seen;
    ClientLayer* client = nullptr;
    PLParentalGate* gate = nullptr;
    // The content of one PLSwipe: its direction constant and how many fingers it counted.
    struct Posted {
        int direction;
        int touches;
    };
    std::vector<Posted> posted;
};

TEST_F(ParentalGateTest, ShowPutsTheInstructionOverTheScreenAndTakesEveryTouch)
{
    EXPECT_FALSE(picture()->isVisible());
    gate->show();
    EXPECT_TRUE(gate->isPromptShowing());
    EXPECT_TRUE(picture()->isVisible());
    EXPECT_EQ(picture()->getTag(), PLParentalGate::kInstructionTag);
    // The AR conversion of a zero vector gives the world position of the sprite's anchor point, so
    // this compares screen positions whatever the parents' offsets are.
    EXPECT_EQ(picture()->convertToWorldSpaceAR(Vec2()), centre());
    EXPECT_EQ(gate->getParent(), client);
    EXPECT_EQ(gate->getZOrder(), PLParentalGate::kZOrder);

    // Nothing reaches the screen below while the prompt shows, inside or
    // outside the picture.
    h().tap(centre());
    // The button covers the whole screen, so a count of 0 means the prompt kept the touch. The
    // centre lies inside the picture, which is why the tap does not cancel the prompt either.
    EXPECT_EQ(seen.buttonTaps, 0);
    EXPECT_TRUE(gate->isPromptShowing());
}

// Follows the whole path once: two fingers go down the screen, the recognisers' results become a
// single posted event, the gate accepts it, and the delegate gets the item id before the prompt
// hides.
TEST_F(ParentalGateTest, TwoFingersSwipingDownGrantOnceWithTheItemId)
{
    gate->show();
    twoFingerSwipeDown(h());

    // Two fingers must still produce one event. The assertion also ends the test before posted[0]
    // is read from an empty vector.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].direction, PLSwipe::kDirectionDown);
    EXPECT_EQ(posted[0].touches, 2);
    EXPECT_EQ(seen.granted, std::vector<int>{kItem});
    EXPECT_EQ(h().countLog("GOT VALID SWIPE"), 1);
    EXPECT_EQ(h().countTrace("analytics ParentalGate_Valid_Swipe"), 1);
    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_FALSE(picture()->isVisible());

    // The prompt is gone: the screen takes touches again and a second swipe
    // grants nothing.
    h().tap(centre());
    EXPECT_EQ(seen.buttonTaps, 1);
    twoFingerSwipeDown(h());
    // Still the single entry from the first swipe; a second grant would make the vector longer.
    EXPECT_EQ(seen.granted, std::vector<int>{kItem});
}

// One refused gesture and what the prompt should do about it. With both flags false the gesture is
// simply not recognised: the prompt stays open and logs neither an invalid swipe nor a cancel.
struct GestureCase {
    const char* name;
    // Parallel to travels: entry i of both belongs to finger i, so the two must have the same
    // length.
    std::vector<Vec2> starts;   // relative to the screen centre
    std::vector<Vec2> travels;
    // How long the fingers take; recognisers drop a swipe that lasts over 2 seconds.
    double seconds;
    bool shakes;                // an invalid swipe was recognised
    bool closes;                // the prompt was cancelled
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the bytes of the struct.
void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

class ParentalGateRefusalTest : public ParentalGateTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(ParentalGateRefusalTest, NeverCallsTheDelegate)
{
    const GestureCase& c = GetParam();
    gate->show();
    // Lets the prompt settle first. A tap that begins earlier does not cancel it, so the
    // TapOutsideThePicture case would fail without this wait.
    h().advance(PLParentalGate::kPromptSettleTime);
    std::vector<Vec2> starts;
    for (const Vec2& s : c.starts) starts.push_back(centre() + s);
    swipe(h(), starts, c.travels, c.seconds);

    EXPECT_TRUE(seen.granted.empty());
    EXPECT_EQ(seen.buttonTaps, 0);
    EXPECT_EQ(h().countLog("GOT VALID SWIPE"), 0);
    // The counts are exact: a shaking case must log one refusal for the whole gesture, not one per
    // finger, and the other cases none.
    EXPECT_EQ(h().countLog("GOT INVALID SWIPE"), c.shakes ? 1 : 0);
    EXPECT_EQ(h().countTrace("analytics ParentalGate_Invalid_Swipe"), c.shakes ? 1 : 0);
    EXPECT_EQ(gate->isPromptShowing(), !c.closes);
    EXPECT_EQ(picture()->isVisible(), !c.closes);
    EXPECT_EQ(h().countLog("Prompt Cancelled"), c.closes ? 1 : 0);

    if (c.shakes) {
        // Off centre while it shakes, back where it began after 0.6 s.
        h().advance(0.05);
        // 0.05 s into the shake the picture must have moved. After another 0.6 s the shake is
        // over, and the small tolerance allows for float rounding in the moves.
        EXPECT_NE(picture()->getPosition(), centre());
        h().advance(0.6);
        EXPECT_NEAR(picture()->getPositionX(), centre().x, 1e-3);
        EXPECT_NEAR(picture()->getPositionY(), centre().y, 1e-3);
    }
}

// The travels of 120 points are well over the recognisers' 40-point threshold, so those cases fail
// on finger count, direction or time, not on length. In OneFingerDown the finger goes from 50
// above the centre to 70 below it and is refused for being alone. TwoFingersDownTooSlowly has the
// right shape, but 2.5 s is over the 2 s limit, so no event comes at all. TapOutsideThePicture
// drifts by only 3 and 2 points, which still makes it a tap, and it cancels the prompt.
INSTANTIATE_TEST_SUITE_P(
    Gestures, ParentalGateRefusalTest,
    ::testing::Values(
        GestureCase{"OneFingerDown", {Vec2(0, 50)}, {Vec2(0, -120)}, 0.25, true, false},
        GestureCase{"TwoFingersUp", {Vec2(-30, -50), Vec2(30, -50)}, {Vec2(0, 120), Vec2(0, 120)}, 0.25, true, false},
        GestureCase{"TwoFingersLeft", {Vec2(50, 0), Vec2(50, 40)}, {Vec2(-120, 0), Vec2(-120, 0)}, 0.25, true, false},
        GestureCase{"OneDownOneLeft", {Vec2(-30, 50), Vec2(30, 0)}, {Vec2(0, -120), Vec2(-120, 0)}, 0.25, true, false},
        GestureCase{"OneDownOneStill", {Vec2(-30, 50), Vec2(30, 50)}, {Vec2(0, -120), Vec2(0, 0)}, 0.25, true, false},
        GestureCase{"ThreeFingersDown",
                    {Vec2(-30, 50), Vec2(0, 50), Vec2(30, 50)},
                    {Vec2(0, -120), Vec2(0, -120), Vec2(0, -120)},
                    0.25, true, false},
        GestureCase{"TwoFingersDownBesideARestingThird",
                    {Vec2(-30, 50), Vec2(30, 50), Vec2(0, -150)},
                    {Vec2(0, -120), Vec2(0, -120), Vec2(0, 0)},
                    0.25, true, false},
        GestureCase{"TwoFingersDownTooSlowly", {Vec2(-30, 50), Vec2(30, 50)}, {Vec2(0, -120), Vec2(0, -120)}, 2.5,
                    false, false},
        GestureCase{"TapInsideThePicture", {Vec2(10, 10)}, {Vec2(0, 0)}, 0.05, false, false},
        GestureCase{"TapOutsideThePicture", {Vec2(0, -200)}, {Vec2(3, 2)}, 0.05, false, true}),
    [](const ::testing::TestParamInfo<GestureCase>& info) { return std::string(info.param.name); });

// Checks the posted record itself and not only the gate's verdict. A finger that rests still adds
// to the touch count, and its lack of movement turns the direction into none, so two good fingers
// beside a resting third give direction none with 3 touches.
TEST_F(ParentalGateTest, TheSwipeCountsEveryFingerThatWasDown)
{
    struct Case {
        const char* name;
        std::vector<Vec2> starts;
        std::vector<Vec2> travels;
        int direction;
        int touches;
    };
    const Vec2 down(0, -120), still(0, 0);
    const Case cases[] = {
        {"two down", {Vec2(-30, 50), Vec2(30, 50)}, {down, down}, PLSwipe::kDirectionDown, 2},
        {"two down, one resting", {Vec2(-30, 50), Vec2(30, 50), Vec2(0, -150)}, {down, down, still},
         PLSwipe::kDirectionNone, 3},
        {"one down, one resting", {Vec2(-30, 50), Vec2(30, 50)}, {down, still}, PLSwipe::kDirectionNone, 2},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the size check below counts only this case's events.
        posted.clear();
        // The first case grants and closes the prompt, so it has to be opened again. The second is
        // refused and leaves it open, so the third calls show on a prompt that is already showing.
        gate->show();
        std::vector<Vec2> starts;
        for (const Vec2& start : c.starts) starts.push_back(centre() + start);
        swipe(h(), starts, c.travels);
        ASSERT_EQ(posted.size(), 1u) << c.name;
        EXPECT_EQ(posted[0].direction, c.direction) << c.name;
        EXPECT_EQ(posted[0].touches, c.touches) << c.name;
    }
    // The list is not cleared between cases, so one entry after all three means that only the
    // first case was granted.
    EXPECT_EQ(seen.granted, std::vector<int>{kItem}) << "only the two fingers alone pass";
}

TEST_F(ParentalGateTest, ATapThatBeganBeforeThePromptSettledDoesNotCancelIt)
{
    // 200 points below the centre, which is outside the picture; once the prompt has settled, a
    // tap here cancels it.
    const Vec2 outside = centre() + Vec2(0, -200);
    gate->show();
    h().tap(outside);   // the second tap of a double tap on the asking button
    EXPECT_TRUE(gate->isPromptShowing());
    EXPECT_EQ(seen.buttonTaps, 0) << "still taken by the prompt";

    h().advance(PLParentalGate::kPromptSettleTime);
    h().tap(outside);
    EXPECT_FALSE(gate->isPromptShowing());
    // A count of 1 also confirms that the early tap did not log a cancel of its own.
    EXPECT_EQ(h().countLog("Prompt Cancelled"), 1);
}

// The backdrop exists all the time and is switched by opacity alone: 0 while the prompt is closed,
// the dim value while it is open, and 0 again after a cancel.
TEST_F(ParentalGateTest, ThePromptDimsTheScreenBelowIt)
{
    LayerColor* backdrop = gate->getBackdrop();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->getOpacity(), 0);
    gate->show();
    EXPECT_EQ(backdrop->getOpacity(), PLParentalGate::kBackdropDimOpacity);
    EXPECT_EQ(backdrop->getColor(), Color3B(0, 0, 0));
    // It covers the visible screen, under the instruction.
    const Rect visible(Director::getInstance()->getVisibleOrigin(), Director::getInstance()->getVisibleSize());
    // Without AR the zero vector stands for the node's lower left corner, so this and the size
    // together fix the rectangle that the backdrop covers.
    const Vec2 lowerLeft = backdrop->convertToWorldSpace(Vec2());
    EXPECT_EQ(lowerLeft, visible.origin);
    EXPECT_EQ(backdrop->getContentSize(), visible.size);
    EXPECT_LT(backdrop->getZOrder(), picture()->getZOrder());

    h().advance(PLParentalGate::kPromptSettleTime);
    h().tap(centre() + Vec2(0, -200));
    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_EQ(backdrop->getOpacity(), 0);
}

// A refusal must leave the prompt able to accept. The second gesture follows without waiting for
// the shake to end, so the shake must not block it.
TEST_F(ParentalGateTest, AValidSwipeAfterAnInvalidOneStillGrants)
{
    gate->show();
    swipe(h(), {centre()}, {Vec2(0, -120)});
    EXPECT_TRUE(gate->isPromptShowing());
    twoFingerSwipeDown(h());
    EXPECT_EQ(seen.granted, std::vector<int>{kItem});
}

TEST_F(ParentalGateTest, TenSecondsWithoutAValidSwipeCancel)
{
    gate->show();
    // 9.9 s is just short of the 10 s limit and the prompt is still open; 0.2 s more makes 10.1 s
    // and it has cancelled itself.
    h().advance(9.9);
    EXPECT_TRUE(gate->isPromptShowing());
    h().advance(0.2);
    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_FALSE(picture()->isVisible());
    EXPECT_EQ(h().countLog("Prompt Cancelled"), 1);

    twoFingerSwipeDown(h());
    EXPECT_TRUE(seen.granted.empty());
    // Both fingers land on the full-screen button now that the prompt is gone. The test requires
    // at least one activation and leaves open how many a two-finger gesture makes.
    EXPECT_GE(seen.buttonTaps, 1);
}

// Without a delegate there is nobody to answer, so show must leave the screen as it was: no
// picture, no touches taken and no analytics line.
TEST_F(ParentalGateTest, ShowWithoutADelegateDoesNothing)
{
    gate->setDelegate(nullptr);
    gate->show();
    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_FALSE(picture()->isVisible());
    h().tap(centre());
    EXPECT_EQ(seen.buttonTaps, 1);
    EXPECT_EQ(h().countTrace("analytics"), 0);
}

// The gate observes the swipe event even while it is closed. It then still checks and reports the
// swipe to analytics, but the delegate is called only for an open prompt.
TEST_F(ParentalGateTest, ASwipeEventWithNoPromptOpenGrantsNothing)
{
    NotificationCenter::getInstance()->postNotification(PLEvents::kSwipeGesture,
                                                        PLSwipe::create(PLSwipe::kDirectionDown, 2));
    EXPECT_EQ(h().countTrace("analytics ParentalGate_Valid_Swipe"), 1);
    EXPECT_TRUE(seen.granted.empty());

    // An event without a swipe record is ignored.
    NotificationCenter::getInstance()->postNotification(PLEvents::kSwipeGesture);
    EXPECT_EQ(h().countLog("the event carries no swipe"), 1);
}

TEST_F(ParentalGateTest, AnInvalidSwipeEventRecentresAndShakesTheHiddenPicture)
{
    // Moved 70 points off centre so that the recentring can be seen.
    picture()->setPosition(centre() + Vec2(70, 0));
    NotificationCenter::getInstance()->postNotification(PLEvents::kSwipeGesture,
                                                        PLSwipe::create(PLSwipe::kDirectionDown, 1));
    EXPECT_FALSE(picture()->isVisible());
    // Read before any frame has run: the gate recentres the picture at once and then starts the
    // shake as a single action, so the shake begins and ends at the centre.
    EXPECT_EQ(picture()->getPosition(), centre());
    EXPECT_EQ(picture()->getNumberOfRunningActions(), 1u);
    h().advance(0.05);
    // The first movement of the shake goes left and up, so x is below the centre and y above it
    // after 0.05 s.
    EXPECT_LT(picture()->getPositionX(), centre().x);
    EXPECT_GT(picture()->getPositionY(), centre().y);
    h().advance(0.6);
    EXPECT_NEAR(picture()->getPositionX(), centre().x, 1e-3);
    EXPECT_EQ(picture()->getNumberOfRunningActions(), 0u);
}

// A prompt must not outlive its screen. If the gate stayed open or attached, the new screen's
// button would get no touches.
TEST_F(ParentalGateTest, ReplacingTheSceneCancelsThePromptAndFreesTheTouches)
{
    gate->show();
    Scene* next = Scene::create();
    Seen otherSeen;
    ClientLayer* other = ClientLayer::create(&otherSeen);
    next->addChild(other);
    Director::getInstance()->replaceScene(next);
    // The new scene takes over during this frame, so the checks come after it.
    h().frame();

    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_EQ(h().countLog("Prompt Cancelled"), 1);
    EXPECT_EQ(gate->getParentLayer(), nullptr);
    h().tap(centre());
    EXPECT_EQ(otherSeen.buttonTaps, 1);
    EXPECT_TRUE(seen.granted.empty());
}

TEST_F(ParentalGateTest, AttachingCentresTheGateOnTheWindowAndLeavesThePreviousLayer)
{
    Layer* shifted = Layer::create();
    shifted->setPosition(30, 40);
    client->addChild(shifted);
    gate->setParentLayer(shifted);

    EXPECT_EQ(client->getChildByTag(PLParentalGate::kInstructionTag), nullptr);
    EXPECT_EQ(gate->getParent(), shifted);
    EXPECT_EQ(gate->getParentLayer(), shifted);
    const Size window = Director::getInstance()->getWinSize();
    // The gate's position is in its parent's space, so the layer's offset is taken off the window
    // centre. In a window of 480 by 320 that would be 240 - 30 = 210 and 160 - 40 = 120, and
    // adding the layer's 30 and 40 gives the window centre again.
    EXPECT_EQ(gate->getPosition(), Vec2(window.width / 2 - 30, window.height / 2 - 40));
    EXPECT_EQ(gate->convertToWorldSpaceAR(Vec2()), Vec2(window.width / 2, window.height / 2));

    gate->removeFromParentLayer();
    EXPECT_EQ(gate->getParent(), nullptr);
    EXPECT_EQ(gate->getParentLayer(), nullptr);
}

// A delegate that cannot be a parent node is handled by where the gate is: an attached gate leaves
// its layer and drops its delegate, while a detached gate keeps the delegate it already had.
TEST_F(ParentalGateTest, ADelegateThatIsNotALayerIsIgnored)
{
    PlainClient plain;
    // Attached with a delegate: it leaves, with no delegate.
    gate->setParentLayerAndDelegate(&plain);
    EXPECT_EQ(gate->getParent(), nullptr);
    EXPECT_EQ(gate->getDelegate(), nullptr);

    // Detached, with a delegate set by hand: nothing changes.
    gate->setDelegate(client);
    gate->setParentLayerAndDelegate(&plain);
    EXPECT_EQ(gate->getParent(), nullptr);
    EXPECT_EQ(gate->getDelegate(), client);
}

// Having a delegate is not enough. A gate on no layer could show nothing, so show ends in a logged
// cancel and the client gets no grant.
TEST_F(ParentalGateTest, AGateOffScreenCancelsInsteadOfGranting)
{
    gate->removeFromParentLayer();
    gate->setDelegate(client);
    gate->show();
    EXPECT_FALSE(gate->isPromptShowing());
    EXPECT_EQ(h().countLog("Prompt Cancelled"), 1);
    EXPECT_TRUE(seen.granted.empty());
}

// The first client stays in the scene as the parent of the second. Only the delegate set last may
// be answered, and with 77 in place of the id from SetUp.
TEST_F(ParentalGateTest, TheLatestDelegateAndItemIdAreAnswered)
{
    gate->setItemId(77);
    Seen secondSeen;
    ClientLayer* second = ClientLayer::create(&secondSeen);
    client->addChild(second);
    gate->setParentLayerAndDelegate(second);
    gate->show();
    twoFingerSwipeDown(h());
    EXPECT_TRUE(seen.granted.empty());
    EXPECT_EQ(secondSeen.granted, std::vector<int>{77});
}

} // namespace

namespace {

// The gate lives as long as the game: it goes when the application does.
class GateAtExitTest : public testsupport::EngineTest {};

// Runs the real application, because the gate's end belongs to the application's shutdown and not
// to a fixture.
TEST_F(GateAtExitTest, TheApplicationDestroysTheGateAsItEnds)
{
    std::unique_ptr<GameApplication> app = testsupport::launchGame(h());
    ASSERT_NE(app, nullptr);
    Layer* layer = Layer::create();
    h().runningScene()->addChild(layer);
    PLParentalGate::sharedInstance()->setParentLayer(layer);
    // Unlike sharedInstance, this call does not create a gate, so it can be used after shutdown to
    // ask whether one is left.
    ASSERT_NE(PLParentalGate::getInstanceIfExists(), nullptr);

    // Destroying the application must take the gate with it, while the layer belongs to the scene
    // and can still be examined.
    app.reset();
    EXPECT_EQ(PLParentalGate::getInstanceIfExists(), nullptr);
    EXPECT_EQ(layer->getChildrenCount(), 0u) << "it left the layer it was on";
    NotificationCenter::getInstance()->postNotification(PLEvents::kSwipeGesture,
                                                        PLSwipe::create(PLSwipe::kDirectionDown, 2));
    EXPECT_EQ(h().countLog("GOT VALID SWIPE"), 0) << "and no longer observes the swipe event";
}

} // namespace
