// Rebuilding the tree redoes only what changed: the outputs of an edited
// line are rewritten, everything else is left untouched (same bytes, same
// modification time), outputs no longer named are removed, and a refused
// run leaves the tree as it was.

#include "tests/tools/SourceTree.h"
#include "tools/assetgen/Diagnostics.h"
#include "tools/assetgen/Generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Runs the generator over a small source tree in a temporary directory, changes one thing, runs it
// again and compares the two states of the output. What a run did is judged in two ways: by the
// counts in its report and by the modification times of the files on disk. Tests that compare
// times take a snapshot after the first run and then wait a tick before the next one, or a rewrite
// could go unseen.
class Incremental : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = sourcetree::write(dir);
        options.sourcesDir = root;
        options.outputDir = dir.path() + "tree";
        options.fontDir = TOYTOWN_FONT_DIR;
        // Held constant so that repeated runs count as the same generator; one test changes it on
        // purpose.
        options.toolIdentity = "incremental-test";
    }

    // Each call builds a new Generator, so what a later run knows about an earlier one comes from
    // the files on disk. An unexpected result is recorded with the diagnostics text, but the
    // report is still returned and the test goes on.
    assetgen::GeneratorReport run(bool expectOk = true)
    {
        assetgen::Diagnostics diagnostics;
        assetgen::GeneratorReport report;
        bool ok = assetgen::Generator(options).run(diagnostics, report);
        EXPECT_EQ(ok, expectOk) << diagnostics.text();
        return report;
    }

    // Every file of the tree with its modification time.
    std::map<std::string, fs::file_time_type> snapshot() const
    {
        std::map<std::string, fs::file_time_type> files;
        // Directories are skipped, and paths are kept relative with forward slashes so they match
        // the expected names on every platform. The output directory must already exist, otherwise
        // the iterator throws.
        for (const auto& e : fs::recursive_directory_iterator(options.outputDir))
            if (e.is_regular_file()) files[fs::relative(e.path(), options.outputDir).generic_string()] = e.last_write_time();
        return files;
    }

    // Compares a fresh snapshot with an older one, by time and not by content. New and rewritten
    // files appear under their path, vanished ones with a leading minus: a deleted ipad/photo.jpg
    // gives "-ipad/photo.jpg".
    std::set<std::string> changedSince(const std::map<std::string, fs::file_time_type>& before) const
    {
        std::set<std::string> changed;
        auto now = snapshot();
        for (const auto& [path, time] : now) {
            auto it = before.find(path);
            if (it == before.end() || it->second != time) changed.insert(path);
        }
        for (const auto& [path, time] : before)
            if (!now.count(path)) changed.insert("-" + path);
        return changed;
    }

    // Modification times have a coarse grain on some file systems.
    static void tick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

    testsupport::TempDir dir;
    std::string root;
    assetgen::GeneratorOptions options;
};

// The generator's own cache file may change when no output does, so it is left out of the
// comparisons of outputs.
const std::set<std::string> kBookkeeping = {".assetgen-cache"};

// Works on its own copy of the set. Only the plain name is erased, so a cache file that vanished
// would still show up as "-.assetgen-cache".
std::set<std::string> withoutBookkeeping(std::set<std::string> s)
{
    for (const std::string& b : kBookkeeping) s.erase(b);
    return s;
}

TEST_F(Incremental, ASecondRunWritesNothing)
{
    assetgen::GeneratorReport first = run();
    // The tree starts empty, so the first run has to write every output.
    EXPECT_EQ(first.written, first.outputs);
    auto before = snapshot();
    tick();
    assetgen::GeneratorReport second = run();
    EXPECT_EQ(second.written, 0u);
    EXPECT_EQ(second.removed, 0u);
    EXPECT_EQ(second.outputs, first.outputs);
    EXPECT_EQ(withoutBookkeeping(changedSince(before)), std::set<std::string>{});
}

struct EditCase {
    const char* name;
    const char* file;
    const char* prefix;  // the line to replace
    const char* line;    // its new text ("" removes it)
    // Paths in the form changedSince gives them, with a leading minus for an output that must
    // disappear.
    std::set<std::string> rewritten;
};

