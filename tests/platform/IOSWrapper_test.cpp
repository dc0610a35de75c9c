// The platform services facade on Android: links and installed-app
// queries through the engine activity, identifiers, and the operations
// that do nothing.

#include "app/PLConfigDefaults.h"
#include "engine/base/RefValues.h"
#include "engine/director/Director.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "platform/EngineActivity.h"
#include "platform/IOSWrapper.h"
#include "tests/platform/JavaSide.h"
#include "tests/support/TempDir.h"

using platformtest::JavaSideTest;

namespace {

// Gives each test a configuration of its own, written to a temporary folder, so the app identifier
// is known and does not depend on the real game data.
class IOSWrapperTest : public JavaSideTest {
protected:
    void SetUp() override
    {
        JavaSideTest::SetUp();
        // Dropped first, so the next use reads the file written below and not values kept from an
        // earlier test.
        PLConfigDefaults::destroyInstance();
        engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
        folder.write(kConfigDefaultsFilename, R"(<plist version="1.0"><dict>
            <key>APP_IDENTIFIER</key><string>com.toytown.clinic</string></dict></plist>)");
        wrapper = IOSWrapper::sharedInstance();
    }
    void TearDown() override
    {
        // The configuration would otherwise outlive this test's folder and pass its identifier on
        // to later tests.
        PLConfigDefaults::destroyInstance();
        JavaSideTest::TearDown();
    }

    testsupport::TempDir folder;
    IOSWrapper* wrapper = nullptr;
};

TEST_F(IOSWrapperTest, LinksGoToTheActivityAsTheyAre)
{
    // Shell metacharacters reach Java untouched, as one argument: no shell is involved.
    const std::string tricky = "https://toytown.test/p?a=1&b=$(id);rm -rf ~ `x`";
    wrapper->showURL("market://details?id=com.toytown.other");
    wrapper->showURLWithID(tricky);
    wrapper->showURL("");   // nothing to open
    // Three calls but two records: the empty address never reaches the activity.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"EngineActivity.openURL(market://details?id=com.toytown.other)",
                                                    "EngineActivity.openURL(" + tricky + ")"}));
}

TEST_F(IOSWrapperTest, AppIdentifierComesFromTheConfiguration)
{
    engine::String* id = wrapper->getAppIdentifier();
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->getString(), "com.toytown.clinic");
    // The identifier is found without a call into Java.
    EXPECT_TRUE(recorded().empty());
}

// One question to the wrapper: the identifier asked about, what the platform would answer, the
// expected result, and the Java calls expected for a single query.
struct InstalledCase {
    const char* name;
    std::string id;
    const char* platformAnswer;
    bool installed;
    std::vector<std::string> calls;
};

// Google Test finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const InstalledCase& c, std::ostream* os) { *os << c.name; }

class AppIsInstalledTest : public IOSWrapperTest, public ::testing::WithParamInterface<InstalledCase> {};

// Asks once through each overload, string and string object, so the expected calls are listed
// twice. One expected call becomes two records; an empty list stays empty.
TEST_P(AppIsInstalledTest, AsksThePlatformOnlyForOtherApps)
{
    setAnswer("EngineActivity.canOpenURL", GetParam().platformAnswer);
    EXPECT_EQ(wrapper->appIsInstalled(GetParam().id), GetParam().installed);
    EXPECT_EQ(wrapper->appIsInstalled(engine::String::create(GetParam().id)), GetParam().installed);
    std::vector<std::string> twice = GetParam().calls;
    twice.insert(twice.end(), GetParam().calls.begin(), GetParam().calls.end());
    EXPECT_EQ(recorded(), twice);
}

// In the first two cases the platform's answer is the opposite of the expected result, which shows
// it is not consulted: an empty identifier is refused and the game's own is accepted without
// asking. The other two must follow the answer.
INSTANTIATE_TEST_SUITE_P(
    Ids, AppIsInstalledTest,
    ::testing::Values(InstalledCase{"Empty", "", "true", false, {}},
                      InstalledCase{"OwnIdentifier", "com.toytown.clinic", "false", true, {}},
                      InstalledCase{"OtherInstalled", "com.toytown.zoo", "true", true,
                                    {"EngineActivity.canOpenURL(com.toytown.zoo)"}},
                      InstalledCase{"OtherMissing", "com.toytown.zoo", "false", false,
                                    {"EngineActivity.canOpenURL(com.toytown.zoo)"}}),
    [](const ::testing::TestParamInfo<InstalledCase>& info) { return std::string(info.param.name); });

TEST_F(IOSWrapperTest, NoIdentifierIsNotInstalled)
{
    // The cast picks the pointer overload; a bare null pointer could also be taken as the start of
    // a standard string.
    EXPECT_FALSE(wrapper->appIsInstalled(static_cast<const engine::String*>(nullptr)));
    EXPECT_TRUE(recorded().empty());
}

