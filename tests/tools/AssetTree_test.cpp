// The tree the build generated from assets/, read the way the game reads
// it: every declared name resolves through the engine's file lookup in both
// resolution folders, sheets load into the sprite-frame cache with every
// frame, pictures decode at 2x and 1x, sounds are distinct WAVE data,
// particle files carry every key, the configuration and the shipped
// promotion documents hold what the game asks of them, and the sizes make
// the screens' layouts right on the 568-point screen.

#include "engine/nodes/Image.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"
#include "tests/support/EngineHarness.h"
#include "tools/assetgen/AssetSources.h"
#include "tools/assetgen/Diagnostics.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

using assetgen::AssetSources;
using assetgen::PictureSpec;

// Loads the asset declarations on the first call and hands the same object to every later one. It
// is kept for the life of the process, so no destruction order at exit matters. A failed load
// shows as a failed expectation in the test that asked first.
const AssetSources& sources()
{
    static AssetSources* s = [] {
        auto* loaded = new AssetSources;
        assetgen::Diagnostics d;
        EXPECT_TRUE(loaded->load(TOYTOWN_ASSET_SOURCES, d)) << d.text();
        return loaded;
    }();
    return *s;
}

std::string root() { return testsupport::EngineHarness::assetRoot(); }

// Returns the raw bytes; a file that cannot be opened gives an empty string, which the callers'
// checks on size or content have to catch.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A resolution folder and its pixels per declared point: a picture 50 wide has 100 pixels in ipad
// and 50 in iphone.
struct Folder {
    const char* name;
    float scale;
};
const Folder kFolders[] = {{"ipad", 2}, {"iphone", 1}};

// The lookup the game sets up at launch: the resolution folder added to
// the search paths of the resource root.
void searchLikeTheGame(const char* folder)
{
    // Starts from a fresh instance, so that no search path from the folder before, or from another
    // test, can answer a lookup.
    engine::FileUtils::destroyInstance();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setResourceRoot(root());
    files->setSearchPaths({""});
    files->addSearchPath(folder);
}

TEST(AssetTree, EveryDeclaredNameResolvesInBothResolutionFolders)
{
    assetgen::DeclaredNames names = sources().declared();
    // The loops below would pass on an empty list, so the declarations must first be shown to hold
    // a real number of names.
    ASSERT_GT(names.resolutionFiles.size(), 150u);
    for (const Folder& f : kFolders) {
        SCOPED_TRACE(f.name);
        searchLikeTheGame(f.name);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        for (const std::string& n : names.resolutionFiles)
            EXPECT_EQ(files->fullPathForFilename(n), root() + f.name + "/" + n) << n;
        // Root files must resolve to the root although a resolution folder is searched too; a file
        // of the same name in that folder that won the lookup would fail here.
        for (const std::string& n : names.rootFiles) EXPECT_EQ(files->fullPathForFilename(n), root() + n) << n;
        for (const std::string& n : names.sounds)
            EXPECT_EQ(files->fullPathForFilename("audio/" + n), root() + "audio/" + n) << n;
    }
    // The file lookup is shared by the whole process, so later tests must not inherit these search
    // paths.
    engine::FileUtils::destroyInstance();
}

TEST(AssetTree, TheNamesTheGameNamesAreDeclared)
{
    // A sample from every screen, including the names the game's code picks
    // (tray click, sponge loop, progress bar, arrow, ...): they must stay.
    const char* pictures[] = {
        "androidLaunch.png", "pl_default_portrait_android_logo_isolated.png", "intro/kw_intro_new_blurred_bg.png",
        "kw_title_shadow.png", "ns/pl_intro_top_pellory.png", "kw_bg.png", "kw_map_btn_8.png", "kw_map_btn_2_grey.png",
        "kw_map_preview_level_toystore.png", "kw_map_tutorial_hand.png", "kw_map_spotlight.png", "kw_btn_cog.png",
        "Buttons/kw_work_btn_blank.png", "Checklist/kw_btn_continue.png", "kw_work_progress_bar_green.png",
        "kw_work_progress_bar_frame.png", "Instructions/kw_instruction_arrow.png", "Injuries/kw_mag_stitch_5.png",
        "MenuItems/kw_teddy_patch_btn_20.png", "MenuItems/kw_teddy_patch_20.png", "extra_patches/kw_dolly_patch_btn_20.png",
        "extra_patches/kw_dino_patch_btn_1.png", "MenuItems/kw_robot_menu_cog_size_16.png",
        "MenuItems/kw_ambulance_tray_backlight_btn_12.png", "Injuries/kw_ambulance_water_spray_4.png",
        "Injuries/kw_lenny_eye_chart_4.png", "Tools/Tooth 3.png", "MenuItems/robot cog color 1.png",
        "Tools/Left arm damaged.png", "Tools/Left leg nail.png", "kw_robot_tool_wrench.png",
        "Tools/kw_candy_tweezer_bean.png", "kw_instruction_candy_perfume_fix.png", "Checklist/kw_diagnosis_toystore.png",
        "plcollect/main/plmg_big_ad.jpg", "plcollect/main/plmg_more_plgames_border_blue.png",
        "plcollect/plslide/plslide_default.png", "plcollect/plmenuad/plmenuad_default.png", "store/instr_swipe_down.png",
        "AlertView/popup_rate_blank_pl.png", "RewardVideoDialog/Video_ad_dialog_btn_cool.png",
        "collection/collection_app_13.png", "stars-grayscale.png",
    };
    // An expectation rather than an assertion, so one run lists all the missing names.
    for (const char* p : pictures) EXPECT_NE(sources().pictures().find(p), nullptr) << p;
    const char* sounds[] = {"UI_ButtonPush.mp3", "UI_ButtonPush.mp3.wav", "kw_tray_click.mp3", "kw_sponge_loop.wav",
                            "kw_checklist_open.mp3", "kw_tweezer_drop_2.mp3", "dolly/kw_thorn_pull_3.mp3",
                            "teddy/kw_xray_intro.mp3", "teddy/kw_xray_loop.wav", "dino/vo/zombie_curious_6.mp3",
                            "lensy/kw_lensy_blink_5.mp3", "stitch/kw_stitch_3.mp3", "audio/robot/kw_robot_blink_short.mp3"};
    // Taken by value because the loop shortens the name: "audio/robot/kw_robot_blink_short.mp3"
    // loses its first six characters and is looked up as "robot/kw_robot_blink_short.mp3".
    for (std::string s : sounds) {
        if (s.rfind("audio/", 0) == 0) s = s.substr(6);  // named with the folder by the direct player
        EXPECT_NE(sources().sounds().find(s), nullptr) << s;
    }
}

