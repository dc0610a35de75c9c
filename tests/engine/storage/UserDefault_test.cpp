/*
 * Checks the settings store: typed getters and setters, the dirty flag, flushing, and recovery
 * when the file is damaged, too large or replaced by something else. Most tests set values through
 * store(), save them, and call reopen(), which drops the singleton and loads the file again. The
 * store takes its place from the writable path of FileUtils, so that path must be set before the
 * store is first requested. Collected log lines tell a quiet start from a reported problem.
 */
#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"
#include "engine/storage/UserDefault.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using engine::UserDefault;
using testsupport::TempDir;

namespace {

// The stored settings over a fresh writable folder; reopen() is a restart.
class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        engine::setLogToStderr(false);
        // Destroying a store with unsaved changes writes them, so any earlier store goes before
        // the writable path is pointed at this test's folder.
        UserDefault::destroyInstance();
        engine::FileUtils::getInstance()->setWritablePath(data.path());
    }
    void TearDown() override
    {
        // The store goes first because its destruction may still save. FileUtils, the log sink and
        // the data folder are all in place at this point.
        UserDefault::destroyInstance();
        engine::FileUtils::destroyInstance();
        engine::setLogSink(nullptr);
        engine::setLogToStderr(true);
    }

    // The first call after a destroyInstance() creates the store and reads the file, so a test
    // that prepares a file has to write it before calling this.
    UserDefault* store() { return UserDefault::getInstance(); }
    // Unsaved changes are written on the way, and pointers from earlier store() calls are dead
    // afterwards. Callers must go on with the returned one.
    UserDefault* reopen()
    {
        UserDefault::destroyInstance();
        return UserDefault::getInstance();
    }
    std::string settingsFile() const { return data.file("UserDefault.plist"); }
    bool exists(const std::string& name) const { return std::filesystem::exists(data.file(name)); }
    // Counts lines, not occurrences: the comparison adds 0 or 1, so a line that holds the fragment
    // twice still counts once.
    int countLog(const std::string& fragment) const
    {
        int n = 0;
        for (const auto& line : logLines) n += line.find(fragment) != std::string::npos;
        return n;
    }

    TempDir data;
    std::vector<std::string> logLines;
};

