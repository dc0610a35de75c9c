/*
 * Draws text with FreeType into a texture and shows it as the sprite's frame. Creation and the
 * setters store their values and call render(), which finds a font file, gets its face from the
 * shared FontLibrary, breaks the text into lines, copies glyph coverage into a pixel buffer and
 * makes a texture of it. Faces are cached by path and glyphs by pixel size and character, for all
 * labels together. A face has one current pixel size, so setPixelSize() must come before any
 * measuring or drawing with it.
 */
#include "engine/nodes/Label.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Texture2D.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include <unistd.h>

namespace engine {

namespace {

// A rendered glyph, kept so that labels made from the same letters (a list
// of a thousand names) do not run the hinter again for each.
struct Glyph {
    // Stays false when FreeType could not load the character; the advance is then 0 and render()
    // skips the glyph.
    bool loaded = false;
    // In pixels: left runs from the pen to the bitmap's left edge, top from the baseline up to its
    // first row.
    int advance = 0, left = 0, top = 0;
    unsigned width = 0, rows = 0;
    std::vector<std::uint8_t> alpha;   // rows x width coverage
};

struct FontFace {
    static constexpr std::size_t kMaxGlyphs = 4096;

    std::vector<std::uint8_t> bytes;   // FreeType reads from this buffer for the face's life
    FT_Face face = nullptr;
    unsigned pixelSize = 0;
    std::unordered_map<std::uint64_t, Glyph> glyphs;   // by pixel size and character

    void setPixelSize(unsigned size)
    {
        if (size == pixelSize) return;
        FT_Set_Pixel_Sizes(face, 0, size);
        pixelSize = size;
    }

    // The reference is good only until the next call, which may empty the cache.
    const Glyph& glyph(char32_t c)
    {
        // Size in the upper half, character in the lower, so the same letter at 24 and 48 pixels
        // has two entries.
        const std::uint64_t key = (static_cast<std::uint64_t>(pixelSize) << 32) | c;
        auto found = glyphs.find(key);
        if (found != glyphs.end()) return found->second;
        // A full cache is dropped whole; glyphs still in use are simply rendered again.
        if (glyphs.size() >= kMaxGlyphs) glyphs.clear();
        // The entry is made before loading, so a character that fails is remembered and not tried
        // again.
        Glyph& g = glyphs[key];
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) return g;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.loaded = true;
        // FreeType gives advances in 64ths of a pixel: 832 becomes 13.
        g.advance = static_cast<int>(slot->advance.x >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = bitmap.width;
        g.rows = bitmap.rows;
        g.alpha.resize(static_cast<std::size_t>(g.width) * g.rows);
        // Copied row by row because a FreeType row can be longer than its visible width; the
        // cached copy has no padding.
        for (unsigned row = 0; row < g.rows; ++row)
            std::copy_n(bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, g.width,
                        g.alpha.begin() + static_cast<std::ptrdiff_t>(row) * g.width);
        return g;
    }
};

struct FontLibrary {
    FT_Library library = nullptr;
    std::map<std::string, std::unique_ptr<FontFace>> faces;
    bool fontMapLoaded = false;
    ValueMap fontMap;

    ~FontLibrary() { purge(); }

    void purge()
    {
        // Faces go first, while both the library and the font bytes they read from still exist.
        // Afterwards everything loads again on demand.
        for (auto& [path, face] : faces)
            if (face->face) FT_Done_Face(face->face);
        faces.clear();
        if (library) FT_Done_FreeType(library);
        library = nullptr;
        fontMapLoaded = false;
        fontMap.clear();
    }

    FontFace* faceFor(const std::string& path)
    {
        auto it = faces.find(path);
        // A font that failed is kept with a null face, so its file is not read again until
        // purge().
        if (it != faces.end()) return it->second->face ? it->second.get() : nullptr;
        if (!library && FT_Init_FreeType(&library) != 0) {
            log("Label: FreeType does not start");
            library = nullptr;
            return nullptr;
        }
        auto font = std::make_unique<FontFace>();
        // path is a full path fontFileForName chose: read it as it is.
        std::string bytes;
        FileUtils::getInstance()->readFile(path, FileKind::Other, bytes);
        font->bytes.assign(bytes.begin(), bytes.end());
        if (font->bytes.empty() ||
            FT_New_Memory_Face(library, font->bytes.data(), static_cast<FT_Long>(font->bytes.size()), 0, &font->face) != 0) {
            log("Label: cannot load font \"%s\"", path.c_str());
            font->face = nullptr;
        }
        // Taken before the move, which leaves font empty; the FontFace itself stays at the same
        // address.
        FontFace* face = font->face ? font.get() : nullptr;
        faces[path] = std::move(font);
        return face;
    }
};

FontLibrary& fonts()
{
    static FontLibrary library;
    return library;
}

// Decodes UTF-8; a broken byte becomes U+FFFD.
std::vector<char32_t> decodeUtf8(const std::string& text)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes, from the leading bits: 0xC3 has 1, 0xE2 has 2, 0xF0
        // has 3. A stray continuation byte gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Also catches a sequence cut off by the end of the text. The added 1 lets a plain ASCII
        // byte in the last position pass.
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the first byte. For C3 A9 that is 3, and the loop makes it (3
        // << 6) | 0x29, which is U+00E9.
        char32_t code = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc >> 6) != 2) { ok = false; break; }
            code = (code << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? code : 0xFFFD);
        // After a broken sequence only one byte is skipped, so C3 41 gives U+FFFD and then still
        // the letter A.
        i += ok ? extra + 1 : 1;
    }
    return out;
}

