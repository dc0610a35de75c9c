/*
 * Fits a short text into a box and composites it, outlined, onto a bitmap. Painting first settles
 * on one or two lines and a whole pixel size by measuring repeatedly, then renders the glyphs into
 * a float coverage mask, grows that mask into the outline, and blends both into the target.
 * Measuring and painting share one FreeType face and both change its current size, although they
 * are const, so the size is set again before glyphs are drawn. If the font could not be opened,
 * measuring gives 0 and painting does nothing.
 */
#include "tools/assetgen/LabelPainter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <utility>

namespace assetgen {

std::vector<unsigned> decodeUtf8(const std::string& text)
{
    std::vector<unsigned> out;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // The lead byte's high bits give the number of continuation bytes, and the mask keeps its
        // payload. For C3 A9, C3 >> 5 is 6, so extra is 1 and cp starts at 3; A9 adds 0x29, giving
        // 3 * 64 + 41 = 233, U+00E9.
        int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        unsigned cp = extra > 0 ? c & (0x3Fu >> extra) : 0;
        bool good = extra > 0 && i + extra < text.size();
        for (int k = 1; good && k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) good = false;
            else cp = (cp << 6) | (next & 0x3F);
        }
        // Advances by one byte so decoding can resume at the next valid lead. E2 82 41 gives
        // U+FFFD twice and then 'A'.
        if (!good) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

struct LabelPainter::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// A failure at either step leaves the face null, which is what ok() tests; a library that did open
// is kept for the destructor to release.
LabelPainter::LabelPainter(const std::vector<unsigned char>& fontData) : _face(std::make_unique<Face>())
{
    if (FT_Init_FreeType(&_face->library) != 0) {
        _face->library = nullptr;
        return;
    }
    if (fontData.empty()
        || FT_New_Memory_Face(_face->library, fontData.data(), static_cast<FT_Long>(fontData.size()), 0, &_face->face)
               != 0)
        _face->face = nullptr;
}

// The face goes first, because FT_Done_FreeType also destroys the faces still open in its library.
LabelPainter::~LabelPainter()
{
    if (_face->face) FT_Done_Face(_face->face);
    if (_face->library) FT_Done_FreeType(_face->library);
}

bool LabelPainter::ok() const { return _face->face != nullptr; }

// Adds up the advances and kerning, which FreeType gives in 64ths of a pixel. The size is rounded
// to a whole pixel, so nearby fractional sizes can measure the same.
double LabelPainter::measure(const std::string& text, double size) const
{
    if (!ok() || size < 1) return 0;
    FT_Face face = _face->face;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(size)));
    double width = 0;
    FT_UInt previous = 0;
    for (unsigned cp : decodeUtf8(text)) {
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
            width += kern.x / 64.0;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) width += face->glyph->advance.x / 64.0;
        previous = index;
    }
    return width;
}

namespace {

// Splits at the blank nearest the middle; false when there is none.
bool splitInTwo(const std::string& text, std::string& a, std::string& b)
{
    // Positions are bytes, and on a tie the earlier blank wins. "Red Big Car" has its middle at
    // 5.5 and blanks at 3 and 7, so it splits into "Red Big" and "Car".
    std::size_t best = std::string::npos;
    double mid = text.size() / 2.0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ' ' && (best == std::string::npos || std::fabs(i - mid) < std::fabs(best - mid))) best = i;
    if (best == std::string::npos) return false;
    a = text.substr(0, best);
    b = text.substr(best + 1);
    // A blank at the very start or end would leave one line empty, so that split is refused.
    return !a.empty() && !b.empty();
}

