/*
 * Loads sheets.txt and the picture lists into two vectors and answers questions about them by
 * name. load reads the sheets, then the picture files in sorted order, and only then checks the
 * links between them, since a link may name something declared later. Each picture line becomes
 * one PictureSpec, or one per number when its name holds "%d". Look attributes go through
 * applyLookAttribute, which needs no manifest object and can serve other callers. Lookups return
 * pointers into the vectors, so they hold only until more entries are loaded.
 */
#include "tools/assetgen/PictureManifest.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace assetgen {

namespace fs = std::filesystem;

// Leaves error alone on success and sets it on every failure, which lets callers tell a bad name
// from another problem by looking at whether error is empty. The empty test comes first because
// front() and back() need at least one character.
bool checkAssetName(const std::string& name, std::string& error)
{
    if (name.empty()) {
        error = "empty name";
        return false;
    }
    if (name.front() == '/' || name.find('\\') != std::string::npos) {
        error = "name \"" + name + "\" must be a relative path with '/'";
        return false;
    }
    if (name.front() == ' ' || name.back() == ' ') {
        error = "name \"" + name + "\" starts or ends with a blank";
        return false;
    }
    std::size_t start = 0;
    // The loop also runs when start equals the length, so that a trailing slash is caught: "ui/"
    // splits into "ui" and an empty part. "a//b" fails in the same way at its middle part.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            error = "name \"" + name + "\" has an empty, \".\" or \"..\" part";
            return false;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// The number is not padded, so "walk_%d.png" with 3 gives "walk_3.png". Text without "%d" comes
// back unchanged, and a second "%d" would stay in place.
std::string PictureManifest::expand(const std::string& text, int n)
{
    std::size_t at = text.find("%d");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + std::to_string(n) + text.substr(at + 2);
}

// "ui/kw_big_star.png" becomes "big star". A "%d" in the name survives into the label, where
// addPicture later fills in the number.
std::string PictureManifest::defaultLabel(const std::string& name)
{
    std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    // substr(3) relies on both prefixes being three characters long. They are tried in this order
    // and once each, so "kw_pl_x" loses both but "pl_kw_x" only the first.
    for (const char* prefix : {"kw_", "pl_"})
        if (base.rfind(prefix, 0) == 0) base = base.substr(3);
    std::replace(base.begin(), base.end(), '_', ' ');
    return base;
}

// Sets error only for Bad; for Unknown the caller words its own message. Several branches parse
// straight into look before checking the range, so after Bad the look may be half changed and
// should be dropped, as addPicture does.
AttributeResult PictureManifest::applyLookAttribute(const std::string& key, const std::string& value, Look& look,
                                                    std::string& error)
{
    if (key == "shape") {
        if (!shapeFromName(value, look.shape)) {
            error = "unknown shape \"" + value + "\"";
            return AttributeResult::Bad;
        }
    } else if (key == "color") {
        if (!parseHexColor(value, look.color)) {
            error = "bad colour \"" + value + "\" (want rrggbb or rrggbbaa)";
            return AttributeResult::Bad;
        }
    } else if (key == "color2") {
        if (!parseHexColor(value, look.color2)) {
            error = "bad colour \"" + value + "\" (want rrggbb or rrggbbaa)";
            return AttributeResult::Bad;
        }
        // The flag records that a second colour was given at all; without it the painter picks a
        // fallback of its own.
        look.hasColor2 = true;
    } else if (key == "style") {
        if (!styleFromName(value, look.style)) {
            error = "unknown style \"" + value + "\" (grad, flat, sky, stripes, dots)";
            return AttributeResult::Bad;
        }
    } else if (key == "alpha") {
        double a;
        if (!parseNumber(value, a) || a < 0 || a > 1) {
            error = "alpha must be a number from 0 to 1, not \"" + value + "\"";
            return AttributeResult::Bad;
        }
        look.alpha = static_cast<float>(a);
    } else if (key == "border") {
        if (value != "0" && value != "1") {
            error = "border must be 0 or 1";
            return AttributeResult::Bad;
        }
        look.border = value == "1";
    } else if (key == "points") {
        if (!parseInteger(value, look.points) || look.points < 3 || look.points > 64) {
            error = "points must be a whole number from 3 to 64";
            return AttributeResult::Bad;
        }
    } else if (key == "dir") {
        // Degrees run clockwise from up, matching the turn that ShapePainter applies to the arrow.
        if (value == "up") look.direction = 0;
        else if (value == "right") look.direction = 90;
        else if (value == "down") look.direction = 180;
        else if (value == "left") look.direction = 270;
        else if (!parseInteger(value, look.direction)) {
            error = "dir must be up, right, down, left or degrees";
            return AttributeResult::Bad;
        }
    } else if (key == "corner") {
        if (!parseNumber(value, look.corner) || look.corner < 0 || look.corner > 0.5) {
            error = "corner must be a fraction from 0 to 0.5";
            return AttributeResult::Bad;
        }
    } else if (key == "label") {
        // A lone "-" stands for no label, which replaces the one derived from the file name; the
        // painter skips an empty label.
        look.label = value == "-" ? "" : value;
    } else if (key == "text") {
        if (!parseHexColor(value, look.labelColor)) {
            error = "bad colour \"" + value + "\" (want rrggbb or rrggbbaa)";
            return AttributeResult::Bad;
        }
        look.hasLabelColor = true;
    } else if (key == "labelmax") {
        // Zero is refused because the painter reads a labelMax of 0 or less as not set and uses
        // its default size.
        if (!parseNumber(value, look.labelMax) || look.labelMax <= 0) {
            error = "labelmax must be a positive size in points";
            return AttributeResult::Bad;
        }
    } else if (key == "labelat") {
        if (!labelPlaceFromName(value, look.labelPlace)) {
            error = "labelat must be shape, topleft, topright, bottomleft or bottomright";
            return AttributeResult::Bad;
        }
    } else if (key == "path") {
        // Cleared first, so a second path attribute replaces the earlier one instead of extending
        // it.
        look.path.clear();
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t semi = value.find(';', start);
            std::string point = value.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            double x, y;
            // Values from -1 to 2 are allowed, so a line may begin or end outside the picture and
            // run in across its edge.
            if (!parsePair(point, x, y) || x < -1 || x > 2 || y < -1 || y > 2) {
                error = "path wants x,y;x,y;... as fractions of the size, not \"" + point + "\"";
                return AttributeResult::Bad;
            }
            look.path.emplace_back(x, y);
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        // The painter draws strokes between neighbouring points, so a single point would give
        // nothing to draw.
        if (look.path.size() < 2) {
            error = "a path needs at least two points";
            return AttributeResult::Bad;
        }
    } else if (key == "pathwidth") {
        if (!parseNumber(value, look.pathWidth) || look.pathWidth <= 0) {
            error = "pathwidth must be a positive width in points";
            return AttributeResult::Bad;
        }
    } else {
        return AttributeResult::Unknown;
    }
    return AttributeResult::Applied;
}

bool PictureManifest::load(const std::string& assetsDir, Diagnostics& diagnostics)
{
    std::size_t before = diagnostics.messages().size();
    loadSheets(assetsDir + "/sheets.txt", diagnostics);
    std::vector<fs::path> files;
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives an empty loop and the message below
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(assetsDir + "/pictures", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
    if (ec) diagnostics.error("pictures", "cannot list the folder: " + ec.message());
    // Directory order is not specified. Sorting keeps the picture order, and the choice of which
    // duplicate gets reported, the same on every machine.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) loadPictures(p.string(), "pictures/" + p.filename().string(), diagnostics);

    // Every sheet named by a picture exists; every sheet holds something.
    for (const PictureSpec& p : _pictures)
        for (const std::string& s : p.sheets)
            if (!findSheet(s))
                diagnostics.error(p.file, p.line, "unknown sheet \"" + s + "\" (declare it in sheets.txt)");
    for (const SheetSpec& s : _sheets) {
        // A sheet may merge one that is declared further down, so the names can only be checked
        // now. Merging a sheet into itself is refused as well.
        for (const std::string& m : s.merge1x)
            if (!findSheet(m) || m == s.name)
                diagnostics.error(s.file, s.line, "merge1x names an unknown sheet \"" + m + "\"");
        // Asks for the sheet's own frames without merged ones, so a sheet that would hold only
        // merged frames is still reported.
        if (framesOf(s.name, false).empty()) diagnostics.error(s.file, s.line, "sheet \"" + s.name + "\" has no frames");
    }
    return diagnostics.messages().size() == before;
}

void PictureManifest::loadSheets(const std::string& path, Diagnostics& diagnostics)
{
    _sourceFiles.push_back(path);
    std::vector<SourceLine> lines;
    readSourceFile(path, "sheets.txt", lines, diagnostics);
    for (const SourceLine& line : lines) {
        if (line.words.size() != 1) {
            diagnostics.error(line.file, line.number, "expected: <sheet.plist> [merge1x=...]");
            continue;
        }
        SheetSpec s;
        s.name = line.words[0];
        s.file = line.file;
        s.line = line.number;
        s.where = line.comment;
        std::string error;
        // ".plist" is six characters, so a length of at least seven guarantees a name in front of
        // it. The length test also runs before substr, which would throw on a shorter name.
        if (!checkAssetName(s.name, error) || s.name.size() < 7 || s.name.substr(s.name.size() - 6) != ".plist") {
            diagnostics.error(line.file, line.number, error.empty() ? "a sheet name ends in .plist" : error);
            continue;
        }
        s.page = s.name.substr(0, s.name.size() - 6) + ".png";
        // Gathers problems without leaving early, so one line can report several unknown
        // attributes and a duplicate name before it is dropped.
        bool bad = false;
        for (const auto& [key, value] : line.attributes) {
            if (key == "merge1x") {
                std::size_t start = 0;
                // "a.plist,b.plist" gives two names. A trailing comma adds an empty one, which
                // load later reports as unknown because no sheet can have an empty name.
                while (start <= value.size()) {
                    std::size_t comma = value.find(',', start);
                    s.merge1x.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            } else {
                diagnostics.error(line.file, line.number, "unknown attribute \"" + key + "\"");
                bad = true;
            }
        }
        if (findSheet(s.name)) {
            diagnostics.error(line.file, line.number, "sheet \"" + s.name + "\" declared twice");
            bad = true;
        }
        if (!bad) _sheets.push_back(s);
    }
}

// path is the file to open, shown the shorter name that readSourceFile is given for it. The path
// is recorded before reading, so sourceFiles lists it whatever the read brings.
void PictureManifest::loadPictures(const std::string& path, const std::string& shown, Diagnostics& diagnostics)
{
    _sourceFiles.push_back(path);
    std::vector<SourceLine> lines;
    readSourceFile(path, shown, lines, diagnostics);
    for (const SourceLine& line : lines) addPicture(line, diagnostics);
}

// Fills one base spec from the line, then copies it for each number of the range. Up to the final
// loop an error returns before anything is stored, so a bad line leaves no partial picture behind.
void PictureManifest::addPicture(const SourceLine& line, Diagnostics& diagnostics)
{
    auto fail = [&](const std::string& message) { diagnostics.error(line.file, line.number, message); };
    if (line.words.size() != 4) {
        fail("expected: <name> <W>x<H> <shape> <colour> [attributes]");
        return;
    }
    PictureSpec base;
    base.name = line.words[0];
    base.file = line.file;
    base.line = line.number;
    base.where = line.comment;
    std::string error;
    if (!checkAssetName(base.name, error)) {
        fail(error);
        return;
    }
    auto endsWith = [&](const char* ext) {
        std::string e = ext;
        // The name must be longer than the extension, so ".png" alone does not count as a picture
        // name. The comparison is case-sensitive.
        return base.name.size() > e.size() && base.name.compare(base.name.size() - e.size(), e.size(), e) == 0;
    };
    if (endsWith(".jpg")) base.jpeg = true;
    else if (!endsWith(".png")) {
        fail("a picture name ends in .png or .jpg: \"" + base.name + "\"");
        return;
    }
    if (!parseSize(line.words[1], base.look.width, base.look.height)) {
        fail("bad size \"" + line.words[1] + "\" (want WxH in points)");
        return;
    }
    if (base.look.width > 2048 || base.look.height > 2048) {
        fail("size " + line.words[1] + " is larger than 2048 points");
        return;
    }
    if (!shapeFromName(line.words[2], base.look.shape)) {
        std::string known;
        for (const std::string& s : shapeNames()) known += (known.empty() ? "" : " ") + s;
        fail("unknown shape \"" + line.words[2] + "\" (known: " + known + ")");
        return;
    }
    if (!parseHexColor(line.words[3], base.look.color)) {
        fail("bad colour \"" + line.words[3] + "\" (want rrggbb or rrggbbaa)");
        return;
    }
    // Set before the attributes are read, so that a label attribute can override it.
    base.look.label = defaultLabel(base.name);

    // An empty range, with last below first, means that no range was given; the check after the
    // loop depends on it.
    int first = 0, last = -1;
    double hueStep = 0;
    for (const auto& [key, value] : line.attributes) {
        if (key == "sheet") {
            std::size_t start = 0;
            while (start <= value.size()) {
                std::size_t comma = value.find(',', start);
                // Names are only collected here. Whether such sheets exist is checked in load,
                // once all files are read.
                base.sheets.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            continue;
        }
        if (key == "range") {
            if (!parseRange(value, first, last)) {
                fail("bad range \"" + value + "\" (want A-B)");
                return;
            }
            continue;
        }
        if (key == "huestep") {
            if (!parseNumber(value, hueStep)) {
                fail("huestep must be a number of degrees");
                return;
            }
            continue;
        }
        AttributeResult r = applyLookAttribute(key, value, base.look, error);
        if (r == AttributeResult::Bad) {
            fail(error);
            return;
        }
        if (r == AttributeResult::Unknown) {
            fail("unknown attribute \"" + key + "\"");
            return;
        }
    }
    if (base.jpeg && !base.sheets.empty()) {
        fail("a .jpg picture cannot be a sheet frame");
        return;
    }
    bool numbered = base.name.find("%d") != std::string::npos;
    // A "%d" and a usable range must come together. "walk_%d.png" with a range of 3 to 7 passes,
    // while either one alone is an error.
    if (numbered != (last >= first && last >= 0)) {
        fail(numbered ? "\"%d\" in the name needs range=A-B" : "range= is only for names with \"%d\"");
        return;
    }
    // Compares the first and last position of "%d". Two would be a problem because expand fills in
    // only the first.
    if (base.name.find("%d") != base.name.rfind("%d")) {
        fail("only one \"%d\" per name");
        return;
    }
    if (!numbered) {
        // Lets the loop below run exactly once for a plain name.
        first = last = 0;
    }
    for (int n = first; n <= last; ++n) {
        PictureSpec p = base;
        if (numbered) {
            p.name = expand(base.name, n);
            p.look.label = expand(base.look.label, n);
            // The turn starts from the written colour each time, not from the previous picture:
            // range 3 to 5 with a step of 30 turns by 0, 30 and 60 degrees.
            if (hueStep != 0) p.look.color = rotateHue(base.look.color, static_cast<float>(hueStep * (n - first)));
        }
        auto it = _byName.find(p.name);
        if (it != _byName.end()) {
            const PictureSpec& other = _pictures[it->second];
            fail("picture \"" + p.name + "\" already declared at " + other.file + ":" + std::to_string(other.line));
            // Pictures of the range that were stored before the clash stay in the manifest; the
            // message makes load return false.
            return;
        }
        // The current size is the index the picture is about to take, and it must be recorded
        // before p is moved from. Indices are stored because pointers would break when the vector
        // grows.
        _byName[p.name] = _pictures.size();
        _pictures.push_back(std::move(p));
    }
}

const PictureSpec* PictureManifest::find(const std::string& name) const
{
    auto it = _byName.find(name);
    return it == _byName.end() ? nullptr : &_pictures[it->second];
}

const SheetSpec* PictureManifest::findSheet(const std::string& name) const
{
    for (const SheetSpec& s : _sheets)
        if (s.name == name) return &s;
    return nullptr;
}

// The result points into _pictures and is empty for an unknown sheet. Merging goes one level deep:
// if A merges B and B merges C, the low-resolution list for A has frames of A and B but not of C.
std::vector<const PictureSpec*> PictureManifest::framesOf(const std::string& sheet, bool lowResolution) const
{
    std::vector<std::string> names{sheet};
    if (lowResolution)
        if (const SheetSpec* s = findSheet(sheet)) names.insert(names.end(), s->merge1x.begin(), s->merge1x.end());
    std::vector<const PictureSpec*> out;
    for (const PictureSpec& p : _pictures)
        for (const std::string& n : names)
            if (std::find(p.sheets.begin(), p.sheets.end(), n) != p.sheets.end()) {
                out.push_back(&p);
                // Stops at the first match, so a picture that belongs to both the sheet and a
                // merged one is listed once.
                break;
            }
    return out;
}

} // namespace assetgen