// Sets up a harness for each folder, loads one sheet at a time, and checks each declared frame's
// pixel rectangle for its size, for staying on the page and for keeping off the other frames.
TEST(AssetTree, SheetsLoadWithEveryFrameAtTheirSize)
{
    for (const Folder& f : kFolders) {
        SCOPED_TRACE(f.name);
        testsupport::HarnessOptions options;
        options.resolutionFolder = f.name;
        options.contentScale = f.scale;
        testsupport::EngineHarness harness(options);
        for (const assetgen::SheetSpec& sheet : sources().pictures().sheets()) {
            SCOPED_TRACE(sheet.name);
            engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
            ASSERT_TRUE(cache->addSpriteFramesWithFile(sheet.name));
            // The flag is true for iphone (scale 1) and false for ipad (scale 2), so each
            // resolution is asked for its own list of frames.
            std::vector<const PictureSpec*> frames = sources().pictures().framesOf(sheet.name, f.scale < 1.5f);
            ASSERT_FALSE(frames.empty());
            std::vector<engine::Rect> placed;
            for (const PictureSpec* p : frames) {
                engine::SpriteFrame* frame = cache->findSpriteFrame(p->name);
                ASSERT_NE(frame, nullptr) << p->name;
                engine::Rect px = frame->getRectInPixels();
                // The declared size times the scale, rounded and at least one pixel: a width of
                // 10.25 gives 21 pixels at 2x, since 20.5 rounds up, and 10 at 1x.
                EXPECT_EQ(px.size.width, std::max(1.0, std::round(p->look.width * f.scale))) << p->name;
                EXPECT_EQ(px.size.height, std::max(1.0, std::round(p->look.height * f.scale))) << p->name;
                engine::Size page = frame->getTexture()->getContentSizeInPixels();
                EXPECT_LE(px.origin.x + px.size.width, page.width) << p->name;
                EXPECT_LE(px.origin.y + px.size.height, page.height) << p->name;
                // Each frame is held against those before it, so every pair on the sheet is
                // compared once.
                for (const engine::Rect& other : placed)
                    EXPECT_FALSE(px.intersectsRect(other)) << p->name << " overlaps another frame";
                placed.push_back(px);
            }
            // Emptied before the next sheet, or a frame missing there could still be found under
            // the same name from this one.
            cache->removeSpriteFrames();
        }
    }
}

