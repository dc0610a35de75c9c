/*
 * Checks how names become full paths, how reads are bounded by size, and how files are replaced
 * whole, all against real folders on disk. Tests built on the fixture use a FileUtils of their
 * own, with a resource root and a writable folder in separate temporary directories; the last test
 * alone works on the shared instance and destroys it afterwards. Log lines are gathered in one
 * list and often counted, because a refused name and a missing file both give an empty path and
 * differ only in what is logged. A test that counts several times clears that list between steps.
 */
#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>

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
        // The sink points at this fixture and must be removed before the fixture is destroyed.
        engine::setLogSink(nullptr);
        engine::setLogToStderr(true);
    }

    // Both folders are declared before files, so they are destroyed after it and outlive the
    // object that refers to them.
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

    // An empty search path stands for the resource root itself, a relative one for a folder under
    // it. Each search path is tried in turn, with its resolution folders before its plain folder.
    files.setSearchPaths({"", "extra", elsewhere.path()});
    files.setSearchResolutionsOrder({"ipad", "iphone"});

    struct Case {
        const char* name;
        std::string expected;  // full path, "" when not found
    };
    // For both.png the first hit is ipad under the root, ahead of the plain file and of anything
    // in extra. only-ipad.png exists in two resolution folders, and ipad wins because it is listed
    // first.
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
    // The list starts with the empty entry, and adding appends to it, so files directly under the
    // root are still found.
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
    // Two dots count only as a whole path component: a..b.png passes, while x/../inside.png is
    // refused for its form, even though it would lead back into the search path. A single dot is
    // harmless.
    const Case cases[] = {
        {"inside.png", true},   {"a..b.png", true},          {"../..hidden", false},
        {"../sub/inside.png", false}, {"x/../inside.png", false}, {"..", false},
        {"./inside.png", true},
    };
    for (const Case& c : cases) {
        logLines.clear();
        EXPECT_EQ(!files.fullPathForFilename(c.name).empty(), c.found) << c.name;
        // A refusal leaves exactly one line and a successful lookup none.
        EXPECT_EQ(logLines.size(), c.found ? 0u : 1u) << c.name;
    }
    files.setSearchPaths({""});
    // With the root itself searched, the same file is found, so it was the climb that was refused
    // above and not the dots in its name.
    EXPECT_TRUE(files.isFileExist("..hidden"));
}

// Asset files name other files (font maps, sheet lists, particle and
// skeleton pictures); an absolute name must not reach outside our folders.
TEST_F(FileUtilsTest, AbsoluteNamesResolveOnlyInsideTheAssetAndWritableFolders)
{
    // Being listed as a search path makes this folder one of the allowed ones; elsewhere is never
    // listed and stays outside.
    TempDir searched;
    TempDir elsewhere;
    files.setSearchPaths({"", searched.path()});
    struct Case {
        const char* what;
        std::string name;
        bool found;
        bool refused;   // logged as outside our folders
    };
    // The last two rows defeat a plain comparison of prefixes. The climbing name begins with the
    // root's path but leaves it through "..", and the sibling matches the root up to its final
    // slash, as /tmp/r-x does for /tmp/r. A file merely missing inside the root is not a refusal
    // and logs nothing.
    const Case cases[] = {
        {"in the resource root", root.write("ipad/picture.png", "x"), true, false},
        {"in the writable folder", data.write("download.png", "x"), true, false},
        {"in an absolute search path", searched.write("extra.png", "x"), true, false},
        {"missing inside the root", root.file("nope.png"), false, false},
        {"a system file", "/etc/passwd", false, true},
        {"another folder", elsewhere.write("picture.png", "x"), false, true},
        {"climbing out of the root", root.path() + "ipad/../../" + elsewhere.path().substr(1) + "picture.png", false,
         true},
        {"a sibling sharing the root's prefix", root.path().substr(0, root.path().size() - 1) + "-x/a.png", false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logLines.clear();
        // An allowed absolute name comes back unchanged, without a search.
        EXPECT_EQ(files.fullPathForFilename(c.name), c.found ? c.name : "");
        EXPECT_EQ(logLines.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            // Reading must obey the same rule as looking up. This comes after the count above, so
            // lines from the read cannot upset it.
            EXPECT_EQ(files.getStringFromFile(c.name), "");
        }
    }
}

TEST_F(FileUtilsTest, ARelativeWritableFolderIsMadeAbsoluteWhenSet)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(data.path());
    files.setWritablePath("save");
    // Moving to another folder before asking for the path would expose a late resolution, which
    // would give root's save folder instead of data's.
    std::filesystem::current_path(root.path());   // a later change of folder changes nothing
    const std::string writable = files.getWritablePath();
    // The current folder belongs to the whole process, so it is put back before any check that
    // could end the test early.
    std::filesystem::current_path(before);
    EXPECT_EQ(writable, data.path() + "save/");
    EXPECT_TRUE(files.isDirectoryExist(data.path() + "save"));
    ASSERT_TRUE(files.writeFileAtomically(writable + "UserDefault.plist", "kept"));
    EXPECT_EQ(files.getStringFromFile(writable + "UserDefault.plist", engine::FileKind::Settings), "kept");
}

