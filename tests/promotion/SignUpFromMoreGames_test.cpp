// The mailing-list sign-up reached as a parent reaches it: the real game,
// the title's more-games button, the screen's sign-up button, the parental
// gate's two-finger swipe, then the pop-up. Closing it sends nothing and
// stores nothing; a confirmed address goes to the sign-up service (a real
// server on 127.0.0.1) and the screen remembers the sign-up for good.

#include "app/PLConfigDefaults.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Keyboard.h"
#include "promotion/PLSubscribe.h"
#include "tests/promotion/game_launch.h"
#include "tests/support/Gestures.h"
#include "tests/support/TempDir.h"

#include <functional>

using namespace promotest;
using namespace engine;

namespace {

class SignUpFromMoreGamesTest : public GameLaunchTest {
protected:
    void SetUp() override
    {
        GameLaunchTest::SetUp();
        server.setRoute("/signup", testsupport::HttpTestServer::ok("thanks"));
        // The game's configuration, with the sign-up service on the test server.
        config.write("configuration.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                     "<key>MAILING_LIST_SIGNUP_URL</key><string>" + server.url("/signup") + "</string>\n"
                     "<key>APP_IDENTIFIER</key><string>com.example.toytownclinic</string>\n</dict>\n</plist>\n");
        FileUtils::getInstance()->addSearchPath(config.path(), true);
        PLConfigDefaults::destroyInstance();
        launch();
        tapOn(h().findByTag(IntroScene::kMoreGamesTag));
        h().advance(2.2);
        ASSERT_TRUE(PLCollect::sharedInstance()->isVisible());
    }
    Node* signUpButton() { return named("mailingListButton"); }
    // Drags the list until the sign-up button is on screen.
    void scrollToTheButton()
    {
        const Size v = Director::getInstance()->getVisibleSize();
        for (int i = 0; i < 12; ++i) {
            const float y = testsupport::worldCentre(signUpButton()).y;
            if (y > 80 && y < v.height - 120) return;
            const bool below = y < v.height / 2;
            h().drag(Vec2(v.width / 2, below ? 150 : 400), Vec2(v.width / 2, below ? 400 : 150), 0.4);
            h().advance(1.5);
        }
        FAIL() << "the sign-up button never came on screen";
    }
    PLSubscribe* popUp()
    {
        PLSubscribe* found = nullptr;
        std::function<void(Node*)> walk = [&](Node* n) {
            if (auto* s = dynamic_cast<PLSubscribe*>(n)) found = s;
            for (Node* c : n->getChildren()) walk(c);
        };
        walk(h().runningScene());
        return found;
    }
    // The button, the gate, the pop-up with the keyboard up.
    PLSubscribe* openSignUp()
    {
        scrollToTheButton();
        tapOn(signUpButton());
        h().advance(0.2);
        EXPECT_EQ(popUp(), nullptr) << "not before an adult passes the gate";
        testsupport::twoFingerSwipeDown(h());
        h().advance(0.8);
        return popUp();
    }
    bool signedUp() const { return UserDefault::getInstance()->getBoolForKey(PLKeys::kMailSignUpIsComplete, false); }

    testsupport::TempDir config;
};

TEST_F(SignUpFromMoreGamesTest, ClosingTheSignUpSendsNothingAndStoresNothing)
{
    PLSubscribe* signUp = openSignUp();
    ASSERT_NE(signUp, nullptr);
    Keyboard::typeText("parent@example.com");
    Keyboard::dismissedByPlatform();
    h().frame();
    tapOn(signUp->getCloseButton());
    h().advance(0.8);
    EXPECT_EQ(popUp(), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsTo("/signup"), 0);
    EXPECT_FALSE(signedUp());
    EXPECT_TRUE(PLCollect::sharedInstance()->isVisible()) << "back on the more-games screen";
}

TEST_F(SignUpFromMoreGamesTest, AConfirmedAddressIsSentAndTheScreenRemembersTheSignUp)
{
    PLSubscribe* signUp = openSignUp();
    ASSERT_NE(signUp, nullptr);
    Keyboard::typeText("parent@example.com");
    Keyboard::dismissedByPlatform();
    h().frame();
    tapOn(signUp->getSubscribeButton());
    ASSERT_TRUE(pumpUntil([&] { return signedUp(); }));
    ASSERT_EQ(requestsTo("/signup"), 1);
    EXPECT_EQ(server.requests().back().body, "email=parent%40example.com");
    h().advance(2.0);
    EXPECT_EQ(popUp(), nullptr) << "closed after the thanks";

    // The button is done for good: a tap asks no gate and opens nothing.
    tapOn(signUpButton());
    h().advance(0.2);
    testsupport::twoFingerSwipeDown(h());
    h().advance(0.8);
    EXPECT_EQ(popUp(), nullptr);
}

} // namespace
