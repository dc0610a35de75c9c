// Reading the asset sources: how lines split, and that a malformed line is
// refused with "file:line: message" and nothing is written.

#include "tests/tools/SourceTree.h"
#include "tools/assetgen/Diagnostics.h"
#include "tools/assetgen/Generator.h"
#include "tools/assetgen/SourceLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using assetgen::SourceLine;

// Checks the reading of asset sources at three depths: single lines through the tokenizer and
// number parsers, whole source trees through the Generator class, and the built program through
// its exit status and output. The tests of refused trees start from the small valid one that
// sourcetree::write puts into a fresh TempDir and change one thing, so the complaint can be traced
// to that change. BuildsTheSmallTreeCleanly shows that the unchanged tree is accepted, which the
// others rest on. A malformed line has to do three things together: make the run fail, produce a
// message with the right file and line, and leave the output folder empty.
struct TokenCase {
    const char* text;
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> attributes;
    const char* comment;
};

TEST(SourceLine, SplitsWordsAttributesAndComments)
{
    // Attributes are expected in the order written. A comment starts at the first '#' outside
    // quotes, and a later '#' is part of its text. In "k= x" the blank ends the value, so k is
    // empty and x becomes a word.
    const TokenCase cases[] = {
        {"a.png 10x20 round ff0000", {"a.png", "10x20", "round", "ff0000"}, {}, ""},
        {"\"Tools/Left arm damaged.png\" 60x110 round 7f8c8d",
         {"Tools/Left arm damaged.png", "60x110", "round", "7f8c8d"}, {}, ""},
        {"slot \"L pupil\" bone=\"L pupil\" attachment=\"Body parts/L pupil\"",
         {"slot", "L pupil"}, {{"bone", "L pupil"}, {"attachment", "Body parts/L pupil"}}, ""},
        // Two blanks inside quotes stay two blanks.
        {"animation \"Battery  charged\"", {"animation", "Battery  charged"}, {}, ""},
        {"x.png 1x1 rect 000000 label=\"say \\\"hi\\\"\" # where # and more",
         {"x.png", "1x1", "rect", "000000"}, {{"label", "say \"hi\""}}, "where # and more"},
        {"   # only a comment", {}, {}, "only a comment"},
        {"a label=- sheet=a.plist,b.plist", {"a"}, {{"label", "-"}, {"sheet", "a.plist,b.plist"}}, ""},
        {"k= x", {"x"}, {{"k", ""}}, ""},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        SourceLine line;
        std::string error;
        // ASSERT, because the comparisons below would only add noise for a line that was refused.
        // It also ends the test, so later cases are not tried.
        ASSERT_TRUE(assetgen::tokenizeSourceLine(c.text, line, error)) << error;
        EXPECT_EQ(line.words, c.words);
        EXPECT_EQ(line.attributes, c.attributes);
        EXPECT_EQ(line.comment, c.comment);
    }
}

