// A scene that places a dozen of the generated pictures (frames of every
// sheet and picture files) with one patient and a label, drawn by the
// engine's renderer: each picture shows at its place, at its size, in its
// colour. The frame is kept as build/screenshots/asset-gallery.png.

#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "tests/support/EngineHarness.h"
#include "tools/assetgen/AssetSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Lays twelve named pictures out on a grid, draws the scene once in software and reads the pixels
// back. While the sprites are placed, the rectangle each should cover is kept beside its manifest
// entry. After drawing, those rectangles are converted to pixels and the average colour inside
// each is compared with the entry, so placing, drawing and measuring must stay in that order.
class Gallery : public testsupport::EngineTest {};

TEST_F(Gallery, ADozenPicturesShowWhereTheyArePlacedInTheirColours)
{
    assetgen::AssetSources sources;
    assetgen::Diagnostics d;
    ASSERT_TRUE(sources.load(TOYTOWN_ASSET_SOURCES, d)) << d.text();
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    // The sheets go into the shared frame cache before the first sprite is made, because the
    // sprites below are asked for by name alone.
    for (const char* sheet : {"intro.plist", "choose.plist", "Misc.plist", "ToolsInjuries0.plist", "ToolsInjuries1.plist"})
        ASSERT_TRUE(frames->addSpriteFramesWithFile(sheet)) << sheet;

    const char* pictures[] = {
        "kw_title_shadow.png",        "kw_intro_new_btn_play.png",      "kw_map_btn_3.png",
        "kw_map_fire_station.png", "kw_map_candy_store.png", "Buttons/kw_work_btn_sponge.png",
        "Tools/kw_work_glove.png",    "Injuries/kw_teddy_oil_stains_head.png", "Checklist/kw_checklist_btn_close.png",
        "kw_btn_cog.png",             "Checklist/kw_btn_continue.png",  "plcollect/main/plcollect_suggest.png",
    };
    // Three columns fill the 320 points of width. Four rows of 100 take the top 400 of 568 points
    // and leave the lowest 168 for the teddy and the label.
    const float cellW = 320 / 3.0f, cellH = 100;
    const engine::Color4B background(40, 44, 52, 255);

    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(background, 320, 568));
    struct Placed {
        const assetgen::PictureSpec* entry;
        engine::Rect rect;  // design points
    };
    std::vector<Placed> placed;
    for (int i = 0; i < 12; ++i) {
        const assetgen::PictureSpec* entry = sources.pictures().find(pictures[i]);
        ASSERT_NE(entry, nullptr) << pictures[i];
        engine::Sprite* sprite = engine::Sprite::create(pictures[i]);
        ASSERT_NE(sprite, nullptr) << pictures[i];
        // Shrinks but never enlarges: a 200x50 picture gets min(1, 98.67/200, 92/50), about 0.49.
        // The 8 points taken off keep neighbours at least 8 apart.
        float scale = std::min({1.0f, (cellW - 8) / sprite->getContentSize().width, (cellH - 8) / sprite->getContentSize().height});
        // Integer division gives the row, counted from the top because y grows upwards: picture 4
        // is in column 1, row 1, centred at (160, 418).
        engine::Vec2 centre((i % 3 + 0.5f) * cellW, 568 - (i / 3 + 0.5f) * cellH);
        sprite->setScale(scale);
        sprite->setPosition(centre);
        scene->addChild(sprite);
        // The sprite shows its picture at the size in points the manifest gives.
        EXPECT_FLOAT_EQ(sprite->getContentSize().width, static_cast<float>(entry->look.width)) << pictures[i];
        EXPECT_FLOAT_EQ(sprite->getContentSize().height, static_cast<float>(entry->look.height)) << pictures[i];
        float w = entry->look.width * scale, h = entry->look.height * scale;
        placed.push_back({entry, engine::Rect(centre.x - w / 2, centre.y - h / 2, w, h)});
    }
    engine::SkeletonAnimation* teddy = engine::SkeletonAnimation::createWithFile("TeddyX.pl9", "TeddyX.atlas", 0.16f);
    ASSERT_NE(teddy, nullptr);
    teddy->setPosition(70, 8);
    scene->addChild(teddy);
    engine::Label* title = engine::Label::create("Toytown Clinic", "Arial-BoldMT", 22);
    ASSERT_NE(title, nullptr);
    title->setPosition(215, 84);
    scene->addChild(title);

    engine::SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    renderer.drawTree(scene);
    std::string dir = std::string(TOYTOWN_BINARY_ROOT) + "/screenshots";
    std::filesystem::create_directories(dir);
    // Saved before the pixel checks, so the picture is there to look at when one of them fails.
    EXPECT_TRUE(renderer.saveToPNG(dir + "/asset-gallery.png", true));

    for (const Placed& p : placed) {
        SCOPED_TRACE(p.entry->name);
        // Pixel rows run downwards, so the top left pixel comes from the smallest x and the
        // largest y.
        engine::Vec2 a = renderer.pointToPixel(engine::Vec2(p.rect.getMinX(), p.rect.getMaxY()));
        engine::Vec2 b = renderer.pointToPixel(engine::Vec2(p.rect.getMaxX(), p.rect.getMinY()));
        int covered = 0, total = 0;
        double r = 0, g = 0, bl = 0;
        int n = 0;
        // The rectangle is drawn in by a pixel or so on each side, which keeps edges blended with
        // the background out of the average.
        for (int y = static_cast<int>(a.y) + 1; y < static_cast<int>(b.y) - 1; ++y)
            for (int x = static_cast<int>(a.x) + 1; x < static_cast<int>(b.x) - 1; ++x) {
                engine::Color4B c = renderer.colorAt(x, y);
                ++total;
                bool isBackground = std::abs(c.r - background.r) < 6 && std::abs(c.g - background.g) < 6
                                    && std::abs(c.b - background.b) < 6;
                if (isBackground) continue;
                ++covered;
                // Near-white and near-black pixels count as covered but stay out of the average,
                // since lettering would pull it away from the picture's own colour.
                bool text = (c.r > 235 && c.g > 235 && c.b > 235) || (c.r < 40 && c.g < 40 && c.b < 40);
                if (text) continue;
                r += c.r;
                g += c.g;
                bl += c.b;
                ++n;
            }
        ASSERT_GT(total, 0);
        EXPECT_GT(covered, total / 4) << "the picture does not show at its place";
        // Guards the divisions below: a picture made only of skipped pixels has no average.
        ASSERT_GT(n, 0);
        // The manifest colour runs from 0 to 1. A red of 0.5 becomes 127.5 and accepts averages
        // from 63.5 to 191.5, which leaves room for shading.
        EXPECT_NEAR(r / n, p.entry->look.color.r * 255, 64);
        EXPECT_NEAR(g / n, p.entry->look.color.g * 255, 64);
        EXPECT_NEAR(bl / n, p.entry->look.color.b * 255, 64);
    }
    // The teddy and the label drew something in their corners.
    int lit = 0;
    // The lowest 200 pixel rows are the bottom 100 points, well below the last row of pictures, so
    // no picture can add to the count.
    for (int y = 1136 - 200; y < 1136; ++y)
        for (int x = 0; x < 640; ++x) {
            engine::Color4B c = renderer.colorAt(x, y);
            if (std::abs(c.r - background.r) > 20 || std::abs(c.g - background.g) > 20) ++lit;
        }
    EXPECT_GT(lit, 5000);
}

} // namespace
