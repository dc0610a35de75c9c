// The renderer's start: the first one launches the application, a later
// one (a re-created rendering context) reloads the textures and posts
// "event_come_to_foreground" without touching the application.

#include "app/PLEvents.h"
#include "engine/director/Application.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Texture2D.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "platform/RendererGlue.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Every lifecycle callback adds to one shared counter, so a single number shows whether any of
// them ran. The counter sits outside the object because the factory gives the application away
// through a unique_ptr.
class CountingApplication : public engine::Application {
public:
    explicit CountingApplication(bool launches, int* calls) : _launches(launches), _calls(calls) {}
    bool applicationDidFinishLaunching() override
    {
        ++*_calls;
        return _launches;
    }
    void applicationDidEnterBackground() override { ++*_calls; }
    void applicationWillEnterForeground() override { ++*_calls; }

private:
    bool _launches;
    int* _calls;
};

// Writes a 4x4 opaque picture whose pixels are all (red, 255, 255, 255), so the first byte of the
// loaded pixels tells which version of the file was read. A failed ASSERT here returns from this
// helper only; the calling test goes on.
void writePng(const std::string& path, std::uint8_t red)
{
    std::vector<std::uint8_t> rgba(4 * 4 * 4, 255);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
    engine::Image image;
    ASSERT_TRUE(image.initWithRGBA(4, 4, rgba));
    ASSERT_TRUE(image.saveToPNG(path));
}

class RendererGlueTest : public testsupport::EngineTest {
protected:
    // The glue's state is static: without shutdown() the next test's first start would count as a
    // later one. The observer is registered under this fixture's address, so it has to go before
    // the fixture does.
    void TearDown() override
    {
        RendererGlue::shutdown();
        engine::NotificationCenter::getInstance()->removeAllObservers(this);
        EngineTest::TearDown();
    }
};

TEST_F(RendererGlueTest, FirstStartLaunchesLaterStartsReloadAndPost)
{
    int calls = 0;
    int comeToForeground = 0;
    engine::NotificationCenter::getInstance()->addObserver(this, PLEvents::kComeToForeground,
                                                           [&](engine::Ref* object) {
                                                               EXPECT_EQ(object, nullptr);
                                                               ++comeToForeground;
                                                           });
    // In the writable folder: textures load by name only from our own folders.
    const testsupport::TempDir& folder = h().dataDir();
    writePng(folder.file("swatch.png"), 10);
    engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(folder.file("swatch.png"));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->getPixels()[0], 10);

    // Both starts get this same factory. Had the second one launched another application, calls
    // would be 2.
    auto factory = [&calls] { return std::make_unique<CountingApplication>(true, &calls); };
    ASSERT_TRUE(RendererGlue::rendererStarted(factory));
    EXPECT_EQ(calls, 1);
    EXPECT_NE(RendererGlue::application(), nullptr);
    EXPECT_EQ(comeToForeground, 0);

    // The picture changed on disk; the lost context comes back from the files.
    writePng(folder.file("swatch.png"), 200);
    ASSERT_TRUE(RendererGlue::rendererStarted(factory));
    EXPECT_EQ(calls, 1) << "no application operation runs";
    EXPECT_EQ(comeToForeground, 1);
    // The pointer was taken before the file changed, so 200 here means the existing texture object
    // was refilled. A new object in the cache would leave this one at 10.
    EXPECT_EQ(texture->getPixels()[0], 200) << "reloaded in place";
}

TEST_F(RendererGlueTest, AFailedLaunchLeavesNoApplication)
{
    int calls = 0;
    EXPECT_FALSE(RendererGlue::rendererStarted([&calls] { return std::make_unique<CountingApplication>(false, &calls); }));
    EXPECT_EQ(RendererGlue::application(), nullptr);
    // The refused launch left no application, so this is a first start again and needs a factory.
    EXPECT_FALSE(RendererGlue::rendererStarted(nullptr));
    // One log entry for the refused launch and one for the null factory.
    EXPECT_EQ(h().countLog("RendererGlue"), 2);
}

} // namespace
