// The text atlas: pages, regions, rotation and trimming, broken blocks,
// page pictures loaded from real files, and the texture coordinates
// attachments take from it.

#include "engine/nodes/Image.h"
#include "engine/nodes/Texture2D.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/RegionAttachment.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// An empty line ends a page, and the next line names another one. The second page leaves out the
// format and filter lines, and its region has neither "rotate" nor "orig", so the defaults are
// exercised too. Region names may contain spaces and slashes.
const char* kTwoPages = R"(Patient.png
size: 1024,512
format: RGBA8888
filter: Linear,Nearest
repeat: none
Body parts/Torso
  rotate: false
  xy: 2, 2
  size: 200, 240
  orig: 200, 240
  offset: 0, 0
  index: -1
Body parts/Head
  rotate: true
  xy: 300, 10
  size: 120, 80
  orig: 140, 100
  offset: 10, 5
  index: 3

Second.png
size: 64,64
Custom gears/1
  xy: 1, 1
  size: 8, 8
)";

// Failures are reported at the lines in here, so the label is what tells the caller's corner
// apart.
void expectUV(Vec2 actual, float x, float y, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, x) << what;
    EXPECT_FLOAT_EQ(actual.y, y) << what;
}

class AtlasTest : public testsupport::EngineTest {};

TEST_F(AtlasTest, ReadsPagesAndRegions)
{
    auto atlas = Atlas::createFromText(kTwoPages, "", false);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->getPages().size(), 2u);
    const AtlasPage& first = atlas->getPages()[0];
    EXPECT_EQ(first.name, "Patient.png");
    EXPECT_EQ(first.width, 1024);
    EXPECT_EQ(first.height, 512);
    EXPECT_EQ(first.format, "RGBA8888");
    EXPECT_EQ(first.minFilter, "Linear");
    // "Linear,Nearest" holds the minifying filter first and the magnifying one second; the values
    // differ so that a swap shows.
    EXPECT_EQ(first.magFilter, "Nearest");
    EXPECT_EQ(atlas->getPages()[1].name, "Second.png");

    const AtlasRegion* torso = atlas->findRegion("Body parts/Torso");
    ASSERT_NE(torso, nullptr);
    EXPECT_EQ(torso->page, 0);
    EXPECT_EQ(torso->x, 2);
    EXPECT_EQ(torso->width, 200);
    EXPECT_EQ(torso->height, 240);
    EXPECT_FALSE(torso->rotate);

    const AtlasRegion* head = atlas->findRegion("Body parts/Head");
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->rotate);
    EXPECT_EQ(head->originalWidth, 140);
    EXPECT_EQ(head->offsetX, 10);
    EXPECT_EQ(head->offsetY, 5);
    EXPECT_EQ(head->index, 3);

    const AtlasRegion* gear = atlas->findRegion("Custom gears/1");
    ASSERT_NE(gear, nullptr);
    // Regions store the index of their page in file order, counted from 0.
    EXPECT_EQ(gear->page, 1);
    // Without "orig" the original size is the packed size.
    EXPECT_EQ(gear->originalWidth, 8);
    EXPECT_EQ(atlas->findRegion("Body parts/Tail"), nullptr);
}

TEST_F(AtlasTest, WindowsLineEndsReadTheSame)
{
    std::string text = kTwoPages;
    std::string crlf;
    for (char c : text) {
        // Puts a carriage return before every newline. If the reader left it on the line, the name
        // lookup below would miss.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    auto atlas = Atlas::createFromText(crlf, "", false);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(atlas->findRegion("Body parts/Head"), nullptr);
    EXPECT_EQ(atlas->findRegion("Body parts/Head")->height, 80);
}

TEST_F(AtlasTest, BrokenRegionsAreDroppedAndTheFirstOfTwoNamesKept)
{
    auto atlas = Atlas::createFromText(R"(p.png
size: 64,64
good
  xy: 0, 0
  size: 4, 4
no position
  xy: left, 0
  size: 4, 4
negative
  xy: 0, 0
  size: -4, 4
good
  xy: 8, 8
  size: 2, 2
)",
                                       "", false);
    ASSERT_NE(atlas, nullptr);
    // Four blocks go in and one comes out: "left" is not a number, -4 is a negative width, and the
    // second "good" loses to the first. A bad block costs only itself, not the atlas.
    EXPECT_EQ(atlas->getRegions().size(), 1u);
    ASSERT_NE(atlas->findRegion("good"), nullptr);
    // The first "good" sits at x 0 and the second at 8, so this tells which one was kept.
    EXPECT_EQ(atlas->findRegion("good")->x, 0);
    EXPECT_EQ(atlas->findRegion("no position"), nullptr);
    EXPECT_EQ(atlas->findRegion("negative"), nullptr);
    EXPECT_GE(h().countLog("broken size or position"), 2);
    EXPECT_EQ(h().countLog("appears twice"), 1);
}

TEST_F(AtlasTest, TextWithoutAPageIsRefused)
{
    EXPECT_EQ(Atlas::createFromText("", "", false), nullptr);
    // Lines holding nothing but spaces count as empty and must not become a page name.
    EXPECT_EQ(Atlas::createFromText("\n\n  \n", "", false), nullptr);
    EXPECT_EQ(Atlas::createFromFile("missing.atlas"), nullptr);
    EXPECT_EQ(h().countLog("\"missing.atlas\" not found"), 1);
}