struct Line {
    std::vector<char32_t> text;
    int width = 0;
};

// Widths are in pixels at the face's current size; a wrapWidth of 0 or less breaks only at
// newlines. Even empty text gives one line.
std::vector<Line> layoutLines(FontFace& face, const std::vector<char32_t>& text, int wrapWidth)
{
    std::vector<Line> lines(1);
    std::size_t lastSpace = std::string::npos;
    for (char32_t c : text) {
        if (c == '\n') {
            lines.emplace_back();
            lastSpace = std::string::npos;
            continue;
        }
        Line& line = lines.back();
        int advance = face.glyph(c).advance;
        // A line takes at least one character, so a glyph wider than the whole width still gets
        // placed.
        if (wrapWidth > 0 && line.width + advance > wrapWidth && !line.text.empty()) {
            Line next;
            // With a width of 4 and advances of 1, "ab cd" overflows at d: the line is cut to
            // "ab", and c moves down to be joined by d. Without a space the word is split where it
            // overflows.
            if (c != ' ' && lastSpace != std::string::npos) {
                // Move the word after the last space to the new line.
                next.text.assign(line.text.begin() + static_cast<long>(lastSpace) + 1, line.text.end());
                line.text.resize(lastSpace);
            }
            line.width = 0;
            for (char32_t k : line.text) line.width += face.glyph(k).advance;
            for (char32_t k : next.text) next.width += face.glyph(k).advance;
            lines.push_back(std::move(next));
            lastSpace = std::string::npos;
            // The space that caused the break is dropped, so the new line does not start with it.
            if (c == ' ') continue;
        }
        // Fetched again because push_back may have moved the lines, leaving the earlier reference
        // dangling.
        Line& current = lines.back();
        if (c == ' ') lastSpace = current.text.size();
        current.text.push_back(c);
        current.width += advance;
    }
    return lines;
}
}

// Tries the name as a font file, then its entry in fonts.plist, then the "default" entry, then a
// system font. Returns an empty string when none is found.
std::string Label::fontFileForName(const std::string& fontName)
{
    FileUtils* files = FileUtils::getInstance();
    auto isFontFile = [](const std::string& n) { return n.ends_with(".ttf") || n.ends_with(".otf") || n.ends_with(".TTF"); };
    if (isFontFile(fontName)) {
        std::string path = files->fullPathForFilename(fontName);
        if (!path.empty()) return path;
    }
    FontLibrary& lib = fonts();
    if (!lib.fontMapLoaded) {
        // Set before the lookup, so a missing fonts.plist is not searched for on each call.
        lib.fontMapLoaded = true;
        if (files->isFileExist("fonts.plist")) lib.fontMap = readPlistDictionary("fonts.plist");
    }
    std::string mapped = valueForKey(lib.fontMap, fontName).asString();
    if (mapped.empty()) mapped = valueForKey(lib.fontMap, "default").asString();
    if (!mapped.empty()) {
        std::string path = files->fullPathForFilename(mapped);
        if (!path.empty()) return path;
    }
    // Last resort on a desktop: the system's own copy of the default font
    // (named here, never by an asset file, so outside the asset folders).
    const char* system = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (::access(system, R_OK) == 0) return system;
    return "";
}

