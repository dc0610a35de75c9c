/*
 * Turns fonts.txt into a list of font files to copy and a list of font names with their files, and
 * writes the second list out as a property list. load() goes through the lines in order and skips
 * a bad one after reporting it, so one run shows the errors of several lines.
 */
#include "tools/assetgen/FontMap.h"

#include "tools/assetgen/ParticleSources.h"
#include "tools/assetgen/PictureManifest.h"
#include "tools/assetgen/SourceLine.h"

namespace assetgen {

bool FontMap::load(const std::string& assetsDir, Diagnostics& diagnostics)
{
    // The return value compares against this count, so earlier messages do not matter.
    std::size_t before = diagnostics.messages().size();
    std::string path = assetsDir + "/fonts.txt";
    _sourceFiles.push_back(path);
    std::vector<SourceLine> lines;
    readSourceFile(path, "fonts.txt", lines, diagnostics);
    for (const SourceLine& line : lines) {
        auto fail = [&](const std::string& m) { diagnostics.error(line.file, line.number, m); };
        std::string error;
        if (line.words.size() == 2 && line.words[0] == "font") {
            const std::string* from = line.attribute("from");
            if (!from || line.attributes.size() != 1) {
                fail("expected: font <path in the tree> from=<font file>");
                continue;
            }
            if (!checkAssetName(line.words[1], error) || !checkAssetName(*from, error)) {
                fail(error);
                continue;
            }
            _copies.push_back({line.words[1], *from});
        } else if (line.words.size() == 3 && line.words[0] == "map" && line.attributes.empty()) {
            // Only font lines already read count, so a map line must follow the font line whose
            // path it names.
            bool known = false;
            for (const FontCopy& c : _copies) known = known || c.target == line.words[2];
            if (!known) {
                fail("\"" + line.words[2] + "\" is not a font copied by a font line above");
                continue;
            }
            // A repeated name is reported but still added; the load fails through the message.
            for (const auto& e : _entries)
                if (e.first == line.words[1]) fail("font \"" + e.first + "\" mapped twice");
            _entries.emplace_back(line.words[1], line.words[2]);
        } else {
            fail("expected: font <path> from=<file>, or map <font name> <path>");
        }
    }
    // Callers take the first copy as the label font, so an empty list must fail. The extra message
    // is left out when another error already does that.
    if (_copies.empty() && diagnostics.messages().size() == before) diagnostics.error("fonts.txt", "no font line");
    return diagnostics.messages().size() == before;
}

std::string FontMap::plistText() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<plist version=\"1.0\">\n<dict>\n";
    // Entries keep the order of fonts.txt, which keeps the text, and the key made from it, stable.
    for (const auto& [name, file] : _entries)
        out += "    <key>" + xmlEscape(name) + "</key>\n    <string>" + xmlEscape(file) + "</string>\n";
    out += "</dict>\n</plist>\n";
    return out;
}

} // namespace assetgen
