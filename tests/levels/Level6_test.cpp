// The fire engine's level, played by touches found in the node tree: from
// stop 6 on the map through the five treatments to the next button (shown
// as soon as the end starts), back to the map, which drives on to stop 7;
// the spraying water and its sound; the colour tray; the pump by taps and
// by pushes; home from every mode; twenty plays; a child's random play.

#include "app/GameApplication.h"
#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/Bone.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "levels/Level6.h"
#include "scenes/ChooseScene.h"
#include "tests/support/FireEnginePlayer.h"
#include "tests/support/GameTestHelpers.h"
#include "tests/support/LevelTest.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/RandomChild.h"
#include "tests/support/RobotPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"
#include "widgets/PLProgressTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::fireengine;
using Op = RecordingAudioEngine::Op;

namespace {

// The exact path is needed, because it is compared as a whole with the recorded calls and not
// searched for as a part.
constexpr const char* kSprayAmbience = "audio/fire_engine/kw_fire_spray_bg.wav";

// Fixture for the treatment, pump, home and random play tests. Besides touches and sounds it
// reaches into the running level through level(), so tests can read the mode, the pump count and
// the filled wheels directly. Nothing is kept between calls: the level, the bar and the tools are
// looked up anew each time, because leaving the level destroys them.
class Level6Test : public LevelTest {
protected:

