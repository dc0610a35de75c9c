// The ambulance on the road: which taps drive it where, how long a drive
// takes, which way it faces, the drive on from a finished level, and the
// taps it ignores on the way.

#include "tests/scenes/map_fixture.h"

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using maptest::MapTest;
using maptest::Stored;
using Op = RecordingAudioEngine::Op;

namespace {

// The road as the town is drawn: fractions of the background.
const Vec2 kRoad[24] = {
    {0.52f, 0.16f}, {0.40f, 0.13f}, {0.27f, 0.14f}, {0.22f, 0.22f}, {0.30f, 0.27f}, {0.42f, 0.27f},
    {0.39f, 0.33f}, {0.52f, 0.37f}, {0.64f, 0.36f}, {0.75f, 0.40f}, {0.66f, 0.47f}, {0.53f, 0.51f},
    {0.41f, 0.57f}, {0.27f, 0.56f}, {0.18f, 0.61f}, {0.28f, 0.68f}, {0.43f, 0.67f}, {0.58f, 0.67f},
    {0.72f, 0.68f}, {0.86f, 0.71f}, {0.75f, 0.78f}, {0.65f, 0.72f}, {0.55f, 0.76f}, {0.42f, 0.75f},
};

class MapDriveTest : public MapTest {
protected:
    // The road point in the background's space, from the table above.
    Vec2 roadPoint(int index) const
    {
        index = std::clamp(index, 0, 23);
        const Size bg = mapBackground(*harness)->getContentSize();
        return Vec2(kRoad[index].x * bg.width, kRoad[index].y * bg.height);
    }
    float roadLength(int from, int to) const
    {
        float length = 0;
        const int step = to >= from ? 1 : -1;
        for (int i = from; i != to; i += step) length += roadPoint(i).distance(roadPoint(i + step));
        return length;
    }
    // Frames until the ambulance stops (its drive and pause are over), at most `limit` seconds.
    double secondsUntilArrival(double limit = 10)
    {
        double t = 0;
        while (map() && mapDriving(h()) && t < limit) {
            h().frame();
            t += testsupport::EngineHarness::kFrame;
        }
        return t;
    }
    // The smallest scale the node shows, frame by frame, over `seconds`.
    float lowestScaleWithin(const Node* node, double seconds)
    {
        float lowest = node->getScale();
        for (double t = 0; t < seconds; t += testsupport::EngineHarness::kFrame) {
            h().frame();
            lowest = std::min(lowest, node->getScale());
        }
        return lowest;
    }
    // Fades into the level that a finished drive opened.
    void waitForLevel() { h().advance(1.6); }
};

TEST_F(MapDriveTest, RoadPointsFollowTheTownAndClampAtBothEnds)
{
    ChooseScene* m = openMap({.progression = 1, .previewNumber = 1, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 24; ++i) {
        EXPECT_NEAR(m->pathPoint(i).x, roadPoint(i).x, 1e-3) << i;
        EXPECT_NEAR(m->pathPoint(i).y, roadPoint(i).y, 1e-3) << i;
    }
    EXPECT_EQ(m->pathPoint(24), m->pathPoint(23));
    EXPECT_EQ(m->pathPoint(-3), m->pathPoint(0));
    const int stops[] = {0, 2, 6, 10, 12, 16, 20, 24};
    for (int level = 1; level <= 8; ++level) {
        EXPECT_EQ(ChooseScene::stopOfLevel(level), stops[level - 1]);
        EXPECT_EQ(ChooseScene::levelAtStop(stops[level - 1]), level);
    }
    EXPECT_EQ(ChooseScene::levelAtStop(5), 0);
}

// "Progression" 5, ambulance at point 0: the taps and where they lead.
struct TapCase {
    const char* name;
    std::vector<std::string> taps;   // "button N" or "preview N"
    int stop;                        // where the ambulance ends (-1: it does not move)
    const char* level;               // the scene that opens ("" none)
    std::vector<int> visiblePreviews;
    int previewNumber;
    bool drives = true;
};

void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }

class MapTapTest : public MapDriveTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(MapTapTest, ProgressionFiveFromPointZero)
{
    const TapCase& c = GetParam();
    ChooseScene* m = openMap({.progression = 5, .previewNumber = 1, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    // Read from the map layer itself: a level that opens at once fades the map out.
    Node* ambulance = testsupport::nodeNamed(m, "background/ambulance");
    auto preview = [m](int level) {
        return testsupport::nodeNamed(m, "previews/preview" + std::to_string(level));
    };
    ASSERT_NE(ambulance, nullptr);
    h().advance(0.5);
    for (const std::string& tap : c.taps) {
        const int level = std::stoi(tap.substr(tap.find(' ') + 1));
        MenuItem* item = tap.rfind("button", 0) == 0 ? mapLevelButton(h(), level) : mapPreview(h(), level);
        ASSERT_NE(item, nullptr) << tap;
        tapOn(h(), item);
        h().advance(0.5);
        if (mapDriving(h())) break;
    }
    std::vector<int> visible;
    for (int level = 1; level <= 8; ++level)
        if (preview(level)->isVisible()) visible.push_back(level);
    EXPECT_EQ(visible, c.visiblePreviews);
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), c.previewNumber);

