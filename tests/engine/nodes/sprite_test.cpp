/*
 * Checks the path from picture files to sprites and labels: decoding, texture caching, sprite
 * sheets, the corners a sprite samples, and text drawn into textures. The helpers build PNG, JPEG
 * and sheet data in memory, and the tests write it into the harness's data folder, which the
 * fixture puts on the search path so that files load by bare name. Pictures are measured in pixels
 * while sprites, textures and labels report points, at two pixels to a point, so expected sizes
 * are half the file's. Broken input must give a failure result and, where the test looks, a log
 * line.
 */
#include "engine/director/Director.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/Texture2D.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace engine;
using testsupport::EngineTest;

namespace {

// A w x h picture whose pixel (x, y) has red = x, green = y, blue = 7, alpha = a.
std::vector<std::uint8_t> gradient(int w, int h, std::uint8_t a = 255)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // Only the low eight bits fit, so the ramp repeats in pictures wider than 256: x = 300
            // stores 44.
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
            p[3] = a;
        }
    return rgba;
}

std::string pngBytes(int w, int h, std::uint8_t a = 255)
{
    std::vector<std::uint8_t> out;
    // The temporary from gradient() lives until the whole call has finished, so its data() pointer
    // stays valid while encoding.
    EXPECT_TRUE(Image::encodePNG(w, h, gradient(w, h, a).data(), out));
    return std::string(out.begin(), out.end());
}

std::string jpegBytes(int w, int h)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // libjpeg needs its error handler in place before the compressor is created. The standard
    // handler ends the process on a fatal error, so there is no failure to check for below.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself. Pointer and size are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so they come after it, and the quality
    // setting then adjusts them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One flat grey row serves for the whole picture; a flat colour survives lossy compression
    // almost unchanged.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3, 200);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before the C buffer is freed; destroying the compressor does not release that
    // buffer.
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// Rectangles are in page pixels. The rotated frame is listed at its upright 8 x 4 but covers 4 x 8
// on the page, from (20, 0) to (24, 8).
const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>frames</key><dict>
    <key>Checklist/kw_tick.png</key><dict>
      <key>frame</key><string>{{4,2},{10,6}}</string>
      <key>offset</key><string>{0,0}</string>
      <key>rotated</key><false/>
      <key>sourceSize</key><string>{10,6}</string>
    </dict>
    <key>kw_turned.png</key><dict>
      <key>frame</key><string>{{20,0},{8,4}}</string>
      <key>rotated</key><true/>
      <key>sourceSize</key><string>{8,4}</string>
    </dict>
  </dict>
  <key>metadata</key><dict>
    <key>format</key><integer>2</integer>
    <key>textureFileName</key><string>sheet.png</string>
  </dict>
</dict></plist>)";

class SpriteTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        FileUtils::getInstance()->addSearchPath(h().dataDir().path(), true);
    }
};

} // namespace

TEST_F(SpriteTest, PngAndJpegDecodeFromFilesAndBytes)
{
    h().dataDir().write("pic.png", pngBytes(30, 20, 128));
    h().dataDir().write("photo.jpg", jpegBytes(16, 8));
    Image png;
    ASSERT_TRUE(png.initWithFile(FileUtils::getInstance()->fullPathForFilename("pic.png")));
    EXPECT_EQ(png.getWidth(), 30);
    EXPECT_EQ(png.getHeight(), 20);
    EXPECT_TRUE(png.hasAlpha());
    EXPECT_EQ(png.getData()[(5 * 30 + 9) * 4 + 0], 9);   // red = x
    EXPECT_EQ(png.getData()[(5 * 30 + 9) * 4 + 1], 5);   // green = y

    Image jpeg;
    ASSERT_TRUE(jpeg.initWithFile(FileUtils::getInstance()->fullPathForFilename("photo.jpg")));
    EXPECT_EQ(jpeg.getWidth(), 16);
    EXPECT_EQ(jpeg.getHeight(), 8);
    // JPEG is lossy, so the grey may be a little off. It also carries no alpha, so decoding must
    // fill in 255.
    EXPECT_NEAR(jpeg.getData()[0], 200, 3);
    EXPECT_EQ(jpeg.getData()[3], 255);

    // Textures hold premultiplied pixels and measure in points.
    Texture2D* texture = TextureCache::getInstance()->addImage("pic.png");
    ASSERT_NE(texture, nullptr);
    // The top byte is red. At x = 20 with alpha 128 it is stored as (2560 + 127) / 255 = 10
    // instead of 20.
    EXPECT_EQ(texture->pixelAt(20, 3) >> 24, (20u * 128 + 127) / 255);
    EXPECT_EQ(texture->getContentSize(), Size(15, 10));   // content scale 2
    // A second request for the same name must return the cached texture, not a new one.
    EXPECT_EQ(TextureCache::getInstance()->addImage("pic.png"), texture);
}