    // Stop 6 stands at point 16 of the road.
    void enterFromTheMap() { ASSERT_TRUE(enterStopFromTheMap(6, 16)); }
    void enterAndDismiss()
    {
        // After this the tray can be used; half a second passes so that the closing diagnosis is
        // out of the way of the first touch.
        enterFromTheMap();
        ASSERT_TRUE(dismissDiagnosis(h()));
        h().advance(0.5);
    }
    // The water's sound plays now.
    bool sprayHeard() const
    {
        // The list of playing sounds holds only ids, so each id is matched with the recorded call
        // that started it to learn its path. One match is enough.
        for (unsigned int id : harness->audio().playingEffects())
            for (const auto& call : harness->audio().calls())
                if (call.op == Op::PlayEffect && call.id == id && call.path == kSprayAmbience) return true;
        return false;
    }
    int levelSoundsSince(std::size_t from) const
    {
        // The first entry also covers the water's sound, whose path contains that folder, so water
        // started again after leaving would be counted.
        return soundsSince(*harness, from, {"fire_engine/", "kw_sponge", "kw_twinkle", "kw_checklist", "kw_tray_click", "kw_patch"});
    }
    // Returns null when no scene runs or when the running one holds no Level6 layer. The random
    // play test relies on that to notice that the child has left for the map.
    static Level6* level()
    {
        Scene* s = Director::getInstance()->getRunningScene();
        return s ? dynamic_cast<Level6*>(s->getChildByTag(TreatmentScene::kLayerTag)) : nullptr;
    }
    // Null if the node is absent or of another type; the pump test reads it only while a tyre is
    // being pumped.
    static PLProgressTimer* bar() { return dynamic_cast<PLProgressTimer*>(byName("progress")); }
    float W() const { return Director::getInstance()->getVisibleSize().width; }
    float H() const { return Director::getInstance()->getVisibleSize().height; }
    void checkSettled(int gesture);
};

// A whole visit from the map to the next level. What the engine looks like is read from the
// attachment shown in each skeleton slot, before and after every repair, so a task that counts as
// done without the part changing would be caught.
TEST_F(Level6Test, StopSixIsTreatedByTouchesAndTheMapDrivesOnToStopSeven)
{
    // The flag is remembered and compared, not expected to be false, so the test holds whatever
    // value the store starts with.
    const bool playedBefore = store()->getBoolForKey("hasPlayedBefore");
    enterFromTheMap();
    EXPECT_EQ(store()->getBoolForKey("hasPlayedBefore"), playedBefore) << "this patient does not mark the game played";
    // With the diagnosis: the music at 0.3 and the water heard, looping.
    h().advance(1.6);
    EXPECT_FLOAT_EQ(h().audio().getBackgroundMusicVolume(), 0.3f);
    EXPECT_TRUE(sprayHeard());
    // Exactly one start: the sound goes on by looping, not by being played over and over.
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect, kSprayAmbience), 1u);
    // The engine comes in broken: mud, siren, back light, headlights, tyres.
    EXPECT_EQ(robot::slotShows("Siren"), "Siren/Siren broken");
    EXPECT_EQ(robot::slotShows("Back light"), "Back Light/Back light broken");
    EXPECT_EQ(robot::slotShows("Front light right"), "Front Light right/Front light right broken");
    EXPECT_EQ(robot::slotShows("Front light left"), "");
    EXPECT_EQ(robot::slotShows(kBackWheel), "Body parts/Back wheel flat");
    EXPECT_EQ(robot::slotShows(kFrontWheel), "Body parts/Front wheel flat");
    EXPECT_EQ(injuries(kMudTag).size(), 1u);
    // The water sprays from the hose, frame after frame.
    Node* water = byName("water spray");
    ASSERT_TRUE(isShown(water));
    auto* waterSprite = dynamic_cast<Sprite*>(water);
    const auto* frameBefore = waterSprite->getSpriteFrame();
    h().advance(0.05);
    // Comparing the frame pointers is enough, as the animation swaps the sprite's frame; after
    // 0.05 seconds it must have moved on at least once.
    EXPECT_NE(waterSprite->getSpriteFrame(), frameBefore);

    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.5);
    ASSERT_TRUE(wipeMud(h()));
    // The rubbing loop must end with the mud. The water is a separate looping effect and does not
    // count here.
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    letTheEngineSettle(h());
    ASSERT_TRUE(fitSiren(h()));
    EXPECT_EQ(played("fire_engine/kw_siren_isolated.mp3"), 1u);
    EXPECT_EQ(robot::slotShows("Siren"), "Siren/Siren") << "the siren's animation puts it in";
    letTheEngineSettle(h());
    // Colour 5 is chosen so that the number in the attachment's name can be recognised below.
    ASSERT_TRUE(chooseBackLight(h(), 5));
    EXPECT_EQ(played("fire_engine/kw_fire_beep_beep.mp3"), 1u);
    EXPECT_EQ(robot::slotShows("Back light"), "Back Light/Back light 5");
    letTheEngineSettle(h());
    ASSERT_TRUE(fitHeadlights(h()));
    EXPECT_EQ(played("fire_engine/kw_replace_headlamps.mp3"), 1u);
    EXPECT_EQ(robot::slotShows("Front light right"), "Front Light right/Front light right");
    EXPECT_EQ(robot::slotShows("Front light left"), "Front Light left/Front light left");
    letTheEngineSettle(h());
    EXPECT_EQ(tasksDone(), 4);
    EXPECT_TRUE(isShown(water)) << "the water sprays until the end";
    EXPECT_TRUE(sprayHeard());
    // With four of five tasks done the water still runs and progress still stands at this stop;
    // both change only when the end starts.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 6);

    ASSERT_TRUE(pumpTyres(h()));
    // Three pumps for each of two tyres make six strokes, while the sound of a filled tyre comes
    // once per tyre, so twice.
    EXPECT_EQ(played("fire_engine/kw_air_pump.mp3"), 6u);
    EXPECT_EQ(played("fire_engine/kw_fire_wheel_pump.mp3"), 2u);
    EXPECT_EQ(robot::slotShows(kBackWheel), "Body parts/Back wheel");
    EXPECT_EQ(robot::slotShows(kFrontWheel), "Body parts/Front wheel");
    EXPECT_EQ(tasksDone(), 5);

    // The end has started: the horn, the water stops, and the next button
    // is there at once, before the checklist.
    EXPECT_EQ(played("fire_engine/kw_fire_beep.mp3"), 1u);
    // Hidden and silent are checked apart, since the picture and the sound of the water are
    // stopped separately.
    EXPECT_FALSE(isShown(water));
    EXPECT_FALSE(sprayHeard());
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 7);
    // No time is advanced between the last pump and this line, so the button must be up as soon as
    // the end starts.
    EXPECT_GT(byName("next")->getScale(), 1.0f);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 0u);
    h().advance(6);
    // The checklist still comes for a child who stays; the count goes from none to exactly one.
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 1u);
    tapNode(h(), byName("next"));
    EXPECT_TRUE(store()->getBoolForKey("NextLevel"));
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 7);

    // The map drives to stop 7 by itself and opens it.
    h().advance(0.6);
    Scene* s = harness->runningScene();
    auto* map = s ? dynamic_cast<ChooseScene*>(s->getChildByTag(ChooseScene::kLayerTag)) : nullptr;
    // The driving is asked only of a real map layer, so a missing map fails here with a clear
    // cause.
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(mapDriving(h()));
    EXPECT_TRUE(waitForScene("Level7", 6.0));
    EXPECT_EQ(h().countLog("level 6 deconstructor!!"), 1);
}