TEST_F(UserDefaultTest, FreshStoreAnswersWithTheDefaults)
{
    UserDefault* s = store();
    EXPECT_EQ(s->getFilePath(), settingsFile());
    EXPECT_FALSE(s->getBoolForKey("hasPlayedBefore"));
    EXPECT_EQ(s->getIntegerForKey("Progression"), 0);
    EXPECT_EQ(s->getIntegerForKey("PreviewNumber"), 0);
    EXPECT_EQ(s->getStringForKey("configTimeStamp"), "");
    EXPECT_EQ(s->getFloatForKey("f"), 0.0f);
    EXPECT_EQ(s->getDoubleForKey("d"), 0.0);
    // A given default is returned for a key never written.
    EXPECT_TRUE(s->getBoolForKey("missing", true));
    EXPECT_EQ(s->getIntegerForKey("missing", 5), 5);
    EXPECT_EQ(s->getStringForKey("missing", "x"), "x");
    EXPECT_EQ(s->getDoubleForKey("missing", 2.5), 2.5);
    // Asking with a default must not store that default: the store stays clean and no file
    // appears.
    EXPECT_FALSE(s->isDirty());
    EXPECT_FALSE(exists("UserDefault.plist"));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(UserDefaultTest, ValuesSurviveARestart)
{
    // The empty string matters most here: a stored "" must be told apart from a missing key, which
    // is why the texts are read back with "default" as the fallback.
    const std::string texts[] = {"", " ", "plain", "line\r\nbreak", "<&>\"'", "caf\xc3\xa9"};
    UserDefault* s = store();
    s->setBoolForKey("yes", true);
    s->setBoolForKey("no", false);
    s->setIntegerForKey("negative", -17);
    s->setIntegerForKey("big", 2147483647);
    s->setFloatForKey("float", 0.1f);
    s->setDoubleForKey("double", 0.1);
    for (std::size_t i = 0; i < std::size(texts); ++i) s->setStringForKey("text" + std::to_string(i), texts[i]);
    s->setStringForKey("weird key <&> \t", "v");
    ASSERT_TRUE(s->flush());

    // The old pointer died with the old store, so it has to be replaced before any read.
    s = reopen();
    EXPECT_TRUE(s->getBoolForKey("yes"));
    // Asking with true as the default makes a lost key visible: only a stored false can give false
    // here.
    EXPECT_FALSE(s->getBoolForKey("no", true));
    EXPECT_EQ(s->getIntegerForKey("negative"), -17);
    EXPECT_EQ(s->getIntegerForKey("big"), 2147483647);
    // Exact comparison on purpose: the value has been through decimal text and must return as the
    // same float.
    EXPECT_EQ(s->getFloatForKey("float"), 0.1f);
    EXPECT_EQ(s->getDoubleForKey("double"), 0.1);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(s->getStringForKey("text" + std::to_string(i), "default"), texts[i]) << i;
    // The key holds markup characters and a tab, so this shows that keys are escaped as carefully
    // as values.
    EXPECT_EQ(s->getStringForKey("weird key <&> \t"), "v");
    EXPECT_TRUE(logLines.empty());
}

TEST_F(UserDefaultTest, FileIsATypedPropertyList)
{
    store()->setBoolForKey("APP_IN_BACKGROUND", true);
    store()->setIntegerForKey("Progression", 7);
    store()->setDoubleForKey("volume", 0.5);
    store()->setStringForKey("configTimeStamp", "1700000000");
    ASSERT_TRUE(store()->flush());
    // Reads the raw file, which exists only because the flush above has succeeded.
    std::string xml = data.read("UserDefault.plist");
    EXPECT_NE(xml.find("<key>APP_IN_BACKGROUND</key>"), std::string::npos);
    EXPECT_NE(xml.find("<true/>"), std::string::npos);
    EXPECT_NE(xml.find("<integer>7</integer>"), std::string::npos);
    EXPECT_NE(xml.find("<real>0.5</real>"), std::string::npos);
    // Text made of digits is still written as a string element, so the next start does not take it
    // for a number.
    EXPECT_NE(xml.find("<string>1700000000</string>"), std::string::npos);
    // Any plist reader takes it.
    EXPECT_EQ(engine::parsePlist(xml).asValueMap().at("Progression"), engine::Value("7"));
}

TEST_F(UserDefaultTest, KindsStayTheSameAcrossARestart)
{
    // An integer read as a bool must give the same answer before and after
    // the file round trip (text "7" would read false).
    store()->setIntegerForKey("count", 7);
    store()->setBoolForKey("flag", true);
    EXPECT_TRUE(store()->getBoolForKey("count"));
    EXPECT_EQ(store()->getStringForKey("flag"), "1");
    store()->flush();
    UserDefault* s = reopen();
    EXPECT_TRUE(s->getBoolForKey("count"));
    EXPECT_EQ(s->getStringForKey("count"), "7");
    // A bool asked for as text gives "1", not "true", and must do so after the file round trip as
    // well.
    EXPECT_EQ(s->getStringForKey("flag"), "1");
    EXPECT_EQ(s->getIntegerForKey("flag"), 1);
}

TEST_F(UserDefaultTest, ValuesWrittenByHandConvertLikePlistValues)
{
    // Written before the first store() call of this test, since the file is read when the store is
    // created.
    data.write("UserDefault.plist", "<plist><dict>"
                                    "<key>asText</key><string>7</string>"
                                    "<key>textTrue</key><string>true</string>"
                                    "<key>half</key><string>2.5</string>"
                                    "<key>words</key><string>abc</string>"
                                    "<key>tooBig</key><integer>99999999999</integer>"
                                    "<key>nested</key><dict><key>a</key><true/></dict>"
                                    "</dict></plist>");
    UserDefault* s = store();
    EXPECT_EQ(s->getIntegerForKey("asText"), 7);
    EXPECT_TRUE(s->getBoolForKey("textTrue"));
    EXPECT_EQ(s->getDoubleForKey("half"), 2.5);
    EXPECT_EQ(s->getIntegerForKey("words", 9), 0);  // present, so no default
    // 99999999999 does not fit an int, so typed reading keeps it as text and no digit is lost.
    EXPECT_EQ(s->getStringForKey("tooBig"), "99999999999");
    // A container is not a setting: the default answers.
    EXPECT_EQ(s->getIntegerForKey("nested", 3), 3);
    // Being present and being readable as a setting are separate matters: the key exists although
    // the getter above answered with its default.
    EXPECT_TRUE(s->hasKey("nested"));
    // And it is kept when the store is written again.
    s->setBoolForKey("other", true);
    // The extra key has made the store dirty, so this really rewrites the file. A clean store
    // would leave the handwritten one alone, and the check below would prove nothing.
    ASSERT_TRUE(s->flush());
    EXPECT_TRUE(reopen()->values().at("nested").isMap());
}

TEST_F(UserDefaultTest, RealsBeyondAnIntReadAsTheNearestInt)
{
    // Such values come from a hand-edited or damaged file; the read must
    // stay defined and sensible.
    data.write("UserDefault.plist", "<plist><dict>"
                                    "<key>huge</key><real>1e300</real>"
                                    "<key>tiny</key><real>-1e300</real>"
                                    "<key>nan</key><real>nan</real>"
                                    "<key>inf</key><real>inf</real>"
                                    "<key>fraction</key><real>-2.75</real>"
                                    "</dict></plist>");
    struct Case {
        const char* key;
        int expected;
    };
    // Converting a double outside the int range is undefined in C++, so the getter has to limit it
    // first: 1e300 and inf give the highest int, -1e300 the lowest, and nan gives 0. Fractions are
    // cut towards zero, so -2.75 gives -2 and not -3.
    const Case cases[] = {
        {"huge", 2147483647}, {"tiny", -2147483647 - 1}, {"nan", 0}, {"inf", 2147483647}, {"fraction", -2},
    };
    // The default 9 differs from every expected number, so a getter that wrongly falls back to it
    // is noticed.
    for (const Case& c : cases) EXPECT_EQ(store()->getIntegerForKey(c.key, 9), c.expected) << c.key;
}

TEST_F(UserDefaultTest, SettingMarksDirtyAndFlushWritesOnce)
{
    UserDefault* s = store();
    EXPECT_FALSE(s->isDirty());
    s->setBoolForKey("APP_JUST_LAUNCHED", true);
    EXPECT_TRUE(s->isDirty());
    EXPECT_FALSE(exists("UserDefault.plist"));  // nothing on disk until flushed
    ASSERT_TRUE(s->flush());
    EXPECT_FALSE(s->isDirty());
    EXPECT_TRUE(exists("UserDefault.plist"));

    // A clean store does not rewrite the file.
    std::filesystem::remove(settingsFile());
    // With nothing to save, flush still reports success. The file was deleted just before, so any
    // write would bring it back and be seen.
    EXPECT_TRUE(s->flush());
    EXPECT_FALSE(exists("UserDefault.plist"));

    // Removing a key that does not exist changes nothing and must not cause a write, while
    // removing a stored key does count as a change.
    s->removeKey("never-there");
    EXPECT_FALSE(s->isDirty());
    s->removeKey("APP_JUST_LAUNCHED");
    EXPECT_TRUE(s->isDirty());
}

TEST_F(UserDefaultTest, UnflushedChangesAreWrittenWhenTheStoreGoesAway)
{
    store()->setIntegerForKey("chooseSceneCounter", 3);
    // No flush happens here: reopen() destroys the dirty store, and that is what saves the value.
    EXPECT_EQ(reopen()->getIntegerForKey("chooseSceneCounter"), 3);
}

TEST_F(UserDefaultTest, FailedFlushKeepsTheOldFileAndStaysDirty)
{
    store()->setIntegerForKey("Progression", 2);
    ASSERT_TRUE(store()->flush());
    std::string before = data.read("UserDefault.plist");

    store()->setIntegerForKey("Progression", 3);
    {
        // Eight bytes are too few for any property list, so the write is bound to fail. The block
        // ends the limit before the later flush.
        storagetest::FileSizeLimit diskFull(8);
        EXPECT_FALSE(store()->flush());
    }
    // Staying dirty is what makes a retry possible: the flush further down saves the 3 without it
    // being set again.
    EXPECT_TRUE(store()->isDirty());
    // The failed save must leave the previous file byte for byte as it was, so a full disk costs
    // the latest change at most.
    EXPECT_EQ(data.read("UserDefault.plist"), before);
    EXPECT_GE(countLog("UserDefault"), 1);

    EXPECT_TRUE(store()->flush());
    EXPECT_EQ(reopen()->getIntegerForKey("Progression"), 3);
}

TEST_F(UserDefaultTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    struct Case {
        const char* what;
        std::string contents;
    };
    // The array and scalar roots are valid property lists, but settings need a dictionary, so they
    // are treated like unreadable files.
    const Case cases[] = {
        {"garbage", "\x89PNG not a plist at all"},
        {"cut short", "<plist><dict><key>Progression</key><integer>4</int"},
        {"empty", ""},
        {"array root", "<plist><array><string>x</string></array></plist>"},
        {"scalar root", "<plist><integer>1</integer></plist>"},
        {"unknown element", "<plist><dict><key>a</key><blob/></dict></plist>"},
    };
    // Files moved aside stay in the folder between rounds, so the number in the expected name
    // grows with the cases: the third one ends in damaged-3.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        logLines.clear();
        // The store of the previous round has to go before the file is replaced; otherwise store()
        // would return it and the new contents would never be read.
        UserDefault::destroyInstance();
        data.write("UserDefault.plist", c.contents);

        UserDefault* s = store();
        EXPECT_TRUE(s->values().empty());
        EXPECT_FALSE(s->getBoolForKey("anything"));
        std::string aside = "UserDefault.plist.damaged-" + std::to_string(n);
        EXPECT_TRUE(exists(aside));
        EXPECT_EQ(data.read(aside), c.contents);  // kept as it was
        // Moved and not copied: the normal name must be free for the next save.
        EXPECT_FALSE(exists("UserDefault.plist"));
        EXPECT_EQ(countLog("damaged"), 1);

        // The store works normally afterwards.
        s->setIntegerForKey("Progression", n);
        ASSERT_TRUE(s->flush());
        EXPECT_EQ(reopen()->getIntegerForKey("Progression"), n);
    }
}