TEST_F(Incremental, AnEditRewritesOnlyItsOwnOutputs)
{
    const EditCase cases[] = {
        {"picture file", "pictures/a.txt", "bg.png", "bg.png 40x60 rect 3366cc style=sky color2=ffcc99 label=bg",
         {"ipad/bg.png", "iphone/bg.png"}},
        {"frame of the big sheet", "pictures/a.txt", "Buttons/go.png", "Buttons/go.png 22x20 circle 33aa33 sheet=big.plist label=go",
         {"ipad/big.png", "ipad/big.plist", "iphone/big.png", "iphone/big.plist"}},
        // The second sheet's frames also sit in the big sheet at 1x.
        {"frame of the merged sheet", "pictures/a.txt", "Hurts/cut.png", "Hurts/cut.png 24x12 pill 112233 sheet=small.plist label=cut",
         {"ipad/small.png", "ipad/small.plist", "iphone/small.png", "iphone/small.plist", "iphone/big.png", "iphone/big.plist"}},
        {"sound", "sounds.txt", "beep.mp3", "beep.mp3 beep freq=880", {"audio/beep.mp3"}},
        {"particle value", "particles.txt", "  maxParticles", "  maxParticles 12", {"fx/puff.plist"}},
        {"skeleton region", "skeletons/Mini.skel", "region Torso", "region Torso \"Body parts/Torso\" at=0,100 size=100x120 shape=ellipse color=bb7744",
         {"ipad/Mini.png", "ipad/Mini.atlas", "iphone/Mini.png", "iphone/Mini.atlas"}},
        {"skeleton animation", "skeletons/Mini.skel", "  rotate Torso", "  rotate Torso 0 0 0.5 12~ease 1.0 0", {"Mini.pl9"}},
        {"font map", "fonts.txt", "map default", "map Other fonts/DejaVuSans-Bold.ttf", {"fonts.plist"}},
        {"removed picture", "pictures/a.txt", "photo.jpg", "", {"-ipad/photo.jpg", "-iphone/photo.jpg"}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh tree with its own full first run, so one edit cannot add
        // to the changes expected of the next.
        testsupport::TempDir fresh;
        root = sourcetree::write(fresh);
        options.sourcesDir = root;
        options.outputDir = fresh.path() + "tree";
        run();
        auto before = snapshot();
        tick();
        ASSERT_TRUE(sourcetree::replaceLine(root, c.file, c.prefix, c.line));
        assetgen::GeneratorReport report = run();
        EXPECT_EQ(withoutBookkeeping(changedSince(before)), c.rewritten);
        std::size_t removed = 0;
        // The comparison adds 1 for each path with a leading minus. The removed picture gives
        // removed = 2 and written = 2 - 2 = 0, while the merged sheet gives 0 and 6.
        for (const std::string& r : c.rewritten) removed += r[0] == '-';
        EXPECT_EQ(report.removed, removed);
        EXPECT_EQ(report.written, c.rewritten.size() - removed);
    }
}

TEST_F(Incremental, ARefusedRunLeavesTheTreeAsItWas)
{
    run();
    auto before = snapshot();
    tick();
    sourcetree::appendLine(root, "sounds.txt", "oops.mp3 nosuchkind");
    // This edit is valid by itself and would change the bg.png outputs. It shows that one bad line
    // elsewhere holds back the good changes too.
    ASSERT_TRUE(sourcetree::replaceLine(root, "pictures/a.txt", "bg.png", "bg.png 41x60 rect 3366cc label=bg"));
    run(false);
    // The bookkeeping file is not filtered out here: a refused run must leave the cache alone as
    // well, or the next run would start from a wrong record.
    EXPECT_EQ(changedSince(before), std::set<std::string>{});
}

TEST_F(Incremental, ADeletedOrDamagedOutputIsMadeAgain)
{
    run();
    fs::remove(options.outputDir + "/iphone/big.png");
    fs::remove(options.outputDir + "/audio/loops/hum.wav");
    assetgen::GeneratorReport report = run();
    EXPECT_TRUE(fs::exists(options.outputDir + "/iphone/big.png"));
    EXPECT_TRUE(fs::exists(options.outputDir + "/audio/loops/hum.wav"));
    // The page's frame list is made with it.
    EXPECT_EQ(report.written, 3u);

    // A lost cache makes everything again rather than trusting old files.
    fs::remove(options.outputDir + "/" + assetgen::Generator::kCacheFile);
    report = run();
    EXPECT_EQ(report.written, report.outputs);
}

TEST_F(Incremental, ANewGeneratorRedoesEverything)
{
    assetgen::GeneratorReport first = run();
    // The sources stay the same, so the changed identity alone must make every stored result count
    // as out of date.
    options.toolIdentity = "another build of the generator";
    assetgen::GeneratorReport second = run();
    EXPECT_EQ(second.written, first.outputs);
}

TEST_F(Incremental, TheDepfileNamesEverySourceRead)
{
    // Both paths lie beside the output tree, not inside it, and must be set before run() because
    // the generator is built from the options there.
    options.stampFile = dir.path() + "assets.stamp";
    options.depFile = dir.path() + "assets.d";
    run();
    std::string dep = sourcetree::read(options.depFile);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the stamp file is the target of the rule.
    ASSERT_EQ(dep.rfind(options.stampFile + ":", 0), 0u) << dep;
    for (const char* f : {"sheets.txt", "pictures/a.txt", "sounds.txt", "particles.txt", "fonts.txt", "skeletons/Mini.skel",
                          "root/configuration.plist"})
        EXPECT_NE(dep.find(fs::absolute(root + "/" + f).lexically_normal().string()), std::string::npos) << f;
    // Looked for by file name alone, without assuming which directory the font was read from.
    EXPECT_NE(dep.find("DejaVuSans-Bold.ttf"), std::string::npos);
    EXPECT_TRUE(fs::exists(options.stampFile));
}

} // namespace