// The counterpart of staying for the checklist: here the child leaves at once, and the end
// sequence must be cut off with the level.
TEST_F(Level6Test, TheNextButtonIsThereAsSoonAsTheEndStartsAndLeavesBeforeTheChecklist)
{
    enterAndDismiss();
    ASSERT_TRUE(treatAll(h()));
    EXPECT_GT(byName("next")->getScale(), 1.0f);
    tapNode(h(), byName("next"));
    ASSERT_TRUE(waitUntil(h(), [] { return onTheMap(); }, 2));
    // Longer than the six seconds after which the checklist has appeared for a child who stays, so
    // a surviving timer would be heard.
    h().advance(7);
    EXPECT_EQ(played("kw_checklist_popup.mp3"), 0u) << "the checklist never comes after leaving";
    EXPECT_EQ(store()->getIntegerForKey("PreviewNumber"), 7);
}

// The pump -----------------------------------------------------------------------------------------

struct PumpCase {
    const char* name;
    Pumping how;
};
// Gives failure messages the name of the way of pumping instead of the bytes of the struct.
void PrintTo(const PumpCase& c, std::ostream* os) { *os << c.name; }

class Level6PumpTest : public Level6Test, public ::testing::WithParamInterface<PumpCase> {};

// Fills the front tyre, tries it again, then fills the back one. The same steps run with taps and
// with pushes on the handle, and both must lead to the same counts and pictures.
TEST_P(Level6PumpTest, ThreePumpsFillATyreAndAFullTyreIsNeverPumpedAgain)
{
    enterAndDismiss();
    ASSERT_TRUE(bringTubeTo(h(), kFrontWheel));
    EXPECT_EQ(level()->getMode(), Level6::kModePumping);
    EXPECT_EQ(level()->getWheelBeingPumped(), kFrontWheel);
    Node* hint = allByTag(kHandHintTag).front();
    EXPECT_TRUE(isShown(hint));
    // The bar goes 33, 66 and then straight to 100, and the tyre keeps its flat picture until the
    // last step.
    for (float expected : {33.0f, 66.0f}) {
        pumpOnce(h(), GetParam().how);
        EXPECT_FLOAT_EQ(bar()->getPercentage(), expected);
        EXPECT_EQ(robot::slotShows(kFrontWheel), "Body parts/Front wheel flat");
    }
    pumpOnce(h(), GetParam().how);
    EXPECT_FLOAT_EQ(bar()->getPercentage(), 100);
    EXPECT_EQ(robot::slotShows(kFrontWheel), "Body parts/Front wheel");
    EXPECT_TRUE(level()->isWheelPumped(kFrontWheel));
    // A full tyre ends the pumping mode by itself, yet the task stays open because the other tyre
    // is still flat.
    EXPECT_NE(level()->getMode(), Level6::kModePumping);
    EXPECT_FALSE(taskDone(kPump));
    h().advance(1.2);
    // Below zero means the pump has sunk under the lower edge of the screen.
    EXPECT_LT(worldPosition(pumpUnit()).y, 0) << "the pump goes down again";

    // The full tyre: the tube at it raises no pump; the arrow shows the other.
    putTubeBack(h());
    pressTrayButton(h(), kPump);
    h().frame();
    Node* arrow = byName("arrow");
    EXPECT_TRUE(isShown(arrow));
    // The arrow has no field naming its wheel, so its target is told by which of the two wheels it
    // is closer to.
    EXPECT_LT(worldPosition(arrow).distance(partCentre(kBackWheel)), worldPosition(arrow).distance(partCentre(kFrontWheel)));
    for (int i = 1; i <= 30; ++i) {
        // The tip is held on the full tyre for 30 frames, so a pump that rose after a short delay
        // would be caught too.
        h().touchMove(0, fingerForTubeTip(partCentre(kFrontWheel)));
        h().frame();
    }
    EXPECT_NE(level()->getMode(), Level6::kModePumping);
    h().touchUp(0, fingerForTubeTip(partCentre(kFrontWheel)));
    h().advance(0.5);
    ASSERT_TRUE(bringTubeTo(h(), kBackWheel));
    for (int i = 0; i < 3; ++i) pumpOnce(h(), GetParam().how);
    h().advance(0.1);
    EXPECT_TRUE(taskDone(kPump));
    // Six strokes in all: the visit to the full tyre added none.
    EXPECT_EQ(played("fire_engine/kw_air_pump.mp3"), 6u);
}

