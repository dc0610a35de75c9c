/*
 * Turns atlas text into pages, regions and a name index. Creation from a file resolves and reads
 * it, then hands the text to the same path that takes text directly; parsing comes first, and
 * textures are loaded only for the pages it found. Parsing walks the text line by line, with the
 * current page and a half-built region as its state, and a region is stored only once it is
 * finished. Lookups afterwards go through the index from name to position in the region list.
 */
#include "engine/skeleton/Atlas.h"

#include "engine/base/Log.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"

#include <cmath>
#include <cstdlib>

namespace engine {

namespace {

constexpr double kLargestCoordinate = 1e7;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Splits at commas and trims each part. The result has at least one element, since text without a
// comma comes back whole and an empty value gives one empty string; "a,,b" gives three parts, the
// middle one empty.
std::vector<std::string> splitValues(const std::string& value)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = value.find(',', start);
        parts.push_back(trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Accepts text only when strtod consumes all of it, so "12px" fails while "12.6" is rounded to 13.
// On failure `out` keeps its old value.
bool parseInt(const std::string& text, int& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The magnitude limit has to be tested before the cast, because it keeps the rounded value
    // within int range; NaN and infinity are refused here too.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > kLargestCoordinate) return false;
    out = static_cast<int>(std::lround(v));
    return true;
}

// "a, b" into two whole numbers.
bool parsePair(const std::string& value, int& a, int& b)
{
    std::vector<std::string> parts = splitValues(value);
    // Evaluation stops at the first failure, so "5, x" has already written 5 to `a` when false is
    // returned. Callers that go on after a failure must reset both numbers.
    return parts.size() == 2 && parseInt(parts[0], a) && parseInt(parts[1], b);
}

// Picture names come from asset files; they stay inside the search paths.
bool isSafeAssetName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    // Walks the parts between slashes and compares each one whole, so "a/../b.png" is refused but
    // "a/..b.png" passes.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

} // namespace

std::unique_ptr<Atlas> Atlas::createFromFile(const std::string& name)
{
    FileUtils* files = FileUtils::getInstance();
    std::string fullPath = files->fullPathForFilename(name);
    if (fullPath.empty()) {
        log("Atlas: file \"%s\" not found", name.c_str());
        return nullptr;
    }
    std::string text = files->getStringFromFile(fullPath, FileKind::Document);
    std::size_t slash = name.rfind('/');
    // Keeps the trailing slash so that a page name can be appended directly: "ui/hero.atlas" gives
    // "ui/", and a name without a slash gives an empty folder. It is cut from the requested name,
    // not from the resolved path.
    std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    auto atlas = createFromText(text, folder, true);
    if (!atlas) log("Atlas: \"%s\" holds no page", name.c_str());
    return atlas;
}

std::unique_ptr<Atlas> Atlas::createFromText(const std::string& text, const std::string& folder, bool loadTextures)
{
    std::unique_ptr<Atlas> atlas(new Atlas());
    if (!atlas->parse(text)) return nullptr;
    if (loadTextures) atlas->loadTextures(folder);
    return atlas;
}

bool Atlas::parse(const std::string& text)
{
    AtlasPage* page = nullptr;
    AtlasRegion region;
    bool inRegion = false;
    bool regionValid = true;

    // Stores the region being built, if there is one. Clearing inRegion first makes a second call
    // harmless, as when a blank line is followed by the end of the text.
    auto finishRegion = [&]() {
        if (!inRegion) return;
        inRegion = false;
        if (!regionValid || region.width < 0 || region.height < 0 || region.x < 0 || region.y < 0) {
            log("Atlas: region \"%s\" has a broken size or position; dropped", region.name.c_str());
            return;
        }
        // Without a usable "orig" the picture counts as untrimmed, so its original size becomes
        // its packed size.
        if (region.originalWidth <= 0) region.originalWidth = region.width;
        if (region.originalHeight <= 0) region.originalHeight = region.height;
        if (_regionByName.count(region.name)) {
            log("Atlas: region \"%s\" appears twice; the first one is kept", region.name.c_str());
            return;
        }
        // The index is taken before the push, when the list's size equals the position the new
        // region is about to get.
        _regionByName[region.name] = _regions.size();
        _regions.push_back(region);
    };

    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t newline = text.find('\n', pos);
        std::string raw = text.substr(pos, newline == std::string::npos ? std::string::npos : newline - pos);
        // Going one past the end after the last line stops the loop. Empty text still passes
        // through once as a blank line, adds no page and so makes the parse fail.
        pos = newline == std::string::npos ? text.size() + 1 : newline + 1;

        std::string line = trim(raw);
        if (line.empty()) {
            // A blank line closes the region as well as the page; the next line with text is then
            // read as a picture name.
            finishRegion();
            page = nullptr;
            continue;
        }
        if (!page) {
            _pages.push_back(AtlasPage());
            // Adding a page can move the earlier ones in memory, so the pointer is taken again
            // after each push.
            page = &_pages.back();
            page->name = line;
            continue;
        }
        // Indentation must be read from the raw line because trimming has removed it from `line`.
        bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
        std::size_t colon = line.find(':');
        // Before a page's first region, a colon alone marks a property. Inside a region the line
        // must also be indented, so an unindented "door:left" there starts a new region with that
        // name.
        bool keyValue = colon != std::string::npos && (indented || !inRegion);
        if (!keyValue) {
            finishRegion();
            region = AtlasRegion();
            region.name = line;
            region.page = static_cast<int>(_pages.size() - 1);
            inRegion = true;
            regionValid = true;
            continue;
        }
        std::string key = trim(line.substr(0, colon));
        std::string value = trim(line.substr(colon + 1));
        if (!inRegion) {
            if (key == "size") {
                if (!parsePair(value, page->width, page->height) || page->width < 0 || page->height < 0) {
                    log("Atlas: page \"%s\" has a broken size \"%s\"", page->name.c_str(), value.c_str());
                    // Clears both numbers, since the first may have been stored before the second
                    // one failed.
                    page->width = page->height = 0;
                }
            } else if (key == "format") {
                page->format = value;
            } else if (key == "filter") {
                std::vector<std::string> parts = splitValues(value);
                // Reading the first part needs no check because splitting returns at least one. A
                // single value such as "Linear" serves for both filters.
                page->minFilter = parts[0];
                page->magFilter = parts.size() > 1 ? parts[1] : parts[0];
            } else if (key == "repeat") {
                page->repeat = value;
            }
            continue;
        }
        if (key == "rotate") {
            region.rotate = value == "true" || value == "90";
        } else if (key == "xy") {
            // Once false, regionValid stays false until the next region begins, so a good "size"
            // cannot make up for a broken "xy".
            regionValid = parsePair(value, region.x, region.y) && regionValid;
        } else if (key == "size") {
            regionValid = parsePair(value, region.width, region.height) && regionValid;
        } else if (key == "orig") {
            // Zeros here make finishRegion fall back to the packed size, so a broken "orig" does
            // not drop the region.
            if (!parsePair(value, region.originalWidth, region.originalHeight)) region.originalWidth = region.originalHeight = 0;
        } else if (key == "offset") {
            if (!parsePair(value, region.offsetX, region.offsetY)) region.offsetX = region.offsetY = 0;
        } else if (key == "index") {
            if (!parseInt(value, region.index)) region.index = -1;
        }
    }
    // The last region has no following line to close it when the text ends without a line break.
    finishRegion();
    return !_pages.empty();
}

void Atlas::loadTextures(const std::string& folder)
{
    FileUtils* files = FileUtils::getInstance();
    for (AtlasPage& page : _pages) {
        if (!isSafeAssetName(page.name)) {
            log("Atlas: page picture \"%s\" refused (outside the asset folders)", page.name.c_str());
            // The page stays in the list without a texture, so the page indexes held by regions
            // remain correct.
            continue;
        }
        std::string name = page.name;
        // The copy in the atlas's folder wins; otherwise the bare name is left for the texture
        // cache to look up.
        if (!folder.empty() && files->isFileExist(folder + page.name)) name = folder + page.name;
        page.texture = TextureCache::getInstance()->addImage(name);
        if (!page.texture) log("Atlas: page picture \"%s\" could not be loaded", page.name.c_str());
    }
}

const AtlasRegion* Atlas::findRegion(const std::string& name) const
{
    auto it = _regionByName.find(name);
    // The pointer leads into the atlas's own list, so it must not be used after the atlas is
    // destroyed.
    return it == _regionByName.end() ? nullptr : &_regions[it->second];
}

Texture2D* Atlas::getTexture(const AtlasRegion& region) const
{
    if (region.page < 0 || region.page >= static_cast<int>(_pages.size())) return nullptr;
    return _pages[static_cast<std::size_t>(region.page)].texture.get();
}

} // namespace engine
