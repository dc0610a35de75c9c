// The Java bridge where no Java VM exists: calls go to the desktop stand-in,
// which records them, answers them, and opens http/https/market links by
// starting the opener directly, with the link as one argument.

#include "engine/jni/DesktopJava.h"
#include "engine/jni/JavaBridge.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using engine::DesktopJava;
using engine::JavaArg;
using engine::JavaBridge;

namespace {

const std::string kActivity = "com/toytown/engine/EngineActivity";

// True for any kind of file, directories included. A failed stat for whatever reason counts as
// absent.
bool exists(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

class DesktopJavaTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        DesktopJava::instance().reset();
        DesktopJava::instance().setLinkOpener("");
    }
    void TearDown() override
    {
        DesktopJava::instance().reset();
        EngineTest::TearDown();
    }

    // An opener that writes its argument count and arguments to opened.txt.
    std::string makeOpener()
    {
        // printf repeats its format for each argument, so one argument "x" gives the two lines "1"
        // and "x". The text goes to opened.part first and is then renamed within the same folder,
        // so whoever sees opened.txt sees it complete.
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + folder.file("opened.part") + "' && mv '" +
                             folder.file("opened.part") + "' '" + folder.file("opened.txt") + "'\n";
        std::string path = folder.write("opener.sh", script);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // What the opener wrote, once it has run (bounded wait: it runs apart).
    std::string waitForOpened()
    {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls every 2 ms for up to 30 s. On giving up, the result is an empty string, so the
        // caller's comparison fails instead of the run hanging.
        while (!exists(folder.file("opened.txt")) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return exists(folder.file("opened.txt")) ? folder.read("opened.txt") : "";
    }

    testsupport::TempDir folder;
};

TEST_F(DesktopJavaTest, CallsAreRecordedAndTracedWithoutAVm)
{
    // With a VM present the bridge would have somewhere else to send the calls, so the rest of the
    // test depends on this.
    ASSERT_FALSE(JavaBridge::hasJavaVM());
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod("com/vessa/pladmob/PLFirebaseHelper", "logFirebaseEvent",
                                                 "(Ljava/lang/String;)V", {"Entered_ChooseScene"}));
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod("com/vessa/notifications/PLLocalNotification",
                                                 "registerNotification", "(Ljava/lang/String;Ljava/lang/String;F)V",
                                                 {"Come back!", "Toy Clinic", 86400.0f}));
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod("com/vessa/pladmob/PLAdMobHelper", "showBannerTop", "()V"));

    // A recorded call keeps only the class name after the last slash, joins its arguments with a
    // comma and a space, and writes the float 86400.0f as 86400.0.
    EXPECT_EQ(DesktopJava::instance().calls(),
              (std::vector<std::string>{"PLFirebaseHelper.logFirebaseEvent(Entered_ChooseScene)",
                                        "PLLocalNotification.registerNotification(Come back!, Toy Clinic, 86400.0)",
                                        "PLAdMobHelper.showBannerTop()"}));
    EXPECT_EQ(h().countTrace("java PLFirebaseHelper.logFirebaseEvent(Entered_ChooseScene)"), 1);
}

TEST_F(DesktopJavaTest, AnswersWhatWasSetAndDefaultsOtherwise)
{
    DesktopJava& stand = DesktopJava::instance();
    const std::string canOpen = "(Ljava/lang/String;)Z";
    // Nothing has been set yet, so the answer is false inside the optional. That differs from
    // nullopt, which means the call was not made at all.
    EXPECT_EQ(JavaBridge::callStaticBooleanMethod(kActivity, "canOpenURL", canOpen, {"com.other.app"}),
              std::optional<bool>(false));
    // Answers are keyed by the short class name, a dot and the method name, the same form in which
    // calls are recorded.
    stand.setBooleanAnswer("EngineActivity.canOpenURL", true);
    stand.setStringAnswer("EngineActivity.getAppPackageName", "com.toytown.clinic");
    stand.setIntAnswer("AnalyticXBridge.Bridge", 3);
    EXPECT_EQ(JavaBridge::callStaticBooleanMethod(kActivity, "canOpenURL", canOpen, {"com.other.app"}),
              std::optional<bool>(true));
    EXPECT_EQ(JavaBridge::callStaticStringMethod(kActivity, "getAppPackageName", "()Ljava/lang/String;"),
              "com.toytown.clinic");
    EXPECT_EQ(JavaBridge::callStaticStringMethod(kActivity, "getVersion", "()Ljava/lang/String;"), "");
    EXPECT_EQ(JavaBridge::callStaticIntMethod("com/tesmar/AnalyticX/AnalyticXBridge", "Bridge",
                                              "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I",
                                              {"flurryOnEndSession", "placeholder", "false"}),
              3);
    // Two canOpenURL calls, getAppPackageName, getVersion and Bridge make five: a call answered by
    // default is recorded like the others.
    EXPECT_EQ(stand.calls().size(), 5u);
}

