// Names written in asset files (the font map, a sheet's page picture) are
// looked up inside the asset folders only: an absolute name or one that
// climbs out is refused with a log line, and nothing outside is read.

#include "engine/nodes/Image.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace engine;
using testsupport::EngineTest;
using testsupport::TempDir;

namespace {

class AssetNamesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        FileUtils::getInstance()->setResourceRoot(tree.path());
        Label::purgeFonts();
    }
    void TearDown() override
    {
        Label::purgeFonts();
        EngineTest::TearDown();
    }
    std::string writePicture(const TempDir& dir, const std::string& name)
    {
        std::vector<std::uint8_t> rgba(8 * 8 * 4, 200), png;
        EXPECT_TRUE(Image::encodePNG(8, 8, rgba.data(), png));
        return dir.write(name, std::string(png.begin(), png.end()));
    }
    std::string sheet(const std::string& page) const
    {
        return "<plist><dict><key>frames</key><dict><key>a.png</key><dict><key>frame</key>"
               "<string>{{0,0},{4,4}}</string></dict></dict><key>metadata</key><dict>"
               "<key>textureFileName</key><string>" + page + "</string></dict></dict></plist>";
    }

    TempDir tree;        // the asset tree
    TempDir elsewhere;   // outside it
};

TEST_F(AssetNamesTest, AFontMapEntryOutsideTheAssetTreeIsRefused)
{
    const std::string system = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    ASSERT_TRUE(std::filesystem::exists(system));
    const std::string outside = elsewhere.file("Outside.ttf");
    std::filesystem::copy_file(system, outside);
    std::filesystem::copy_file(system, tree.file("Inside.ttf"));
    tree.write("fonts.plist", "<plist><dict><key>Outside</key><string>" + outside +
                                  "</string><key>Climbing</key><string>../" +
                                  std::filesystem::path(elsewhere.path()).filename().string() +
                                  "/Outside.ttf</string><key>Inside</key><string>Inside.ttf</string></dict></plist>");

    EXPECT_EQ(Label::fontFileForName("Inside"), tree.file("Inside.ttf"));
    for (const char* name : {"Outside", "Climbing"}) {
        SCOPED_TRACE(name);
        h().clearLog();
        EXPECT_NE(Label::fontFileForName(name), outside);
        EXPECT_EQ(h().countLog("refusing"), 1);
    }
    // The desktop's own default font stays the last resort.
    EXPECT_EQ(Label::fontFileForName("Outside"), system);
}

TEST_F(AssetNamesTest, ASheetWhosePagePictureLiesOutsideTheAssetTreeLoadsNothing)
{
    const std::string outsidePage = writePicture(elsewhere, "page.png");
    writePicture(tree, "inside.png");
    const std::string climb = "../" + std::filesystem::path(elsewhere.path()).filename().string() + "/page.png";
    tree.write("inside.plist", sheet("inside.png"));
    tree.write("absolute.plist", sheet(outsidePage));
    tree.write("climbing.plist", sheet(climb));

    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    EXPECT_TRUE(cache->addSpriteFramesWithFile("inside.plist"));
    // A page name is taken relative to its sheet's folder: an absolute one
    // stays inside the tree (and is not there), a climbing one is refused.
    struct Case {
        const char* plist;
        int refusals;
    };
    for (const Case& c : {Case{"absolute.plist", 0}, Case{"climbing.plist", 1}}) {
        SCOPED_TRACE(c.plist);
        h().clearLog();
        EXPECT_FALSE(cache->addSpriteFramesWithFile(c.plist));
        EXPECT_EQ(h().countLog("refusing"), c.refusals);
    }
    EXPECT_EQ(TextureCache::getInstance()->getTextureForKey(outsidePage), nullptr);
}

} // namespace