TEST_F(AtlasTest, PagePicturesLoadFromNextToTheAtlasAndStayInsideTheAssets)
{
    // An opaque white 16 x 8 picture, four bytes per pixel, is encoded to a real PNG so that the
    // loader reads a proper file.
    std::vector<std::uint8_t> rgba(16 * 8 * 4, 255), png;
    ASSERT_TRUE(Image::encodePNG(16, 8, rgba.data(), png));
    h().dataDir().write("skeletons/page.png", std::string(png.begin(), png.end()));
    // Three pages: one picture that exists, one path that climbs out of the atlas's folder, and
    // one file that was never written.
    std::string atlasPath = h().dataDir().write("skeletons/a.atlas",
                                                "page.png\nsize: 16,8\nr\n  xy: 0, 0\n  size: 4, 4\n\n"
                                                "../outside.png\nsize: 4,4\n\n"
                                                "absent.png\nsize: 4,4\n");
    auto atlas = Atlas::createFromFile(atlasPath);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->getPages().size(), 3u);
    Texture2D* texture = atlas->getPages()[0].texture.get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 16);
    EXPECT_EQ(atlas->getTexture(*atlas->findRegion("r")), texture);
    // A page without a picture stays in the list with a null texture, so the page indices held by
    // regions remain valid.
    EXPECT_EQ(atlas->getPages()[1].texture.get(), nullptr);
    EXPECT_EQ(h().countLog("\"../outside.png\" refused"), 1);
    EXPECT_EQ(atlas->getPages()[2].texture.get(), nullptr);
    EXPECT_EQ(h().countLog("\"absent.png\" could not be loaded"), 1);
}

TEST_F(AtlasTest, AttachmentTexelsOfPlainRotatedAndTrimmedRegions)
{
    auto atlas = Atlas::createFromText(R"(p.png
size: 128,128
plain
  xy: 10, 20
  size: 30, 40
turned
  rotate: true
  xy: 10, 70
  size: 30, 40
trimmed
  xy: 60, 0
  size: 20, 10
  orig: 40, 20
  offset: 10, 0
)",
                                       "", false);
    ASSERT_NE(atlas, nullptr);

    RegionAttachment plain("plain", "plain");
    // Without a texture the coordinates come out in page pixels, with y growing downwards: x 10 to
    // 40 and y 20 to 60, so the bottom corners have the larger y.
    plain.setRegion(*atlas->findRegion("plain"), nullptr);
    // Corner order: bottom-left, top-left, top-right, bottom-right.
    expectUV(plain.getUVs()[0], 10, 60, "plain bottom-left");
    expectUV(plain.getUVs()[1], 10, 20, "plain top-left");
    expectUV(plain.getUVs()[2], 40, 20, "plain top-right");
    expectUV(plain.getUVs()[3], 40, 60, "plain bottom-right");

    // Stored turned clockwise, 40 wide and 30 tall: the picture's top edge
    // is the stored right edge.
    RegionAttachment turned("turned", "turned");
    // The size is given for the upright picture, 30 x 40. On the page it therefore covers x 10 to
    // 50 and y 70 to 100.
    turned.setRegion(*atlas->findRegion("turned"), nullptr);
    expectUV(turned.getUVs()[0], 10, 70, "turned bottom-left");
    expectUV(turned.getUVs()[1], 50, 70, "turned top-left");
    expectUV(turned.getUVs()[2], 50, 100, "turned top-right");
    expectUV(turned.getUVs()[3], 10, 100, "turned bottom-right");

    // A 40 x 20 picture trimmed to its 20 x 10 middle-bottom: the quad
    // covers only that part of the attachment's rectangle.
    RegionAttachment trimmed("trimmed", "trimmed");
    // The 40 x 20 rectangle is centred on the origin, from -20,-10 to 20,10. The trim offset 10,0
    // counts from its bottom-left corner, so the 20 x 10 remainder runs from -10,-10 to 10,0.
    trimmed.setGeometry(0, 0, 0, 1, 1, 40, 20);
    trimmed.setRegion(*atlas->findRegion("trimmed"), nullptr);
    expectUV(trimmed.getOffsets()[0], -10, -10, "trimmed bottom-left");
    expectUV(trimmed.getOffsets()[2], 10, 0, "trimmed top-right");
}

TEST_F(AtlasTest, RegionReachingOutsideItsTextureIsClipped)
{
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 255);
    Texture2D* texture = Texture2D::createWithPremultipliedRGBA(16, 16, rgba);
    ASSERT_NE(texture, nullptr);
    // Filled in by hand, so the check under test is the one in setRegion and not one in the atlas
    // reader.
    AtlasRegion region;
    region.name = "wide";
    region.x = 8;
    region.y = 4;
    region.width = 20;
    region.height = 4;
    RegionAttachment attachment("wide", "wide");
    attachment.setRegion(region, texture);
    // The region would reach x 8 + 20 = 28 on a texture 16 wide, so its right edge is pulled back
    // to 16. Vertically, 4 to 8 fits, and the top stays at 4.
    expectUV(attachment.getUVs()[2], 16, 4, "top-right clipped to the texture");
    EXPECT_EQ(h().countLog("reaches outside its page"), 1);
}

} // namespace
