// The generator's pictures and sounds, checked through their pixels and
// samples: shapes cover what they should, labels are written inside their
// box, pages pack without overlap, tones are distinct and loops seamless.

#include "engine/nodes/Image.h"
#include "tools/assetgen/ImageEncoder.h"
#include "tools/assetgen/LabelPainter.h"
#include "tools/assetgen/Look.h"
#include "tools/assetgen/ShapePainter.h"
#include "tools/assetgen/SheetPacker.h"
#include "tools/assetgen/ToneSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

namespace {

using namespace assetgen;

// Paints looks into bitmaps, renders tones and packs rectangles in memory, then asserts on single
// pixels, samples and coordinates instead of comparing with stored reference files. The picture
// tests start from look(), hand the result to ShapePainter::paint with a pixels-per-point factor
// and read the rows as four bytes a pixel, red first and alpha last. The label tests paint the
// same look with and without its label and take the pixels that differ as the text. Tests share no
// state, and the random and seeded inputs use fixed seeds, so a failure can be repeated.
std::vector<unsigned char> fontBytes()
{
    // Binary mode keeps the font's bytes unchanged. A file that cannot be opened gives an empty
    // vector and no failure here; the callers assert labels.ok() straight after building their
    // painter.
    std::ifstream in(std::string(TOYTOWN_FONT_DIR) + "/DejaVuSans-Bold.ttf", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fields not set here keep the defaults of Look. Tests that compare exact colours therefore set
// style and border themselves afterwards.
Look look(Shape shape, double w, double h, const char* color, const char* label = "")
{
    Look l;
    l.shape = shape;
    l.width = w;
    l.height = h;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. A bad colour marks the running test as failed, but the
    // look is still returned.
    EXPECT_TRUE(parseHexColor(color, l.color));
    l.label = label;
    return l;
}

// Turns fractions into a pixel and returns its alpha byte. In a 160 x 120 picture (0.5, 0.97)
// reads column 80, row 116. A fraction of 1.0 would land one past the end, so it is held to the
// last column or row; fractions must not be negative, as only the upper end is clamped.
int alphaAt(const Bitmap& b, double fx, double fy)
{
    int x = std::min(b.width - 1, static_cast<int>(fx * b.width));
    int y = std::min(b.height - 1, static_cast<int>(fy * b.height));
    return b.row(y)[x * 4 + 3];
}

struct CoverageCase {
    Shape shape;
    double fx, fy;  // where to look, fractions of the picture (y down)
    bool opaque;
};

TEST(ShapePainter, ShapesCoverTheirInsideAndLeaveTheirOutsideClear)
{
    // Rect is opaque at both of its points, since its corner is filled too; every other shape has
    // one opaque and one clear point. Ring, Hollow, Spotlight and Gear are the ones that must be
    // clear in the centre.
    const CoverageCase cases[] = {
        {Shape::Rect, 0.02, 0.02, true},      {Shape::Rect, 0.5, 0.5, true},
        {Shape::Circle, 0.03, 0.03, false},   {Shape::Circle, 0.5, 0.5, true},
        {Shape::Ellipse, 0.5, 0.04, true},    {Shape::Ellipse, 0.06, 0.06, false},
        {Shape::Ring, 0.5, 0.5, false},       {Shape::Ring, 0.5, 0.1, true},
        {Shape::Hollow, 0.5, 0.5, false},     {Shape::Hollow, 0.06, 0.5, true},
        {Shape::Star, 0.5, 0.5, true},        {Shape::Star, 0.1, 0.9, false},
        {Shape::Triangle, 0.5, 0.8, true},    {Shape::Triangle, 0.1, 0.1, false},
        {Shape::Spotlight, 0.5, 0.5, false},  {Shape::Spotlight, 0.02, 0.02, true},
        {Shape::Hills, 0.5, 0.05, false},     {Shape::Hills, 0.5, 0.9, true},
        {Shape::Gear, 0.5, 0.5, false},       {Shape::Gear, 0.5, 0.25, true},
        {Shape::Heart, 0.5, 0.6, true},       {Shape::Heart, 0.5, 0.97, false},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        // The picture is wider than high, so a painter that swapped the axes would fail the size
        // checks: 80 x 60 points at 2 pixels a point give 160 x 120.
        Bitmap b = ShapePainter::paint(look(c.shape, 80, 60, "336699"), 2.0, nullptr);
        ASSERT_EQ(b.width, 160);
        ASSERT_EQ(b.height, 120);
        int a = alphaAt(b, c.fx, c.fy);
        // The gap between 40 and 200 leaves room for soft edges on either side, while a
        // half-transparent pixel fails whichever way the case expects it.
        if (c.opaque) EXPECT_GT(a, 200) << "at " << c.fx << "," << c.fy;
        else EXPECT_LT(a, 40) << "at " << c.fx << "," << c.fy;
    }
}

TEST(ShapePainter, PixelSizeFollowsTheResolutionAndColourTheLook)
{
    Look l = look(Shape::Rect, 58, 58, "2a9df4");
    // With a flat style and no border the centre pixel must be exactly the parsed colour, so the
    // bytes below can be compared without a tolerance.
    l.style = Style::Flat;
    l.border = false;
    for (double ppp : {1.0, 2.0}) {
        Bitmap b = ShapePainter::paint(l, ppp, nullptr);
        EXPECT_EQ(b.width, static_cast<int>(58 * ppp));
        EXPECT_EQ(b.height, static_cast<int>(58 * ppp));
        const std::uint8_t* p = b.row(b.height / 2) + (b.width / 2) * 4;
        EXPECT_EQ(p[0], 0x2a);
        EXPECT_EQ(p[1], 0x9d);
        EXPECT_EQ(p[2], 0xf4);
        EXPECT_EQ(p[3], 255);
    }
    // Odd point sizes round to whole pixels; nothing is ever empty.
    int w = 0, h = 0;
    // 84.5 rounds up to 85. 0.2 would round to 0, so the expected 1 shows that a side is never
    // less than one pixel.
    ShapePainter::pixelSize(look(Shape::Rect, 84.5, 0.2, "000000"), 1.0, w, h);
    EXPECT_EQ(w, 85);
    EXPECT_EQ(h, 1);
}

TEST(ShapePainter, APathIsDrawnInTheSecondColour)
{
    Look l = look(Shape::Rect, 100, 100, "00aa00");
    l.style = Style::Flat;
    l.border = false;
    // The colour and its flag are separate fields, and parsing fills only the colour, so hasColor2
    // has to be set by hand.
    ASSERT_TRUE(parseHexColor("ff0000", l.color2));
    l.hasColor2 = true;
    // At one pixel a point the path runs along row 50 from column 10 to column 90. The probe at
    // (50, 50) lies on its centre line and the one at (50, 20) is 30 rows away, well beyond a
    // width of 10.
    l.path = {{0.1, 0.5}, {0.9, 0.5}};
    l.pathWidth = 10;
    Bitmap b = ShapePainter::paint(l, 1.0, nullptr);
    const std::uint8_t* onRoad = b.row(50) + 50 * 4;
    const std::uint8_t* offRoad = b.row(20) + 50 * 4;
    EXPECT_EQ(onRoad[0], 255);
    EXPECT_EQ(onRoad[1], 0);
    EXPECT_EQ(offRoad[0], 0);
    EXPECT_EQ(offRoad[1], 0xaa);
}

TEST(LabelPainter, WritesLegibleTextInsideItsBoxOnly)
{
    std::vector<unsigned char> font = fontBytes();
    LabelPainter labels(font);
    ASSERT_TRUE(labels.ok());
    Look l = look(Shape::Rect, 120, 60, "1f5fa8", "Toytown Clinic");
    l.style = Style::Flat;
    l.border = false;
    // The lambda clears the label on a copy, so the two pictures differ in nothing but the text
    // and any changed pixel belongs to it.
    Bitmap plain = ShapePainter::paint([&] { Look x = l; x.label.clear(); return x; }(), 2.0, nullptr);
    Bitmap withText = ShapePainter::paint(l, 2.0, &labels);
    // Text pixels: near-white glyphs over the blue fill.
    int white = 0, changedOutside = 0;
    for (int y = 0; y < withText.height; ++y)
        for (int x = 0; x < withText.width; ++x) {
            const std::uint8_t* p = withText.row(y) + x * 4;
            const std::uint8_t* q = plain.row(y) + x * 4;
            bool changed = p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
            // Counted without asking whether the pixel changed: the fill's red is 0x1f, far below
            // 230, so the background cannot be taken for text.
            if (p[0] > 230 && p[1] > 230 && p[2] > 230) ++white;
            // The label box of a rect keeps 5% of the width and 10% of the
            // height clear, less the outline.
            bool outside = x < withText.width * 0.03 || x >= withText.width * 0.97 || y < withText.height * 0.06
                           || y >= withText.height * 0.94;
            // At 240 x 120 pixels the band that must stay untouched is columns 0 to 7 and 233 to
            // 239, and rows 0 to 7 and 113 to 119.
            if (changed && outside) ++changedOutside;
        }
    // A fortieth of the 28800 pixels is 720, so a label shrunk to a speck fails even though it
    // stays inside its box.
    EXPECT_GT(white, withText.width * withText.height / 40) << "too little text to read";
    EXPECT_EQ(changedOutside, 0);

    // A long label is shrunk (or broken in two) to fit the width.
    double wide = labels.measure("Toytown Clinic", 40);
    EXPECT_GT(wide, 200);
    // Half the size should give about half the width; the slack of 8% of the full width allows for
    // text that does not scale exactly.
    EXPECT_NEAR(labels.measure("Toytown Clinic", 20), wide / 2, wide * 0.08);
}

// The pixels the label changed, as a box in fractions of the picture.
struct Changed {
    // The box starts inside out, so the first changed pixel sets all four sides through min and
    // max. If nothing changed, x1 stays 0 and x0 stays 1, and any() is false.
    double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
    bool any() const { return x1 > x0; }
};

// Paints the look with and without its label and returns the bounds of the difference, alpha
// included. The far sides use x + 1 and y + 1 to take in the whole pixel: a single change at
// column 3 of 10 gives 0.3 to 0.4.
Changed labelPixels(const Look& l, const LabelPainter& labels, double ppp)
{
    Look plain = l;
    plain.label.clear();
    Bitmap a = ShapePainter::paint(plain, ppp, nullptr), b = ShapePainter::paint(l, ppp, &labels);
    Changed c;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (std::memcmp(a.row(y) + x * 4, b.row(y) + x * 4, 4) != 0) {
                c.x0 = std::min(c.x0, x / double(b.width));
                c.y0 = std::min(c.y0, y / double(b.height));
                c.x1 = std::max(c.x1, (x + 1) / double(b.width));
                c.y1 = std::max(c.y1, (y + 1) / double(b.height));
            }
    return c;
}

TEST(LabelPainter, ACornerLabelIsSmallAndKeepsTheMiddleClear)
{
    std::vector<unsigned char> font = fontBytes();
    LabelPainter labels(font);
    ASSERT_TRUE(labels.ok());
    struct Case {
        LabelPlace place;
        bool left, top;
    };
    for (const Case& c : {Case{LabelPlace::TopLeft, true, true}, Case{LabelPlace::TopRight, false, true},
                          Case{LabelPlace::BottomLeft, true, false}, Case{LabelPlace::BottomRight, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.place));
        Look l = look(Shape::Rect, 384, 568, "7ec8e3", "title background");
        l.style = Style::Sky;
        ASSERT_TRUE(parseHexColor("c9e8a6", l.color2));
        l.hasColor2 = true;
        l.labelPlace = c.place;
        // The box is in fractions of the picture, so the same limits hold at both resolutions.
        for (double ppp : {1.0, 2.0}) {
            Changed box = labelPixels(l, labels, ppp);
            ASSERT_TRUE(box.any());
            // Small: under a tenth of the height, well under half the width.
            EXPECT_LT(box.y1 - box.y0, 0.05);
            EXPECT_LT(box.x1 - box.x0, 0.4);
            // In its corner, within the part a phone shows (it crops the sides).
            const double side = c.left ? box.x0 : 1 - box.x1;
            EXPECT_GT(side, 0.08);
            EXPECT_LT(side, 0.12);
            // Tests the label's inner edge: its bottom for a top corner, its top for a bottom
            // corner. That puts the whole label within the outer 6% of the height.
            if (c.top) EXPECT_LT(box.y1, 0.06);
            else EXPECT_GT(box.y0, 0.94);
        }
        // The place changes the pixels, so it is part of the look's key.
        Look centred = l;
        // Only labelPlace differs between the two looks, so unequal keys can come from nothing
        // else.
        centred.labelPlace = LabelPlace::Shape;
        EXPECT_NE(l.key(), centred.key());
    }
    // Without a place the label stays in the middle, as before.
    Look l = look(Shape::Rect, 384, 568, "7ec8e3", "title background");
    Changed box = labelPixels(l, labels, 1.0);
    // The box has to straddle the middle line of the height; its sideways position is not checked
    // here.
    EXPECT_LT(box.y0, 0.5);
    EXPECT_GT(box.y1, 0.5);
}

TEST(LabelPainter, DecodesUtf8AndReplacesBrokenBytes)
{
    EXPECT_EQ(decodeUtf8("ab"), (std::vector<unsigned>{'a', 'b'}));
    // Two bytes carry 5 and 6 payload bits: 0xc3 gives 3, 0xa9 gives 0x29, and 3 * 64 + 41 is
    // 0xe9.
    EXPECT_EQ(decodeUtf8("\xc3\xa9"), (std::vector<unsigned>{0xe9}));
    EXPECT_EQ(decodeUtf8("\xe2\x82\xac!"), (std::vector<unsigned>{0x20ac, '!'}));
    // A lead byte with nothing after it becomes one replacement character, U+FFFD, instead of
    // being dropped.
    EXPECT_EQ(decodeUtf8("\xc3"), (std::vector<unsigned>{0xfffd}));
    // The literal is split because "\xffa" would be read as one long hex escape. Decoding must go
    // on after the bad byte, so the 'a' survives.
    EXPECT_EQ(decodeUtf8("\xff" "a"), (std::vector<unsigned>{0xfffd, 'a'}));
}

TEST(ImageEncoder, PngAndJpegDecodeBackThroughTheEngine)
{
    // A circle leaves the corners clear, which gives the PNG some alpha to keep and the JPEG
    // something to flatten.
    Look l = look(Shape::Circle, 40, 30, "e94f64", "");
    Bitmap b = ShapePainter::paint(l, 2.0, nullptr);
    std::vector<std::uint8_t> png, jpeg;
    ASSERT_TRUE(ImageEncoder::encodePng(b, png));
    ASSERT_TRUE(ImageEncoder::encodeJpeg(b, jpeg));
    engine::Image a, j;
    ASSERT_TRUE(a.initWithBytes(png.data(), png.size()));
    ASSERT_TRUE(j.initWithBytes(jpeg.data(), jpeg.size()));
    EXPECT_EQ(a.getWidth(), 80);
    EXPECT_EQ(a.getHeight(), 60);
    EXPECT_TRUE(a.hasAlpha());
    EXPECT_EQ(a.getData(), b.rgba);  // PNG is lossless, alpha included
    EXPECT_EQ(j.getWidth(), 80);
    // JPEG is flattened over white: the corner is white, the middle the colour.
    const std::uint8_t* corner = &j.getData()[0];
    // Row 30, column 40 of the 80-pixel-wide picture. The image data has four bytes a pixel for
    // the JPEG too, and JPEG is lossy, hence the tolerance of 24 below.
    const std::uint8_t* middle = &j.getData()[(30 * 80 + 40) * 4];
    EXPECT_GT(corner[0], 240);
    EXPECT_GT(corner[2], 240);
    EXPECT_NEAR(middle[0], 0xe9, 24);
    EXPECT_NEAR(middle[1], 0x4f, 24);
}

TEST(SheetPacker, PlacesEveryItemOnThePageWithoutOverlap)
{
    // The standard fixes the output of mt19937, so the 20 rounds pack the same lists on every run:
    // 5 to 204 items with sides from 1 to 300.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<SheetPacker::Item> items(5 + rng() % 200);
        for (auto& it : items) {
            it.width = 1 + rng() % 300;
            it.height = 1 + rng() % 300;
        }
        int pw = 0, ph = 0;
        ASSERT_TRUE(SheetPacker::pack(items, 2, 4096, pw, ph));
        EXPECT_LE(std::max(pw, ph), 4096);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& a = items[i];
            ASSERT_GE(a.x, 2);
            ASSERT_GE(a.y, 2);
            ASSERT_LE(a.x + a.width, pw);
            ASSERT_LE(a.y + a.height, ph);
            // Starting at i + 1 compares each pair once, which is enough because the test for
            // being apart is symmetric.
            for (std::size_t k = i + 1; k < items.size(); ++k) {
                const auto& b = items[k];
                // Two pixels of padding between neighbours.
                bool apart = a.x + a.width + 2 <= b.x || b.x + b.width + 2 <= a.x || a.y + a.height + 2 <= b.y
                             || b.y + b.height + 2 <= a.y;
                // A gap along one axis is enough. An item at x 2 with width 10 needs its
                // right-hand neighbour at x 14 or beyond, unless the two are separated vertically.
                ASSERT_TRUE(apart) << "items " << i << " and " << k;
            }
        }
    }
    std::vector<SheetPacker::Item> tooBig(1);
    // Wider than the 4096 limit on its own, so no arrangement can help and pack has to report
    // failure.
    tooBig[0].width = 5000;
    tooBig[0].height = 10;
    int pw, ph;
    EXPECT_FALSE(SheetPacker::pack(tooBig, 2, 4096, pw, ph));
}

TEST(ToneSynth, WaveDataIsPcmMono22050AndKindsSoundDifferent)
{
    std::set<std::vector<std::uint8_t>> seen;
    for (const char* kind : {"click", "pop", "beep", "tone", "chime", "twinkle", "slideup", "slidedown", "whoosh",
                             "noise", "splash", "voice", "squeak", "hum", "buzz", "noiseloop", "squeakloop", "music",
                             "fanfare"}) {
        SCOPED_TRACE(kind);
        ToneSpec tone;
        ASSERT_TRUE(toneKindFromName(kind, tone.kind));
        tone.seed = hash64(kind);
        std::vector<float> samples = ToneSynth::render(tone);
        // The spec's duration is left alone, so the kind's default applies. Half a second, for
        // example, would be 11025 samples; two samples of slack cover rounding.
        double expected = ToneSynth::defaultDuration(tone.kind) * ToneSynth::kSampleRate;
        EXPECT_NEAR(static_cast<double>(samples.size()), expected, 2);
        float peak = 0;
        for (float s : samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.1f) << "silent";
        EXPECT_LE(peak, 1.0f);
        std::vector<std::uint8_t> wav = ToneSynth::encodeWav(samples);
        // ASSERT, because the header checks below index up to byte 43 and must not run on a
        // shorter buffer.
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
        // WAV fields are little-endian, low byte first: 0x22 0x56 reads as 0x5622, which is 22050.
        auto u16 = [&](int at) { return wav[at] | (wav[at + 1] << 8); };
        auto u32 = [&](int at) { return static_cast<std::uint32_t>(u16(at) | (u16(at + 2) << 16)); };
        EXPECT_EQ(u16(20), 1);       // PCM
        EXPECT_EQ(u16(22), 1);       // mono
        EXPECT_EQ(u32(24), 22050u);
        EXPECT_EQ(u16(34), 16);
        // Two bytes for each 16-bit mono sample. The RIFF size checked next leaves out the first 8
        // bytes, which are the tag and the size field itself.
        EXPECT_EQ(u32(40), samples.size() * 2);
        EXPECT_EQ(u32(4), wav.size() - 8);
        // The set keeps whole files, so insert reports false only if an earlier kind produced
        // identical bytes.
        EXPECT_TRUE(seen.insert(wav).second) << "two kinds gave the same sound";
    }
}

TEST(ToneSynth, LoopsEndWhereTheyStart)
{
    for (ToneKind kind : {ToneKind::Hum, ToneKind::Buzz, ToneKind::NoiseLoop, ToneKind::SqueakLoop}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ToneSpec tone;
        tone.kind = kind;
        tone.seed = 99;
        std::vector<float> s = ToneSynth::render(tone);
        // Also guards front() and back() below, which are undefined on an empty vector.
        ASSERT_GT(s.size(), 100u);
        // The step from the last sample back to the first is no bigger than
        // the steps inside the sound: no click at the seam.
        float biggest = 0;
        for (std::size_t i = 1; i < s.size(); ++i) biggest = std::max(biggest, std::fabs(s[i] - s[i - 1]));
        // The 5% and the small constant keep rounding from failing a seam that is as steep as the
        // steepest inner step.
        EXPECT_LE(std::fabs(s.front() - s.back()), biggest * 1.05f + 1e-4f);
    }
    // Sounds that are not loops fade in and out.
    ToneSpec chime;
    chime.kind = ToneKind::Chime;
    std::vector<float> c = ToneSynth::render(chime);
    EXPECT_LT(std::fabs(c.front()), 0.05f);
    EXPECT_LT(std::fabs(c.back()), 0.05f);
}

TEST(Look, ColoursParseAndTurnRoundTheHueCircle)
{
    Rgba c;
    ASSERT_TRUE(parseHexColor("ff8000", c));
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    // Eight digits carry alpha in the last pair, 0x80 being 128; with six digits, as above, alpha
    // is 1.
    ASSERT_TRUE(parseHexColor("00000080", c));
    EXPECT_NEAR(c.a, 128 / 255.0f, 1e-6);
    // In turn: empty, too short, seven digits, a letter that is not hex, and a leading '#', which
    // the parser does not accept.
    for (const char* bad : {"", "fff", "ff80000", "gg0000", "#ff0000"}) EXPECT_FALSE(parseHexColor(bad, c)) << bad;
    Rgba red{1, 0, 0, 1};
    Rgba green = rotateHue(red, 120);
    EXPECT_NEAR(green.r, 0, 1e-5);
    EXPECT_NEAR(green.g, 1, 1e-5);
    // 120 and 240 degrees make a full turn, so red has to come back.
    Rgba back = rotateHue(green, 240);
    EXPECT_NEAR(back.r, 1, 1e-5);
    EXPECT_NEAR(back.b, 0, 1e-5);
}

} // namespace
