// Entering and leaving the map: the music it starts, what it posts and
// counts on entry (the rate prompt's timing), the textures it reloads, and
// the clean-up that leaves nothing running behind it.

#include "tests/scenes/map_fixture.h"

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Ref.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/scheduler/Scheduler.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using maptest::MapTest;
using maptest::Stored;
using Op = RecordingAudioEngine::Op;

namespace {

// Stops short of the closing parenthesis, so the tests do not depend on what the logged line holds
// after force=0.
const char* kPrompt = "PLRateAppDialog::show(force=0";

// Adds a way back into the map that keeps the stored settings. openMap first writes all seven
// settings of Stored and so resets the visit counter, while some tests here need visits that build
// on what the last one left.
class MapEntryTest : public MapTest {
protected:
    // Another visit with the stored settings as they are now.
    ChooseScene* enterAgain()
    {
        // The new map is built in this call's argument; the director makes the switch in the frame
        // that follows, so map() is asked after it.
        Director::getInstance()->replaceScene(ChooseScene::scene());
        h().frame();
        return map();
    }
};

// The counter starts at 0 and goes up by one on each entry, so entry n reads n: 0, 5 and 10
// prompt, and twelve entries leave 12. The value is tested before it is raised; tested afterwards,
// it would prompt on entries 4 and 9 instead.
TEST_F(MapEntryTest, RatePromptOnEntriesWhereTheCounterWasAMultipleOfFive)
{
    openMap({.progression = 4, .previewNumber = 1, .introSequenceDone = true});
    std::vector<int> promptedAt;
    for (int entry = 0; entry < 12; ++entry) {
        // Entry 0 is the visit that openMap has already made.
        if (entry > 0) {
            ASSERT_NE(enterAgain(), nullptr);
        }
        // The log still holds the lines of earlier visits, so each visit is measured against the
        // count at its start.
        const int before = h().countLog(kPrompt);
        h().advance(0.2);
        EXPECT_EQ(h().countLog(kPrompt), before) << "not before 0.25 s";
        h().advance(0.1);
        // 0.2 s and 0.1 s together pass the 0.25 s delay, so a prompt due on this visit has been
        // logged by now.
        if (h().countLog(kPrompt) > before) promptedAt.push_back(entry);
    }
    EXPECT_EQ(promptedAt, (std::vector<int>{0, 5, 10}));
    EXPECT_EQ(store()->getIntegerForKey("chooseSceneCounter"), 12);
}

// Each case starts from counter 0, a multiple of five, so something other than the counter has to
// hold the prompt back. Coming back with NextLevel set still counts the visit (0 becomes 1); at
// progression 3 or 0 the visit is not counted at all.
TEST_F(MapEntryTest, NoRatePromptBackFromALevelOrBeforeTheFourthLevel)
{
    struct Case {
        Stored stored;
        int counterAfter;
    };
    const Case cases[] = {
        {{.progression = 5, .previewNumber = 1, .nextLevel = true, .introSequenceDone = true}, 1},
        {{.progression = 3, .previewNumber = 1, .introSequenceDone = true}, 0},
        {{.progression = 0, .previewNumber = 1}, 0},
    };
    for (const Case& c : cases) {
        openMap(c.stored);
        h().advance(0.5);
        EXPECT_EQ(h().countLog(kPrompt), 0) << c.stored.progression;
        EXPECT_EQ(store()->getIntegerForKey("chooseSceneCounter"), c.counterAfter) << c.stored.progression;
    }
    // Declined for good: the map's request is not honoured; the counter still counts.
    store()->setBoolForKey("neverShowRateAppDialogAgain", true);
    // openMap does not write the key set above, so it stays in force. It does put the counter back
    // to 0, where progression 4 would otherwise prompt.
    openMap({.progression = 4, .previewNumber = 1, .introSequenceDone = true});
    h().advance(0.5);
    EXPECT_EQ(h().countLog(kPrompt), 0);
    EXPECT_EQ(store()->getIntegerForKey("chooseSceneCounter"), 1);
}

// The counter holds at 2147483647, since one more would overflow an int. Its remainder by five is
// 2, so a counter resting there does not prompt.
TEST_F(MapEntryTest, TheVisitCounterStopsAtTheLargestInteger)
{
    const int largest = std::numeric_limits<int>::max();
    openMap({.progression = 4, .previewNumber = 1, .introSequenceDone = true, .chooseSceneCounter = largest});
    h().advance(0.5);
    EXPECT_EQ(store()->getIntegerForKey("chooseSceneCounter"), largest);
    EXPECT_EQ(h().countLog(kPrompt), 0) << "the largest int is no multiple of five";
    // Enters on the value the first visit left, not on a rewritten one, so the limit has to hold
    // twice in a row.
    enterAgain();
    h().advance(0.5);
    EXPECT_EQ(store()->getIntegerForKey("chooseSceneCounter"), largest);
}

// Counter 0 and progression 6 would prompt at 0.25 s. The clean-up is called at 0.1 s and no scene
// change follows, so the map stays on screen past the due time and the clean-up alone has to
// cancel the waiting prompt.
TEST_F(MapEntryTest, LeavingWithinAQuarterSecondDropsThePrompt)
{
    openMap({.progression = 6, .previewNumber = 1, .introSequenceDone = true});
    h().advance(0.1);
    NotificationCenter::getInstance()->postNotification("kReplaceSceneCalled");
    h().advance(0.5);
    EXPECT_EQ(h().countLog(kPrompt), 0);
}

TEST_F(MapEntryTest, EntryPostsTheSceneChangeAndTheAnalyticsEvent)
{
    // Stored before openMap because the event goes out while the map is being entered; write()
    // leaves this key as it is.
    store()->setBoolForKey("kIsFirebaseEnabledKey", true);
    openMap({.progression = 1, .previewNumber = 1, .introSequenceDone = true});
    EXPECT_EQ(h().countTrace("event PLCOLLECT_SCENE_CHANGE"), 1);
    EXPECT_EQ(h().countTrace("PLFirebaseHelper.logFirebaseEvent(Entered_ChooseScene)"), 1);
}

// The outcome depends on the inputs together: music that already plays is left alone when the
// player comes from the title, but restarted with the theme song when coming from a level, and
// muting overrides both.
struct MusicCase {
    const char* name;
    bool fromTitle;      // _isChooseSceneOrIntroScene when the map is built
    const char* playing; // music playing then ("" none)
    bool soundDisabled;
    bool starts;         // the theme song is started (again)
};

void PrintTo(const MusicCase& c, std::ostream* os) { *os << c.name; }

class MapMusicTest : public MapTest, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(MapMusicTest, ThemeSongRules)
{
    const MusicCase& c = GetParam();
    RecordingAudioEngine& audio = h().audio();
    if (*c.playing) audio.playBackgroundMusic(c.playing, true);
    // The earlier music is set up first and its calls are then dropped, so the counts below hold
    // only what the map itself asks for.
    audio.clearCalls();
    MenuClass::_isChooseSceneOrIntroScene = c.fromTitle;