// Decodes each picture that is a file of its own from both folders. The size is checked for all of
// them, the colour only for those with a plain fill that can be measured.
TEST(AssetTree, PicturesDecodeAtTwiceAndOnceTheirSizeInTheirColour)
{
    int checked = 0;
    for (const PictureSpec& p : sources().pictures().pictures()) {
        if (!p.isFile()) continue;
        for (const Folder& f : kFolders) {
            SCOPED_TRACE(std::string(f.name) + "/" + p.name);
            engine::Image image;
            ASSERT_TRUE(image.initWithFile(root() + f.name + "/" + p.name));
            // Follows the same rule as the sheet frames, rounded and at least 1, because even a
            // tiny picture must have a pixel in the 1x folder.
            EXPECT_EQ(image.getWidth(), std::max(1, static_cast<int>(std::lround(p.look.width * f.scale))));
            EXPECT_EQ(image.getHeight(), std::max(1, static_cast<int>(std::lround(p.look.height * f.scale))));
            // These pictures have no solid fill to measure, are too small, or are so light or dark
            // that the text filter below would throw their fill away. The size limit is in pixels:
            // a picture 20 wide is measured at 2x, where it has 40, but skipped at 1x.
            if (p.look.shape == assetgen::Shape::Soft || p.look.shape == assetgen::Shape::Shadow
                || p.look.shape == assetgen::Shape::Spotlight || p.look.style == assetgen::Style::Sky || p.look.alpha < 1
                || p.look.color.a < 1 || !p.look.path.empty() || p.look.width * f.scale < 24 || p.look.height * f.scale < 24
                || assetgen::luminance(p.look.color) > 0.8f || assetgen::luminance(p.look.color) < 0.15f)
                continue;
            // The fill is the asset's colour, give or take its gradient: the
            // median of the opaque pixels, leaving out label text (the rim
            // and the text are a minority).
            std::vector<int> channels[3];
            const auto& d = image.getData();
            // Four bytes a pixel: red, green, blue and alpha. Pixels below alpha 250 are left out,
            // since soft edges would pull the median away from the fill.
            for (std::size_t i = 0; i < d.size(); i += 4) {
                if (d[i + 3] < 250) continue;
                // Text is taken to be near white or near black in all three channels at once:
                // (240, 238, 236) is left out, while (240, 238, 200) still counts as fill.
                bool text = (d[i] > 235 && d[i + 1] > 235 && d[i + 2] > 235) || (d[i] < 30 && d[i + 1] < 30 && d[i + 2] < 30);
                if (text) continue;
                for (int c = 0; c < 3; ++c) channels[c].push_back(d[i + c]);
            }
            if (channels[0].size() < 50) continue;  // near-white or near-black pictures
            const float want[3] = {p.look.color.r, p.look.color.g, p.look.color.b};
            for (int c = 0; c < 3; ++c) {
                // nth_element puts the middle value in its sorted place and leaves the rest
                // unsorted, which is all a median needs. With 101 pixels that is index 50.
                std::nth_element(channels[c].begin(), channels[c].begin() + channels[c].size() / 2, channels[c].end());
                // Declared colours run from 0 to 1 and pixels from 0 to 255, so a declared 0.5
                // accepts a median from 87.5 to 167.5.
                EXPECT_NEAR(channels[c][channels[c].size() / 2], want[c] * 255, 40) << "channel " << c;
            }
            ++checked;
        }
    }
    // Counts pairs of picture and folder. It keeps the many skips above from quietly leaving
    // almost nothing checked.
    EXPECT_GT(checked, 80);
}

TEST(AssetTree, LabelledPicturesCarryReadableText)
{
    // Text is light over a darker fill or dark over a lighter one: a good
    // share of the pixels in the picture's middle differ strongly from the fill.
    for (const char* name : {"kw_bg.png", "Checklist/kw_diagnosis_opening.png", "Checklist/kw_btn_continue.png",
                             "kw_choose_btn_home.png", "plcollect/main/plmg_pl_top_border.png", "kw_bg_balloon.png"}) {
        const PictureSpec* p = sources().pictures().find(name);
        ASSERT_NE(p, nullptr) << name;
        // The test only means something for a picture that declares a label, so one that has lost
        // its label fails here and not in the pixel count.
        ASSERT_FALSE(p->look.label.empty()) << name;
        engine::Image image;
        ASSERT_TRUE(image.initWithFile(root() + "ipad/" + name)) << name;
        int contrast = 0, total = 0;
        const auto& d = image.getData();
        // Looks at the middle half of the height and the middle three quarters of the width, away
        // from the rim. In a picture of 160 by 80 that is x from 20 to 139 and y from 20 to 59.
        for (int y = image.getHeight() / 4; y < image.getHeight() * 3 / 4; ++y)
            for (int x = image.getWidth() / 8; x < image.getWidth() * 7 / 8; ++x) {
                // Rows follow one another without padding, four bytes a pixel: at a width of 160,
                // pixel (2, 1) starts at byte (160 + 2) * 4 = 648.
                const std::uint8_t* px = &d[(static_cast<std::size_t>(y) * image.getWidth() + x) * 4];
                double lum = 0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2];
                double fill = 255 * assetgen::luminance(p->look.color);
                // Both values are on the 0 to 255 scale. The difference is taken without its sign,
                // so light text on a dark fill and dark text on a light one both count.
                if (std::fabs(lum - fill) > 90) ++contrast;
                ++total;
            }
        // Half a percent is enough, as letters cover little of a picture: of 4800 pixels looked
        // at, at least 25 must stand out.
        EXPECT_GT(contrast, total / 200) << name << ": no label to be seen";
    }
}

// Reads each declared sound as a plain WAVE file, checks its header and length, and uses the map
// of sample data to find two names that share one sound.
TEST(AssetTree, SoundsAreShortDistinctWaveData)
{
    std::map<std::string, std::string> seen;
    for (const assetgen::SoundSpec& s : sources().sounds().sounds()) {
        SCOPED_TRACE(s.name);
        std::string data = readFile(root() + "audio/" + s.name);
        // A plain WAVE header takes 44 bytes. The fixed offsets below all lie inside it, so
        // shorter data must stop the test before they are read.
        ASSERT_GE(data.size(), 44u);
        EXPECT_EQ(data.substr(0, 4), "RIFF");
        EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
        // WAVE numbers come lowest byte first: the bytes 0x22 0x56 read as 0x5622, which is 22050.
        // The cast to unsigned char keeps a byte above 127 from turning negative and spoiling the
        // sum.
        auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8)); };
        auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
        // In the WAVE header, offset 20 holds the format (1 is plain PCM), 22 the channels (one
        // here), 24 the sample rate and 34 the bits in a sample.
        EXPECT_EQ(u16(20), 1u);
        EXPECT_EQ(u16(22), 1u);
        EXPECT_EQ(u32(24), 22050u);
        EXPECT_EQ(u16(34), 16u);
        unsigned bytes = u32(40);
        // The samples must fill the file right up to its end, so both a cut-off file and extra
        // data after the samples fail.
        EXPECT_EQ(bytes + 44, data.size());
        // Two bytes a sample at 22050 samples a second, so 44100 bytes last one second.
        double seconds = bytes / 2.0 / 22050;
        EXPECT_GT(seconds, 0.04);
        EXPECT_LT(seconds, 8.0);
        // The key is the sample data without its header. When equal data is already there, emplace
        // adds nothing and returns the earlier entry, whose name goes into the message.
        auto [it, fresh] = seen.emplace(data.substr(44), s.name);
        EXPECT_TRUE(fresh) << "same sound data as " << it->second;
    }
    EXPECT_GT(seen.size(), 100u);
}