void Label::purgeFonts() { fonts().purge(); }

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize)
{
    return create(text, fontName, fontSize, Size(), TextHAlignment::Left, TextVAlignment::Top);
}

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                     TextHAlignment hAlign, TextVAlignment vAlign)
{
    auto* label = new Label();
    if (!label->initWithText(text, fontName, fontSize, dimensions, hAlign, vAlign)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool Label::initWithText(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                         TextHAlignment hAlign, TextVAlignment vAlign)
{
    Sprite::init();
    _text = text;
    _fontName = fontName;
    // A size of 0 or less becomes 12 here, while setFontSize keeps the previous size.
    _fontSize = fontSize > 0 ? fontSize : 12;
    _dimensions = dimensions;
    _hAlign = hAlign;
    _vAlign = vAlign;
    // A missing font does not fail creation; the label exists and has no frame.
    render();
    return true;
}

void Label::setString(const std::string& text)
{
    // Rendering is costly, so unchanged text is skipped. The other setters render on each call,
    // even for the same value.
    if (text == _text) return;
    _text = text;
    render();
}

void Label::setFontName(const std::string& fontName)
{
    _fontName = fontName;
    render();
}

void Label::setFontSize(float size)
{
    _fontSize = size > 0 ? size : _fontSize;
    render();
}

void Label::setDimensions(const Size& dimensions)
{
    _dimensions = dimensions;
    render();
}

void Label::setHorizontalAlignment(TextHAlignment align)
{
    _hAlign = align;
    render();
}

void Label::setVerticalAlignment(TextVAlignment align)
{
    _vAlign = align;
    render();
}

void Label::render()
{
    float scale = Director::getInstance()->getContentScaleFactor();
    if (scale <= 0) scale = 1;
    std::string path = fontFileForName(_fontName);
    FontFace* font = path.empty() ? nullptr : fonts().faceFor(path);
    if (!font) {
        log("Label: no font for \"%s\"; the text \"%s\" is not drawn", _fontName.c_str(), _text.c_str());
        // The old text must not stay visible; the content size falls back to the requested
        // dimensions.
        _frame.reset();
        setContentSize(_dimensions);
        return;
    }
    // Glyphs are rendered at screen resolution: size 12 at scale 2 is 24 pixels. The metrics and
    // the layout below depend on this size being set.
    font->setPixelSize(static_cast<unsigned>(std::max(1.0f, std::round(_fontSize * scale))));
    FT_Face face = font->face;
    int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    int lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    int wrap = static_cast<int>(_dimensions.width * scale);
    std::vector<Line> lines = layoutLines(*font, decodeUtf8(_text), wrap);

    int textWidth = 0;
    for (const Line& line : lines) textWidth = std::max(textWidth, line.width);
    int textHeight = lineHeight * static_cast<int>(lines.size());
    // A given width is kept, otherwise the text decides. The minimum of 1 keeps the buffer from
    // being empty when there is no text.
    int width = _dimensions.width > 0 ? static_cast<int>(std::ceil(_dimensions.width * scale)) : std::max(1, textWidth);
    int height = _dimensions.height > 0 ? static_cast<int>(std::ceil(_dimensions.height * scale)) : std::max(1, textHeight);
    width = std::min(width, 8192);
    height = std::min(height, 8192);

    int top = 0;
    // Goes negative when the text is taller than the box: 60 pixels in 40 give -10 centred and -20
    // at the bottom. The bounds checks below cut off what sticks out.
    if (_vAlign == TextVAlignment::Center) top = (height - textHeight) / 2;
    if (_vAlign == TextVAlignment::Bottom) top = height - textHeight;

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        int x = 0;
        if (_hAlign == TextHAlignment::Center) x = (width - line.width) / 2;
        if (_hAlign == TextHAlignment::Right) x = width - line.width;
        // With a line height of 30 and an ascender of 24, the second line's baseline is at 54; a
        // glyph whose top is 18 then starts at row 36.
        int baseline = top + static_cast<int>(n) * lineHeight + ascender;
        for (char32_t c : line.text) {
            const Glyph& g = font->glyph(c);
            if (!g.loaded) continue;
            for (unsigned row = 0; row < g.rows; ++row) {
                int py = baseline - g.top + static_cast<int>(row);
                if (py < 0 || py >= height) continue;
                for (unsigned col = 0; col < g.width; ++col) {
                    int px = x + g.left + static_cast<int>(col);
                    if (px < 0 || px >= width) continue;
                    std::uint8_t a = g.alpha[static_cast<std::size_t>(row) * g.width + col];
                    std::uint8_t* p = &pixels[(static_cast<std::size_t>(py) * width + px) * 4];
                    // Neighbouring glyph boxes can overlap; taking the larger coverage keeps an
                    // empty corner of one from erasing the other.
                    std::uint8_t v = std::max(p[3], a);
                    // White premultiplied by its coverage, so all four channels are equal.
                    p[0] = p[1] = p[2] = p[3] = v;
                }
            }
            x += g.advance;
        }
    }
    Texture2D* texture = Texture2D::createWithPremultipliedRGBA(width, height, std::move(pixels));
    // Without a texture the previous frame stays in place.
    if (!texture) return;
    setSpriteFrame(SpriteFrame::createWithTexture(texture));
}

} // namespace engine
