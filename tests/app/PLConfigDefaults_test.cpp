// The configuration defaults read from a real "configuration.plist" in a
// temporary folder searched ahead of the assets.

#include "app/PLConfigDefaults.h"
#include "scenes/IntroScene.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Holds one entry for each kind of value the getters have to tell apart: booleans, numbers, text
// that begins with a number, text without one, and containers. It has no PRIVACY_POLICY_URL, which
// the privacy page test relies on.
const char* kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>APP_TITLE</key><string>Toy Clinic</string>
  <key>FlagTrue</key><true/>
  <key>FlagFalse</key><false/>
  <key>FlagTextTrue</key><string>true</string>
  <key>Seven</key><integer>7</integer>
  <key>Negative</key><integer>-12</integer>
  <key>Ratio</key><real>2.75</real>
  <key>LeadingNumber</key><string>12 apples</string>
  <key>NoNumber</key><string>apples</string>
  <key>Nested</key><dict><key>inner</key><string>x</string></dict>
  <key>List</key><array><string>a</string><string>b</string></array>
</dict>
</plist>
)";

// Gives each test its own folder and no shared object from before. Tests write their file first
// and ask for the shared object afterwards, because a file that was read successfully is kept.
class ConfigDefaultsTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A configuration loaded by an earlier test would otherwise be returned in place of the
        // file this test writes.
        PLConfigDefaults::destroyInstance();
        // The second argument puts the folder ahead of the existing paths, so its file wins over
        // one of the same name in the assets. Where a missing file matters, the tests replace the
        // whole list instead.
        engine::FileUtils::getInstance()->addSearchPath(folder.path(), true);
    }
    void TearDown() override
    {
        PLConfigDefaults::destroyInstance();
        EngineTest::TearDown();
    }
    // Changes only the file on disk. Whether the shared object notices depends on its state: a
    // loaded one keeps its old values until destroyInstance, a failed one tries again.
    void writeConfig(const std::string& text) { folder.write(kConfigDefaultsFilename, text); }

    testsupport::TempDir folder;
};

// One key with what each getter should give for it. The defaults "<d>" and -1 differ from the 0 of
// a failed conversion, so a row shows whether the key was refused or merely held no number.
struct TypedCase {
    const char* key;
    std::string text;   // getStringForKey with default "<d>"
    bool flag;          // getBoolForKey with default false
    int integer;        // getIntegerForKey with default -1
    double real;        // getDoubleForKey with default -1
};

TEST_F(ConfigDefaultsTest, TypedGettersConvertFromText)
{
    writeConfig(kConfig);
    PLConfigDefaults* config = PLConfigDefaults::sharedInstance();
    ASSERT_TRUE(config->isLoaded());

    // Ratio, for example, keeps its text "2.75", is cut to 2 as an integer and stays 2.75 as a
    // double. "12 apples" gives its leading 12, while "apples" gives 0 and not -1, because the key
    // exists and is text.
    const TypedCase cases[] = {
        {"APP_TITLE", "Toy Clinic", false, 0, 0},
        {"FlagTrue", "1", true, 1, 1},
        {"FlagFalse", "0", false, 0, 0},
        // Only a plist boolean reads true; the word "true" does not.
        {"FlagTextTrue", "true", false, 0, 0},
        {"Seven", "7", false, 7, 7},
        {"Negative", "-12", false, -12, -12},
        {"Ratio", "2.75", false, 2, 2.75},
        {"LeadingNumber", "12 apples", false, 12, 12},
        {"NoNumber", "apples", false, 0, 0},
        // Containers are not text: every scalar getter gives its default.
        {"Nested", "<d>", false, -1, -1},
        {"List", "<d>", false, -1, -1},
        {"Missing", "<d>", false, -1, -1},
        // Keys are case-sensitive.
        {"app_title", "<d>", false, -1, -1},
    };
    for (const TypedCase& c : cases) {
        // Adds the key to any failure message inside the loop, which would otherwise not tell the
        // row.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(config->getStringForKey(c.key, "<d>"), c.text);
        EXPECT_EQ(config->getBoolForKey(c.key), c.flag);
        EXPECT_EQ(config->getIntegerForKey(c.key, -1), c.integer);
        EXPECT_DOUBLE_EQ(config->getDoubleForKey(c.key, -1), c.real);
    }
    EXPECT_EQ(config->getStringForKey("Missing"), "");
    // The rows above use false as the default, which looks the same as a false value. Passing true
    // shows that the default really comes back for a missing key.
    EXPECT_TRUE(config->getBoolForKey("Missing", true));
}

TEST_F(ConfigDefaultsTest, ObjectForKeyGivesTheStoredValueItself)
{
    writeConfig(kConfig);
    PLConfigDefaults* config = PLConfigDefaults::sharedInstance();
    // This is the way to reach dictionaries and arrays, which the scalar getters answer with their
    // defaults. A null pointer means that the key is absent.
    const engine::Value* nested = config->getObjectForKey("Nested");
    ASSERT_NE(nested, nullptr);
    ASSERT_TRUE(nested->isMap());
    EXPECT_EQ(engine::valueForKey(nested->asValueMap(), "inner").asString(), "x");
    const engine::Value* list = config->getObjectForKey("List");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->asValueVector().size(), 2u);
    ASSERT_NE(config->getObjectForKey("Seven"), nullptr);
    EXPECT_EQ(config->getObjectForKey("Seven")->asString(), "7");
    EXPECT_EQ(config->getObjectForKey("Missing"), nullptr);
}

