/*
 * Turns the words and hex digits that describe a placeholder's look into values, does small colour
 * sums, and writes a whole look out as one text key. The name lookups match exactly, case
 * included, and return false with the output untouched for an unknown name. Shape names come from
 * a single table that serves both the lookup and the list of names. Colours are straight floats,
 * with 1 standing for byte 255.
 */
#include "tools/assetgen/Look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace assetgen {

// Reads two digits per channel in either case, with alpha 255 when there are six. "ff8000" gives
// 255, 128, 0, 255, stored as 1, about 0.502, 0 and 1. Nothing is written to out until the whole
// text has parsed.
bool parseHexColor(const std::string& text, Rgba& out)
{
    if (text.size() != 6 && text.size() != 8) return false;
    unsigned v[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned byte = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            char c = text[j];
            unsigned d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            byte = byte * 16 + d;
        }
        v[i / 2] = byte;
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

// Alpha is mixed too, and t is not clamped: 0 gives a, 1 gives b, and values outside that range
// extrapolate.
Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The weights add up to 1, so white gives 1 and black 0; alpha plays no part.
float luminance(const Rgba& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

Rgba rotateHue(const Rgba& c, float degrees)
{
    // Through HSV: keeps saturation and value, so a row of variants stays one family.
    float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    // A grey has no spread between channels, so hue stays 0 and saturation comes out 0, and
    // turning it changes nothing.
    float d = mx - mn, h = 0;
    if (d > 1e-6f) {
        // Adding 6 keeps the hue from going negative when blue exceeds green: red 1, green 0, blue
        // 0.5 gives 5.5, or 330 degrees.
        if (mx == c.r) h = std::fmod((c.g - c.b) / d + 6.0f, 6.0f);
        else if (mx == c.g) h = (c.b - c.r) / d + 2.0f;
        else h = (c.r - c.g) / d + 4.0f;
    }
    float s = mx > 0 ? d / mx : 0, v = mx;
    h = std::fmod(h * 60.0f + degrees, 360.0f);
    if (h < 0) h += 360.0f;
    // cc is the strongest channel's share, x the second's, and m the amount added back to all
    // three. Pure red turned by 120 has cc 1, x 0 and m 0, and lands in the third sector as pure
    // green.
    float cc = v * s, x = cc * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1)), m = v - cc;
    float r = 0, g = 0, b = 0;
    if (h < 60) { r = cc; g = x; }
    else if (h < 120) { r = x; g = cc; }
    else if (h < 180) { g = cc; b = x; }
    else if (h < 240) { g = x; b = cc; }
    else if (h < 300) { r = x; b = cc; }
    else { r = cc; b = x; }
    return {r + m, g + m, b + m, c.a};
}

namespace {
struct ShapeName {
    const char* name;
    Shape shape;
};
// A shape can be named in the sources through its row here; a new enum value without one is not
// found by shapeFromName.
const ShapeName kShapes[] = {
    {"rect", Shape::Rect},         {"round", Shape::Round},       {"circle", Shape::Circle},
    {"ellipse", Shape::Ellipse},   {"pill", Shape::Pill},         {"star", Shape::Star},
    {"heart", Shape::Heart},       {"diamond", Shape::Diamond},   {"triangle", Shape::Triangle},
    {"arrow", Shape::Arrow},       {"tick", Shape::Tick},         {"close", Shape::Close},
    {"gear", Shape::Gear},         {"ring", Shape::Ring},         {"drop", Shape::Drop},
    {"cloud", Shape::Cloud},       {"balloon", Shape::Balloon},   {"spotlight", Shape::Spotlight},
    {"shadow", Shape::Shadow},     {"soft", Shape::Soft},         {"hexagon", Shape::Hexagon},
    {"house", Shape::House},       {"tree", Shape::Tree},         {"fish", Shape::Fish},
    {"car", Shape::Car},           {"sun", Shape::Sun},           {"bottle", Shape::Bottle},
    {"hollow", Shape::Hollow},     {"wheel", Shape::Wheel},       {"blank", Shape::Blank},
    {"hills", Shape::Hills},
};
}

bool shapeFromName(const std::string& name, Shape& out)
{
    for (const ShapeName& s : kShapes)
        if (name == s.name) {
            out = s.shape;
            return true;
        }
    return false;
}

const std::vector<std::string>& shapeNames()
{
    // Built once on the first call, in table order, so the returned reference stays valid for
    // later callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const ShapeName& s : kShapes) v.push_back(s.name);
        return v;
    }();
    return names;
}

bool styleFromName(const std::string& name, Style& out)
{
    if (name == "grad") out = Style::Grad;
    else if (name == "flat") out = Style::Flat;
    else if (name == "sky") out = Style::Sky;
    else if (name == "stripes") out = Style::Stripes;
    else if (name == "dots") out = Style::Dots;
    else return false;
    return true;
}

bool labelPlaceFromName(const std::string& name, LabelPlace& out)
{
    if (name == "shape") out = LabelPlace::Shape;
    else if (name == "topleft") out = LabelPlace::TopLeft;
    else if (name == "topright") out = LabelPlace::TopRight;
    else if (name == "bottomleft") out = LabelPlace::BottomLeft;
    else if (name == "bottomright") out = LabelPlace::BottomRight;
    else return false;
    return true;
}

// Numbers are rounded to fixed decimals, so a difference too small to print leaves the key
// unchanged. Enums are written as integers, so reordering their values changes keys.
std::string Look::key() const
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%.3fx%.3f s%d c%.4f,%.4f,%.4f,%.4f c2%d:%.4f,%.4f,%.4f,%.4f st%d a%.3f b%d p%d d%d r%.3f lc%d:%.4f,%.4f,%.4f "
                  "lm%.2f lp%d|",
                  width, height, static_cast<int>(shape), color.r, color.g, color.b, color.a, hasColor2 ? 1 : 0,
                  color2.r, color2.g, color2.b, color2.a, static_cast<int>(style), alpha, border ? 1 : 0, points,
                  direction, corner, hasLabelColor ? 1 : 0, labelColor.r, labelColor.g, labelColor.b, labelMax,
                  static_cast<int>(labelPlace));
    // The label is appended outside the fixed buffer, so its length is not limited by it.
    std::string out = buf + label;
    // The width of the line counts just when there is a path, so changing pathWidth on a look
    // without one keeps its key.
    if (!path.empty()) {
        std::snprintf(buf, sizeof buf, "|path%.3f", pathWidth);
        out += buf;
        for (const auto& [x, y] : path) {
            std::snprintf(buf, sizeof buf, ";%.5f,%.5f", x, y);
            out += buf;
        }
    }
    return out;
}

} // namespace assetgen