TEST_F(DesktopJavaTest, CallsThatCouldNotBeMadeInJavaAreSkippedHereToo)
{
    // Three different mismatches: an int where the signature wants a String, a signature cut off
    // before its closing parenthesis, and below them a void signature asked for a boolean.
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(kActivity, "openURL", "(Ljava/lang/String;)V", {7}));
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(kActivity, "openURL", "(Ljava/lang/String;", {"x"}));
    EXPECT_EQ(JavaBridge::callStaticBooleanMethod(kActivity, "canOpenURL", "(Ljava/lang/String;)V", {"x"}),
              std::nullopt);
    // A skipped call leaves a log line but no record, so a test reading calls() sees only what
    // Java would have received.
    EXPECT_TRUE(DesktopJava::instance().calls().empty());
    EXPECT_EQ(h().countLog("call skipped"), 3);
}

struct LinkCase {
    const char* name;
    std::string url;
    bool openable;
};
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

// Inherits the fixture for its setup only; the check is a static function that needs no opener, so
// no link in the table is actually opened.
class DesktopLinkTest : public DesktopJavaTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(DesktopLinkTest, OnlyWebAndStoreLinksAreOpenable)
{
    EXPECT_EQ(DesktopJava::isOpenableLink(GetParam().url), GetParam().openable);
}

// The accepted schemes are matched without regard to case. A scheme alone is not enough: something
// must follow it, and a space or line break anywhere rules the link out.
INSTANTIATE_TEST_SUITE_P(
    Links, DesktopLinkTest,
    ::testing::Values(LinkCase{"Http", "http://127.0.0.1/privacy", true},
                      LinkCase{"Https", "https://127.0.0.1/page?x=1&y=2", true},
                      LinkCase{"UpperCaseScheme", "HTTPS://127.0.0.1/", true},
                      LinkCase{"Market", "market://details?id=com.toytown.clinic", true},
                      LinkCase{"File", "file:///etc/passwd", false},
                      LinkCase{"Javascript", "javascript://alert(1)", false},
                      LinkCase{"OtherStore", "amzn://apps/android?p=com.toytown.clinic", false},
                      LinkCase{"Option", "--help", false},
                      LinkCase{"NoScheme", "127.0.0.1/page", false},
                      LinkCase{"NothingAfterScheme", "http://", false},
                      LinkCase{"Space", "https://127.0.0.1/a b", false},
                      LinkCase{"Newline", "https://127.0.0.1/a\nb", false},
                      LinkCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopJavaTest, OpenUrlStartsTheOpenerWithTheLinkAsItsOnlyArgument)
{
    DesktopJava::instance().setLinkOpener(makeOpener());
    // Would run commands if any shell ever read the link.
    std::string link = "https://127.0.0.1/a?b=1&c=$(touch${IFS}" + folder.file("injected1") + ")`touch${IFS}" +
                       folder.file("injected2") + "`;touch${IFS}" + folder.file("injected3") + "|'\"";

    // The link writes ${IFS} where a command would need a space, because a link with a real space
    // does not count as openable and would prove nothing here.
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kActivity, "openURL", "(Ljava/lang/String;)V", {link}));

    // The first line is the argument count. A link split at a quote, semicolon or pipe would
    // change the count or the text after it.
    EXPECT_EQ(waitForOpened(), "1\n" + link + "\n");
    EXPECT_FALSE(exists(folder.file("injected1")));
    EXPECT_FALSE(exists(folder.file("injected2")));
    EXPECT_FALSE(exists(folder.file("injected3")));
    EXPECT_EQ(DesktopJava::instance().calls(), std::vector<std::string>{"EngineActivity.openURL(" + link + ")"});
}

TEST_F(DesktopJavaTest, RefusedLinkStartsNothing)
{
    DesktopJava::instance().setLinkOpener(makeOpener());
    // Called directly, the refusal shows in the return value. Through the bridge below, the result
    // only tells that the call was recorded, so the second log line is the sign of refusal.
    EXPECT_FALSE(DesktopJava::instance().openLink("file:///etc/passwd"));
    EXPECT_EQ(h().countLog("only http, https and market links"), 1);
    // The call itself is still recorded, as the Java side would have had it.
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kActivity, "openURL", "(Ljava/lang/String;)V", {"javascript:x"}));
    EXPECT_EQ(h().countLog("only http, https and market links"), 2);

    // That nothing was started is hard to observe, so an accepted link follows with the same
    // opener: it shows that the opener works and that the text it leaves is this link's.
    EXPECT_TRUE(DesktopJava::instance().openLink("market://details?id=com.toytown.clinic"));
    EXPECT_EQ(waitForOpened(), "1\nmarket://details?id=com.toytown.clinic\n");
}

TEST_F(DesktopJavaTest, OpeningOffOrOpenerMissingIsLogged)
{
    DesktopJava& stand = DesktopJava::instance();
    // SetUp leaves opening off, so a link with an accepted scheme still fails, and with its own
    // message.
    EXPECT_FALSE(stand.openLink("https://127.0.0.1/"));
    EXPECT_EQ(h().countLog("link opening is off"), 1);
    // First a full path to a file that does not exist, then a bare name to be looked up on PATH.
    // Both must be noticed at the call, which gives the count of two below.
    stand.setLinkOpener(folder.file("no-such-opener"));
    EXPECT_FALSE(stand.openLink("https://127.0.0.1/"));
    stand.setLinkOpener("toytown-no-such-opener-on-path");
    EXPECT_FALSE(stand.openLink("https://127.0.0.1/"));
    EXPECT_EQ(h().countLog("no link opener"), 2);
}

} // namespace