// Checks each particle file as data, without running it: it must parse, hold every numeric key,
// and name a texture that decodes in both folders.
TEST(AssetTree, ParticleFilesCarryEveryKeyAndALoadableTexture)
{
    const std::vector<std::string>& keys = assetgen::ParticleSources::numericKeys();
    // Pins the length of the key list itself, because a key lost from it would only make the loop
    // below check less.
    ASSERT_EQ(keys.size(), 50u);
    for (const assetgen::ParticleSpec& p : sources().particles().particles()) {
        SCOPED_TRACE(p.name);
        bool ok = false;
        engine::Value v = engine::parsePlist(readFile(root() + p.name), &ok);
        ASSERT_TRUE(ok);
        const engine::ValueMap& m = v.asValueMap();
        for (const std::string& k : keys) EXPECT_TRUE(m.count(k)) << k;
        // With no particles, or with a life of 0, a file would load and yet show nothing.
        EXPECT_GE(engine::valueForKey(m, "maxParticles").asInt(), 1);
        EXPECT_GT(engine::valueForKey(m, "particleLifespan").asDouble(), 0);
        // The file names its texture without a resolution folder, so the same name has to decode
        // from both.
        std::string texture = engine::valueForKey(m, "textureFileName").asString();
        for (const Folder& f : kFolders) {
            engine::Image image;
            EXPECT_TRUE(image.initWithFile(root() + f.name + "/" + texture)) << texture;
        }
    }
    // The files the scenes load, named as they load them.
    for (const char* name : {"spongeBubbles.plist", "hairdryerAirParticle.plist", "smoke.plist", "hammerParticle.plist",
                             "perfumeSmoke.plist", "Particles/smokeParticle.plist", "Particles/confettiExplosionParticle.plist",
                             "Particles/splashParticle.plist", "Particles/waterHoseParticle.plist"}) {
        bool found = false;
        for (const assetgen::ParticleSpec& p : sources().particles().particles()) found = found || p.name == name;
        EXPECT_TRUE(found) << name;
    }
}

// What a particle file must show once loaded. The three flags are compared both ways, so a false
// demands the opposite: a system marked as not falling fails if its gravity points down. Both ends
// of the angle range are allowed.
struct ParticleLook {
    const char* name;
    bool burst;        // a short burst (restarted by the scene) rather than endless
    bool falls;        // gravity pulls down
    bool additive;
    std::function<bool(const engine::Color4F&)> colour;  // the start colour
    float angleFrom, angleTo;                            // where it is thrown
};