TEST_F(UserDefaultTest, FolderInPlaceOfTheFileIsMovedAside)
{
    // A folder cannot be read or overwritten as a file, so it has to be moved aside whole, with
    // what it contains.
    std::filesystem::create_directory(settingsFile());
    data.write("UserDefault.plist/inside", "kept");
    UserDefault* s = store();
    EXPECT_TRUE(s->values().empty());
    EXPECT_EQ(data.read("UserDefault.plist.damaged-1/inside"), "kept");
    s->setBoolForKey("introSequenceDone", true);
    EXPECT_TRUE(s->flush());
    EXPECT_TRUE(reopen()->getBoolForKey("introSequenceDone"));
}

TEST_F(UserDefaultTest, ReadsTheWritableFolderSetBeforeFirstUse)
{
    store()->setStringForKey("where", "first");
    // Saves the value into the first folder. This must happen before the writable path changes,
    // and the last check relies on it.
    UserDefault::destroyInstance();
    TempDir other;
    engine::FileUtils::getInstance()->setWritablePath(other.path());
    EXPECT_EQ(store()->getStringForKey("where"), "");
    EXPECT_EQ(store()->getFilePath(), other.file("UserDefault.plist"));
    // The second store is closed while its folder is still the writable one, before the path goes
    // back to the first.
    UserDefault::destroyInstance();
    engine::FileUtils::getInstance()->setWritablePath(data.path());
    EXPECT_EQ(store()->getStringForKey("where"), "first");
}