INSTANTIATE_TEST_SUITE_P(BothWays, Level6PumpTest,
                         ::testing::Values(PumpCase{"ByTaps", Pumping::ByTaps},
                                           PumpCase{"ByPushingTheHandle", Pumping::ByPushingTheHandle}),
                         [](const ::testing::TestParamInfo<PumpCase>& info) { return std::string(info.param.name); });

// Drives the handle through single pushes and reads the pump count after each. A stroke needs the
// way down from the top band to past the bottom; movement upwards or a push that stops early must
// not count.
TEST_F(Level6Test, TheHandlePumpsOnlyWhenPushedFromItsTopBandPastItsBottom)
{
    enterAndDismiss();
    ASSERT_TRUE(bringTubeTo(h(), kFrontWheel));
    struct Push {
        const char* what;
        // Height is given as a share of the pump's own, 0 at its foot and 1 at its top, so values
        // above 1 lie on the raised handle.
        float from, to;   // in pump heights
        bool pumps;
    };
    // The order keeps the count low: 1 from the first push, unchanged by the next three, then 2. A
    // third stroke would fill the tyre and end the pumping.
    const Push pushes[] = {
        {"up above the band", 1.45f, 1.8f, false},
        {"part-way", 1.45f, 1.2f, false},
        {"upwards", 1.2f, 1.45f, false},
        {"the whole way", 1.45f, 1.0f, true},
    };
    // The rise leaves the handle armed; a first full push spends that.
    pumpOnce(h(), Pumping::ByPushingTheHandle);
    int expected = 1;
    for (const Push& push : pushes) {
        const Vec2 from = onPump(0.65f, push.from);
        h().touchDown(0, from);
        h().frame();
        // Twelve small steps carry the finger through the heights between; from 1.45 to 1.0 each
        // is about 0.04 of the pump, so no band is jumped over.
        for (int i = 1; i <= 12; ++i) {
            h().touchMove(0, from + (onPump(0.65f, push.to) - from) * (i / 12.0f));
            h().frame();
        }
        h().touchUp(0, onPump(0.65f, push.to));
        h().advance(0.4);
        // The expected count is raised only by pushes marked as pumping, and it is compared after
        // every push, so a stroke counted too early is blamed on the right one.
        if (push.pumps) ++expected;
        EXPECT_EQ(level()->getPumpCount(), expected) << push.what;
    }
}

// The other treatments ---------------------------------------------------------------------------------