TEST(AssetTree, ParticleFilesLookLikeTheirNames)
{
    // The predicates compare channels instead of asking for one exact colour, which leaves room to
    // tune the files. For fiery, (1, 0.6, 0.2) passes and (0.6, 1, 0.2) does not; any accepts
    // everything.
    auto light = [](const engine::Color4F& c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; };
    auto grey = [](const engine::Color4F& c) { return std::fabs(c.r - c.g) < 0.1f && std::fabs(c.g - c.b) < 0.1f; };
    auto blue = [](const engine::Color4F& c) { return c.b >= c.r && c.b >= c.g && c.b > 0.8f; };
    auto pink = [](const engine::Color4F& c) { return c.r > c.g + 0.2f && c.b > c.g; };
    auto fiery = [](const engine::Color4F& c) { return c.r > c.g && c.g > c.b; };
    auto any = [](const engine::Color4F&) { return true; };
    const ParticleLook looks[] = {
        {"spongeBubbles.plist", false, false, false, light, 0, 360},
        {"hairdryerAirParticle.plist", false, false, false, light, 170, 190},
        {"smoke.plist", false, false, false, any, 60, 120},
        {"hammerParticle.plist", true, true, true, fiery, 0, 360},
        {"perfumeSmoke.plist", false, false, false, pink, 60, 120},
        {"Particles/smokeParticle.plist", false, false, false, grey, 75, 105},
        {"Particles/confettiExplosionParticle.plist", true, true, false, any, 30, 90},
        {"Particles/splashParticle.plist", true, true, false, blue, 60, 120},
        {"Particles/waterHoseParticle.plist", false, true, false, blue, 120, 180},
    };
    testsupport::EngineHarness harness;
    for (const ParticleLook& look : looks) {
        SCOPED_TRACE(look.name);
        engine::ParticleSystem* ps = engine::ParticleSystem::create(look.name);
        ASSERT_NE(ps, nullptr);
        // The shipped texture, not the engine's stand-in dot.
        const assetgen::ParticleSpec* particle = nullptr;
        // Finds the declaration behind the file, as the texture's declared size is needed to
        // recognise it below.
        for (const assetgen::ParticleSpec& p : sources().particles().particles())
            if (p.name == look.name) particle = &p;
        ASSERT_NE(particle, nullptr);
        const PictureSpec* texture = sources().pictures().find(particle->texture);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(ps->getTexture(), nullptr);
        // The harness with its default options is expected to load the 2x pictures, so a texture
        // declared 32 wide must have 64 pixels.
        EXPECT_EQ(ps->getTexture()->getContentSizeInPixels().width, static_cast<float>(texture->look.width * 2));
        // A burst lasts more than 0 and less than 2 seconds: 0.5 counts as one, while -1 or 2 does
        // not.
        EXPECT_EQ(look.burst, ps->getDuration() > 0 && ps->getDuration() < 2) << "duration " << ps->getDuration();
        EXPECT_EQ(look.falls, ps->getGravity().y < 0) << "gravity " << ps->getGravity().y;
        EXPECT_EQ(look.additive, ps->isBlendAdditive());
        EXPECT_TRUE(look.colour(ps->getStartColor()));
        EXPECT_GE(ps->getAngle(), look.angleFrom);
        EXPECT_LE(ps->getAngle(), look.angleTo);
        // On screen (the scenes halve the sizes): a few points to a few dozen.
        EXPECT_GE(ps->getStartSize() / 2, 2);
        EXPECT_LE(ps->getStartSize() / 2, 40);
        // The system is in no scene, so its time is moved on by hand: 30 steps of a sixtieth make
        // half a second. A burst must still have particles alive by then.
        for (int i = 0; i < 30; ++i) ps->update(1 / 60.0f);
        EXPECT_GT(ps->getParticleCount(), 0) << "nothing emitted";
    }
    // Confetti comes in many colours.
    engine::ParticleSystem* confetti = engine::ParticleSystem::create("Particles/confettiExplosionParticle.plist");
    ASSERT_NE(confetti, nullptr);
    // The start colour of confetti is not checked above, so the variety has to come from the
    // spread: each channel must vary by at least 0.3.
    EXPECT_GE(confetti->getStartColorVar().r, 0.3f);
    EXPECT_GE(confetti->getStartColorVar().g, 0.3f);
    EXPECT_GE(confetti->getStartColorVar().b, 0.3f);
}