TEST_F(ConfigDefaultsTest, SharedObjectIsReadOnceUntilDestroyed)
{
    writeConfig(kConfig);
    PLConfigDefaults* first = PLConfigDefaults::sharedInstance();
    EXPECT_EQ(first->getStringForKey("APP_TITLE"), "Toy Clinic");

    writeConfig(R"(<plist version="1.0"><dict><key>APP_TITLE</key><string>Second</string></dict></plist>)");
    // The same pointer and the old title together show that the rewritten file was not read.
    EXPECT_EQ(PLConfigDefaults::sharedInstance(), first);
    EXPECT_EQ(PLConfigDefaults::sharedInstance()->getStringForKey("APP_TITLE"), "Toy Clinic");

    // Forces a new read at the next sharedInstance call. The pointer held in first is not used
    // beyond this point.
    PLConfigDefaults::destroyInstance();
    EXPECT_EQ(PLConfigDefaults::sharedInstance()->getStringForKey("APP_TITLE"), "Second");
}

struct BadFileCase {
    const char* name;
    const char* contents;   // null: no file at all
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class ConfigDefaultsBadFileTest : public ConfigDefaultsTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ConfigDefaultsBadFileTest, EveryGetterGivesItsDefaultAndTheFileIsTriedAgain)
{
    // The asset tree may hold a configuration.plist of its own: search only our folder.
    engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
    // The folder is new for each test, so writing nothing leaves the file missing.
    if (GetParam().contents) writeConfig(GetParam().contents);

    PLConfigDefaults* config = PLConfigDefaults::sharedInstance();
    // A failed load still gives an object, so callers can use the getters without checking for
    // null.
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(config->isLoaded());
    EXPECT_EQ(config->getStringForKey("APP_TITLE"), "");
    EXPECT_EQ(config->getStringForKey("APP_TITLE", "fallback"), "fallback");
    EXPECT_FALSE(config->getBoolForKey("FlagTrue"));
    EXPECT_EQ(config->getIntegerForKey("Seven", 3), 3);
    EXPECT_EQ(config->getObjectForKey("APP_TITLE"), nullptr);
    // Looks only for the beginning of the message, which the missing, broken and wrongly shaped
    // files have in common.
    EXPECT_EQ(h().countLog("PLConfigDefaults: configuration.plist"), 1);

    // Asked again while still missing: no second log line.
    PLConfigDefaults::sharedInstance();
    // In the cases with a file on disk, that file has not changed since it failed, and this keeps
    // the log quiet in the same way.
    EXPECT_EQ(h().countLog("PLConfigDefaults: configuration.plist"), 1);

    // Once the file is there the next call reads it.
    writeConfig(kConfig);
    // No destroyInstance is needed here: only a successful load is final.
    EXPECT_EQ(PLConfigDefaults::sharedInstance()->getStringForKey("APP_TITLE"), "Toy Clinic");
    EXPECT_TRUE(PLConfigDefaults::sharedInstance()->isLoaded());
}

// Every scene asks for the shared object; a broken file must not be parsed,
// and its error logged, at every one of those lookups.
TEST_F(ConfigDefaultsTest, ABrokenFileIsParsedOnceUntilItChanges)
{
    engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
    // The dictionary and the root are never closed, so the parser rejects the text.
    writeConfig("<plist><dict><key>APP_TITLE</key>");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PLConfigDefaults::sharedInstance()->getStringForKey("APP_TITLE"), "");
    // Five lookups but one parser message: the parse itself was not repeated, not just the log
    // line of PLConfigDefaults.
    EXPECT_EQ(h().countLog("plist: cannot read"), 1);
    EXPECT_EQ(h().countLog("PLConfigDefaults: configuration.plist"), 1);

    writeConfig("<plist><dict><key>APP_TITLE</key><string>Mended</string></dict></plist>");
    EXPECT_EQ(PLConfigDefaults::sharedInstance()->getStringForKey("APP_TITLE"), "Mended");
}

TEST_F(ConfigDefaultsTest, ThePrivacyPageComesFromTheFileElseFromTheBuild)
{
    engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
    writeConfig("<plist><dict><key>PRIVACY_POLICY_URL</key><string>https://toys.test/privacy</string></dict></plist>");
    EXPECT_EQ(PLConfigDefaults::sharedInstance()->getPrivacyPolicyURL(), "https://toys.test/privacy");

    // The first file loaded well, so without this the second one would never be read.
    PLConfigDefaults::destroyInstance();
    writeConfig(kConfig);
    EXPECT_EQ(PLConfigDefaults::sharedInstance()->getPrivacyPolicyURL(), IntroScene::privacyPageURL());
}

// The last case is well-formed XML that parses, but its root is not a dictionary, so it counts as
// not loaded just like the other two.
INSTANTIATE_TEST_SUITE_P(Files, ConfigDefaultsBadFileTest,
                         ::testing::Values(BadFileCase{"Missing", nullptr},
                                           BadFileCase{"BrokenXml", "<plist><dict><key>APP_TITLE</key>"},
                                           BadFileCase{"RootIsAnArray", "<plist><array><string>x</string></array></plist>"}),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

} // namespace