TEST_F(Level6Test, TwelveColoursLieInTwoColumnsAndTheChosenOneLightsTheBackLight)
{
    enterAndDismiss();
    Node* border = byName("menu tray");
    ASSERT_NE(border, nullptr);
    Node* menu = border->getChildByTag(kMenuTag);
    ASSERT_NE(menu, nullptr);
    // Collects the distinct x positions. The values are compared exactly, so all items of a column
    // must share the very same x for the size to be 2.
    std::set<float> columns;
    for (int i = 1; i <= 12; ++i) {
        Node* item = menu->getChildByTag(i);
        ASSERT_NE(item, nullptr) << i;
        columns.insert(item->getPositionX());
        // An even item sits beside the odd one before it: 4 is level with 3.
        if (i % 2 == 0) {
            EXPECT_FLOAT_EQ(item->getPositionY(), menu->getChildByTag(i - 1)->getPositionY()) << i;
        }
        // Each item lies below the one two before it in its own column: 3 under 1, 4 under 2.
        if (i > 2) {
            EXPECT_LT(item->getPositionY(), menu->getChildByTag(i - 2)->getPositionY()) << i;
        }
    }
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_EQ(menu->getChildByTag(13), nullptr);

    // Open, touches elsewhere do nothing; only a colour closes it.
    pressTrayButton(h(), kBackLight);
    // The finger arrives after 20 steps and then stays there, as min holds the share at 1. The
    // remaining frames give the tray time to open, and the loop ends as soon as it shows.
    for (int i = 1; i <= 30 && !isShown(border); ++i) {
        h().touchMove(0, worldCentre(trayButton(kBackLight)) +
                             (partCentre("Back light") - worldCentre(trayButton(kBackLight))) * std::min(1.0f, i / 20.0f));
        h().frame();
    }
    h().touchUp(0, partCentre("Back light"));
    h().advance(0.7);
    ASSERT_TRUE(isShown(border));
    EXPECT_EQ(level()->getMode(), Level6::kModeBackLightMenu);
    EXPECT_GT(byName("dark")->getOpacity(), 100);
    // Two touches outside the colours, one on another tool's button and one in the corner: neither
    // may close the tray or start anything.
    tapNode(h(), trayButton(kSponge));
    h().touchDown(0, Vec2(W() - 5, 5));
    h().frame();
    h().touchUp(0, Vec2(W() - 5, 5));
    h().advance(0.5);
    EXPECT_TRUE(isShown(border));
    // The sponge rests beyond the right edge, so an x greater than the width means it never left
    // its place.
    EXPECT_GT(worldPosition(tool(kSponge)).x, W()) << "no sponge was taken";
    tapNode(h(), menu->getChildByTag(12));
    h().advance(0.6);
    EXPECT_FALSE(isShown(border));
    EXPECT_EQ(robot::slotShows("Back light"), "Back Light/Back light 12");
    EXPECT_TRUE(taskDone(kBackLight));
    // Choosing a colour has to release the mode as well; otherwise no other tool could be taken
    // afterwards.
    EXPECT_EQ(level()->getMode(), TreatmentScene::kModeNone);

    // Chosen again: the first colour has its own name.
    letTheEngineSettle(h());
    // A finished back light can be changed again. The first colour's attachment carries no number,
    // unlike 5 or 12, so it is the special case of the naming.
    EXPECT_TRUE(chooseBackLight(h(), 1));
    EXPECT_EQ(robot::slotShows("Back light"), "Back Light/Back light");
}

// Fitting and going back are two steps: the part disappears and the task is done on touching its
// place, but the tool returns to the tray only when the finger lifts.
TEST_F(Level6Test, TheSirenAndHeadlightsVanishWhenFittedAndGoBackOnlyWhenTheFingerLifts)
{
    enterAndDismiss();
    for (int tag : {kSiren, kHeadlights}) {
        // One headlight is enough as a target; bringing the tool to the right lamp finishes the
        // task for both.
        const char* slot = tag == kSiren ? "Siren" : "Front light right";
        Node* part = tool(tag);
        pressTrayButton(h(), tag);
        // Stops on the frame in which the part disappears, with the finger still down, which is
        // the state the next checks need.
        for (int i = 1; i <= 40 && part->isVisible(); ++i) {
            h().touchMove(0, worldCentre(trayButton(tag)) + (partCentre(slot) - worldCentre(trayButton(tag))) *
                                                                  std::min(1.0f, i / 20.0f));
            h().frame();
        }
        ASSERT_FALSE(part->isVisible()) << tag;
        EXPECT_TRUE(taskDone(tag));
        h().advance(1.0);
        EXPECT_NE(level()->getMode(), TreatmentScene::kModeBusy) << "still in hand";
        // Hidden is not the same as put away: the part keeps its size while held, so its scale
        // tells whether it has gone back.
        EXPECT_GT(part->getScale(), 0.5f);
        h().touchUp(0, partCentre(slot));
        h().advance(0.5);
        // Going back is a shrinking, so a scale near zero marks its end.
        EXPECT_LT(part->getScale(), 0.01f) << "back at the tray";
        letTheEngineSettle(h());
    }
}