TEST(AssetTree, TheFontMapNamesTheShippedFont)
{
    searchLikeTheGame("ipad");
    // Purged here and again at the end, so that font names resolve against this tree and no font
    // found here is carried into another test.
    engine::Label::purgeFonts();
    bool ok = false;
    engine::Value v = engine::parsePlist(readFile(root() + "fonts.plist"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(engine::valueForKey(v.asValueMap(), "Arial-BoldMT").asString(), "fonts/DejaVuSans-Bold.ttf");
    EXPECT_EQ(engine::Label::fontFileForName("Arial-BoldMT"), root() + "fonts/DejaVuSans-Bold.ttf");
    EXPECT_EQ(engine::Label::fontFileForName("Arial Rounded MT Bold"), root() + "fonts/DejaVuSans-Bold.ttf");
    // A made-up name must lead to the shipped font as well, so that a label with an unmapped font
    // still has one to draw with.
    EXPECT_EQ(engine::Label::fontFileForName("Anything Else"), root() + "fonts/DejaVuSans-Bold.ttf");
    // Compared byte for byte with the source font, so a damaged or shortened copy fails even
    // though its name resolves.
    EXPECT_EQ(readFile(root() + "fonts/DejaVuSans-Bold.ttf"), readFile(std::string(TOYTOWN_FONT_DIR) + "/DejaVuSans-Bold.ttf"));
    engine::Label::purgeFonts();
    engine::FileUtils::destroyInstance();
}

TEST(AssetTree, TheConfigurationHoldsEveryKeyTheGameAsksFor)
{
    bool ok = false;
    engine::Value v = engine::parsePlist(readFile(root() + "configuration.plist"), &ok);
    ASSERT_TRUE(ok);
    const engine::ValueMap& m = v.asValueMap();
    for (const char* key : {"APP_TITLE", "APP_IDENTIFIER", "APP_ID", "NOTIFICATION_FIRST", "NOTIFICATION_SECOND",
                            "NOTIFICATION_THIRD", "NOTIFICATION_FOURTH", "ADMOB_APP_ID_ANDROID",
                            "ADMOB_INTERSTITIAL_ANDROID", "ADMOB_BANNER_ANDROID"}) {
        // An assertion, because m.at below throws for a key that is not there.
        ASSERT_TRUE(m.count(key)) << key;
        EXPECT_TRUE(m.at(key).isString()) << key;
        EXPECT_FALSE(m.at(key).asString().empty()) << key;
    }
    EXPECT_EQ(m.at("APP_TITLE").asString(), "Toytown Clinic");
    // The store id is numeric (it goes into a review link).
    EXPECT_EQ(m.at("APP_ID").asString().find_first_not_of("0123456789"), std::string::npos);
    // A set keeps equal texts once, so four entries show that all the reminders differ.
    std::set<std::string> reminders;
    for (const char* key : {"NOTIFICATION_FIRST", "NOTIFICATION_SECOND", "NOTIFICATION_THIRD", "NOTIFICATION_FOURTH"})
        reminders.insert(m.at(key).asString());
    EXPECT_EQ(reminders.size(), 4u);
}

// The promotion documents, read with the same parser the game uses.
struct Item {
    // Maps a child element's name to its text. A repeated element keeps its last text, and an
    // empty one is stored as an empty string.
    std::map<std::string, std::string> fields;
    bool dropped = false;
};
struct Section {
    std::string title;
    std::vector<Item> items;
};

// Turns the document into sections and items in their order in the file. timestamp comes back as
// -1 when it is missing or not a number. A document without a root element returns early and
// leaves timestamp as the caller set it.
std::vector<Section> readDocument(const std::string& path, int& timestamp)
{
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
    std::vector<Section> out;
    tinyxml2::XMLElement* top = doc.RootElement();
    if (!top) return out;
    timestamp = -1;
    if (auto* t = top->FirstChildElement("timestamp")) t->QueryIntText(&timestamp);
    for (auto* s = top->FirstChildElement("section"); s; s = s->NextSiblingElement("section")) {
        Section section;
        // GetText gives null for an element without text, and a string must not be made from null.
        if (auto* t = s->FirstChildElement("title")) section.title = t->GetText() ? t->GetText() : "";
        for (auto* a = s->FirstChildElement("appitem"); a; a = a->NextSiblingElement("appitem")) {
            Item item;
            for (auto* c = a->FirstChildElement(); c; c = c->NextSiblingElement()) {
                const char* text = c->GetText();
                // An empty element, or enabled "false", drops the whole item.
                if (!text || (std::string(c->Name()) == "enabled" && std::string(text) == "false")) item.dropped = true;
                item.fields[c->Name()] = text ? text : "";
            }
            // A dropped item is kept and only flagged, so the test can report it along with its
            // section.
            section.items.push_back(item);
        }
        out.push_back(section);
    }
    return out;
}

TEST(AssetTree, ShippedPromotionDocumentsShowEveryItemWithAShippedPicture)
{
    std::string ownId;
    {
        bool ok = false;
        engine::Value v = engine::parsePlist(readFile(root() + "configuration.plist"), &ok);
        // Read from the shipped configuration instead of being written here, so the entry check
        // below follows a change of the identifier.
        ownId = engine::valueForKey(v.asValueMap(), "APP_IDENTIFIER").asString();
    }
    // Each document must pass on its own, so titles and ownEntry start afresh for each.
    for (const char* name : {"plcollectv2_android.xml", "plcollectv2_amazon.xml"}) {
        SCOPED_TRACE(name);
        int timestamp = -1;
        std::vector<Section> sections = readDocument(root() + name, timestamp);
        EXPECT_GT(timestamp, 0);
        std::set<std::string> titles;
        bool ownEntry = false;
        for (const Section& s : sections) {
            titles.insert(s.title);
            EXPECT_FALSE(s.items.empty()) << s.title;
            for (const Item& item : s.items) {
                EXPECT_FALSE(item.dropped) << s.title << ": an item the game would drop";
                // The two sides differ in type, so this makes a new string whose life the
                // reference extends; it does not point into the map.
                const std::string& image = item.fields.count("image_url") ? item.fields.at("image_url") : "";
                ASSERT_FALSE(image.empty()) << s.title;
                // With position 0, rfind can only match at the very start, which makes this a test
                // for a prefix.
                EXPECT_EQ(image.rfind("https://promo.example.com/", 0), 0u) << image;
                // Keeps what follows the last slash, so a path ending in "big/icon.png" gives
                // "icon.png".
                std::string file = image.substr(image.find_last_of('/') + 1);
                // Found in the folders the items search, in both resolutions.
                for (const Folder& f : kFolders) {
                    // One folder that has the file is enough. The empty name in the list stands
                    // for the resolution folder itself.
                    bool shipped = false;
                    for (const char* folder : {"plcollect/", "plcollect/plslide/", "plcollect/plmenuad/", "", "plcollect/main/"})
                        shipped = shipped || std::ifstream(root() + f.name + "/" + folder + file).good();
                    EXPECT_TRUE(shipped) << file << " is not shipped in " << f.name;
                }
                // A store link is optional; only one that is present has to start in one of the
                // two accepted ways.
                if (item.fields.count("appstore_url")) {
                    const std::string& url = item.fields.at("appstore_url");
                    EXPECT_TRUE(url.rfind("https://apps.example.com/", 0) == 0 || url.rfind("https://appstore.example.net/", 0) == 0) << url;
                }
                if (item.fields.count("app_local_url") && item.fields.at("app_local_url") == ownId) ownEntry = true;
            }
        }
        for (const char* role : {"big_ad", "sliding_ad", "menu_ad", "suggest", "mailing_list", "feedback"})
            EXPECT_TRUE(titles.count(role)) << role;
        // The six roles above are titles too, so this asks for at least two further sections with
        // titles of their own.
        EXPECT_GE(titles.size(), 8u) << "regular sections besides the roles";
        EXPECT_TRUE(ownEntry) << "the document lists this app itself, as the maker's documents do";
    }
}

// Sizes against the screens' layouts (design height 568, widths 320 to 426).
double heightOf(const char* name) { return sources().pictures().find(name)->look.height; }
// The declared width in points, before any resolution scale. Like heightOf it needs a name that is
// declared, since the result of find is used directly.
double widthOf(const char* name) { return sources().pictures().find(name)->look.width; }

TEST(AssetLayout, TrayButtonsFitTheTrayStep)
{
    const std::vector<std::vector<const char*>> trays = {
        {"teddy_eye", "map_btn_patch", "glove", "sponge", "xray_teddy"},
        {"tweezers", "towel", "glove", "hairdryer", "dollbox"},
        {"sponge", "map_btn_patch", "glove", "breath_spray", "pliers"},
        {"sponge", "battery", "innercog", "hammer", "arm"},
        {"pliers", "tweezers", "glove", "brillo_pad", "perfume"},
        {"sponge", "siren", "backlight", "light", "pump"},
        {"issue_plain", "sponge", "leg_lenny", "Focus_wheel", "map_btn_lens"},
    };
    // The step from one button to the next is 376 / 6.16, about 61.04 points. With the 2 points of
    // air asked for below, a button can be at most 59.04 high.
    const double step = 376 / 6.16, H = 568;
    double checklistButton = heightOf("Buttons/kw_work_btn_stars.png");
    // The x of the button centres. A checklist button 60 wide puts it at 36, so tray buttons up to
    // 72 wide stay on the screen.
    double trayX = 0.6 * widthOf("Buttons/kw_work_btn_stars.png");
    for (std::size_t level = 0; level < trays.size(); ++level)
        for (std::size_t i = 0; i < trays[level].size(); ++i) {
            std::string n = trays[level][i];
            // Names starting with map_btn have no work_btn part: "map_btn_patch" becomes
            // "Buttons/kw_map_btn_patch.png", while "glove" becomes
            // "Buttons/kw_work_btn_glove.png".
            std::string name = n.rfind("map_btn", 0) == 0 ? "Buttons/kw_" + n + ".png" : "Buttons/kw_work_btn_" + n + ".png";
            SCOPED_TRACE("level " + std::to_string(level + 1) + ": " + name);
            const PictureSpec* p = sources().pictures().find(name);
            ASSERT_NE(p, nullptr);
            // The whole list is compared, so a button that is also placed on a second sheet fails
            // too.
            EXPECT_EQ(p->sheets, std::vector<std::string>{"Misc.plist"});
            EXPECT_LE(p->look.height + 2, step) << "buttons would touch";
            EXPECT_GE(trayX - p->look.width / 2, 0) << "cut by the screen's left edge";
            // The top button stays clear of the checklist button above the tray.
            double top = (H / 2 - 270) + 376 - 0.39 * p->look.height + p->look.height / 2;
            // The tray runs from 14 to 390, and the top button's centre lies 0.39 of its height
            // below 390. A button 50 high therefore ends at 390 - 19.5 + 25 = 395.5, which must
            // stay under the lower edge of the checklist button centred at 476.
            EXPECT_LT(top, H / 2 + 192 - checklistButton / 2);
        }
}

TEST(AssetLayout, TheChecklistCardHoldsFiveRows)
{
    double cw = widthOf("Checklist/kw_checklist_tray_blank.png"), ch = heightOf("Checklist/kw_checklist_tray_blank.png");
    double rh = heightOf("Buttons/kw_work_btn_sponge.png");
    double box = heightOf("Checklist/kw_checklist_box.png");
    double cont = heightOf("Checklist/kw_btn_continue.png");
    double title = heightOf("Checklist/kw_checklist_text_patient.png");
    // The centre of row i measured up from the card's lower edge, with row 0 on top. On a card 400
    // high with rows of 50, row 0 is at 380 - 19.5 = 360.5 and each next one about 68.2 lower.
    auto rowY = [&](int i) { return 0.95 * ch - (ch / 6.16 * (i * 1.05) + 0.39 * rh); };
    // Five rows have four gaps. The distance between two centres must hold whichever is taller,
    // the row's picture or its box.
    for (int i = 0; i < 4; ++i) EXPECT_GE(rowY(i) - rowY(i + 1), std::max(rh, box)) << "rows " << i << " and " << i + 1 << " overlap";
    EXPECT_LE(rowY(0) + rh / 2, ch);
    // The continue button is centred at a twentieth of the card's height, so row 4 has to end
    // above that button's upper half.
    EXPECT_GE(rowY(4) - rh / 2, 0.05 * ch + cont / 2) << "the last row sits on the continue button";
    EXPECT_LE(cw, 320);
    // The card is centred on the screen and the title sits 0.04 of the card's height above its
    // upper edge. A card 400 high puts the title's centre at 284 - 200 + 416 = 500, which allows a
    // title up to 136 high.
    EXPECT_LE(568 / 2.0 - ch / 2 + 1.04 * ch + title / 2, 568) << "the title leaves the screen";
    // Box and row picture side by side, neither cut by the card.
    EXPECT_LE(0.35 * cw + widthOf("Buttons/kw_work_btn_sponge.png") / 2, 0.65 * cw - widthOf("Checklist/kw_checklist_box.png") / 2);
    EXPECT_GE(0.35 * cw - widthOf("Buttons/kw_work_btn_sponge.png") / 2, 0);
}

TEST(AssetLayout, MapButtonsAndPreviewsSitOnTheScreen)
{
    // The centre as fractions of the screen's width and height, and the scale the picture is drawn
    // at.
    struct Placed {
        const char* name;
        double fx, fy, scale;
    };
    const Placed placed[] = {
        {"kw_map_btn_1.png", 0.7, 0.098, 0.9},  {"kw_map_btn_2.png", 0.36, 0.06, 0.9},
        {"kw_map_btn_3.png", 0.5, 0.32, 0.85},  {"kw_map_btn_4.png", 0.678, 0.54, 0.9},
        {"kw_map_btn_5.png", 0.328, 0.63, 0.9}, {"kw_map_btn_6.png", 0.8, 0.675, 0.9},
        {"kw_map_btn_7.png", 0.9, 0.825, 0.9},  {"kw_map_btn_8.png", 0.5, 0.875, 0.9},
        {"kw_map_preview_level_1.png", 0.65, 0.28, 1}, {"kw_map_preview_level_2.png", 0.3, 0.26, 1},
        {"kw_map_preview_level_3.png", 0.41, 0.5, 1},  {"kw_map_preview_level_4.png", 0.595, 0.71, 1},
        {"kw_map_preview_level_5.png", 0.275, 0.8, 1}, {"kw_map_preview_level_6.png", 0.56, 0.75, 1},
        {"kw_map_preview_level_7.png", 0.66, 0.77, 1}, {"kw_map_preview_level_toystore.png", 0.7, 0.9, 1},
    };
    // The centre moves with the width while the picture keeps its size, so the narrowest screen is
    // the hardest. At 320 the button at 0.9 has 32 points to its right, so at scale 0.9 it can be
    // at most 71 wide.
    for (double W : {320.0, 378.0, 426.0})
        for (const Placed& p : placed) {
            SCOPED_TRACE(std::string(p.name) + " at width " + std::to_string(W));
            double w = widthOf(p.name) * p.scale, h = heightOf(p.name) * p.scale;
            double x = p.fx * W, y = p.fy * 568;
            EXPECT_GE(x - w / 2, 0);
            EXPECT_LE(x + w / 2, W);
            EXPECT_GE(y - h / 2, 0);
            EXPECT_LE(y + h / 2, 568);
        }
    // A lock covers its button exactly.
    for (int n = 2; n <= 8; ++n) {
        std::string b = "kw_map_btn_" + std::to_string(n) + ".png", l = "kw_map_btn_" + std::to_string(n) + "_grey.png";
        EXPECT_EQ(widthOf(b.c_str()), widthOf(l.c_str()));
        EXPECT_EQ(heightOf(b.c_str()), heightOf(l.c_str()));
    }
}

TEST(AssetLayout, BackgroundsCoverTheScreenAndPopUpsFitIt)
{
    for (const char* bg : {"androidLaunch.png", "intro/kw_intro_new_blurred_bg.png", "kw_map_sky.png", "kw_bg.png",
                           "kw_work_bg_blur_house.png", "kw_work_bg_blur_grass.png", "kw_work_bg_van.png",
                           "kw_work_bg_blur_park.png", "kw_work_bg_blur_candy.png", "kw_ambulance_bg_shadow.png",
                           "toy_work_bg_house_shadow.png", "kw_end_bg.png", "plcollect/main/plmg_off_white_bg_pl.png"}) {
        EXPECT_GE(widthOf(bg), 384) << bg;
        EXPECT_GE(heightOf(bg), 568) << bg;
    }
    double text = heightOf("Checklist/kw_diagnosis_text.png"), cont = heightOf("Checklist/kw_btn_continue.png");
    for (const PictureSpec& p : sources().pictures().pictures()) {
        // The prefix takes in each diagnosis panel, including ones added later. The text picture
        // shares it but is no panel; it is measured together with each of them below.
        if (p.name.rfind("Checklist/kw_diagnosis_", 0) != 0 || p.name == "Checklist/kw_diagnosis_text.png") continue;
        SCOPED_TRACE(p.name);
        EXPECT_LE(p.look.width, 320);
        // The text is centred on the panel's upper edge and the continue button on its lower one,
        // so half of each sticks out. A panel 400 high with text 60 high reaches 284 + 200 + 30 =
        // 514.
        EXPECT_LE(568 / 2.0 + p.look.height / 2 + text / 2, 568);
        EXPECT_GE(568 / 2.0 - p.look.height / 2 - cont / 2, 0);
    }
    // The menu tray of choices holds its 20 patches in rows of four.
    double bw = widthOf("kw_tray_border.png"), bh = heightOf("kw_tray_border.png");
    double item = heightOf("MenuItems/kw_teddy_patch_btn_1.png");
    // The first row is centred at 0.875 of the border's height, and the fifth lies four full item
    // heights lower, drawn at 0.8. In a border 300 high, items of 58 leave 262.5 - 232 - 23.2 =
    // 7.3 points, while items of 60 end 1.5 below the edge.
    EXPECT_GE(bh * 0.875 - 4 * item - 0.8 * item / 2, 0) << "the fifth row leaves the border";
    // The rightmost patch is centred at 0.8 of the border's width, so half of its drawn width has
    // to fit into the remaining fifth.
    EXPECT_LE(bw * 0.8 + 0.8 * widthOf("MenuItems/kw_teddy_patch_btn_1.png") / 2, bw);
}

} // namespace
