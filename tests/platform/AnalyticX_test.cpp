// Both analytics channels as the Java stand-ins record them, gated by
// their stored flags.

#include "app/PLKeys.h"
#include "engine/storage/UserDefault.h"
#include "platform/AnalyticX.h"
#include "tests/platform/JavaSide.h"

using platformtest::JavaSideTest;

namespace {

class AnalyticsTest : public JavaSideTest {
protected:
    // Writes the flags through the settings names, while the tests read them through the analytics
    // class. A key that differed between the two would show up as a channel that stays off.
    void setChannels(bool firebase, bool flurry)
    {
        engine::UserDefault::getInstance()->setBoolForKey(PLKeys::kIsFirebaseEnabled, firebase);
        engine::UserDefault::getInstance()->setBoolForKey(PLKeys::kFlurryEnabled, flurry);
    }
};

TEST_F(AnalyticsTest, FlagsUseTheirStoredKeysAndDefaultToOff)
{
    EXPECT_STREQ(AnalyticX::kIsFirebaseEnabledKey, "kIsFirebaseEnabledKey");
    EXPECT_STREQ(AnalyticX::kIsFlurryEnabledKey, "FLURRY_ENABLED");
    // Read before anything is stored, so this is the default and not a saved value.
    EXPECT_FALSE(AnalyticX::isFirebaseEnabled());
    EXPECT_FALSE(AnalyticX::isFlurryEnabled());
    setChannels(true, true);
    EXPECT_TRUE(AnalyticX::isFirebaseEnabled());
    EXPECT_TRUE(AnalyticX::isFlurryEnabled());
}

struct EventNameCase {
    std::string name;
    std::string sent;
};

TEST_F(AnalyticsTest, FirebaseEventsGoOutWithSpacesAsUnderscores)
{
    setChannels(true, false);
    // Each space becomes one underscore, with no trimming or merging: the double space gives two,
    // and those at the ends are kept. Dots and existing underscores pass unchanged, and an empty
    // name is still sent.
    const EventNameCase cases[] = {
        {"AppEnteredBackground", "AppEnteredBackground"},
        {"Entered Level 3", "Entered_Level_3"},
        {" two  spaces ", "_two__spaces_"},
        {"PLAdvertSystem_openURL_com.toytown.app", "PLAdvertSystem_openURL_com.toytown.app"},
        {"", ""},
    };
    std::vector<std::string> expected;
    for (const EventNameCase& c : cases) {
        AnalyticX::firebaseLogEvent(c.name);
        expected.push_back("PLFirebaseHelper.logFirebaseEvent(" + c.sent + ")");
    }
    EXPECT_EQ(recorded(), expected);
    EXPECT_EQ(h().countTrace("analytics Entered_Level_3"), 1);
}

TEST_F(AnalyticsTest, FirebaseOffSendsNothing)
{
    // Flurry stays on, which shows that an event depends on the Firebase flag alone and not on
    // either channel being enabled.
    setChannels(false, true);
    AnalyticX::firebaseLogEvent("AppEnteredBackground");
    EXPECT_TRUE(recorded().empty());
}

TEST_F(AnalyticsTest, FlurryEndSessionOnlyWhileFlurryIsOn)
{
    // The reverse pairing: Firebase being on must not let a Flurry call through.
    setChannels(true, false);
    AnalyticX::flurryEndSession();
    EXPECT_TRUE(recorded().empty());

    setChannels(false, true);
    AnalyticX::flurryEndSession();
    EXPECT_EQ(recorded(), std::vector<std::string>{"AnalyticXBridge.Bridge(flurryOnEndSession, placeholder, false)"});
    EXPECT_EQ(bridgeFailures(), 0) << "the int-returning signature matched";
}

} // namespace
