/*
 * Builds a small patient in memory and writes it out as a page picture, an atlas and a skeleton
 * file. One table of painted regions drives both the atlas text and the page's pixels, and both
 * walk it in the same order, so a region's index gives it the same cell in each. The skeleton text
 * refers to those regions by name, so a name changed in the table must change there too. Tests
 * load the paths that write() returns and compare rendered pixels with regionColor().
 */
#include "tests/engine/skeleton/PatientFixture.h"

#include "engine/nodes/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace patient {

namespace {

// The name must equal the one the skeleton's attachments use, spaces and case included; the
// entry's place in the table decides its cell on the page.
struct PaintedRegion {
    const char* name;
    engine::Color4B color;
};

// Laid out on a 16-pixel grid, eight to a row, each 12 x 12 pixels.
const PaintedRegion kRegions[] = {
    {"Body parts/Torso", {170, 110, 60, 255}},
    {"Body parts/Head", {220, 170, 110, 255}},
    {"Body parts/Left arm", {150, 90, 50, 255}},
    {"Body parts/Left arm damaged", {220, 40, 40, 255}},
    {"Body parts/Right arm", {140, 85, 45, 255}},
    {"Body parts/Left leg", {120, 75, 40, 255}},
    {"Body parts/Right leg", {110, 70, 35, 255}},
    {"Body parts/Pupil", {20, 20, 20, 255}},
    {"Body parts/Battery", {60, 200, 60, 255}},
    {"Custom gears/1", {200, 200, 60, 255}},
    {"Custom gears/2", {60, 60, 200, 255}},
};
// A 12-pixel picture in a 16-pixel cell leaves 4 transparent pixels to the next one, so linear
// filtering does not mix two regions' colours. The page has 8 columns and 2 rows, room for sixteen
// regions. The atlas text spells out the page and region sizes as literals, so they change
// together with these constants.
constexpr int kPitch = 16, kSide = 12, kPageW = 128, kPageH = 32;

} // namespace

// An unknown name marks the running test as failed but does not stop it, since the function has to
// return a value; the caller goes on with a default colour.
engine::Color4B regionColor(const std::string& region)
{
    for (const PaintedRegion& r : kRegions)
        if (region == r.name) return r.color;
    ADD_FAILURE() << "no region " << region;
    return {};
}

std::string atlasText(const std::string& pageName)
{
    std::string text = pageName + "\nsize: 128,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    int i = 0;
    for (const PaintedRegion& r : kRegions) {
        // Column is the remainder and row the quotient: "Custom gears/1" has index 9, so it sits
        // at x = 1 * 16 = 16, y = 1 * 16 = 16.
        int x = (i % 8) * kPitch, y = (i / 8) * kPitch;
        // orig equals size and offset is zero, so no trimmed margin has to be added back when the
        // region is placed.
        text += std::string(r.name) + "\n  rotate: false\n  xy: " + std::to_string(x) + ", " + std::to_string(y) +
                "\n  size: 12, 12\n  orig: 12, 12\n  offset: 0, 0\n  index: -1\n";
        ++i;
    }
    return text;
}

