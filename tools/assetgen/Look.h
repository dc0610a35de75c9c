#pragma once
// How a placeholder picture looks: a shape in a colour, a surface style and
// its short name written on it. Sizes are in points; the painter multiplies
// them by the resolution's pixels per point.

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;  // straight, 0..1
};

// "rrggbb" or "rrggbbaa".
bool parseHexColor(const std::string& text, Rgba& out);
Rgba mix(const Rgba& a, const Rgba& b, float t);
float luminance(const Rgba& c);
// The same colour turned round the hue circle by `degrees`.
Rgba rotateHue(const Rgba& c, float degrees);

enum class Shape {
    Rect, Round, Circle, Ellipse, Pill, Star, Heart, Diamond, Triangle, Arrow, Tick, Close, Gear, Ring,
    Drop, Cloud, Balloon, Spotlight, Shadow, Soft, Hexagon, House, Tree, Fish, Car, Sun, Bottle, Hollow,
    Wheel, Blank, Hills
};

bool shapeFromName(const std::string& name, Shape& out);
const std::vector<std::string>& shapeNames();

enum class Style { Grad, Flat, Sky, Stripes, Dots };
bool styleFromName(const std::string& name, Style& out);

// Where the label goes: the shape's own box, or small in a corner (a
// full-screen background keeps its middle clear for the buttons over it).
enum class LabelPlace { Shape, TopLeft, TopRight, BottomLeft, BottomRight };
bool labelPlaceFromName(const std::string& name, LabelPlace& out);

struct Look {
    double width = 0, height = 0;  // points
    Shape shape = Shape::Round;
    Rgba color;
    Rgba color2;                   // second colour: sky bottom, pattern, details
    bool hasColor2 = false;
    Style style = Style::Grad;
    float alpha = 1;               // fill opacity
    bool border = true;
    int points = 5;                // star points, gear teeth
    int direction = 0;             // arrows: degrees clockwise from up
    double corner = 0.22;          // rounded corners, fraction of the short side
    std::string label;             // empty: no label
    bool hasLabelColor = false;
    Rgba labelColor;
    double labelMax = 0;           // largest label size in points (0: automatic)
    LabelPlace labelPlace = LabelPlace::Shape;
    // A line drawn over the shape in the second colour (a road on a map):
    // points as fractions of the width and height, y up.
    std::vector<std::pair<double, double>> path;
    double pathWidth = 12;         // points

    // A stable description of everything that changes the pixels.
    std::string key() const;
};

} // namespace assetgen