// Moves the finger to known points and compares the shift of the pupil bone with its rest
// position. The shift is a twentieth of the finger's distance from the reference point, up to a
// limit on each axis.
TEST_F(Level6Test, TheEyesFollowTheFingerFromJustBelowTheMiddleOfTheScreen)
{
    enterAndDismiss();
    SkeletonAnimation* s = dynamic_cast<SkeletonAnimation*>(patient());
    Bone* pupil = s->findBone("front eye");
    ASSERT_NE(pupil, nullptr);
    // Taken before any touch, since every later position is judged as a shift from this one.
    const Vec2 rest = pupil->getPosition();
    const Vec2 reference(s->getPositionX(), H() / 2 - 24);
    struct Look {
        Vec2 at;
        Vec2 offset;
    };
    // At 100 right and 60 up the shift is 100 / 20 = 5 and 60 / 20 = 3. At 400 left and down the
    // plain result would be -20 on both axes, but the limits hold it to -165 / 20 = -8.25 and to
    // -9.
    const Look looks[] = {{reference, Vec2(0, 0)},
                          {reference + Vec2(100, 60), Vec2(5, 3)},
                          {reference + Vec2(-400, -400), Vec2(-165.0f / 20, -9)}};
    for (const Look& look : looks) {
        // The touch starts near the top of the screen and only then moves to the point, so what is
        // measured is the eye following a moving finger.
        h().touchDown(0, Vec2(W() / 2, H() - 40));
        h().frame();
        h().touchMove(0, look.at);
        h().frame();
        EXPECT_NEAR(pupil->getPosition().x, rest.x + look.offset.x, 0.01f);
        EXPECT_NEAR(pupil->getPosition().y, rest.y + look.offset.y, 0.01f);
        h().touchUp(0, look.at);
        h().frame();
    }
}

// Home from the settings menu ----------------------------------------------------------------------------

class Level6HomeTest : public Level6Test, public ::testing::WithParamInterface<HomeCase> {};

// Leaves from each mode and then listens. Besides the sounds after the mark it checks the held
// loop and the water, because both would go on by themselves if the level did not stop them.
TEST_P(Level6HomeTest, HomeLeavesCleanlyAndNothingOfTheLevelFiresAfterwards)
{
    enterAndDismiss();
    GetParam().enter(h());
    std::size_t mark = 0;
    // The checks in the lambda run inside the helper, so they see the sounds as they are on
    // leaving and not after the long wait below.
    ASSERT_TRUE(homeWithASecondFinger(h(), "Level6", mark, [&] {
        EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << "no loop follows the child to the map";
        EXPECT_FALSE(sprayHeard()) << "nor the water";
    })) << runningSceneName();
    ASSERT_TRUE(onTheMap()) << runningSceneName();
    h().advance(8);
    // Any fire engine sound in these eight seconds would come from an action or timer that
    // outlived the level.
    EXPECT_EQ(levelSoundsSince(mark), 0);
    EXPECT_FALSE(sprayHeard());
    EXPECT_EQ(h().countLog("level 6 deconstructor!!"), 1);
    // Only a finished level has moved progress on to 7; in all other modes it stays at 6.
    EXPECT_EQ(store()->getIntegerForKey("Progression"), GetParam().name == std::string("EndSequence") ? 7 : 6);
}

