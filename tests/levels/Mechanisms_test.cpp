// The shared treatment mechanisms as a level composes them: random
// placement on slots, wiping with paused fades, the menu tray of choices
// and stitching under the magnifier, played by touches on the test patient.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "levels/mechanisms/ChoiceMenuTray.h"
#include "levels/mechanisms/MagnifierStitching.h"
#include "levels/mechanisms/RandomPlacement.h"
#include "levels/mechanisms/StainWiping.h"
#include "tests/levels/TestPatient.h"
#include "tests/support/LevelTest.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"
#include "widgets/PLProgressTimer.h"
#include "widgets/PLSpineSprite.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using Op = RecordingAudioEngine::Op;

namespace {

// Opens the test patient's treatment scene and plays it through simulated touches, so each
// mechanism is checked inside a running layer. The placement tests only run the scene and then
// either call the placement directly or inspect what the layer laid out. The wiping, tray and
// stitching tests first dismiss the diagnosis, then carry a tool onto an injury and step frames by
// hand. In those, carryTool leaves the finger down, so a test must send touchUp itself before its
// next separate touch.
class MechanismTest : public LevelTest {
protected:
    // Returns the treatment layer once the diagnosis is gone and 0.3 s have passed. A failed
    // dismissal is only recorded by EXPECT_TRUE, because a fatal ASSERT cannot be used in a
    // function that returns a value. The cast gives null if the tagged child is not a TestPatient.
    TestPatient* openAndDismiss()
    {
        h().runScene(TestPatient::scene());
        EXPECT_TRUE(dismissDiagnosis(h()));
        h().advance(0.3);
        Scene* s = harness->runningScene();
        return dynamic_cast<TestPatient*>(s->getChildByTag(TreatmentScene::kLayerTag));
    }
};

// Random placement ---------------------------------------------------------------------------

TEST_F(MechanismTest, PlacementNeverPutsTwoInjuriesOfOneCallOnOneOffset)
{
    h().runScene(TestPatient::scene());
    auto* l = dynamic_cast<TestPatient*>(harness->runningScene()->getChildByTag(TreatmentScene::kLayerTag));
    ASSERT_NE(l, nullptr);
    // Five different candidates for a count of five: each must be used exactly once, so a single
    // repeated pick in any of the 40 seeds shows up as a smaller set.
    const std::vector<Vec2> candidates = {{-0.35f, -0.25f}, {-0.11f, 0.01f}, {-0.05f, -0.12f}, {0.28f, 0.22f}, {0.35f, -0.15f}};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        engine::seedRandom(seed);
        InjuryPlacement p;
        p.image = "Injuries/kw_teddy_tear_fold.png";
        p.slot = "Torso";
        p.candidates = candidates;
        p.count = 5;
        p.untreatedTag = 777;
        const auto placed = RandomPlacement::place(*l, p);
        ASSERT_EQ(placed.size(), 5u) << seed;
        std::set<std::pair<float, float>> offsets;
        for (PLSpineSprite* s : placed) {
            offsets.insert({s->getOffset().x, s->getOffset().y});
            EXPECT_EQ(s->getTag(), 777);
            EXPECT_EQ(s->getParent(), l->getSkeleton());
            // Each seed's injuries leave both the skeleton and the layer's bindings, so they do
            // not pile up over the 40 rounds.
            s->removeFromParent();
            l->unbindSprite(s);
        }
        EXPECT_EQ(offsets.size(), 5u) << "seed " << seed;
    }
    // More than the candidates: capped, logged. An empty slot: none.
    InjuryPlacement many;
    many.image = "Injuries/kw_teddy_tear_fold.png";
    many.slot = "Head";
    many.candidates = {{0, 0.2f}, {0.18f, 0.27f}};
    many.count = 4;
    EXPECT_EQ(RandomPlacement::place(*l, many).size(), 2u);
    many.slot = "No such slot";
    EXPECT_TRUE(RandomPlacement::place(*l, many).empty());
}

TEST_F(MechanismTest, PlacedInjuriesUseFractionsOfTheirSlotsAttachment)
{
    h().runScene(TestPatient::scene());
    auto* skeleton = static_cast<SkeletonAnimation*>(patient());
    const RegionAttachment* torso = skeleton->getAttachment("Torso");
    ASSERT_NE(torso, nullptr);
    // Candidates are fractions of the attachment's size: on a torso 200 wide and 100 high, (-0.35,
    // -0.25) would become (-70, -25). The set compares floats exactly, so the products here must
    // be formed in the same float arithmetic as the offsets they are matched with.
    const std::set<std::pair<float, float>> allowed = {{-0.35f * torso->getWidth(), -0.25f * torso->getHeight()},
                                                       {0.28f * torso->getWidth(), 0.22f * torso->getHeight()},
                                                       {0.35f * torso->getWidth(), -0.15f * torso->getHeight()}};
    for (Node* n : injuries(TestPatient::kTearTag)) {
        auto* tear = static_cast<PLSpineSprite*>(n);
        EXPECT_TRUE(allowed.count({tear->getOffset().x, tear->getOffset().y})) << tear->getOffset().x;
        EXPECT_GE(tear->getLocalRotation(), 0);
        EXPECT_LT(tear->getLocalRotation(), 360);
    }
}

