#pragma once
// The picture manifest: every picture the game loads, with its size in
// points, shape, colours and label, and the sprite sheets that hold frames.
//
// sheets.txt, one sheet a line:
//   <sheet.plist> [merge1x=<other.plist>,...]        # where it is loaded
// merge1x: in the 1x folder this sheet also carries the other sheet's frames
// (a scene loads the other sheet only at high resolution).
//
// pictures/*.txt, one picture a line:
//   <name> <W>x<H> <shape> <rrggbb[aa]> [attributes]  # where it is used
// attributes: sheet=<a.plist>[,<b.plist>] (a frame of those sheets; without
// it the picture is a file in both resolution folders), range=A-B (the name
// holds "%d", expanded for A..B; "%d" in the label too), huestep=<degrees>
// (each number turns the colour further round the hue circle), and the look:
// color2=, style=grad|flat|sky|stripes|dots, alpha=, border=0|1, points=,
// dir=up|right|down|left|<degrees>, corner=, label="..." (label=- for none),
// text=<rrggbb> (label colour), labelmax=<points>, labelat=shape|topleft|
// topright|bottomleft|bottomright (a corner: small, labelmax or 10 points), path=x,y;x,y;... with
// pathwidth=<points> (a line in the second colour, fractions of the size, y up).

#include "tools/assetgen/Diagnostics.h"
#include "tools/assetgen/Look.h"
#include "tools/assetgen/SourceLine.h"

#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct SheetSpec {
    std::string name;                  // "intro.plist"
    std::string page;                  // "intro.png"
    std::vector<std::string> merge1x;  // sheets whose frames join this one at 1x
    std::string where;
    std::string file;
    int line = 0;
};

struct PictureSpec {
    std::string name;                 // as the game asks for it
    Look look;
    std::vector<std::string> sheets;  // empty: a file
    bool jpeg = false;
    std::string where;
    std::string file;
    int line = 0;

    bool isFile() const { return sheets.empty(); }
};

enum class AttributeResult { Applied, Unknown, Bad };

class PictureManifest {
public:
    bool load(const std::string& assetsDir, Diagnostics& diagnostics);

    const std::vector<PictureSpec>& pictures() const { return _pictures; }
    const std::vector<SheetSpec>& sheets() const { return _sheets; }
    const PictureSpec* find(const std::string& name) const;
    const SheetSpec* findSheet(const std::string& name) const;
    // Frames of a sheet in one resolution folder, in manifest order.
    std::vector<const PictureSpec*> framesOf(const std::string& sheet, bool lowResolution) const;
    const std::vector<std::string>& sourceFiles() const { return _sourceFiles; }

    // Applies one look attribute (shared with the skeleton regions).
    static AttributeResult applyLookAttribute(const std::string& key, const std::string& value, Look& look,
                                              std::string& error);
    // The label a name gets when none is given: the file name without
    // folders, extension, "kw_"/"pl_" prefixes, with blanks for '_'.
    static std::string defaultLabel(const std::string& name);
    // Replaces the first "%d" in text with n.
    static std::string expand(const std::string& text, int n);

private:
    void loadSheets(const std::string& path, Diagnostics& diagnostics);
    void loadPictures(const std::string& path, const std::string& shown, Diagnostics& diagnostics);
    void addPicture(const SourceLine& line, Diagnostics& diagnostics);

    std::vector<SheetSpec> _sheets;
    std::vector<PictureSpec> _pictures;
    std::map<std::string, std::size_t> _byName;
    std::vector<std::string> _sourceFiles;
};

// Checks a name the game asks for: relative, no "..", no backslash, no blank
// at either end. error says what is wrong.
bool checkAssetName(const std::string& name, std::string& error);

} // namespace assetgen