// The tests lean on details of this text: the order of the slots is the drawing order, "Battery
// charged" has two spaces, and the slot "R pupil" has a key "pupil" that shows a region of another
// name. Changing a position, size or key time means working out the tests' numbers again.
std::string skeletonJson()
{
    // Bone values are relative to the parent. "Left arm" at (140, 70) on the upright torso bone
    // lands at (-70, 240) and points left, so its picture, 45 along the bone and 100 long, covers
    // x -165..-65. Translate keys add to the setup position: y -10 in "sigh" takes the torso from
    // 100 to 90.
    return R"({
  "skeleton": { "width": 330, "height": 395 },
  "bones": [
    { "name": "root" },
    { "name": "Torso", "parent": "root", "length": 160, "x": 0, "y": 100, "rotation": 90 },
    { "name": "Head", "parent": "Torso", "length": 60, "x": 170, "y": 0 },
    { "name": "L pupil", "parent": "Head", "x": 70, "y": 35 },
    { "name": "R pupil", "parent": "Head", "x": 70, "y": -35 },
    { "name": "Left arm", "parent": "Torso", "length": 100, "x": 140, "y": 70, "rotation": 90 },
    { "name": "Right arm", "parent": "Torso", "length": 100, "x": 140, "y": -70, "rotation": -90 },
    { "name": "Left leg", "parent": "root", "length": 100, "x": -40, "y": 100, "rotation": -90 },
    { "name": "Right leg", "parent": "root", "length": 100, "x": 40, "y": 100, "rotation": -90 },
    { "name": "Battery", "parent": "Torso", "x": 60, "y": 0, "rotation": -90 }
  ],
  "slots": [
    { "name": "Left leg", "bone": "Left leg", "attachment": "Body parts/Left leg" },
    { "name": "Right leg", "bone": "Right leg", "attachment": "Body parts/Right leg" },
    { "name": "Left arm", "bone": "Left arm", "attachment": "Body parts/Left arm" },
    { "name": "Right arm", "bone": "Right arm", "attachment": "Body parts/Right arm" },
    { "name": "Torso", "bone": "Torso", "color": "ffffffff", "attachment": "Body parts/Torso" },
    { "name": "Battery", "bone": "Battery", "attachment": "Body parts/Battery" },
    { "name": "1", "bone": "Torso", "attachment": "Custom gears/1" },
    { "name": "Head", "bone": "Head", "attachment": "Body parts/Head" },
    { "name": "L pupil", "bone": "L pupil", "attachment": "Body parts/Pupil" },
    { "name": "R pupil", "bone": "R pupil", "attachment": "Body parts/Pupil" }
  ],
  "skins": { "default": {
    "Left leg": { "Body parts/Left leg": { "x": 50, "width": 100, "height": 45 } },
    "Right leg": { "Body parts/Right leg": { "x": 50, "width": 100, "height": 45 } },
    "Left arm": {
      "Body parts/Left arm": { "x": 45, "width": 100, "height": 40 },
      "Body parts/Left arm damaged": { "x": 45, "width": 100, "height": 40 } },
    "Right arm": { "Body parts/Right arm": { "x": 45, "width": 100, "height": 40 } },
    "Torso": { "Body parts/Torso": { "x": 80, "y": 0, "rotation": -90, "width": 140, "height": 170 } },
    "Battery": { "Body parts/Battery": { "width": 40, "height": 24 } },
    "1": {
      "Custom gears/1": { "x": 120, "y": -40, "rotation": -90, "width": 30, "height": 30 },
      "Custom gears/2": { "x": 120, "y": -40, "rotation": -90, "width": 30, "height": 30 } },
    "Head": { "Body parts/Head": { "x": 60, "y": 0, "rotation": -90, "width": 160, "height": 130 } },
    "L pupil": { "Body parts/Pupil": { "rotation": -90, "width": 16, "height": 16 } },
    "R pupil": { "pupil": { "name": "Body parts/Pupil", "rotation": -90, "width": 16, "height": 16 },
                 "Body parts/Pupil": { "rotation": -90, "width": 16, "height": 16 } }
  } },
  "events": { "step": { "int": 1, "float": 0.5, "string": "left" } },
  "animations": {
    "Blinking": { "bones": { "Head": { "rotate": [
        { "time": 0, "angle": 0 }, { "time": 0.5, "angle": 10 }, { "time": 1, "angle": 0 } ] } } },
    "sigh": { "bones": { "Torso": { "translate": [
        { "time": 0, "x": 0, "y": 0 }, { "time": 0.5, "x": 0, "y": -10 }, { "time": 1, "x": 0, "y": 0 } ] } } },
    "sigh idle loop": { "bones": { "Torso": { "rotate": [
        { "time": 0, "angle": 0 }, { "time": 0.6, "angle": 4 }, { "time": 1.2, "angle": 0 } ] } } },
    "Battery  charged": { "slots": { "Battery": { "color": [
        { "time": 0, "color": "ff0000ff" }, { "time": 1, "color": "00ff00ff" } ] } } },
    "reaction": { "bones": { "Head": { "scale": [
        { "time": 0, "x": 1, "y": 1, "curve": [0.25, 0, 0.75, 1] }, { "time": 0.25, "x": 1.2, "y": 1.2 },
        { "time": 0.5, "x": 1, "y": 1 } ] } } },
    "damage left arm": {
      "slots": { "Left arm": { "attachment": [ { "time": 0, "name": "Body parts/Left arm damaged" } ] } },
      "bones": { "Left arm": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 0.3, "angle": -20 } ] } } },
    "Fixed": {
      "slots": { "Left arm": { "attachment": [ { "time": 0, "name": "Body parts/Left arm" } ] } },
      "bones": { "Head": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 0.2, "angle": 0 } ] } },
      "events": [ { "time": 0.1, "name": "step" } ] },
    "Electricity bulb fx": {
      "slots": { "1": { "color": [ { "time": 0, "color": "ffffffff" }, { "time": 0.5, "color": "ffffff80" } ] } },
      "events": [ { "time": 0, "name": "step" }, { "time": 0.25, "name": "step", "int": 2, "string": "right" } ] }
  }
})";
}

Files write(const testsupport::TempDir& dir, const std::string& name)
{
    // Starting from zeros leaves everything outside the painted squares fully transparent.
    std::vector<std::uint8_t> rgba(std::size_t(kPageW) * kPageH * 4, 0);
    int i = 0;
    for (const PaintedRegion& r : kRegions) {
        int x0 = (i % 8) * kPitch, y0 = (i / 8) * kPitch;
        for (int y = y0; y < y0 + kSide; ++y) {
            for (int x = x0; x < x0 + kSide; ++x) {
                // Pixels are stored row by row, 4 bytes each: the corner (16, 16) of "Custom
                // gears/1" starts at byte (16 * 128 + 16) * 4 = 8256.
                std::uint8_t* p = &rgba[(std::size_t(y) * kPageW + x) * 4];
                p[0] = r.color.r;
                p[1] = r.color.g;
                p[2] = r.color.b;
                p[3] = r.color.a;
            }
        }
        ++i;
    }
    std::vector<std::uint8_t> png;
    // An ASSERT cannot be used in a function that returns a value, so a failed encoding is
    // recorded and the files are still written.
    EXPECT_TRUE(engine::Image::encodePNG(kPageW, kPageH, rgba.data(), png));
    Files files;
    // Building the string from a pair of iterators keeps the zero bytes of the PNG, where a C
    // string would stop at the first one.
    files.page = dir.write(name + ".png", std::string(png.begin(), png.end()));
    // The atlas names its page by file name, so it is given the very name the picture was written
    // under.
    files.atlas = dir.write(name + ".atlas", atlasText(name + ".png"));
    files.skeleton = dir.write(name + ".pl9", skeletonJson());
    return files;
}

} // namespace patient