// Wiping -----------------------------------------------------------------------------------------

TEST_F(MechanismTest, StainFadesOnlyUnderTheSpongeAndPausesWhenTheFingerLifts)
{
    TestPatient* l = openAndDismiss();
    Node* stain = injuries(TestPatient::kStainTag).front();
    const Vec2 at = worldPosition(stain);

    // Far from the stain: nothing fades (the way there may have wiped a little).
    carryTool(h(), 3, at + Vec2(0, 200), 0.2);
    // Taken after the carry, so whatever was wiped on the way does not count against the checks
    // below.
    const std::uint8_t start = stain->getOpacity();
    for (int i = 0; i < 60; ++i) {
        // The position alternates so that each frame brings a real move, while the finger stays at
        // least 185 points from the stain.
        h().touchMove(0, at + Vec2(i % 2 ? 190 : 185, 0));
        h().frame();
    }
    EXPECT_EQ(stain->getOpacity(), start);
    EXPECT_EQ(played("kw_sponge_loop.wav"), 1u) << "one loop however long the wiping";

    // Three seconds close by: about half of 255 gone (3 x 0.7 of 4.5 s).
    for (int i = 0; i < 180; ++i) {
        h().touchMove(0, at + Vec2(i % 2 ? 10 : -10, 0));
        h().frame();
    }
    // From a full 255, 255 * 2.1 / 4.5 = 119 is wiped away and about 136 remains.
    EXPECT_NEAR(stain->getOpacity(), start - 255 * 2.1 / 4.5, 4);
    // The bar follows the opacity lost from 255, not from start, so earlier wiping counts too: 136
    // left reads about 47 percent.
    EXPECT_NEAR(l->getProgressBar()->getPercentage(), 100 * (1 - stain->getOpacity() / 255.0), 1);
    h().touchUp(0, at);
    // Two more seconds at the same rate would take another 79 or so, far outside the tolerance of
    // 4, so a fade that kept running would be caught.
    h().advance(2);
    EXPECT_NEAR(stain->getOpacity(), start - 255 * 2.1 / 4.5, 4) << "lifting the finger pauses the fade";
    EXPECT_EQ(PLAudio::sharedInstance()->getLoopId(), -1);
    EXPECT_FALSE(l->wiping()->getEmitter()->isActive());

    // Resuming finishes it: hidden, task done, the bar leaves.
    carryTool(h(), 3, at, 0.2);
    // About 136 left needs 2.4 s of the fade, or 3.4 s at the 0.7 rate: roughly 206 frames, so 240
    // leaves a margin and still ends the loop if the stain never hides.
    for (int i = 0; i < 240 && stain->isVisible(); ++i) {
        h().touchMove(0, at + Vec2(i % 2 ? 10 : -10, 0));
        h().frame();
    }
    h().touchMove(0, at);
    h().frame();
    EXPECT_FALSE(stain->isVisible());
    // Checked with the finger still down: finishing the stain completes the task without a lift.
    EXPECT_TRUE(taskDone(3));
    h().touchUp(0, at);
    h().advance(1);
    EXPECT_FALSE(l->getProgressBar()->isShown());
}

// Menu tray of choices -------------------------------------------------------------------------------

TEST_F(MechanismTest, PatchDroppedOnASpotOpensTheTrayWhichClosesOnlyThroughAChoice)
{
    TestPatient* l = openAndDismiss();
    Node* spot = injuries(TestPatient::kSpotTag).front();
    carryTool(h(), 2, worldPosition(spot), 0.3);
    // The mode changes on contact, before the finger lifts.
    EXPECT_EQ(l->getMode(), TreatmentScene::kModePatchMenu);
    // The spot loses its tag at once, so a later search by kSpotTag would not find it; the test
    // keeps the pointer from before.
    EXPECT_EQ(spot->getTag(), -1);
    h().touchUp(0, worldPosition(spot));
    h().advance(0.8);
    Node* border = byName("menu tray");
    ASSERT_TRUE(isShown(border));
    EXPECT_EQ(border->getScale(), 1);
    auto* menu = static_cast<Menu*>(border->getChildByTag(ChoiceMenuTray::kMenuTag));
    ASSERT_EQ(menu->getChildrenCount(), 20u);

    // Taps beside the tray and on the tray button do nothing.
    h().tap(Vec2(5, 560));
    tapNode(h(), trayButton(4));
    h().advance(0.5);
    EXPECT_TRUE(isShown(border));
    EXPECT_EQ(l->getMode(), TreatmentScene::kModePatchMenu);

    // The item's tag is the number of the patch, which the picture kw_teddy_patch_7.png confirms
    // below.
    Node* item = menu->getChildByTag(7);
    tapNode(h(), item);
    EXPECT_EQ(played("kw_patch_on.mp3"), 1u);
    EXPECT_EQ(l->getMode(), TreatmentScene::kModeBusy) << "the patch flies back";
    // Taps while it flies back take no tool, even after the tray has closed.
    h().advance(0.22);
    tapNode(h(), trayButton(4));
    EXPECT_EQ(l->getCurrentToolNode() == tool(4), false);
    h().advance(0.3);
    EXPECT_FALSE(border->isVisible());
    EXPECT_EQ(l->getMode(), TreatmentScene::kModeNone);
    ASSERT_EQ(spot->getChildrenCount(), 1u);
    EXPECT_EQ(spot->getChildren().front(), byPicture("MenuItems/kw_teddy_patch_7.png"));
    // The spot stays in the tree as the parent of the chosen patch, with only its own opacity at
    // 0.
    EXPECT_EQ(spot->getScale(), 1);
    EXPECT_EQ(spot->getOpacity(), 0);
    // The task is checked slightly later than the return to kModeNone, not in the same frame.
    h().advance(0.1);
    EXPECT_TRUE(taskDone(2));
}