// A relative data folder (`--data-dir save`): the store must be found again
// at the next launch, not searched for among the assets and moved aside.
TEST_F(UserDefaultTest, ARelativeDataFolderKeepsTheSettingsAcrossLaunches)
{
    TempDir assets;
    // An empty asset folder: if the store looked there for its relative path, it would not find
    // the settings it saved.
    engine::FileUtils::getInstance()->setResourceRoot(assets.path());
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(data.path());
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        UserDefault::destroyInstance();
        engine::FileUtils::getInstance()->setWritablePath("save");
        UserDefault* s = store();
        // The relative "save" has become a full path below the working directory. The plain
        // concatenation works because data.path() ends with a slash.
        EXPECT_EQ(s->getFilePath(), data.path() + "save/UserDefault.plist");
        // The first launch finds nothing and reads 0; the second must read the 1 that the first
        // one saved.
        EXPECT_EQ(s->getIntegerForKey("chooseSceneCounter"), launch - 1);
        s->setIntegerForKey("chooseSceneCounter", launch);
        EXPECT_TRUE(s->flush());
    }
    UserDefault::destroyInstance();
    std::filesystem::current_path(before);
    EXPECT_EQ(countLog("damaged"), 0);
    EXPECT_FALSE(exists("save/UserDefault.plist.damaged-1"));
}

