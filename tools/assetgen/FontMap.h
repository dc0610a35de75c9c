#pragma once
// fonts.txt: the font files copied into the tree and the font map
// (fonts.plist) that names a file for each font the game asks for.
//   font <path in the tree> from=<file in the system font folder>
//   map <font name> <path in the tree>      ("default" for any other name)
// The first font line is also the font the labels on the pictures use.

#include "tools/assetgen/Diagnostics.h"

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct FontCopy {
    std::string target;  // "fonts/DejaVuSans-Bold.ttf"
    std::string source;  // "DejaVuSans-Bold.ttf", in the font folder
};

class FontMap {
public:
    bool load(const std::string& assetsDir, Diagnostics& diagnostics);
    const std::vector<FontCopy>& copies() const { return _copies; }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return _entries; }
    const std::vector<std::string>& sourceFiles() const { return _sourceFiles; }
    std::string plistText() const;

private:
    std::vector<FontCopy> _copies;
    std::vector<std::pair<std::string, std::string>> _entries;
    std::vector<std::string> _sourceFiles;
};

} // namespace assetgen