TEST(SourceLine, RefusesBrokenQuotingAndAttributeNames)
{
    // Each text is paired with a fragment of its message. Searching for the fragment leaves the
    // rest of the wording free to change.
    const std::pair<const char*, const char*> cases[] = {
        {"\"open quote", "unterminated quote"},
        {"label=\"open", "unterminated quote"},
        {"\"a\"b", "after a closing quote"},
        {"ab\"c\"", "stray quote"},
        {"=x", "without a name"},
        {"bad-key=1", "bad attribute name"},
        {"k=a\"b", "stray quote"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        SourceLine line;
        std::string error;
        EXPECT_FALSE(assetgen::tokenizeSourceLine(text, line, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(SourceLine, NumbersSizesAndRangesAreStrict)
{
    double a = 0, b = 0;
    int i = 0, j = 0;
    EXPECT_TRUE(assetgen::parseSize("58x58", a, b));
    EXPECT_EQ(a, 58);
    EXPECT_TRUE(assetgen::parseSize("84.5x376", a, b));
    EXPECT_EQ(a, 84.5);
    // "0x10" and "nanx4" are here because C's strtod accepts hex numbers and nan, which a size
    // must not. The others lack a side, have a negative one or carry a trailing unit.
    for (const char* bad : {"58", "58x", "x58", "0x10", "10x-1", "10x10px", "nanx4"}) EXPECT_FALSE(assetgen::parseSize(bad, a, b)) << bad;
    EXPECT_TRUE(assetgen::parseRange("1-20", i, j));
    EXPECT_EQ(j, 20);
    // A range needs both ends, in rising order and with nothing after them: "5-2" runs backwards,
    // "-3" has no start and "1-2-3" has a part too many.
    for (const char* bad : {"1", "-3", "5-2", "1-", "a-b", "1-2-3"}) EXPECT_FALSE(assetgen::parseRange(bad, i, j)) << bad;
    EXPECT_FALSE(assetgen::parseNumber("1.5e", a));
    EXPECT_FALSE(assetgen::parseNumber("inf", a));
    // A minus sign is fine for an integer, but "3.0" is refused although its value is whole.
    EXPECT_TRUE(assetgen::parseInteger("-17", i));
    EXPECT_FALSE(assetgen::parseInteger("3.0", i));
}

struct MalformedCase {
    const char* file;
    const char* line;     // appended at the end of the file (may be a few lines)
    const char* message;  // expected after "file:line: "
    int badLine = 0;      // which appended line the message is about (0: the first)
};

// One bad line per kind of source; each must stop the whole run.
const MalformedCase kMalformed[] = {
    {"pictures/a.txt", "x.png 10x10 round", "expected: <name> <W>x<H> <shape> <colour>"},
    {"pictures/a.txt", "x.png 10by10 round ff0000", "bad size \"10by10\""},
    {"pictures/a.txt", "x.png 10x10 squircle ff0000", "unknown shape \"squircle\""},
    {"pictures/a.txt", "x.png 10x10 round red", "bad colour \"red\""},
    {"pictures/a.txt", "x.png 10x10 round ff0000 glow=1", "unknown attribute \"glow\""},
    {"pictures/a.txt", "\"x.png 10x10 round ff0000", "unterminated quote"},
    {"pictures/a.txt", "n_%d.png 10x10 round ff0000", "\"%d\" in the name needs range=A-B"},
    {"pictures/a.txt", "x.png 10x10 round ff0000 range=1-2", "range= is only for names with \"%d\""},
    {"pictures/a.txt", "bg.png 10x10 round ff0000", "picture \"bg.png\" already declared at pictures/a.txt:1"},
    {"pictures/a.txt", "x.png 10x10 round ff0000 sheet=nowhere.plist", "unknown sheet \"nowhere.plist\""},
    {"pictures/a.txt", "../x.png 10x10 round ff0000", "name \"../x.png\" has an empty, \".\" or \"..\" part"},
    {"pictures/a.txt", "x.jpg 10x10 rect ff0000 sheet=big.plist", "a .jpg picture cannot be a sheet frame"},
    {"pictures/a.txt", "x.gif 10x10 rect ff0000", "a picture name ends in .png or .jpg"},
    {"pictures/a.txt", "x.png 10x10 rect ff0000 alpha=2", "alpha must be a number from 0 to 1"},
    {"pictures/a.txt", "x.png 10x10 rect ff0000 path=0.1,0.1", "a path needs at least two points"},
    {"pictures/a.txt", "x.png 10x10 rect ff0000 labelat=middle", "labelat must be shape, topleft, topright"},
    {"sheets.txt", "other.png", "a sheet name ends in .plist"},
    {"sheets.txt", "big.plist", "sheet \"big.plist\" declared twice"},
    {"sounds.txt", "boom.mp3 kaboom", "unknown sound kind \"kaboom\""},
    {"sounds.txt", "audio/boom.mp3 pop", "sound names are relative to audio/"},
    {"sounds.txt", "boom.mp3 pop freq=5", "freq must be from 20 to 8000 Hz"},
    {"sounds.txt", "beep.mp3 pop", "sound \"beep.mp3\" already listed at sounds.txt:1"},
    {"particles.txt", "  speed 10", "\"speed\" outside a particle block"},
    {"particles.txt", "particle y.plist\n  sped 10\n  texture dot.png\nend", "unknown particle key \"sped\"", 1},
    {"particles.txt", "particle y.plist\n  texture dot.png\n  gravity 1\nend", "\"gravity\" takes 2 numbers", 2},
    {"particles.txt", "particle y.plist\n  texture dot.png\n  blendFuncSource 5\nend", "blendFuncSource must be a blend factor", 2},
    {"particles.txt", "particle y.plist\n  texture nothere.png\nend", "texture \"nothere.png\" is not in the picture manifest"},
    {"fonts.txt", "map Other fonts/Missing.ttf", "\"fonts/Missing.ttf\" is not a font copied by a font line above"},
    {"skeletons/Mini.skel", "slot Arm bone=Arm", "unknown bone \"Arm\""},
    {"skeletons/Mini.skel", "rotate Torso 0 0 1 5", "\"rotate\" outside an animation"},
    {"skeletons/Mini.skel", "animation Wave\n  rotate Torso 0 0 1 5 0.5 0\nend", "key times must not go backwards", 1},
    {"skeletons/Mini.skel", "animation Wave\n  rotate Torso 0 0 1 5~bouncy\nend", "unknown curve", 1},
    {"skeletons/Mini.skel", "animation Wave\n  rotate Nose 0 0 1 5\nend", "unknown bone \"Nose\"", 1},
    {"skeletons/Mini.skel", "bone Arm parent=Leg", "unknown parent bone \"Leg\""},
    {"skeletons/Mini.skel", "region Torso \"Body parts/Torso\" at=0,0 size=10x10", "region \"Body parts/Torso\" already declared"},
};

// A folder that was never created counts as empty. Otherwise the first entry decides, and as the
// iterator also lists folders, even a bare subfolder makes the tree non-empty.
bool treeIsEmpty(const std::string& dir)
{
    std::error_code ec;
    if (!fs::exists(dir, ec)) return true;
    return fs::recursive_directory_iterator(dir, ec) == fs::recursive_directory_iterator();
}

TEST(Generator, BuildsTheSmallTreeCleanly)
{
    testsupport::TempDir dir;
    assetgen::GeneratorOptions options;
    options.sourcesDir = sourcetree::write(dir);
    options.outputDir = dir.path() + "tree";
    options.fontDir = TOYTOWN_FONT_DIR;
    assetgen::Diagnostics diagnostics;
    assetgen::GeneratorReport report;
    ASSERT_TRUE(assetgen::Generator(options).run(diagnostics, report)) << diagnostics.text();
    EXPECT_TRUE(diagnostics.ok());
    EXPECT_GT(report.written, 0u);
    // The output folder is new, so there is nothing to keep from an earlier run and each output
    // has to be written.
    EXPECT_EQ(report.written, report.outputs);
}

TEST(Generator, RefusesAMalformedLineNamingFileAndLine)
{
    for (const MalformedCase& c : kMalformed) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        // A fresh tree for each row, so that one row's bad line cannot cause another row's
        // message.
        testsupport::TempDir dir;
        std::string root = sourcetree::write(dir);
        // Returns the line number at which the appended text starts. If that is 7 and badLine is
        // 2, the message must begin with the file name and ":9: ".
        int first = sourcetree::appendLine(root, c.file, c.line);
        std::string expected = std::string(c.file) + ":" + std::to_string(first + c.badLine) + ": " + c.message;

        assetgen::GeneratorOptions options;
        options.sourcesDir = root;
        options.outputDir = dir.path() + "tree";
        options.fontDir = TOYTOWN_FONT_DIR;
        assetgen::Diagnostics diagnostics;
        assetgen::GeneratorReport report;
        EXPECT_FALSE(assetgen::Generator(options).run(diagnostics, report));
        bool found = false;
        // rfind with position 0 matches only at the start, so this asks whether the message begins
        // with the expected text. All messages are searched, so further complaints about the same
        // line do no harm.
        for (const std::string& m : diagnostics.messages()) found = found || m.rfind(expected, 0) == 0;
        EXPECT_TRUE(found) << "wanted a message starting \"" << expected << "\", got:\n" << diagnostics.text();
        // Holds only if the sources are checked in full before the first file is written, so that
        // a refused run leaves no half-built tree.
        EXPECT_TRUE(treeIsEmpty(options.outputDir)) << "a refused run wrote files";
    }
}

TEST(Generator, RefusesAMissingSourceFileOrFont)
{
    testsupport::TempDir dir;
    std::string root = sourcetree::write(dir);
    // The rest of the tree stays valid, so the missing file is the only cause for complaint. The
    // message has no line number, as there is no line to name.
    fs::remove(root + "/sounds.txt");
    assetgen::GeneratorOptions options;
    options.sourcesDir = root;
    options.outputDir = dir.path() + "tree";
    options.fontDir = TOYTOWN_FONT_DIR;
    assetgen::Diagnostics diagnostics;
    assetgen::GeneratorReport report;
    EXPECT_FALSE(assetgen::Generator(options).run(diagnostics, report));
    EXPECT_NE(diagnostics.text().find("sounds.txt: cannot read the file"), std::string::npos) << diagnostics.text();

    testsupport::TempDir dir2;
    // A second, complete tree, so the missing font is now the only thing wrong. The options are
    // reused with all three folders replaced.
    options.sourcesDir = sourcetree::write(dir2);
    options.outputDir = dir2.path() + "tree";
    // Nothing creates this folder, so no font can be found in it.
    options.fontDir = dir2.path() + "no-fonts";
    // A new collector, so that messages from the first run cannot satisfy the check below.
    assetgen::Diagnostics d2;
    EXPECT_FALSE(assetgen::Generator(options).run(d2, report));
    EXPECT_NE(d2.text().find("cannot read the font"), std::string::npos) << d2.text();
}

// The program itself, as the build runs it.
std::string runProgram(const std::string& args, int& status)
{
    // The program's errors are joined to its output, because popen reads standard output alone and
    // the tests look for messages in it. The shell splits args at blanks, so the paths passed in
    // must not contain any.
    std::string command = std::string(ASSETGEN_PROGRAM) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // Called only after the loop has read to the end of the output. pclose returns a wait status
    // and not the exit code, so it has to be unpacked; a program ended by a signal gives -1, which
    // matches none of the expected codes.
    int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(AssetgenProgram, ExitsWithTheMessageForAMalformedLine)
{
    testsupport::TempDir dir;
    std::string root = sourcetree::write(dir);
    int line = sourcetree::appendLine(root, "pictures/a.txt", "broken.png 12x12 round nocolour");
    int status = 0;
    // TOYTOWN_FONT_DIR has to be a string literal, as it is joined to the text before it by the
    // compiler and not by an operator.
    std::string out = runProgram("--sources " + root + " --out " + dir.path() + "tree --font-dir " TOYTOWN_FONT_DIR, status);
    // The exit status tells the build what went wrong: 1 for sources that are refused, 2, at the
    // end of this test, for a bad command line, and 0 for success.
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("pictures/a.txt:" + std::to_string(line) + ": bad colour \"nocolour\""), std::string::npos) << out;
    EXPECT_TRUE(treeIsEmpty(dir.path() + "tree"));

    // Mends the bad line in the same tree and runs again with the same output folder, which shows
    // that the line was the only obstacle and that a refused run does not hinder the next.
    ASSERT_TRUE(sourcetree::replaceLine(root, "pictures/a.txt", "broken.png", "fixed.png 12x12 round 00ff00"));
    out = runProgram("--sources " + root + " --out " + dir.path() + "tree --font-dir " TOYTOWN_FONT_DIR, status);
    EXPECT_EQ(status, 0) << out;
    // One source line must give a picture in both resolution folders.
    EXPECT_TRUE(fs::exists(dir.path() + "tree/ipad/fixed.png"));
    EXPECT_TRUE(fs::exists(dir.path() + "tree/iphone/fixed.png"));

    // An option without its value is a mistake in the call, not in the sources, so it has its own
    // exit status.
    out = runProgram("--sources", status);
    EXPECT_EQ(status, 2) << out;
}

} // namespace