// An oversized file is refused before anything is allocated for it.
TEST_F(FileUtilsTest, ReadsAreBoundedByTheKindOfFile)
{
    using engine::FileKind;
    using engine::ReadResult;
    for (FileKind kind : {FileKind::Settings, FileKind::Document, FileKind::Picture, FileKind::Other}) {
        // The limit is inclusive: a file of exactly this size is read in full and one byte more is
        // refused. Sparse files have the length without the data being written out.
        const auto limit = static_cast<off_t>(FileUtils::maxReadSize(kind));
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_TRUE(storagetest::makeSparseFile(root.file("at-limit"), limit));
        ASSERT_TRUE(storagetest::makeSparseFile(root.file("over-limit"), limit + 1));
        std::string out;
        EXPECT_EQ(files.readFile(root.file("at-limit"), kind, out), ReadResult::Ok);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(limit));
        logLines.clear();
        EXPECT_EQ(files.readFile(root.file("over-limit"), kind, out), ReadResult::TooLarge);
        // out still held the contents of the previous read, so a refused read has to clear it.
        EXPECT_TRUE(out.empty());
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find("over the"), std::string::npos) << logLines[0];
        EXPECT_TRUE(files.getDataFromFile("over-limit", kind).empty());
    }
    // A settings file of 4 GiB is refused at once.
    ASSERT_TRUE(storagetest::makeSparseFile(root.file("huge"), off_t{4} << 30));
    // 4 GiB is 2 to the power of 32, a size that would become 0 if cut to 32 bits and then slip
    // under the limit. The shift is done in off_t because it would overflow an int.
    EXPECT_EQ(files.getStringFromFile("huge", FileKind::Settings), "");

    std::string out;
    EXPECT_EQ(files.readFile(root.file("missing"), FileKind::Settings, out), ReadResult::NotFound);
    // A folder exists but cannot be read as a file, so it is told apart from a missing name.
    EXPECT_EQ(files.readFile(root.path(), FileKind::Settings, out), ReadResult::Failed);
}

TEST_F(FileUtilsTest, CacheNeverHidesChangesOnDisk)
{
    // The folder "first" does not exist yet; it is searched ahead of the root so that a file
    // appearing there later must take over from a path already found.
    files.setSearchPaths({"first", ""});
    root.write("late.png", "root");
    EXPECT_EQ(files.fullPathForFilename("late.png"), root.file("late.png"));

    // A file written through FileUtils into an earlier search path wins next time.
    ASSERT_TRUE(files.createDirectories(root.file("first")));
    ASSERT_TRUE(files.writeFileAtomically(root.file("first/late.png"), "first"));
    EXPECT_EQ(files.fullPathForFilename("late.png"), root.file("first/late.png"));

    // A removed file is not reported from the cache.
    ASSERT_TRUE(files.removeFile(root.file("first/late.png")));
    // The lookup has to fall back to the root's copy, since the path it returned last no longer
    // exists.
    EXPECT_EQ(files.fullPathForFilename("late.png"), root.file("late.png"));

    // A miss is not remembered: a file that appears later (a download) is found.
    EXPECT_EQ(files.fullPathForFilename("download.png"), "");
    // Written behind the back of FileUtils, which therefore gets no chance to clear a remembered
    // miss.
    root.write("download.png", "d");
    EXPECT_EQ(files.fullPathForFilename("download.png"), root.file("download.png"));

    // New search settings apply at once.
    files.setResourceRoot(data.path());
    // The file still exists under the old root, so a path kept from before the change would show
    // up here.
    EXPECT_EQ(files.fullPathForFilename("download.png"), "");
}