TEST_F(UserDefaultTest, AnOversizedFileIsMovedAsideNotRead)
{
    // The first size is one byte over the limit for settings. The second is 4 GiB, which cut to 32
    // bits would become 0 and pass a careless check. off_t{4} makes the shift happen in the wide
    // type, as an int would overflow.
    for (off_t size : {static_cast<off_t>(engine::FileUtils::maxReadSize(engine::FileKind::Settings)) + 1,
                       off_t{4} << 30}) {
        SCOPED_TRACE(size);
        UserDefault::destroyInstance();
        logLines.clear();
        ASSERT_TRUE(storagetest::makeSparseFile(settingsFile(), size));
        UserDefault* s = store();
        EXPECT_TRUE(s->values().empty());
        ASSERT_EQ(countLog("too large"), 1);
        EXPECT_FALSE(exists("UserDefault.plist"));
        s->setBoolForKey("introSequenceDone", true);
        EXPECT_TRUE(s->flush());
        EXPECT_TRUE(reopen()->getBoolForKey("introSequenceDone"));
        // Clears the good file of this round. The store opened by reopen() is clean, so destroying
        // it in the next round does not write the file again.
        std::filesystem::remove(settingsFile());
    }
    // Both names must exist: the second file moved aside may not replace the first.
    EXPECT_TRUE(exists("UserDefault.plist.damaged-1"));
    EXPECT_TRUE(exists("UserDefault.plist.damaged-2"));
}

TEST_F(UserDefaultTest, TheFileIsReadableByItsOwnerOnly)
{
    store()->setIntegerForKey("Progression", 1);
    ASSERT_TRUE(store()->flush());
    // Read and write for the owner and nothing for group or others. A file created in the ordinary
    // way under a umask of 022 would show 0644.
    EXPECT_EQ(storagetest::permissionsOf(settingsFile()), 0600u);
}

// Saves go on when the settings' place is taken during the run, or when an
// earlier run left its temporary behind as a folder or a link.
TEST_F(UserDefaultTest, SavesSurviveWhatTakesTheFilesPlace)
{
    TempDir elsewhere;
    const std::string victim = elsewhere.write("victim", "untouched");
    // Two names for the temporary file are blocked, one by a folder and one by a link. Writing
    // through the link would overwrite the victim file outside the data folder.
    std::filesystem::create_directory(settingsFile() + ".tmp");
    std::filesystem::create_symlink(victim, settingsFile() + ".tmp-1");
    store()->setIntegerForKey("Progression", 1);
    ASSERT_TRUE(store()->flush());

    // The good file is swapped for a folder while the store is live, so this time the obstacle is
    // met during a flush and not at loading.
    std::filesystem::remove(settingsFile());
    std::filesystem::create_directory(settingsFile());
    store()->setIntegerForKey("Progression", 2);
    EXPECT_TRUE(store()->flush());
    EXPECT_TRUE(exists("UserDefault.plist.damaged-1"));
    EXPECT_EQ(reopen()->getIntegerForKey("Progression"), 2);
    // Shows that no save followed the link.
    EXPECT_EQ(elsewhere.read("victim"), "untouched");
}

} // namespace