// Rubs for half a second, too short to clean the mud, and returns with the finger still down and
// the sponge at work.
void spongeInHand(EngineHarness& h)
{
    carryTool(h, kSponge, worldCentre(injuries(kMudTag).front()), 0.3);
    for (int i = 0; i < 30; ++i) {
        h.touchMove(0, worldCentre(injuries(kMudTag).front()) + Vec2(i % 2 ? 4.0f : -4.0f, 0));
        h.frame();
    }
}
// Opens the tray and returns 0.3 seconds after lifting, before the 0.7 seconds another test allows
// for it to grow.
void colourTrayOpen(EngineHarness& h)
{
    pressTrayButton(h, kBackLight);
    for (int i = 1; i <= 30; ++i) {
        h.touchMove(0, worldCentre(trayButton(kBackLight)) +
                           (partCentre("Back light") - worldCentre(trayButton(kBackLight))) * std::min(1.0f, i / 20.0f));
        h.frame();
    }
    h.touchUp(0, partCentre("Back light"));
    h.advance(0.3);
}
// Returns while the pump is still on its way up.
void pumpRising(EngineHarness& h)
{
    pressTrayButton(h, kPump);
    // The pump has no running action until the tube reaches the tyre, so the first one marks the
    // start of the rise. The finger is aimed so that the tube's tip, not the finger, comes to the
    // wheel.
    for (int i = 1; i <= 40 && pumpUnit()->getNumberOfRunningActions() == 0; ++i) {
        const Vec2 from = worldCentre(trayButton(kPump));
        h.touchMove(0, from + (fingerForTubeTip(partCentre(kFrontWheel)) - from) * std::min(1.0f, i / 20.0f));
        h.frame();
    }
    h.advance(0.2);
}
// One stroke is done and a second touch is held on the pump, so home comes in the middle of
// pumping.
void pumpingHalfway(EngineHarness& h)
{
    bringTubeTo(h, kFrontWheel);
    pumpOnce(h, Pumping::ByTaps);
    h.touchDown(0, onPump(0.5f, 0.5f));
    h.frame();
}
// Three strokes fill the front tyre and end the pumping mode, but the tube is not put back, so it
// is still out when home is pressed.
void tubeInHandAfterATyre(EngineHarness& h)
{
    bringTubeTo(h, kFrontWheel);
    for (int i = 0; i < 3; ++i) pumpOnce(h, Pumping::ByTaps);
}
// The last tyre starts the end, and 0.3 seconds later the checklist is still to come.
void endSequence(EngineHarness& h)
{
    treatAll(h);
    h.advance(0.3);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Level6HomeTest,
                         ::testing::Values(HomeCase{"SpongeInHand", spongeInHand}, HomeCase{"ColourTrayOpen", colourTrayOpen},
                                           HomeCase{"PumpRising", pumpRising}, HomeCase{"PumpingHalfway", pumpingHalfway},
                                           HomeCase{"TubeInHandAfterATyre", tubeInHandAfterATyre},
                                           HomeCase{"EndSequence", endSequence}),
                         homeCaseName);

// Leaks and a child's play --------------------------------------------------------------------------------

TEST_F(Level6Test, TwentyPlaysOfStopSixLeaveTheLiveCountWhereItWas)
{
    // The first play fills the caches; the twenty after it are counted.
    const std::int64_t before = visitAndLeave(h(), 20, [&](int play) {
        enterAndDismiss();
        // The remainder picks one of five unfinished states, so each kind of leaving is repeated
        // several times and a leak in any of them adds up.
        switch (play % 5) {
        case 0: colourTrayOpen(h()); break;
        case 1: pumpingHalfway(h()); break;
        case 2: tubeInHandAfterATyre(h()); break;
        case 3: pumpRising(h()); break;
        default: spongeInHand(h()); break;
        }
    });
    // The play that fills the caches is logged as well: 1 + 20 = 21.
    EXPECT_EQ(h().countLog("level 6 deconstructor!!"), 21);
    EXPECT_EQ(Ref::liveCount(), before);
}

