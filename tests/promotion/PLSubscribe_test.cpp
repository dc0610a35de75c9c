// The mailing-list sign-up played by touches and typing, against a real
// sign-up service on 127.0.0.1: what is sent (only a confirmed address),
// when the sign-up counts as done (only when the service took it), and the
// pop-up's keyboard, touches and closing.

#include "app/PLConfigDefaults.h"
#include "app/PLEvents.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/jni/DesktopJava.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Keyboard.h"
#include "promotion/PLSubscribe.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace engine;
using testsupport::HttpTestServer;
using testsupport::TouchProbe;
using testsupport::worldCentre;

namespace {

// Plays the sign-up pop-up with taps and typed text while a local HTTP server stands in for the
// service. Results are read from three places: the requests the server got, the completion
// notifications counted here, and the status label. The service address comes from a configuration
// file in a temporary folder, so configureService() has to run before the press that is meant to
// use it. Answers come over a real connection but are delivered by frames the test steps itself,
// so waiting takes both real time and frames. The address check needs no pop-up and is tested by
// itself at the end.
class SignUpTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        h().runScene(TouchProbe::sceneWith(&probe));
        // Registered under this object, so that TearDown() can take the observer away before the
        // fixture it captures is gone.
        NotificationCenter::getInstance()->addObserver(this, PLEvents::kSubscribeComplete, [this](Ref*) { ++completions; });
    }
    void TearDown() override
    {
        NotificationCenter::getInstance()->removeAllObservers(this);
        EngineTest::TearDown();
    }
    // The game's configuration with the sign-up service at `address`.
    void configureService(const std::string& address)
    {
        config.write("configuration.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                     "<key>MAILING_LIST_SIGNUP_URL</key><string>" + address + "</string>\n</dict>\n</plist>\n");
        FileUtils::getInstance()->addSearchPath(config.path(), true);
        // Drops the shared defaults so that the next use reads the file just written; an instance
        // loaded earlier would keep its old values.
        PLConfigDefaults::destroyInstance();
    }
    PLSubscribe* open()
    {
        PLSubscribe* signUp = PLSubscribe::create();
        signUp->setParentLayer(probe);
        signUp->show();
        // Long enough for the opening animation to end; until then close() is ignored.
        h().advance(0.6);
        return signUp;
    }
    // Frames until the answer of the service has been delivered.
    void waitForAnswer(PLSubscribe* signUp)
    {
        // Gives up after 500 rounds of at least 4 ms, about 2 s, so a lost answer shows up as a
        // failed expectation and not as a hang.
        for (int i = 0; i < 500 && signUp->isSending(); ++i) {
            // Stepping frames takes hardly any real time, so the sleep is what lets the network
            // exchange go on.
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            h().frame();
        }
    }
    bool cornerTapGetsThrough()
    {
        const int before = probe->taps;
        h().tap(Vec2(3, 3));
        return probe->taps > before;
    }
    TouchProbe* probe = nullptr;
    testsupport::TempDir config;
    HttpTestServer server;
    int completions = 0;
};

TEST_F(SignUpTest, OpensWithTheKeyboardUpAndTakesEveryTouch)
{
    PLSubscribe* signUp = open();
    const Size visible = Director::getInstance()->getVisibleSize();
    EXPECT_EQ(signUp->getSubscribeSprite()->getPosition(), Vec2(visible.width / 2, 0.65f * visible.height));
    EXPECT_EQ(signUp->getBackdrop()->getOpacity(), PLSubscribe::kBackdropOpacity);
    EXPECT_TRUE(signUp->getEditBox()->isEditing());
    EXPECT_FALSE(signUp->getCloseButton()->isVisible()) << "hidden while the keyboard is up";
    EXPECT_EQ(signUp->getZOrder(), PLSubscribe::kZOrder);

    // A tap away from the field puts the keyboard down; the close button
    // comes back and the sign-up button pulses.
    EXPECT_FALSE(cornerTapGetsThrough());
    h().frame();
    EXPECT_FALSE(signUp->getEditBox()->isEditing());
    EXPECT_TRUE(signUp->getCloseButton()->isVisible());
    EXPECT_GT(signUp->getSubscribeButton()->getNumberOfRunningActions(), 0u);
    testsupport::tapOn(h(), signUp->getEditBox());
    EXPECT_TRUE(signUp->getEditBox()->isEditing());
    signUp->show();   // a second show while open does nothing
    EXPECT_TRUE(signUp->getSubscribeSprite()->isVisible());
}