TEST_F(FileUtilsTest, ReadsBytesExactlyAndLogsMissingFiles)
{
    // The length of 12 is given because the text holds a zero byte, at which a plain C string
    // would end after "PNG". The CR LF pair would show up any translation of line ends.
    const std::string bytes("PNG\0\x01\xff\r\n end", 12);
    root.write("blob.bin", bytes);
    EXPECT_EQ(files.getStringFromFile("blob.bin"), bytes);
    std::vector<std::uint8_t> data = files.getDataFromFile(root.file("blob.bin"));
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_TRUE(logLines.empty());

    EXPECT_EQ(files.getStringFromFile("missing.txt"), "");
    EXPECT_TRUE(files.getDataFromFile("missing.txt").empty());
    // One line for each of the two missing reads.
    EXPECT_EQ(logLines.size(), 2u);
}

TEST_F(FileUtilsTest, WritablePathIsCreatedOnFirstUse)
{
    std::string folder = data.path() + "deeper/still";
    files.setWritablePath(folder);
    // Setting the path creates nothing. Asking for it makes both missing levels and adds the
    // closing slash.
    EXPECT_FALSE(files.isDirectoryExist(folder));
    EXPECT_EQ(files.getWritablePath(), folder + "/");
    EXPECT_TRUE(files.isDirectoryExist(folder));
}

// Names in the folder other than the given ones.
std::set<std::string> leftovers(const TempDir& dir, std::set<std::string> expected)
{
    std::set<std::string> extra;
    // Lists the top level only, so files inside a subfolder are not counted.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        if (!expected.count(name)) extra.insert(name);
    }
    return extra;
}

TEST_F(FileUtilsTest, AtomicWriteReplacesContentsOwnerOnlyAndLeavesNoTemporaryFile)
{
    std::string path = data.file("settings.plist");
    ASSERT_TRUE(files.writeFileAtomically(path, "first"));
    ASSERT_TRUE(files.writeFileAtomically(path, "second, longer than the first"));
    EXPECT_EQ(data.read("settings.plist"), "second, longer than the first");
    // Going from a longer text to an empty one shows that no tail of the old contents survives.
    ASSERT_TRUE(files.writeFileAtomically(path, ""));
    EXPECT_EQ(data.read("settings.plist"), "");
    // Octal 0600 lets the owner read and write and gives nobody else access.
    EXPECT_EQ(storagetest::permissionsOf(path), 0600u);
    EXPECT_EQ(leftovers(data, {"settings.plist"}), std::set<std::string>{});
}

// A temporary of an earlier run, left as a folder or a link, or a link at
// the target itself, must not stop a save nor be written through.
TEST_F(FileUtilsTest, LeftoversAndLinksNeverBlockOrRedirectAWrite)
{
    std::string path = data.write("settings.plist", "old contents");
    TempDir elsewhere;
    const std::string victim = elsewhere.write("victim", "untouched");
    // The three obstacles are a folder where the temporary file would go, a link there, and a link
    // at the target. Both links lead to victim, so a write that followed either one would change
    // it.
    std::filesystem::create_directory(path + ".tmp");
    std::filesystem::create_symlink(victim, data.file("other.plist.tmp"));
    std::filesystem::create_symlink(victim, data.file("linked.plist"));

    EXPECT_TRUE(files.writeFileAtomically(path, "new contents"));
    EXPECT_EQ(data.read("settings.plist"), "new contents");
    EXPECT_TRUE(files.writeFileAtomically(data.file("other.plist"), "other"));
    EXPECT_EQ(data.read("other.plist"), "other");
    EXPECT_TRUE(files.writeFileAtomically(data.file("linked.plist"), "replaced"));
    // The link itself is replaced by a regular file; what it pointed to is left alone.
    EXPECT_FALSE(std::filesystem::is_symlink(data.file("linked.plist")));
    EXPECT_EQ(data.read("linked.plist"), "replaced");
    EXPECT_EQ(elsewhere.read("victim"), "untouched");
    EXPECT_TRUE(logLines.empty());
}