// What must hold once no finger is down and the level has had time to settle.
void Level6Test::checkSettled(int gesture)
{
    // Actions still under way, such as a tool going back, get time to finish before the state is
    // judged.
    h().advance(1.5);
    Level6* l = level();
    ASSERT_NE(l, nullptr);
    // The modes in which the level may rest without a finger. The busy mode is not among them:
    // being found in it after the wait means the level is stuck.
    static const std::set<int> kModes = {0, TreatmentScene::kModeNone, Level6::kModeBackLightMenu, Level6::kModePumping};
    EXPECT_TRUE(kModes.count(l->getMode())) << gesture << ": mode " << l->getMode();
    // With the colour tray or the pump open a tool may still be out, so the checks below apply
    // only to the idle level.
    if (l->getMode() != TreatmentScene::kModeNone) return;
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1) << gesture << ": a loop plays on";
    for (int tag = 1; tag <= 4; ++tag) {
        Node* t = tool(tag);
        // A tool is left over only if it is shown, not shrunk away and inside the screen. All
        // three are needed, because some tools rest by shrinking and others by lying beyond the
        // edge.
        EXPECT_FALSE(isShown(t) && t->getScale() > 0.01f && worldBox(t).intersectsRect(Rect(0, 0, W(), H())))
            << gesture << ": tool " << tag << " left on screen";
    }
}

TEST_F(Level6Test, AChildsRandomPlayNeverLocksTheLevel)
{
    // This seeds the level's own random choices, while the dice below drive the child; with both
    // fixed the whole run can be repeated.
    engine::seedRandom(6);
    enterAndDismiss();
    GameApplication app;
    // Six simulated minutes of taps, drags and several fingers, aimed at the
    // tray, the engine, the pump, the colour tray and anywhere; now and then
    // the app goes away.
    GestureDice dice(6543);
    auto next = [&](std::uint32_t n) { return dice.next(n); };
    // Picks one of five kinds of target with equal chance, so the small places that matter are hit
    // far more often than by touches spread evenly over the screen.
    auto somewhere = [&]() -> Vec2 {
        switch (next(5)) {
        case 0: return worldCentre(trayButton(1 + static_cast<int>(next(5))));
        case 1: return worldCentre(patient()) + Vec2(static_cast<float>(next(200)) - 100, static_cast<float>(next(160)) - 80);
        // The height runs up to 1.59 pumps, which takes in the raised handle above the body as
        // well as the pump itself.
        case 2: return onPump(static_cast<float>(next(100)) / 100, static_cast<float>(next(160)) / 100);
        case 3: {
            Node* menu = byName("menu tray");
            // Every step of the way down the tree is checked for null. While the colour tray is
            // closed its items are not shown, and the touch falls back to any point of the screen.
            Node* item = menu && menu->getChildByTag(kMenuTag) ? menu->getChildByTag(kMenuTag)->getChildByTag(1 + static_cast<int>(next(12))) : nullptr;
            if (item && isShown(item)) return worldCentre(item);
            return Vec2(static_cast<float>(next(static_cast<std::uint32_t>(W()))), static_cast<float>(next(static_cast<std::uint32_t>(H()))));
        }
        default: return Vec2(static_cast<float>(next(static_cast<std::uint32_t>(W()))), static_cast<float>(next(static_cast<std::uint32_t>(H()))));
        }
    };
    playGestures(h(), app, dice, 1200, somewhere, 0.5, [&](int gesture) {
        // Checks after every hundredth gesture, at 99, 199 and so on; more often would give the
        // level too many pauses to recover in.
        if (gesture % 100 == 99) checkSettled(gesture);
        return level() != nullptr;   // null: the next button was found
    });
    // Whatever the child did, the engine can still be mended by touches.
    if (level() && !level()->isLevelEnded()) {
        h().advance(2);
        // A pump left standing or the colour tray left open is finished first.
        for (int i = 0; i < 3 && level()->getMode() == Level6::kModePumping; ++i) pumpOnce(h(), Pumping::ByTaps);
        // Only a colour closes the tray, so one has to be chosen before any other tool can be
        // taken.
        if (level()->getMode() == Level6::kModeBackLightMenu)
            tapNode(h(), byName("menu tray")->getChildByTag(kMenuTag)->getChildByTag(1));
        putTubeBack(h());
        letTheEngineSettle(h());
        // The second half covers a level in which all five tasks are done by then, when the helper
        // may find nothing to treat.
        EXPECT_TRUE(treatAll(h()) || tasksDone() == 5) << tasksDone() << " tasks done";
        h().advance(0.5);
        EXPECT_TRUE(level()->isLevelEnded());
    }
}

} // namespace