TEST_F(SignUpTest, ClosingSendsNothingAndStoresNothing)
{
    // Without a running server, the zero requests expected below would prove nothing.
    ASSERT_TRUE(server.running());
    server.setRoute("/signup", HttpTestServer::ok("thanks"));
    configureService(server.url("/signup"));
    PLSubscribe* signUp = open();
    Keyboard::typeText("parent@example.com");
    h().tap(Vec2(3, 3));   // keyboard down
    h().frame();
    // Closing takes the pop-up off its layer, which may drop the last reference; this one keeps it
    // alive for the checks that follow.
    RefPtr<PLSubscribe> keep(signUp);
    testsupport::tapOn(h(), signUp->getCloseButton());
    h().advance(0.3);
    EXPECT_EQ(signUp->getParent(), nullptr) << "closed and gone from its layer";
    // Leaves real time for a stray request to arrive before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    h().frame();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(DesktopJava::instance().calls().empty()) << "the typed text is never opened as a link";
    EXPECT_TRUE(cornerTapGetsThrough());
}

TEST_F(SignUpTest, AConfirmedAddressIsSentOnceAndTheSignUpCompletesWhenTheServiceTakesIt)
{
    server.setRoute("/signup", HttpTestServer::ok("thanks"));
    configureService(server.url("/signup"));
    PLSubscribe* signUp = open();
    Keyboard::typeText("  first.last+news@mail.example.com ");
    RefPtr<PLSubscribe> keep(signUp);
    testsupport::tapOn(h(), signUp->getSubscribeButton());
    testsupport::tapOn(h(), signUp->getSubscribeButton());   // a second press while it is sending
    waitForAnswer(signUp);
    ASSERT_EQ(server.requestCount("/signup"), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    // The blanks around the typed text are trimmed. In a form body a bare plus sign stands for a
    // space, so it has to travel as %2B, and the @ goes as %40.
    EXPECT_EQ(request.body, "email=first.last%2Bnews%40mail.example.com");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(signUp->getEditBox()->isVisible());
    EXPECT_FALSE(signUp->getSubscribeButton()->isVisible());
    EXPECT_FALSE(signUp->getCloseButton()->isVisible());
    // 1.4 s is just short of the 1.5 s delay; the 0.4 s after it covers the rest and the closing
    // animation.
    h().advance(1.4);
    EXPECT_NE(signUp->getParent(), nullptr);
    h().advance(0.4);
    EXPECT_EQ(signUp->getParent(), nullptr) << "closed 1.5 s after the sign-up";
    // Closing after a success must not announce the completion a second time.
    EXPECT_EQ(completions, 1);
}

TEST_F(SignUpTest, TextThatIsNotAnAddressIsNeverSent)
{
    server.setRoute("/signup", HttpTestServer::ok("thanks"));
    configureService(server.url("/signup"));
    PLSubscribe* signUp = open();
    for (const char* typed : {"", "   ", "hello", "mum@", "@example.com", "mum@example", "https://example.com/x",
                              "mum@example.com?subject=x", "a b@example.com", "mum@@example.com"}) {
        // Replaces the whole text, so no row is mixed with the one before it.
        signUp->getEditBox()->setText(typed);
        testsupport::tapOn(h(), signUp->getSubscribeButton());
        EXPECT_EQ(signUp->getStatusLabel()->getString(), "Please type an e-mail address.") << typed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    h().frame();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(signUp->getSubscribeSprite()->isVisible()) << "the pop-up stays for another try";
}

TEST_F(SignUpTest, WithoutAServiceOrWhenItFailsNothingCountsAsDone)
{
    // No service has been configured yet, so the press has to end at once with a message and
    // without a request.
    PLSubscribe* signUp = open();
    Keyboard::typeText("parent@example.com");
    testsupport::tapOn(h(), signUp->getSubscribeButton());
    EXPECT_FALSE(signUp->isSending());
    EXPECT_EQ(signUp->getStatusLabel()->getString(), "Sign-up is not available right now.");
    EXPECT_EQ(completions, 0);

    server.setRoute("/signup", HttpTestServer::status(500));
    // The pop-up stays open while its service changes, so the address must be looked up at the
    // press and not when the pop-up is created.
    configureService(server.url("/signup"));
    testsupport::tapOn(h(), signUp->getSubscribeButton());
    waitForAnswer(signUp);
    EXPECT_EQ(server.requestCount("/signup"), 1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(signUp->getStatusLabel()->getString(), "Could not sign up. Please try again later.");
    // After a failure the button has to work again, or the retry below could not start.
    EXPECT_TRUE(signUp->getSubscribeButton()->isEnabled());

    // Only the answer changes; the address stays the same, so nothing has to be configured again.
    server.setRoute("/signup", HttpTestServer::ok("thanks"));
    testsupport::tapOn(h(), signUp->getSubscribeButton());
    waitForAnswer(signUp);
    EXPECT_EQ(completions, 1) << "a second try that the service takes completes";
}

TEST_F(SignUpTest, TheFieldCutsLongInputAndClosingWaitsForTheOpening)
{
    PLSubscribe* signUp = PLSubscribe::create();
    signUp->setParentLayer(probe);
    signUp->show();
    h().advance(0.2);
    RefPtr<PLSubscribe> keep(signUp);
    signUp->close();
    // More than the 0.3 s that suffices for the real close below, so a close that had been
    // accepted or put off would show here.
    h().advance(0.5);
    EXPECT_NE(signUp->getParent(), nullptr) << "closing before it is fully open does nothing";
    Keyboard::typeText(std::string(80, 'a'));
    // The 80 typed characters are cut at the limit; the text is not refused as a whole.
    EXPECT_EQ(signUp->getEditBox()->getText().size(), static_cast<std::size_t>(PLSubscribe::kMaxLength));
    signUp->close();
    h().advance(0.3);
    EXPECT_EQ(signUp->getParent(), nullptr);
    // Typing left the field in use, so closing has to put the keyboard down as well.
    EXPECT_FALSE(Keyboard::isOpen());
}

TEST(EmailCheckTest, AcceptsPlainAddressesAndRefusesTheRest)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // Before the @, a dot may not stand first, last or twice in a row. After it at least two
    // labels are needed, none empty, with a hyphen at either end or with an underscore, and the
    // last one takes letters only and more than one, so "b.c" fails. Nothing is trimmed here: a
    // trailing blank or newline is refused, and cutting blanks is left to the pop-up.
    const Case cases[] = {
        {"parent@example.com", true},
        {"first.last+news@mail.example.co.uk", true},
        {"o'neil@example.org", true},
        {"a_b-c@sub-domain.example.io", true},
        {"", false},
        {"plain", false},
        {"a@b.c", false},
        {"two@@example.com", false},
        {"one@two@example.com", false},
        {"@example.com", false},
        {"mum@", false},
        {".mum@example.com", false},
        {"mum.@example.com", false},
        {"m..um@example.com", false},
        {"mum@example", false},
        {"mum@.example.com", false},
        {"mum@example..com", false},
        {"mum@-example.com", false},
        {"mum@example-.com", false},
        {"mum@example.c0m", false},
        {"mum@exa_mple.com", false},
        {"mum @example.com", false},
        {"mum@example.com ", false},
        {"\"mum\"@example.com", false},
        {"mum@[127.0.0.1]", false},
        {"mum:x@example.com", false},
        {"m\xC3\xBCm@example.com", false},
        {"mum@example.com\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PLSubscribe::looksLikeEmailAddress(c.text), c.accepted) << c.text;
    // The largest parts allowed: 64 characters before the @ and 63 in one label. The next two
    // lines go one over each limit.
    EXPECT_TRUE(PLSubscribe::looksLikeEmailAddress(std::string(64, 'a') + "@" + std::string(63, 'b') + ".com"));
    EXPECT_FALSE(PLSubscribe::looksLikeEmailAddress(std::string(65, 'a') + "@example.com"));
    EXPECT_FALSE(PLSubscribe::looksLikeEmailAddress("a@" + std::string(64, 'b') + ".com"));
    // Every round adds 51 characters, so the length runs 2, 53, 104, 155, 206, 257 and reaches 260
    // with "com". Each label has only 50, so it is the total length that gets the address refused.
    std::string longest = "a@";
    while (longest.size() < 250) longest += std::string(50, 'b') + ".";
    EXPECT_FALSE(PLSubscribe::looksLikeEmailAddress(longest + "com"));
}

} // namespace