// The activity answers through a static method of its own, which asks the
// running activity's inherited getPackageName().
TEST_F(IOSWrapperTest, BundleIdIsThePackageName)
{
    setAnswer("Activity.getPackageName", "com.toytown.clinic.android");
    EXPECT_EQ(wrapper->getBundleId(), "com.toytown.clinic.android");
    // The order matters: the activity's static method is entered first and then asks the inherited
    // one.
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{"EngineActivity.getAppPackageName()", "Activity.getPackageName()"}));
    EXPECT_EQ(bridgeFailures(), 0);
}

// The stand-in is shaped as the app's activity: it extends the platform's
// activity and inherits the instance getPackageName(), so the static name
// the game calls cannot be that one.
TEST_F(IOSWrapperTest, TheActivityInheritsAnInstancePackageNameTheGameDoesNotCall)
{
    JNIEnv* env = testsupport::JvmFixture::instance().env();
    jclass activity = env->FindClass("com/toytown/engine/EngineActivity");
    jclass base = env->FindClass("android/app/Activity");
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(env->IsAssignableFrom(activity, base));
    EXPECT_NE(env->GetMethodID(activity, "getPackageName", "()Ljava/lang/String;"), nullptr);
    // A failed lookup returns null and also leaves a Java exception pending. It has to be cleared
    // before the next lookup, since most JNI calls are not allowed while one is pending.
    EXPECT_EQ(env->GetStaticMethodID(activity, "getPackageName", "()Ljava/lang/String;"), nullptr);
    env->ExceptionClear();
    EXPECT_NE(env->GetStaticMethodID(activity, kEngineActivityPackageNameMethod, "()Ljava/lang/String;"), nullptr);
    // Local references made outside a Java-called method are not released by a return to Java, so
    // they are given back by hand.
    env->DeleteLocalRef(activity);
    env->DeleteLocalRef(base);
}

TEST_F(IOSWrapperTest, FanPageOpensOnlyWhenTheBuildGivesAnAddress)
{
    // The wrapper is a shared instance, so the address is kept here and put back at the end for
    // the tests that follow.
    const std::string saved = wrapper->getFanPageURL();
    wrapper->setFanPageURL("");
    wrapper->showFacebookFanPage();
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(h().countLog("no page address"), 1);

    wrapper->setFanPageURL("https://social.test/toytown");
    wrapper->showFacebookFanPage();
    EXPECT_EQ(recorded(), std::vector<std::string>{"EngineActivity.openURL(https://social.test/toytown)"});
    wrapper->setFanPageURL(saved);
}

// None of these may reach Java; an empty record after six calls shows it for the group.
TEST_F(IOSWrapperTest, OtherPlatformsOperationsDoNothingHere)
{
    wrapper->clearDelegate();
    wrapper->disableGestureRecognizer();
    wrapper->showAdForURL("https://ads.test/");
    wrapper->hideProgressHUD();
    wrapper->fetchUrlAsync("https://toytown.test/config.xml");
    wrapper->showMailComposer("parents@toytown.test", "Hello");
    EXPECT_TRUE(recorded().empty());
}

} // namespace

namespace {

class StoreFlavourTest : public JavaSideTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoreFlavourTest, JavaReportsItAndTheFlagIsStoredOnTheMainThread)
{
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    // The opposite value is stored first, so the flag can become right only through the report,
    // whichever flavour is being tested.
    settings->setBoolForKey("kIsAmazonStore", !GetParam());
    reportStoreFlavour(GetParam());

    // Still the old value: the report hands the write over to the main thread instead of storing
    // it on the spot.
    EXPECT_EQ(settings->getBoolForKey("kIsAmazonStore"), !GetParam()) << "not before the next frame";
    h().frame();
    EXPECT_EQ(settings->getBoolForKey("kIsAmazonStore"), GetParam());
    EXPECT_FALSE(settings->isDirty()) << "flushed";
}

// The activity reports as it is created, before the game has a director:
// the report waits and is stored at the director's first frame.
TEST_P(StoreFlavourTest, AReportBeforeTheDirectorExistsIsStoredAtItsFirstFrame)
{
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    settings->setBoolForKey("kIsAmazonStore", !GetParam());
    // Removes the director the fixture made, to get the state at app start. The check below uses a
    // getter that does not create a new one.
    engine::Director::resetInstance();
    ASSERT_EQ(engine::Director::getInstanceIfExists(), nullptr);
    reportStoreFlavour(GetParam());
    EXPECT_EQ(settings->getBoolForKey("kIsAmazonStore"), !GetParam());
    // With no director to take it, the report must be held back, not thrown away with a log line.
    EXPECT_EQ(h().countLog("dropped"), 0);

    h().frame();   // the first director's first frame
    EXPECT_EQ(settings->getBoolForKey("kIsAmazonStore"), GetParam());
    EXPECT_FALSE(settings->isDirty()) << "flushed";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreFlavourTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Google Test allows letters, digits and underscores in these names
                             // and needs them to be unique, so the two values get plain words.
                             return std::string(info.param ? "Amazon" : "GooglePlay");
                         });

} // namespace
