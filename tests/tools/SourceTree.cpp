/*
 * Builds a small asset source tree on disk from a table of texts, then lets a test alter single
 * lines of it. Writing the tree returns its root folder, which the editing functions take together
 * with a path relative to that root, so the tree has to be written first. Both edits load the
 * whole file before they write. Nothing is kept in memory between calls: the files on disk are the
 * only state.
 */
#include "tests/tools/SourceTree.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sourcetree {

// The null entry at the end stops the loop in write(), so new files go above it. Each text ends in
// a newline, which appendLine() relies on, and the column spacing matters to a caller whose
// replaceLine() prefix reaches past the first word.
const File kFiles[] = {
    {"sheets.txt",
     "# test sheets\n"
     "big.plist merge1x=small.plist   # scene\n"
     "small.plist                     # scene, high resolution only\n"},
    {"pictures/a.txt",
     "bg.png            40x60  rect    3366cc style=sky color2=99ccff label=bg  # background\n"
     "photo.jpg         30x20  rect    cc3333 label=photo                       # a JPEG\n"
     "Buttons/go.png    20x20  circle  33aa33 sheet=big.plist label=go          # a frame\n"
     "Items/n_%d.png    16x16  round   aa33aa sheet=big.plist range=1-3 huestep=30 label=%d # numbered frames\n"
     "Hurts/cut.png     24x12  pill    884422 sheet=small.plist label=cut       # a frame of the second sheet\n"
     "dot.png           8x8    soft    ffffff                                   # particle texture\n"},
    {"sounds.txt",
     "beep.mp3          beep                 # a beep\n"
     "loops/hum.wav     hum freq=120         # a loop\n"},
    {"particles.txt",
     "particle fx/puff.plist   # a puff\n"
     "  texture dot.png\n"
     "  maxParticles 10\n"
     "  startColor 1 0.5 0.25 1\n"
     "end\n"},
    {"fonts.txt",
     "font fonts/DejaVuSans-Bold.ttf from=DejaVuSans-Bold.ttf\n"
     "map Arial-BoldMT fonts/DejaVuSans-Bold.ttf\n"
     "map default fonts/DejaVuSans-Bold.ttf\n"},
    {"skeletons/Mini.skel",
     "skeleton Mini width=200 height=300   # a tiny patient\n"
     "bone root\n"
     "bone Torso parent=root at=0,50 rotation=90 length=100\n"
     "bone \"L pupil\" parent=Torso at=20,120\n"
     "slot Torso bone=Torso attachment=\"Body parts/Torso\"\n"
     "slot \"L pupil\" bone=\"L pupil\" attachment=\"Body parts/L pupil\"\n"
     "slot Mouth bone=Torso\n"
     "region Torso \"Body parts/Torso\" at=0,100 size=100x120 shape=ellipse color=aa7744\n"
     "region \"L pupil\" \"Body parts/L pupil\" at=20,120 size=10x10 shape=circle color=111111 label=-\n"
     "region Mouth \"Body parts/Smile\" at=0,80 size=40x16 shape=pill color=cc2222\n"
     "event step\n"
     "animation \"Sad to happy\"\n"
     "  rotate Torso 0 0 0.5 10~ease 1.0 0\n"
     "  translate Torso 0 0,0 0.5 0,20\n"
     "  attachment Mouth 0.2 \"Body parts/Smile\"\n"
     "  event 0.5 step\n"
     "end\n"},
    {"root/configuration.plist",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>APP_TITLE</key><string>T</string></dict></plist>\n"},
    {nullptr, nullptr},
};

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that can't be opened leaves the buffer empty, so a missing file and an empty one both
    // come back as "".
    s << in.rdbuf();
    return s.str();
}

std::string write(const testsupport::TempDir& dir)
{
    for (const File* f = kFiles; f->path; ++f) dir.write(std::string("assets/") + f->path, f->text);
    std::string root = dir.path() + "assets";
    return root;
}

int appendLine(const std::string& root, const std::string& file, const std::string& line)
{
    std::string path = root + "/" + file;
    std::string text = read(path);
    int lines = 0;
    // The comparison adds 1 per newline: sheets.txt starts with three, so its first appended line
    // is number 4.
    for (char c : text) lines += c == '\n';
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // function returns.
    std::ofstream(path, std::ios::binary | std::ios::app) << line << "\n";
    return lines + 1;
}

bool replaceLine(const std::string& root, const std::string& file, const std::string& prefix, const std::string& line)
{
    std::string path = root + "/" + file;
    std::istringstream in(read(path));
    std::string out, l;
    bool done = false;
    while (std::getline(in, l)) {
        // rfind with position 0 matches at the start of the line and nowhere else; `done` lets
        // later matches through unchanged.
        if (!done && l.rfind(prefix, 0) == 0) {
            out += line + "\n";
            done = true;
        } else {
            out += l + "\n";
        }
    }
    // The file is rewritten even without a match, and a last line that lacked its newline gains
    // one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
    return done;
}

} // namespace sourcetree