TEST_F(SpriteTest, BrokenOrOversizedPicturesAreRefusedWithALogLine)
{
    std::string png = pngBytes(8, 8);
    // The broken-body case keeps 40 bytes: the 8-byte PNG signature, the 25-byte header chunk and
    // the start of the next chunk, so the damage lies past a valid header. The too-wide case is
    // one pixel over the limit and only one pixel high, which keeps it small.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a picture", "hello, world"},
        {"truncated png", png.substr(0, png.size() / 2)},
        {"png with a broken body", png.substr(0, 40) + std::string(60, 'x')},
        {"truncated jpeg", jpegBytes(8, 8).substr(0, 30)},
        {"too wide", pngBytes(Image::MAX_SIDE + 1, 1)},
    };
    for (const Case& c : cases) {
        h().clearLog();
        Image image;
        EXPECT_FALSE(image.initWithBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()))
            << c.name;
        EXPECT_GE(h().countLog("Image"), 1) << c.name;
    }
    h().clearLog();
    // The name is neither a file nor a loaded frame, so both lookups fail, yet only one line may
    // be logged.
    EXPECT_EQ(Sprite::create("nowhere.png"), nullptr);
    EXPECT_EQ(h().countLog("nowhere.png"), 1);
}

TEST_F(SpriteTest, SpritesComeFromAFileFirstThenFromASheetFrame)
{
    h().dataDir().write("sheet.png", pngBytes(40, 10));
    h().dataDir().write("sheet.plist", kSheet);
    h().dataDir().write("kw_file.png", pngBytes(12, 12));
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));

    Sprite* fromFile = Sprite::create("kw_file.png");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->getContentSize(), Size(6, 6));

    Sprite* fromFrame = Sprite::create("Checklist/kw_tick.png");
    ASSERT_NE(fromFrame, nullptr);
    EXPECT_EQ(fromFrame->getContentSize(), Size(5, 3));
    EXPECT_EQ(fromFrame->getSpriteFrame()->getRectInPixels(), Rect(4, 2, 10, 6));

    // The quad samples exactly the frame's texels.
    Quad q = fromFrame->quadInWorld(AffineTransform::identity());
    EXPECT_EQ(q.uvTL, Vec2(4, 2));
    // The corners are in texels, not fractions: (4, 2) plus the size (10, 6) is (14, 8).
    EXPECT_EQ(q.uvBR, Vec2(14, 8));
    fromFrame->setFlipX(true);
    q = fromFrame->quadInWorld(AffineTransform::identity());
    // Flipping swaps the left and right texture corners, so the left edge now samples x = 14.
    EXPECT_EQ(q.uvTL, Vec2(14, 2));

    // A rotated frame keeps its upright size; its corners turn in the page.
    Sprite* turned = Sprite::createWithSpriteFrameName("kw_turned.png");
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->getContentSize(), Size(4, 2));
    q = turned->quadInWorld(AffineTransform::identity());
    // The picture's upright top edge runs down the right side of its page area, so top left is
    // (24, 0) and bottom left is (20, 0).
    EXPECT_EQ(q.uvTL, Vec2(24, 0));
    EXPECT_EQ(q.uvBL, Vec2(20, 0));

    // Frames swap by name; unknown names are logged and change nothing.
    EXPECT_TRUE(fromFile->setSpriteFrame("kw_turned.png"));
    EXPECT_EQ(fromFile->getContentSize(), Size(4, 2));
    h().clearLog();
    EXPECT_FALSE(fromFile->setSpriteFrame("kw_missing.png"));
    EXPECT_EQ(h().countLog("kw_missing.png"), 1);
    EXPECT_EQ(fromFile->getContentSize(), Size(4, 2));
}

TEST_F(SpriteTest, BrokenSheetsLoadNothing)
{
    h().dataDir().write("bad.plist", "<plist><dict><key>frames</key>");
    h().dataDir().write("nopage.plist", kSheet);   // names sheet.png, which is missing
    EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("bad.plist"));
    EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("nopage.plist"));
    EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("absent.plist"));
    // A sheet whose page cannot be loaded must not leave its frames behind, even though its plist
    // parses.
    EXPECT_EQ(SpriteFrameCache::getInstance()->count(), 0u);
}

TEST_F(SpriteTest, LabelsDrawTheirTextIntoATextureSizedInPoints)
{
    Label* label = Label::create("Toytown", "Arial-BoldMT", 20);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->getTexture(), nullptr) << "no font found";
    // Kept as a copy, because the label's own size changes with each setString below.
    Size one = label->getContentSize();
    EXPECT_GT(one.width, 40);
    EXPECT_GT(one.height, 15);
    // Some pixels are ink.
    const Texture2D* t = label->getTexture();
    int ink = 0;
    for (int y = 0; y < t->getPixelsHigh(); ++y)
        for (int x = 0; x < t->getPixelsWide(); ++x) ink += (t->pixelAt(x, y) & 0xFF) > 128;
    EXPECT_GT(ink, 50);

    label->setString("Toytown Toytown");
    // Twice the text plus a space should be about twice as wide; 1.8 leaves room for font metrics.
    // Two lines are compared the same way by height.
    EXPECT_GT(label->getContentSize().width, one.width * 1.8f);
    label->setString("Toytown\nToytown");
    EXPECT_NEAR(label->getContentSize().width, one.width, 1.0f);
    EXPECT_GT(label->getContentSize().height, one.height * 1.8f);

    // Wrapping inside a box keeps the box's size.
    Label* boxed = Label::create("one two three four five six", "Arial-BoldMT", 20, Size(80, 100));
    EXPECT_EQ(boxed->getContentSize(), Size(80, 100));
}