    openMap({.progression = 1, .previewNumber = 1, .introSequenceDone = true, .soundDisabled = c.soundDisabled});
    EXPECT_EQ(audio.countOf(Op::PlayMusic, "audio/kw_themesong.mp3"), c.starts ? 1u : 0u);
    if (c.starts) {
        EXPECT_TRUE(audio.lastCall(Op::PlayMusic)->loop);
        EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.7f);
    }
    // Muted, the map leaves the volume alone too; it does not start the song at volume zero.
    if (c.soundDisabled) {
        EXPECT_EQ(audio.countOf(Op::SetMusicVolume), 0u);
    }
    // Entering leaves the flag set whatever it was before. The clean-up turns it off again, which
    // is how a later visit can tell that it comes from a level.
    EXPECT_TRUE(MenuClass::_isChooseSceneOrIntroScene);
}

// The second and fifth rows differ only in muting, the third and fourth only in whether music
// plays, so each pair pins down one input.
INSTANTIATE_TEST_SUITE_P(
    Music, MapMusicTest,
    ::testing::Values(MusicCase{"FromALevelRestartsWhateverPlays", false, "audio/kw_theme_music_loop_radio.mp3", false, true},
                      MusicCase{"FromALevelInSilence", false, "", false, true},
                      MusicCase{"FromTheTitleKeepsTheSongPlaying", true, "audio/kw_themesong.mp3", false, false},
                      MusicCase{"FromTheTitleInSilence", true, "", false, true},
                      MusicCase{"MutedStartsNothing", false, "", true, false}),
    [](const ::testing::TestParamInfo<MusicCase>& info) { return std::string(info.param.name); });

TEST_F(MapEntryTest, ReloadsItsSheetUnlessInTheBackground)
{
    openMap({.progression = 1, .previewNumber = 1, .introSequenceDone = true});
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    ASSERT_TRUE(frames->isSheetLoaded("choose.plist"));
    // With the sheet taken out by hand, finding it loaded later can only be the work of the map's
    // handler.
    frames->removeSpriteFramesFromFile("choose.plist");

    // The flag is stored before the post because the handler acts on it at the moment the
    // notification arrives.
    store()->setBoolForKey("APP_IN_BACKGROUND", true);
    NotificationCenter::getInstance()->postNotification("WILL_ENTER_FOREGROUND");
    EXPECT_FALSE(frames->isSheetLoaded("choose.plist"));
    EXPECT_EQ(h().countLog("RELOAD TEXTURES CALLED BUT IN BACKGROUND!!"), 1);

    store()->setBoolForKey("APP_IN_BACKGROUND", false);
    NotificationCenter::getInstance()->postNotification("TEXTURE_CACHE_PURGED");
    EXPECT_TRUE(frames->isSheetLoaded("choose.plist"));
    // Looks up a single frame as well, so the sheet is not merely marked as loaded.
    EXPECT_NE(frames->findSpriteFrame("kw_map_character_toy_ambulance.png"), nullptr);
    EXPECT_EQ(h().countLog("RELOADING SPRITE CACHE AFTER PURGE CLEAN UP!!"), 1);
}

