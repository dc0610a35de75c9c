#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using engine::FileUtils;
using testsupport::TempDir;

namespace {

// A FileUtils of its own over a fresh resource tree, with log lines captured.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        engine::setLogToStderr(false);
        files.setResourceRoot(root.path());
        files.setWritablePath(data.path());
    }
    void TearDown() override
    {
        engine::setLogSink(nullptr);
        engine::setLogToStderr(true);
    }

    TempDir root;
    TempDir data;
    FileUtils files;
    std::vector<std::string> logLines;
};

TEST_F(FileUtilsTest, LooksUpSearchPathsInOrderAndResolutionFoldersFirst)
{
    root.write("top.plist", "root");
    root.write("both.png", "root");
    root.write("ipad/both.png", "ipad");
    root.write("ipad/only-ipad.png", "ipad");
    root.write("iphone/only-ipad.png", "iphone");
    root.write("extra/only-extra.png", "extra");
    root.write("extra/ipad/both.png", "extra-ipad");
    root.write("Checklist/kw_btn_continue.png", "nested");
    TempDir elsewhere;
    elsewhere.write("outside.png", "outside");

    files.setSearchPaths({"", "extra", elsewhere.path()});
    files.setSearchResolutionsOrder({"ipad", "iphone"});

    struct Case {
        const char* name;
        std::string expected;  // full path, "" when not found
    };
    const Case cases[] = {
        {"top.plist", root.file("top.plist")},
        {"both.png", root.file("ipad/both.png")},  // resolution folder beats the plain file
        {"only-ipad.png", root.file("ipad/only-ipad.png")},
        {"only-extra.png", root.file("extra/only-extra.png")},
        {"outside.png", elsewhere.file("outside.png")},  // absolute search path used as is
        {"Checklist/kw_btn_continue.png", root.file("Checklist/kw_btn_continue.png")},
        {"missing.png", ""},
        {"ipad", ""},  // folders are not files
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(files.fullPathForFilename(c.name), c.expected) << c.name;

    // The earlier search path wins even when a later one has a resolution folder match.
    files.setSearchPaths({"extra", ""});
    EXPECT_EQ(files.fullPathForFilename("both.png"), root.file("extra/ipad/both.png"));
}

TEST_F(FileUtilsTest, AddedSearchPathKeepsTheRootReachable)
{
    root.write("configuration.plist", "c");
    root.write("ipad/kw_bg.png", "p");
    files.addSearchPath("ipad");
    files.addSearchPath("ipad");  // no duplicate
    EXPECT_EQ(files.getSearchPaths(), (std::vector<std::string>{"", "ipad"}));
    EXPECT_EQ(files.fullPathForFilename("configuration.plist"), root.file("configuration.plist"));
    EXPECT_EQ(files.fullPathForFilename("kw_bg.png"), root.file("ipad/kw_bg.png"));
}

TEST_F(FileUtilsTest, RefusesNamesThatClimbOutOfTheSearchPaths)
{
    root.write("sub/inside.png", "in");
    root.write("sub/a..b.png", "dots in a name are fine");
    root.write("..hidden", "so is a leading pair");
    files.setSearchPaths({"sub"});

    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"inside.png", true},   {"a..b.png", true},          {"../..hidden", false},
        {"../sub/inside.png", false}, {"x/../inside.png", false}, {"..", false},
        {"./inside.png", true},
    };
    for (const Case& c : cases) {
        logLines.clear();
        EXPECT_EQ(!files.fullPathForFilename(c.name).empty(), c.found) << c.name;
        EXPECT_EQ(logLines.size(), c.found ? 0u : 1u) << c.name;
    }
    files.setSearchPaths({""});
    EXPECT_TRUE(files.isFileExist("..hidden"));
}

TEST_F(FileUtilsTest, AbsoluteNamesAreUsedAsTheyAre)
{
    TempDir elsewhere;
    std::string path = elsewhere.write("picture.png", "x");
    EXPECT_EQ(files.fullPathForFilename(path), path);
    EXPECT_EQ(files.fullPathForFilename(elsewhere.file("nope.png")), "");
}