    if (!c.drives) {
        EXPECT_EQ(ambulance->getNumberOfRunningActions(), 0u) << "no drive";
        EXPECT_EQ(ambulance->getTag(), 0);
        if (c.stop < 0) {
            h().advance(3);
            EXPECT_EQ(map(), m) << "nothing opens";
        } else {
            EXPECT_EQ(store()->getIntegerForKey("AmbulancePosition"), c.stop);
            waitForLevel();
            EXPECT_EQ(runningSceneName(), c.level);
        }
        return;
    }
    ASSERT_TRUE(mapDriving(h()));
    EXPECT_EQ(mapAmbulance(h())->getTag(), c.stop);
    secondsUntilArrival();
    EXPECT_EQ(store()->getIntegerForKey("AmbulancePosition"), c.stop);
    EXPECT_EQ(mapAmbulance(h())->getPosition(), m->pathPoint(c.stop));
    waitForLevel();
    EXPECT_EQ(runningSceneName(), c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, MapTapTest,
    ::testing::Values(TapCase{"ButtonThreeOnlyShowsItsPreview", {"button 3"}, -1, "", {3}, 3, false},
                      TapCase{"PreviewThreeDrivesToPointSix", {"button 3", "preview 3"}, 6, "Level3", {3}, 3},
                      TapCase{"ButtonFiveDrivesToPointTwelve", {"button 5"}, 12, "Level5", {5}, 5},
                      TapCase{"LockedButtonShowsItsPreviewWhichDoesNothing", {"button 7", "preview 7"}, -1, "", {7}, 7, false},
                      TapCase{"SecondTapHidesThePreview", {"button 3", "button 3"}, -1, "", {}, 3, false},
                      TapCase{"ButtonOneAtItsStopEntersAtOnce", {"button 1"}, 0, "Level1", {1}, 1, false}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// How long drives take: length / 180 points per second, never under 1.8 s,
// then a 0.3 s pause before the arrival.
struct DurationCase {
    int from;
    int level;
};

class MapDurationTest : public MapDriveTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(MapDurationTest, LengthOverSpeedWithAMinimum)
{
    const DurationCase& c = GetParam();
    ChooseScene* m = openMap({.progression = 9, .previewNumber = c.level, .ambulancePosition = c.from,
                              .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mapAmbulance(h())->getPosition(), m->pathPoint(c.from)) << "stop 24 stands on point 23";
    h().advance(0.5);

    const int stop = ChooseScene::stopOfLevel(c.level);
    tapOn(h(), mapPreview(h(), c.level));
    ASSERT_TRUE(mapDriving(h()));
    const float length = roadLength(c.from, stop);
    const float expected = std::max(1.8f, length / 180.0f);
    // The tap's release frame already ran one frame of the drive. The
    // ambulance reaches its stop after the drive, then pauses 0.3 s.
    const Vec2 end = m->pathPoint(stop);
    double reached = testsupport::EngineHarness::kFrame;
    while (mapAmbulance(h())->getPosition().distance(end) > 1e-3 && reached < 10) {
        h().frame();
        reached += testsupport::EngineHarness::kFrame;
    }
    EXPECT_NEAR(reached, expected, 1.5 * testsupport::EngineHarness::kFrame) << "length " << length;
    const double arrival = reached + secondsUntilArrival();
    EXPECT_NEAR(arrival, expected + 0.3, 2.5 * testsupport::EngineHarness::kFrame);
    EXPECT_EQ(store()->getIntegerForKey("AmbulancePosition"), stop);
}

INSTANTIATE_TEST_SUITE_P(Drives, MapDurationTest,
                         ::testing::Values(DurationCase{0, 2},     // neighbouring stop: the minimum holds
                                           DurationCase{10, 5},    // two points forward: the minimum holds
                                           DurationCase{0, 5},     // long, forward
                                           DurationCase{16, 3},    // long, backward
                                           DurationCase{24, 7}));  // from the last stop, read as point 23

TEST_F(MapDriveTest, TapsAreIgnoredWhileDriving)
{
    ChooseScene* m = openMap({.progression = 5, .previewNumber = 1, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    h().advance(0.5);
    tapOn(h(), mapLevelButton(h(), 5));
    ASSERT_TRUE(mapDriving(h()));
    h().advance(0.4);   // past the button's bounce
    h().audio().clearCalls();
    const float scale3 = mapLevelButton(h(), 3)->getScale();

    // The menus are off: a tap on a button reaches neither the menu nor its callback.
    tapOn(h(), mapLevelButton(h(), 3));
    tapOn(h(), mapPreview(h(), 5));
    // And the callback itself refuses while the ambulance drives.
    m->menuCloseCallback(mapLevelButton(h(), 3));
    m->menuCloseCallback(mapPreview(h(), 1));
    h().frame();

    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 0u);
    EXPECT_FALSE(mapPreview(h(), 3)->isVisible());
    EXPECT_EQ(mapLevelButton(h(), 3)->getScale(), scale3) << "no bounce";
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 5);
    EXPECT_EQ(mapAmbulance(h())->getTag(), 12);
    secondsUntilArrival();
    waitForLevel();
    EXPECT_EQ(runningSceneName(), "Level5");
}

TEST_F(MapDriveTest, FinishedLevelDrivesOnByItself)
{
    // Back from level 3's next button.
    ChooseScene* m = openMap(
        {.progression = 4, .previewNumber = 4, .ambulancePosition = 6, .nextLevel = true, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_EQ(mapAmbulance(h())->getTag(), 10);
    h().advance(0.5);
    EXPECT_TRUE(mapPreview(h(), 4)->isVisible());
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/kw_map_ambulance_start.mp3"), 1u);
    h().advance(1.0);
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/kw_map_ambulance_loop.wav"), 1u)
        << "the engine hums 1.3 s after the start";
    const RecordingAudioEngine::Call* loop = h().audio().lastCall(Op::PlayEffect);
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->loop);
    const unsigned int loopId = loop->id;

    secondsUntilArrival();
    EXPECT_FALSE(h().audio().isEffectPlaying(loopId)) << "the hum stops on arrival";
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/kw_map_ambulance_stop.mp3"), 1u);
    EXPECT_EQ(store()->getIntegerForKey("AmbulancePosition"), 10);
    waitForLevel();
    EXPECT_EQ(runningSceneName(), "Level4");
}

TEST_F(MapDriveTest, NoDriveOnWithoutANextLevelToGoTo)
{
    const Stored cases[] = {
        {.progression = 2, .previewNumber = 1, .nextLevel = true, .introSequenceDone = true},
        {.progression = 9, .previewNumber = 9, .ambulancePosition = 24, .nextLevel = true, .introSequenceDone = true},
        {.progression = 4, .previewNumber = 4, .ambulancePosition = 6, .nextLevel = false, .introSequenceDone = true},
    };
    for (const Stored& s : cases) {
        ChooseScene* m = openMap(s);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(mapDriving(h())) << s.previewNumber;
        EXPECT_EQ(mapAmbulance(h())->getTag(), s.ambulancePosition) << s.previewNumber;
    }
}

TEST_F(MapDriveTest, FacingFollowsTheRoadAndTheDirection)
{
    // The picture faces left; the road runs left from 0 to 3, right to 9,
    // left to 14, right to 19, then left. Forward drives follow that.
    struct Band {
        int low, high;     // road points bounding the band of heights
        bool flipForward;  // flip while driving forward
    };
    const Band bands[] = {{0, 3, false}, {3, 9, true}, {9, 14, false}, {14, 19, true}};

    for (const bool forward : {true, false}) {
        ChooseScene* m = forward ? openMap({.progression = 9, .previewNumber = 1, .introSequenceDone = true})
                                 : openMap({.progression = 9, .previewNumber = 1, .ambulancePosition = 20,
                                            .introSequenceDone = true});
        ASSERT_NE(m, nullptr);
        h().advance(0.5);
        if (forward) {
            tapOn(h(), mapLevelButton(h(), 7));
            h().advance(0.3);
            tapOn(h(), mapPreview(h(), 7));
        } else {
            tapOn(h(), mapPreview(h(), 1));
        }
        ASSERT_TRUE(mapDriving(h()));
        int checked[4] = {0, 0, 0, 0};
        while (mapDriving(h())) {
            h().frame();
            const float y = mapAmbulance(h())->getPositionY();
            for (int b = 0; b < 4; ++b) {
                const float lo = m->pathPoint(bands[b].low).y, hi = m->pathPoint(bands[b].high).y;
                if (y > lo + 1 && y < hi - 1) {
                    EXPECT_EQ(mapAmbulance(h())->isFlipX(), forward ? bands[b].flipForward : !bands[b].flipForward)
                        << "band " << b << " y " << y << (forward ? " forward" : " backward");
                    ++checked[b];
                }
            }
            // Nearer the bottom of the screen hides the ambulance.
            Node* factory = mapBackground(h())->getChildByTag(ChooseScene::kFactoryTag);
            ASSERT_NE(factory, nullptr);
            EXPECT_EQ(factory->getZOrder(), y > factory->getPositionY() ? 2 : 0);
        }
        for (int b = 0; b < 4; ++b) EXPECT_GT(checked[b], 0) << "band " << b << " was driven through";
    }
}

TEST_F(MapDriveTest, SecondTapDuringTheBounceOnlyTogglesThePreview)
{
    ChooseScene* m = openMap({.progression = 5, .previewNumber = 1, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    h().advance(0.5);
    MenuItem* button = mapLevelButton(h(), 3);
    const float scale = button->getScale();
    tapOn(h(), button);
    tapOn(h(), button);
    EXPECT_NEAR(lowestScaleWithin(button, 0.5), scale - 0.2f, 0.05f) << "one squash, not two";
    EXPECT_FLOAT_EQ(button->getScale(), scale);
    EXPECT_FALSE(mapPreview(h(), 3)->isVisible());
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 2u);
}

TEST_F(MapDriveTest, ABounceCutShortByHidingItsPreviewLetsTheNextTapBounce)
{
    // Level 5 is locked: its preview does nothing but bounce; the tap on
    // button 4 hides that preview while it still bounces.
    openMap({.progression = 3, .previewNumber = 5, .ambulancePosition = 6, .introSequenceDone = true});
    h().advance(0.5);
    Node* preview5 = h().nodeNamed("map/previews/preview5");
    Node* button4 = h().nodeNamed("map/levels/level4");
    Node* button2 = h().nodeNamed("map/levels/level2");
    ASSERT_TRUE(preview5 && button4 && button2);
    ASSERT_TRUE(preview5->isVisible());
    const float previewScale = preview5->getScale();
    tapOn(h(), preview5);
    h().advance(0.05);
    tapOn(h(), button4);
    h().advance(1.0);
    EXPECT_FALSE(preview5->isVisible());
    EXPECT_FLOAT_EQ(preview5->getScale(), previewScale) << "the hidden preview is not left squashed";

    const float scale = button2->getScale();
    tapOn(h(), button2);
    EXPECT_NEAR(lowestScaleWithin(button2, 0.5), scale - 0.2f, 0.05f) << "the map's buttons bounce again";
    EXPECT_FLOAT_EQ(button2->getScale(), scale);
}

TEST_F(MapDriveTest, EverySoundTheMapPlaysIsInTheAssets)
{
    ChooseScene* m = openMap({.progression = 9, .previewNumber = 1, .ambulancePosition = 6, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    h().advance(6);   // both fish jump at least once
    tapOn(h(), mapPreview(h(), 1));
    secondsUntilArrival();
    waitForLevel();
    std::vector<std::string> played;
    for (const RecordingAudioEngine::Call& call : h().audio().calls())
        if (call.op == Op::PlayEffect || call.op == Op::PlayMusic) played.push_back(call.path);
    for (const char* expected : {"audio/splash_1.mp3", "audio/splash_2.mp3", "audio/kw_map_ambulance_start.mp3",
                                 "audio/kw_map_ambulance_loop.wav", "audio/kw_map_ambulance_stop.mp3",
                                 "audio/kw_themesong.mp3"})
        EXPECT_NE(std::find(played.begin(), played.end(), expected), played.end()) << expected;
    for (const std::string& path : played)
        EXPECT_TRUE(FileUtils::getInstance()->isFileExist(path)) << path;
    expectNothingMissing();
}

} // namespace