// Source-over blending on straight alpha: colours are weighted by alpha and divided by the
// resulting alpha. White at coverage 0.5 over opaque black gives 128 in the colour channels and
// keeps alpha 255.
void over(std::uint8_t* px, const Rgba& c, float coverage)
{
    float a = c.a * coverage;
    if (a <= 0) return;
    float da = px[3] / 255.0f;
    float outA = a + da * (1 - a);
    auto channel = [&](int i, float sc) {
        float dc = px[i] / 255.0f;
        float v = outA > 0 ? (sc * a + dc * da * (1 - a)) / outA : 0;
        px[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    channel(0, c.r);
    channel(1, c.g);
    channel(2, c.b);
    px[3] = static_cast<std::uint8_t>(std::clamp(outA, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

void LabelPainter::paint(Bitmap& target, const std::string& text, const Box& box, const Rgba& fill,
                         const Rgba& outline, double maxSize) const
{
    if (!ok() || text.empty() || box.width() < 2 || box.height() < 2) return;

    // One line, shrunk to the width; two lines when that leaves it too small.
    std::vector<std::string> lines{text};
    double size = std::min(maxSize, box.height() * 0.78);
    double w = measure(text, size);
    if (w > box.width() && w > 0) size = size * box.width() / w;
    std::string a, b;
    // In a 100 by 40 box with maxSize 50 the start is 31.2. A line measuring 250 there shrinks to
    // 12.48, below the 17.16 limit, so two lines are tried from 14.86 and kept if they end up
    // larger than 12.48.
    if (size < std::min(maxSize, box.height() * 0.78) * 0.55 && splitInTwo(text, a, b)) {
        double size2 = std::min(maxSize, box.height() * 0.78 / 2.1);
        double w2 = std::max(measure(a, size2), measure(b, size2));
        if (w2 > box.width() && w2 > 0) size2 = size2 * box.width() / w2;
        if (size2 > size) {
            size = size2;
            lines = {a, b};
        }
    }
    // Shrinking by the ratio is not exact at small sizes (hinting): step down until it fits.
    for (int guard = 0; guard < 20 && size > 4; ++guard) {
        double widest = 0;
        for (const std::string& l : lines) widest = std::max(widest, measure(l, size));
        if (widest <= box.width()) break;
        size *= 0.92;
    }
    // FreeType is given whole pixels here, and 4 is the floor. Text still too wide at that size is
    // cut off at the mask's edges.
    size = std::max(4.0, std::floor(size));

    FT_Face face = _face->face;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    double ascender = face->size->metrics.ascender / 64.0;
    // FreeType's descender is negative below the baseline; the sign is turned so the two heights
    // can be added.
    double descender = -face->size->metrics.descender / 64.0;
    double lineHeight = (ascender + descender) * 1.05;
    int radius = std::max(1, static_cast<int>(std::lround(size / 9.0)));

    // Coverage of the glyphs in a mask with room for the outline.
    int mw = static_cast<int>(std::ceil(box.width())) + 2 * radius + 4;
    int mh = static_cast<int>(std::ceil(lineHeight * lines.size())) + 2 * radius + 4;
    std::vector<float> mask(static_cast<std::size_t>(mw) * mh, 0);
    double top = radius + 2;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        double lineWidth = measure(lines[li], size);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        double pen = radius + 2 + (box.width() - lineWidth) / 2;
        double baseline = top + li * lineHeight + ascender;
        FT_UInt previous = 0;
        for (unsigned cp : decodeUtf8(lines[li])) {
            FT_UInt index = FT_Get_Char_Index(face, cp);
            if (previous && index && FT_HAS_KERNING(face)) {
                FT_Vector kern;
                FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
                pen += kern.x / 64.0;
            }
            previous = index;
            // A glyph that fails to load leaves the pen where it is, matching measure(), so the
            // centring still holds.
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
            FT_GlyphSlot g = face->glyph;
            // bitmap_top counts upwards from the baseline while mask rows run downwards, hence the
            // subtraction.
            int gx = static_cast<int>(std::lround(pen)) + g->bitmap_left;
            int gy = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
            for (unsigned ry = 0; ry < g->bitmap.rows; ++ry)
                for (unsigned rx = 0; rx < g->bitmap.width; ++rx) {
                    int mx = gx + static_cast<int>(rx), my = gy + static_cast<int>(ry);
                    if (mx < 0 || my < 0 || mx >= mw || my >= mh) continue;
                    float v = g->bitmap.buffer[ry * g->bitmap.pitch + rx] / 255.0f;
                    float& m = mask[static_cast<std::size_t>(my) * mw + mx];
                    // Where neighbouring glyphs overlap, the stronger coverage wins, so a later
                    // glyph's empty pixels do not erase an earlier one.
                    m = std::max(m, v);
                }
            pen += g->advance.x / 64.0;
        }
    }

    // The outline: the coverage grown by a disc of `radius` pixels, stamped
    // from the covered pixels only (most of the box is empty).
    std::vector<std::pair<int, int>> disc;
    // The extra radius in the limit fills out small discs: at radius 1 the limit is 2, so the
    // diagonals count and the disc is a full 3 by 3 block.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius + radius) disc.emplace_back(dx, dy);
    std::vector<float> grown(mask.size(), 0);
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) {
            float v = mask[static_cast<std::size_t>(y) * mw + x];
            if (v <= 0) continue;
            for (const auto& [dx, dy] : disc) {
                int xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= mw || yy >= mh) continue;
                float& g = grown[static_cast<std::size_t>(yy) * mw + xx];
                if (g < v) g = v;
            }
        }

    // Takes off the margin of radius + 2 that the mask adds, so the text area starts at the box's
    // left edge; vertically the block of lines is centred.
    int ox = static_cast<int>(std::lround(box.x0)) - radius - 2;
    int oy = static_cast<int>(std::lround((box.y0 + box.y1) / 2 - (lineHeight * lines.size()) / 2)) - radius - 2;
    for (int y = 0; y < mh; ++y) {
        int ty = oy + y;
        if (ty < 0 || ty >= target.height) continue;
        for (int x = 0; x < mw; ++x) {
            int tx = ox + x;
            if (tx < 0 || tx >= target.width) continue;
            std::uint8_t* px = target.row(ty) + tx * 4;
            std::size_t i = static_cast<std::size_t>(y) * mw + x;
            // The outline goes down first. It also lies under the glyphs, so the fill's soft edges
            // blend into the outline colour.
            if (grown[i] > 0) over(px, outline, grown[i]);
            if (mask[i] > 0) over(px, fill, mask[i]);
        }
    }
}

} // namespace assetgen