TEST_F(FileUtilsTest, CacheNeverHidesChangesOnDisk)
{
    files.setSearchPaths({"first", ""});
    root.write("late.png", "root");
    EXPECT_EQ(files.fullPathForFilename("late.png"), root.file("late.png"));

    // A file written through FileUtils into an earlier search path wins next time.
    ASSERT_TRUE(files.createDirectories(root.file("first")));
    ASSERT_TRUE(files.writeFileAtomically(root.file("first/late.png"), "first"));
    EXPECT_EQ(files.fullPathForFilename("late.png"), root.file("first/late.png"));

    // A removed file is not reported from the cache.
    ASSERT_TRUE(files.removeFile(root.file("first/late.png")));
    EXPECT_EQ(files.fullPathForFilename("late.png"), root.file("late.png"));

    // A miss is not remembered: a file that appears later (a download) is found.
    EXPECT_EQ(files.fullPathForFilename("download.png"), "");
    root.write("download.png", "d");
    EXPECT_EQ(files.fullPathForFilename("download.png"), root.file("download.png"));

    // New search settings apply at once.
    files.setResourceRoot(data.path());
    EXPECT_EQ(files.fullPathForFilename("download.png"), "");
}

TEST_F(FileUtilsTest, ReadsBytesExactlyAndLogsMissingFiles)
{
    const std::string bytes("PNG\0\x01\xff\r\n end", 12);
    root.write("blob.bin", bytes);
    EXPECT_EQ(files.getStringFromFile("blob.bin"), bytes);
    std::vector<std::uint8_t> data = files.getDataFromFile(root.file("blob.bin"));
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_TRUE(logLines.empty());

    EXPECT_EQ(files.getStringFromFile("missing.txt"), "");
    EXPECT_TRUE(files.getDataFromFile("missing.txt").empty());
    EXPECT_EQ(logLines.size(), 2u);
}

TEST_F(FileUtilsTest, WritablePathIsCreatedOnFirstUse)
{
    std::string folder = data.path() + "deeper/still";
    files.setWritablePath(folder);
    EXPECT_FALSE(files.isDirectoryExist(folder));
    EXPECT_EQ(files.getWritablePath(), folder + "/");
    EXPECT_TRUE(files.isDirectoryExist(folder));
}

TEST_F(FileUtilsTest, AtomicWriteReplacesContentsAndLeavesNoTemporaryFile)
{
    std::string path = data.file("settings.plist");
    ASSERT_TRUE(files.writeFileAtomically(path, "first"));
    ASSERT_TRUE(files.writeFileAtomically(path, "second, longer than the first"));
    EXPECT_EQ(data.read("settings.plist"), "second, longer than the first");
    ASSERT_TRUE(files.writeFileAtomically(path, ""));
    EXPECT_EQ(data.read("settings.plist"), "");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(FileUtilsTest, FailedAtomicWriteKeepsTheOldFile)
{
    std::string path = data.write("settings.plist", "old contents");

    // A folder where the temporary file would go.
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_FALSE(files.writeFileAtomically(path, "new contents"));
    EXPECT_EQ(data.read("settings.plist"), "old contents");
    EXPECT_EQ(logLines.size(), 1u);
    std::filesystem::remove(path + ".tmp");

    // A folder in place of the target: the write fails and removes its temporary file.
    std::string folder = data.path() + "a-folder";
    std::filesystem::create_directory(folder);
    data.write("a-folder/inside", "kept");
    EXPECT_FALSE(files.writeFileAtomically(folder, "x"));
    EXPECT_EQ(data.read("a-folder/inside"), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));

    // A missing parent folder.
    EXPECT_FALSE(files.writeFileAtomically(data.path() + "no/such/folder/file", "x"));
}

TEST_F(FileUtilsTest, RenameAndRemoveReportFailure)
{
    std::string from = data.write("a.txt", "a");
    std::string to = data.file("b.txt");
    EXPECT_TRUE(files.renameFile(from, to));
    EXPECT_EQ(data.read("b.txt"), "a");
    EXPECT_FALSE(files.renameFile(from, to));
    EXPECT_TRUE(files.removeFile(to));
    EXPECT_FALSE(files.removeFile(to));
    EXPECT_EQ(logLines.size(), 2u);
}

TEST(FileUtilsInstance, IsSharedUntilDestroyed)
{
    FileUtils* first = FileUtils::getInstance();
    first->addSearchPath("marker-folder");
    EXPECT_EQ(FileUtils::getInstance(), first);
    FileUtils::destroyInstance();
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(), (std::vector<std::string>{""}));
    FileUtils::destroyInstance();
}

} // namespace
