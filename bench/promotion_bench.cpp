// The promotion system's costs on the main thread:
// - BM_PromotionParseAndLayout: read a 1,000-item promotion document into
//   the model and lay the more-games screen out (pictures ship with the
//   app, so layout includes placing them);
//   (BM_PromotionParseOnly and BM_PromotionLayoutOnly split it);
// - BM_MoreGamesScrollFrame: one frame of the open screen while it scrolls,
//   update and software drawing at 640x1136, with 200 item pictures loaded
//   from the picture cache.
#include "app/PLKeys.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/net/HttpClient.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/TextureCache.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/ScrollView.h"
#include "promotion/PLCollect.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace engine;

namespace {

// Shipped file names for uncached documents. Item i takes entry i % 6, so a change in the number
// of names needs the same change to that 6.
const char* kShippedIcons[] = {"icon_examplebakery.png", "icon_examplegarden.png", "icon_exampletrains.png",
                               "icon_examplepuddles.png", "icon_examplecastle.png", "icon_examplezoo.png"};

// Builds the document as one string, cutting the items into sections of 50. 120 items give
// sections of 50, 50 and 20, and zero items give a document without sections.
std::string document(int items, bool cachedPictures)
{
    std::string x = "<plcollect><timestamp>900</timestamp><mode>collection</mode>";
    const int perSection = 50;
    for (int s = 0; s * perSection < items; ++s) {
        x += "<section><title>Section " + std::to_string(s) + "</title><color>green</color>";
        for (int i = s * perSection; i < std::min(items, (s + 1) * perSection); ++i) {
            // Cached names must match the pic_ files that BM_MoreGamesScrollFrame writes into the
            // session folder.
            const std::string picture =
                cachedPictures ? "pic_" + std::to_string(i) + ".png" : kShippedIcons[i % 6];
            x += "<appitem><enabled>true</enabled><app_name>App " + std::to_string(i) +
                 "</app_name><image_url>http://127.0.0.1:1/" + picture + "</image_url><app_local_url>app" +
                 std::to_string(i) + "</app_local_url><app_bundleID>com.example.app" + std::to_string(i) +
                 "</app_bundleID><appstore_url>https://apps.example.com/" + std::to_string(i) +
                 "</appstore_url><app_title>app</app_title><app_status>new</app_status></appitem>";
        }
        x += "</section>";
    }
    return x + "</plcollect>";
}

// The engine as the game runs it, with a fresh writable folder.
struct Session {
    std::string dir;
    explicit Session(const std::string& doc)
    {
        setLogToStderr(false);
        setLogSink([](const std::string&) {});
        // The process id keeps two runs at the same time apart. Sessions within one process share
        // the path, so each starts by removing what is there and must be gone before the next one
        // is built.
        dir = std::filesystem::temp_directory_path() / ("promotion_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        FileUtils* files = FileUtils::getInstance();
        files->setResourceRoot(TOYTOWN_ASSET_ROOT "/");
        files->setSearchPaths({""});
        files->setSearchResolutionsOrder({"ipad"});
        files->setWritablePath(dir + "/");
        Director* director = Director::getInstance();
        director->setFrameSize(Size(640, 1136));
        director->setDesignResolutionSize(320, 568, ResolutionPolicy::NoBorder);
        // Both axes agree with this factor: 640 / 320 and 1136 / 568 are 2, so the NoBorder policy
        // crops nothing.
        director->setContentScaleFactor(2);
        director->runWithScene(Scene::create());
        director->startAnimation();
        // The temporary stream closes at the end of this statement, so the document is complete on
        // disk before a benchmark first asks for PLCollect.
        std::ofstream(dir + "/plcollectv2_remote.xml") << doc;
        PLCollect::setServerBaseURLOverride("http://127.0.0.1:1/");
    }
    // The singletons outlive a benchmark function, so they are taken down here to give the next
    // Session new ones. PLCollect goes first, while the engine services still exist. The pool is
    // emptied before the folder is deleted.
    ~Session()
    {
        PLCollect::destroyInstance();
        HttpClient::destroyInstance();
        Director::resetInstance();
        SpriteFrameCache::destroyInstance();
        TextureCache::destroyInstance();
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
        AutoreleasePool::current().clear();
        std::filesystem::remove_all(dir);
    }
};

void BM_PromotionParseAndLayout(benchmark::State& state)
{
    Session session(document(static_cast<int>(state.range(0)), false));
    PLCollect* collect = PLCollect::sharedInstance();
    for (auto _ : state) {
        // Puts the stored timestamp back to 0, below the 900 in the document, so that each pass
        // begins from the same stored value.
        UserDefault::getInstance()->setStringForKey(PLKeys::kConfigTimeStamp, "0");
        if (!collect->parseXmlConfig(false)) state.SkipWithError("document not taken");
        collect->loadAppSections();
        // This loop never runs the main loop, so the pool is emptied by hand. Otherwise
        // autoreleased objects would pile up from pass to pass and their release would go
        // unmeasured.
        AutoreleasePool::current().clear();
    }
    // The document for 1000 items holds 1000 / 50 = 20 sections, a figure to hold this counter
    // against.
    state.counters["sections"] = static_cast<double>(collect->getSections().size());
}
BENCHMARK(BM_PromotionParseAndLayout)->Arg(1000)->Unit(benchmark::kMillisecond);

// The two halves on their own: the reading (file, tinyxml2, model) and the layout.
void BM_PromotionParseOnly(benchmark::State& state)
{
    Session session(document(static_cast<int>(state.range(0)), false));
    PLCollect* collect = PLCollect::sharedInstance();
    for (auto _ : state) {
        UserDefault::getInstance()->setStringForKey(PLKeys::kConfigTimeStamp, "0");
        if (!collect->parseXmlConfig(false)) state.SkipWithError("document not taken");
        AutoreleasePool::current().clear();
    }
}
BENCHMARK(BM_PromotionParseOnly)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PromotionLayoutOnly(benchmark::State& state)
{
    Session session(document(static_cast<int>(state.range(0)), false));
    PLCollect* collect = PLCollect::sharedInstance();
    for (auto _ : state) {
        // No parse is called in this loop, so the time is that of the layout and of releasing what
        // it leaves in the pool.
        collect->loadAppSections();
        AutoreleasePool::current().clear();
    }
}
BENCHMARK(BM_PromotionLayoutOnly)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_MoreGamesScrollFrame(benchmark::State& state)
{
    // One number sets both the items and the pictures, so with 200 each item in the four sections
    // has its own file.
    const int pictures = static_cast<int>(state.range(0));
    Session session(document(pictures, true));
    for (int i = 0; i < pictures; ++i) {
        std::vector<std::uint8_t> rgba(64 * 64 * 4);
        for (std::size_t p = 0; p < rgba.size(); p += 4) {
            // Red wraps at 256, so picture 37 gets 259 - 256 = 3. Green stays in range for up to
            // 256 pictures. Blue follows the byte offset: a row is 256 bytes, so it climbs by 4 a
            // row and reaches 255 at the bottom.
            rgba[p] = static_cast<std::uint8_t>(i * 7);
            rgba[p + 1] = static_cast<std::uint8_t>(255 - i);
            rgba[p + 2] = static_cast<std::uint8_t>(p / 64);
            rgba[p + 3] = 255;
        }
        Image image;
        image.initWithRGBA(64, 64, rgba);
        // The files must be in place before the screen is shown below, since the items name them.
        image.saveToPNG(session.dir + "/pic_" + std::to_string(i) + ".png");
    }
    Director* director = Director::getInstance();
    director->mainLoop(1.0f / 60);   // the scene starts running
    PLCollect* collect = PLCollect::sharedInstance();
    collect->show(nullptr, true, "");
    // Gives the opened screen one frame before its visibility and scroll limits are read.
    director->mainLoop(1.0f / 60);
    if (!collect->isVisible()) state.SkipWithError("the screen did not open");
    ScrollView* view = collect->getScrollView();
    SoftwareRenderer canvas(640, 1136);
    canvas.useDirectorMapping();
    const float lo = view->minContainerOffset().y, hi = view->maxContainerOffset().y;
    float y = lo;
    // Counted once before the timed loop. A result below the number of pictures means that the
    // frames were measured with some thumbnails absent.
    int loaded = 0;
    for (const auto& section : collect->getSections())
        for (const auto& item : section->getAppItems()) loaded += item->getThumbLoaded();
    for (auto _ : state) {
        y += 6;   // 360 points a second
        // Past the upper limit the scroll jumps back to the lower one, so a run of whatever length
        // stays inside the content. If everything fits and both limits are equal, y returns to lo
        // each frame.
        if (y > hi) y = lo;
        view->setContentOffset(Vec2(0, y));
        director->mainLoop(1.0f / 60);
        canvas.drawTree(director->getRunningScene());
        benchmark::DoNotOptimize(canvas.getPixels());
    }
    // After the timed loop, so saving the last frame costs the measurement nothing. With the
    // variable unset, getenv gives null and no file is written.
    if (const char* out = std::getenv("PROMOTION_BENCH_FRAME")) canvas.saveToPNG(out, true);
    state.counters["pictures"] = loaded;
}
BENCHMARK(BM_MoreGamesScrollFrame)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
