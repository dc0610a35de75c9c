// The map as it is built: where the ambulance stands, which preview shows,
// which buttons carry locks, and the first-visit introduction up to the
// first level.

#include "tests/scenes/map_fixture.h"

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;
using namespace testsupport;
using maptest::MapTest;
using maptest::Stored;

namespace {

// Adds nothing to the fixture: the tests differ in the settings they pass to openMap. A default
// Stored stands for a fresh install, with its numbers at 0 and its switches off.
class MapLayoutTest : public MapTest {};

// Progression is 0 here, yet level 1 is open, so the locks begin at level 2 and seven of the eight
// levels carry one.
TEST_F(MapLayoutTest, FreshInstallStandsOnPointZeroShowsPreviewOneAndLocksSevenLevels)
{
    ChooseScene* m = openMap({});
    ASSERT_NE(m, nullptr);
    ASSERT_NE(mapAmbulance(h()), nullptr);
    EXPECT_EQ(mapAmbulance(h())->getTag(), 0);
    EXPECT_EQ(mapAmbulance(h())->getPosition(), m->pathPoint(0));
    // openMap wrote 0 under this key, so the 1 must come from the map itself.
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 1) << "a fresh install stores preview 1";

    // Gives the preview time to finish appearing; the full opacity and the balloon's scale of 1
    // below are its settled values.
    h().advance(0.5);
    for (int level = 1; level <= ChooseScene::kLevelCount; ++level) {
        MenuItem* preview = mapPreview(h(), level);
        ASSERT_NE(preview, nullptr) << level;
        EXPECT_EQ(preview->isVisible(), level == 1) << level;
    }
    EXPECT_EQ(mapPreview(h(), 1)->getOpacity(), 255);
    EXPECT_EQ(mapPreview(h(), 1)->getChildByTag(ChooseScene::kBigBalloonTag)->getScale(), 1.0f);

    // Has to end the test on a wrong size, because the loop below indexes the list. The locks come
    // in level order without level 1: index 0 belongs to level 2 and index 6 to level 8.
    ASSERT_EQ(mapLocks(h()).size(), 7u);
    for (int level = 2; level <= ChooseScene::kLevelCount; ++level)
        EXPECT_EQ(mapLocks(h())[level - 2]->getParent(), mapLevelButton(h(), level)) << level;
    EXPECT_EQ(named<Menu>(h(), "map/levels")->getTouchPriority(), -129);
    // Each menu can be reached by its tags and by its name, and both ways have to lead to the same
    // node.
    EXPECT_EQ(h().nodeByTagPath({ChooseScene::kLayerTag, ChooseScene::kLevelMenuTag}), named<Menu>(h(), "map/levels"));
    EXPECT_EQ(h().nodeByTagPath({ChooseScene::kLayerTag, ChooseScene::kPreviewMenuTag}), named<Menu>(h(), "map/previews"));
}

// The locked levels are listed in rising order, since the test compares whole lists.
struct LockCase {
    int progression;
    std::vector<int> locked;
};