// Stitching -------------------------------------------------------------------------------------

TEST_F(MechanismTest, FiveStrokesSewATearAndOneMoreTouchPullsTheThread)
{
    TestPatient* l = openAndDismiss();
    Node* tear = injuries(TestPatient::kTearTag).front();
    carryTool(h(), 1, worldPosition(tear), 0.3);
    EXPECT_EQ(l->getMode(), TreatmentScene::kModeStitching);
    h().touchUp(0, worldPosition(tear));
    h().advance(1.0);
    MagnifierStitching* stitching = l->stitching();
    EXPECT_EQ(worldPosition(byName("magnifier")).x, 160);
    // The stitch index starts at 1 and names the stitch to sew next, so it stands at 6 after the
    // fifth.
    for (int stitch = 1; stitch <= 5; ++stitch) {
        sewInOneStroke(h(), stitch);
        EXPECT_EQ(stitching->getStitchIndex(), stitch + 1) << "one stroke sews one stitch: " << stitch;
        EXPECT_EQ(stitching->getMark(stitch)->getOpacity(), 255) << stitch;
    }
    // Any of the three sounds may accompany a stitch, so only their sum is fixed.
    EXPECT_EQ(played("stitch/kw_stitch_1.mp3") + played("stitch/kw_stitch_2.mp3") + played("stitch/kw_stitch_3.mp3"), 5u);
    pullThread(h());
    EXPECT_EQ(played("stitch/kw_stitch_pulled_single.mp3"), 1u);
    h().advance(1.2);
    EXPECT_FALSE(byName("magnifier")->isVisible());
    EXPECT_EQ(l->getMode(), TreatmentScene::kModeNone);
    EXPECT_EQ(tear->getChildrenCount(), 1u);
    // The search starts at the tear, so a mark elsewhere in the tree cannot match.
    EXPECT_EQ(tear->getChildren().front(), byPicture("Injuries/kw_stitch_mark.png", tear));
    EXPECT_EQ(tool(1)->getScale(), 0) << "the glove went back to the tray";
    EXPECT_FALSE(taskDone(1)) << "one tear is left";
    EXPECT_EQ(static_cast<LayerColor*>(byName("dark"))->getOpacity(), 0);
}

TEST_F(MechanismTest, LiftingLosesTheHalfDrawnStitchAndThreeTapsSewIt)
{
    TestPatient* l = openAndDismiss();
    Node* tear = injuries(TestPatient::kTearTag).front();
    carryTool(h(), 1, worldPosition(tear), 0.3);
    h().touchUp(0, worldPosition(tear));
    h().advance(1.0);
    MagnifierStitching* stitching = l->stitching();

    // Reach the first end, lift, then touch the second end: not sewn.
    h().touchDown(0, fingerForNeedlePoint(stitchStart(1)));
    h().touchMove(0, fingerForNeedlePoint(stitchStart(1)));
    h().frame();
    EXPECT_TRUE(stitching->isNearFirstEnd());
    h().touchUp(0, fingerForNeedlePoint(stitchStart(1)));
    h().frame();
    EXPECT_FALSE(stitching->isNearFirstEnd());
    // With the first end forgotten by the lift, reaching the second end alone completes no stroke;
    // it only counts as the second touch.
    h().touchDown(0, fingerForNeedlePoint(stitchEnd(1)));
    h().touchMove(0, fingerForNeedlePoint(stitchEnd(1)));
    h().touchUp(0, fingerForNeedlePoint(stitchEnd(1)));
    h().frame();
    EXPECT_EQ(stitching->getStitchIndex(), 1) << "two touches so far, no stroke";

    h().tap(Vec2(160, 100));   // the third touch of this stitch sews it
    EXPECT_EQ(stitching->getStitchIndex(), 2);
    // Stitches 2 to 5 are sewn by taps alone, which moves the index from 2 to 6, the same state
    // that five strokes reach.
    for (int stitch = 2; stitch <= 5; ++stitch) sewByTaps(h());
    EXPECT_EQ(stitching->getStitchIndex(), 6);
    pullThread(h());
    h().advance(1.2);
    EXPECT_EQ(l->getMode(), TreatmentScene::kModeNone);
}

} // namespace