// The checks follow the post with no frame in between, so the clean-up has to finish inside the
// notification. It only stops things: the layer itself lives on until its scene is replaced.
TEST_F(MapEntryTest, CleanUpStopsEverythingAndTheReplacedMapIsDestroyed)
{
    ChooseScene* m = openMap({.progression = 5, .previewNumber = 1, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    h().advance(0.5);
    tapOn(h(), mapLevelButton(h(), 5));
    ASSERT_TRUE(mapDriving(h()));
    // The hum starts 1.3 s into a drive and a drive lasts at least 1.8 s, so about 1.5 s in, the
    // loop is playing and the ambulance is still on the road.
    h().advance(1.5);   // the engine hums
    const RecordingAudioEngine::Call* loop = h().audio().lastCall(Op::PlayEffect);
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(loop->path, "audio/kw_map_ambulance_loop.wav");
    const unsigned int loopId = loop->id;

    // What the settings menu's home button posts before it leaves.
    NotificationCenter* events = NotificationCenter::getInstance();
    events->postNotification("kReplaceSceneCalled");
    EXPECT_FALSE(MenuClass::_isChooseSceneOrIntroScene);
    EXPECT_FALSE(h().audio().isEffectPlaying(loopId));
    EXPECT_EQ(mapAmbulance(h())->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(Director::getInstance()->getTouchDispatcher()->hasDelegate(m));
    EXPECT_FALSE(events->hasObserver(m, "kReplaceSceneCalled"));
    EXPECT_FALSE(events->hasObserver(m, "WILL_ENTER_FOREGROUND"));
    // Caught between two stops, the ambulance has to stay there and not jump on to its goal.
    const Vec2 stoppedAt = mapAmbulance(h())->getPosition();
    h().advance(1);
    EXPECT_EQ(mapAmbulance(h())->getPosition(), stoppedAt);

    EXPECT_EQ(h().countLog("Choose Scene deconstructor!!"), 0);
    Director::getInstance()->replaceScene(Scene::create());
    h().frame();
    h().frame();
    EXPECT_EQ(h().countLog("Choose Scene deconstructor!!"), 1);
}

// kReplaceSceneCalled is not posted here, so destruction alone has to end the map's observing.
TEST_F(MapEntryTest, AMapLeftWithoutItsCleanUpIsStillDestroyed)
{
    openMap({.progression = 2, .previewNumber = 2, .introSequenceDone = true});
    h().advance(0.5);
    Director::getInstance()->replaceScene(Scene::create());
    h().frame();
    h().frame();
    EXPECT_EQ(h().countLog("Choose Scene deconstructor!!"), 1);
    EXPECT_EQ(NotificationCenter::getInstance()->observerCount("kReplaceSceneCalled"), 0u);
}

// A map observes from its construction, not from the moment it is shown, so even one that never
// runs has to unregister when it is destroyed.
TEST_F(MapEntryTest, AMapBuiltAndDroppedUnseenStopsObserving)
{
    // A scene change that is itself replaced before it runs drops the map
    // without its clean-up.
    openMap({.progression = 2, .previewNumber = 2, .introSequenceDone = true});
    NotificationCenter* events = NotificationCenter::getInstance();
    const char* observed[] = {"WILL_ENTER_FOREGROUND", "TEXTURE_CACHE_PURGED", "kReplaceSceneCalled"};
    std::vector<std::size_t> before;
    // The map on screen observes these names too, so later counts are compared with this starting
    // point and not with zero.
    for (const char* name : observed) before.push_back(events->observerCount(name));
    {
        Scene* unseen = ChooseScene::scene();
        (void)unseen;
    }
    EXPECT_EQ(events->observerCount("WILL_ENTER_FOREGROUND"), before[0] + 1);
    // Nothing has retained the unseen scene, so emptying the pool frees it together with its
    // layer. Just one destructor line is expected, because the director still holds the map on
    // screen.
    AutoreleasePool::current().clear();
    EXPECT_EQ(h().countLog("Choose Scene deconstructor!!"), 1);
    // A registration left behind under one of the names would send the posts below to a freed
    // layer.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(events->observerCount(observed[i]), before[i]) << observed[i];
    // Reaches only the map on screen.
    for (const char* name : observed) events->postNotification(name);
}

} // namespace