TEST_F(FileUtilsTest, FailedAtomicWriteKeepsTheOldFile)
{
    std::string path = data.write("settings.plist", "old contents");

    // The disk refuses the new contents half way.
    {
        // The new contents are 12 bytes long, so a limit of 4 stops the write after it has begun.
        // The limit object lives only in this block and is gone before the later writes.
        storagetest::FileSizeLimit limit(4);
        EXPECT_FALSE(files.writeFileAtomically(path, "new contents"));
    }
    EXPECT_EQ(data.read("settings.plist"), "old contents");
    EXPECT_EQ(logLines.size(), 1u);
    // The half-written temporary file must be cleaned up as well.
    EXPECT_EQ(leftovers(data, {"settings.plist"}), std::set<std::string>{});

    // A folder in place of the target: the write fails and removes its temporary file.
    std::string folder = data.path() + "a-folder";
    std::filesystem::create_directory(folder);
    data.write("a-folder/inside", "kept");
    // A file cannot be renamed over a folder, so the failure comes at the last step, after the
    // contents have been written.
    EXPECT_FALSE(files.writeFileAtomically(folder, "x"));
    EXPECT_EQ(data.read("a-folder/inside"), "kept");
    EXPECT_EQ(leftovers(data, {"settings.plist", "a-folder"}), std::set<std::string>{});

    // A missing parent folder.
    EXPECT_FALSE(files.writeFileAtomically(data.path() + "no/such/folder/file", "x"));
}

// Two games on one data folder save the same file at once: every read in
// between finds one whole version, never a mix of both.
TEST_F(FileUtilsTest, TwoProcessesWritingOneFileNeverTearIt)
{
    const std::string path = data.file("UserDefault.plist");
    // The two versions differ in both letter and length, so a mixed or shortened file equals
    // neither of them.
    const std::string mine(256 * 1024, 'a');
    const std::string theirs(300 * 1024, 'b');
    // Gives the file whole contents before the fork, so there is a valid version from the start.
    ASSERT_TRUE(files.writeFileAtomically(path, mine));
    // The child works on its own copy of files, so the two processes meet only on disk and no lock
    // or state in memory can help them.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        // The write stands before "&& ok", so all 200 are made even after one has failed. The
        // child then leaves through _exit, which runs no destructors or exit handlers and so keeps
        // it from cleaning up the fixture the parent is still using.
        for (int i = 0; i < 200; ++i) ok = files.writeFileAtomically(path, theirs) && ok;
        ::_exit(ok ? 0 : 1);
    }
    int torn = 0;
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(files.writeFileAtomically(path, mine));
        const std::string now = data.read("UserDefault.plist");
        if (now != mine && now != theirs) ++torn;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have finished before the folder is listed, or a temporary file it was still
    // writing could be taken for a leftover.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(leftovers(data, {"UserDefault.plist"}), std::set<std::string>{});
}

TEST_F(FileUtilsTest, RenameAndRemoveReportFailure)
{
    std::string from = data.write("a.txt", "a");
    std::string to = data.file("b.txt");
    EXPECT_TRUE(files.renameFile(from, to));
    EXPECT_EQ(data.read("b.txt"), "a");
    // The first rename moved the source away, so there is nothing left to rename, and b.txt stays
    // in place for the removal below.
    EXPECT_FALSE(files.renameFile(from, to));
    EXPECT_TRUE(files.removeFile(to));
    EXPECT_FALSE(files.removeFile(to));
    // One line each for the second rename and the second removal; the calls that succeed log
    // nothing.
    EXPECT_EQ(logLines.size(), 2u);
}

TEST(FileUtilsInstance, IsSharedUntilDestroyed)
{
    FileUtils* first = FileUtils::getInstance();
    // The marker tells the old instance from a new one. Comparing pointers would not do, since a
    // new object may be given the address of the old.
    first->addSearchPath("marker-folder");
    EXPECT_EQ(FileUtils::getInstance(), first);
    FileUtils::destroyInstance();
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(), (std::vector<std::string>{""}));
    // Leaves no shared instance behind for tests that run later in the same process.
    FileUtils::destroyInstance();
}

} // namespace