class MapLockTest : public MapTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(MapLockTest, LevelsAboveProgressionCarryALock)
{
    const LockCase& c = GetParam();
    ChooseScene* m = openMap({.progression = c.progression, .previewNumber = 1, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    std::vector<int> locked;
    // With the levels in the outer loop, the result is in level order however mapLocks sorts its
    // list. A level with two locks would be listed twice and fail the comparison.
    for (int level = 1; level <= ChooseScene::kLevelCount; ++level)
        for (Node* lock : mapLocks(h()))
            if (lock->getParent() == mapLevelButton(h(), level)) locked.push_back(level);
    EXPECT_EQ(locked, c.locked);
}

// A level is locked when its number is above the progression, except that level 1 stays open: 0
// and 1 give the same list. Progression 9, one past the last level, locks no more than 8 does.
INSTANTIATE_TEST_SUITE_P(Progression, MapLockTest,
                         ::testing::Values(LockCase{0, {2, 3, 4, 5, 6, 7, 8}}, LockCase{1, {2, 3, 4, 5, 6, 7, 8}},
                                           LockCase{2, {3, 4, 5, 6, 7, 8}}, LockCase{5, {6, 7, 8}},
                                           LockCase{8, {}}, LockCase{9, {}}));

// Runs the whole introduction on one clock, so the waits add up and a changed delay shifts the
// checks after it.
TEST_F(MapLayoutTest, IntroductionPopsInThenPointsAtTheFirstPatient)
{
    ChooseScene* m = openMap({});
    ASSERT_NE(m, nullptr);
    Sprite* opening = named<Sprite>(h(), "introOpening");
    MenuItem* proceed = named<MenuItem>(h(), "introContinue");
    ASSERT_NE(opening, nullptr);
    ASSERT_NE(proceed, nullptr);

    // The level buttons wait for the introduction.
    tapOn(h(), mapLevelButton(h(), 1));
    EXPECT_FALSE(opening->isVisible());
    h().advance(0.5);
    EXPECT_EQ(runningSceneName(), "") << "the level buttons are off during the introduction";

    // 0.5 s and 0.9 s make 1.4 s, just past the panel's 1.3 s, which catches it visible but not
    // yet at full size.
    h().advance(0.9);   // 1.3 s after construction the panel pops in
    EXPECT_TRUE(opening->isVisible());
    EXPECT_NE(opening->getScale(), 1.0f) << "still popping in";
    // Not before it has fully popped in.
    tapOn(h(), proceed);
    // The early tap must change nothing: the panel stays and the hand does not appear.
    EXPECT_TRUE(opening->isVisible());
    EXPECT_FALSE(named<Sprite>(h(), "tutorialHand")->isVisible());

    h().advance(1.0);
    EXPECT_EQ(opening->getScale(), 1.0f);
    // Drops the sounds made so far, so the counts below belong to this tap and to what follows
    // from it.
    h().audio().clearCalls();
    tapOn(h(), proceed);
    EXPECT_EQ(h().audio().countOf(RecordingAudioEngine::Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 1u);
    EXPECT_TRUE(named<Sprite>(h(), "tutorialHand")->isVisible());
    EXPECT_EQ(h().nodeNamed("spotlight"), nullptr) << "the spotlight comes 1 s later";
    h().advance(0.5);
    EXPECT_FALSE(opening->isVisible());
    // 0.5 s and 0.6 s make 1.1 s since the tap, past the spotlight's 1 s; the start and stop
    // sounds have both been asked for by then.
    h().advance(0.6);
    ASSERT_NE(h().nodeNamed("spotlight"), nullptr);
    EXPECT_EQ(h().audio().countOf(RecordingAudioEngine::Op::PlayEffect, "audio/kw_map_ambulance_start.mp3"), 1u);
    EXPECT_EQ(h().audio().countOf(RecordingAudioEngine::Op::PlayEffect, "audio/kw_map_ambulance_stop.mp3"), 1u);
    // The ambulance shook in place.
    h().advance(1.5);
    // A shake that did not return to its starting point would leave the ambulance beside point 0;
    // the tolerance leaves room for rounding.
    EXPECT_NEAR(mapAmbulance(h())->getPositionX(), m->pathPoint(0).x, 0.01f);

    // The ambulance stands at the first patient's stop: its button opens the level at once.
    tapOn(h(), mapLevelButton(h(), 1));
    // Level 1's stop is point 0, so there is no road to cover, and the wait below is only for the
    // fade into the level.
    EXPECT_FALSE(mapDriving(h()));
    h().advance(1.6);
    EXPECT_EQ(runningSceneName(), "Level1");
    EXPECT_EQ(h().countTrace("scene entered Level1"), 1);
    expectNothingMissing();
}

// The introduction needs both an unset introSequenceDone and a progression of at most 1. The first
// two cases each break one condition, and the last meets both.
TEST_F(MapLayoutTest, NoIntroductionOnceItIsDoneOrPastTheFirstLevel)
{
    struct Case {
        Stored stored;
        bool intro;
    };
    const Case cases[] = {
        {{.progression = 0, .introSequenceDone = true}, false},
        {{.progression = 2, .introSequenceDone = false}, false},
        {{.progression = 1, .introSequenceDone = false}, true},
    };
    for (const Case& c : cases) {
        ChooseScene* m = openMap(c.stored);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(named<Sprite>(h(), "introOpening") != nullptr, c.intro) << c.stored.progression;
        // The level buttons must be off while the introduction shows and on without it; buttons
        // left off would leave the player stuck on the map.
        EXPECT_EQ(named<Menu>(h(), "map/levels")->isTouchEnabled(), !c.intro) << c.stored.progression;
    }
}

// The maker button is a child of the level menu but has a tag of its own, and a tap on it must not
// set off a drive as a level button can.
TEST_F(MapLayoutTest, MakerButtonOpensTheMoreGamesScreen)
{
    ChooseScene* m = openMap({.progression = 2, .previewNumber = 1, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    Node* maker = named<Menu>(h(), "map/levels")->getChildByTag(ChooseScene::kMakerButtonTag);
    ASSERT_NE(maker, nullptr);
    // Its top-left corner is the screen's.
    const Rect box = maker->getBoundingBox();
    EXPECT_FLOAT_EQ(box.getMinX(), 0);
    // Heights grow upwards, so the top edge is the box's largest y and has to equal the visible
    // height.
    EXPECT_FLOAT_EQ(box.getMaxY(), Director::getInstance()->getVisibleSize().height);
    tapOn(h(), maker);
    EXPECT_EQ(h().countTrace("PLCollect::show"), 1);
    EXPECT_FALSE(mapDriving(h()));
}

// Hiding has to restore the exact position. Otherwise each showing would start its bob from where
// the last one was cut off, and the preview would wander across the map.
TEST_F(MapLayoutTest, APreviewShownAndHiddenMidBobComesBackWhereItBelongs)
{
    ChooseScene* m = openMap({.progression = 5, .previewNumber = 1, .introSequenceDone = true});
    ASSERT_NE(m, nullptr);
    MenuItem* preview = mapPreview(h(), 3);
    // Preview 1 is the one showing, so preview 3 is still hidden and at rest when its position is
    // taken.
    const Vec2 home = preview->getPosition();
    // The different times cut the bob off at different points of its movement.
    for (const double shownFor : {0.5, 1.3, 0.7, 1.9}) {
        tapOn(h(), mapLevelButton(h(), 3));   // shows it
        h().advance(shownFor);
        ASSERT_TRUE(preview->isVisible());
        tapOn(h(), mapLevelButton(h(), 3));   // hides it, wherever its bob has taken it
        // Lets the hiding finish, so that the next round starts from a hidden preview and its
        // first tap shows it again.
        h().advance(0.4);
        ASSERT_FALSE(preview->isVisible());
        EXPECT_EQ(preview->getPosition(), home) << shownFor;
    }
}

} // namespace
