// The skeleton node: made from real files at a creation scale, slots,
// bones and attachments by name, bounding box, drawing (with children
// above), and animation through the running scene's scheduler.

#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "tests/engine/skeleton/PatientFixture.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// The factor goes into the loaded data and not into the node's own scale, so lengths read back
// from bones and attachments are already halved.
constexpr float kScale = 0.5f;
const Vec2 kAt(160, 100);

// gtest makes a new fixture for each test, so every test writes its own set of files and starts
// with an unchanged patient.
class SkeletonAnimationTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the next line already uses the harness's data
        // directory.
        EngineTest::SetUp();
        files = patient::write(h().dataDir());
    }

    // The node is not in a scene yet, which is enough for lookups, the bounding box and direct
    // rendering; tests that need time to pass use runPatient(). A failed load is recorded here and
    // null is returned, so callers assert on the result.
    SkeletonAnimation* makePatient()
    {
        SkeletonAnimation* node = SkeletonAnimation::createWithFile(files.skeleton, files.atlas, kScale);
        EXPECT_NE(node, nullptr);
        if (node) node->setPosition(kAt);
        return node;
    }

    // The patient in a running scene.
    SkeletonAnimation* runPatient()
    {
        Scene* scene = Scene::create();
        SkeletonAnimation* node = makePatient();
        scene->addChild(node);
        // Running the scene is what connects the node to the scheduler, so that advance() and
        // frame() move its animations.
        h().runScene(scene);
        return node;
    }

    // Draws the tree afresh on opaque black and reads one pixel, so a result of (0, 0, 0) means
    // that nothing was drawn at that point. The point is in design coordinates, as at() gives
    // them.
    Color4B render(Node* root, Vec2 point)
    {
        SoftwareRenderer renderer(640, 1136);
        renderer.useDirectorMapping();
        renderer.drawTree(root, Color4F(0, 0, 0, 1));
        Vec2 px = renderer.pointToPixel(point);
        return renderer.colorAt(int(px.x), int(px.y));
    }

    // Design point of a skeleton-space point of the patient at kAt.
    static Vec2 at(float x, float y) { return kAt + Vec2(x, y) * kScale; }

    patient::Files files;
};

// Allows 2 steps per channel for rounding in filtering and blending. Alpha is not compared.
void expectColor(Color4B actual, Color4B expected, const char* what)
{
    EXPECT_NEAR(actual.r, expected.r, 2) << what;
    EXPECT_NEAR(actual.g, expected.g, 2) << what;
    EXPECT_NEAR(actual.b, expected.b, 2) << what;
}

TEST_F(SkeletonAnimationTest, MadeFromFilesWithTheCreationScaleInTheData)
{
    SkeletonAnimation* node = makePatient();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getScale(), 1);
    ASSERT_NE(node->findBone("L pupil"), nullptr);
    ASSERT_NE(node->findBone("R pupil"), nullptr);
    EXPECT_EQ(node->findBone("L Pupil"), nullptr);   // names are exact
    const RegionAttachment* torso = node->getAttachment("Torso", "Body parts/Torso");
    ASSERT_NE(torso, nullptr);
    // The picture is 140 x 170 in the file, so at 0.5 it reads back as 70 x 85.
    EXPECT_FLOAT_EQ(torso->getWidth(), 70);
    EXPECT_FLOAT_EQ(torso->getHeight(), 85);
    // The slot points at the skin's own attachment object, so comparing pointers is enough here
    // and in the tests below.
    EXPECT_EQ(node->findSlot("Torso")->getAttachment(), torso);
    // An attachment keyed by one name may show a region of another.
    const RegionAttachment* pupil = node->getAttachment("R pupil", "pupil");
    ASSERT_NE(pupil, nullptr);
    EXPECT_EQ(pupil->getPath(), "Body parts/Pupil");
    EXPECT_NE(pupil->getTexture(), nullptr);
    EXPECT_TRUE(node->hasAnimation("Battery  charged"));
    EXPECT_FALSE(node->hasAnimation("Battery charged"));
}

TEST_F(SkeletonAnimationTest, MissingOrBrokenFilesGiveNull)
{
    EXPECT_EQ(SkeletonAnimation::createWithFile("nowhere.pl9", files.atlas, 1), nullptr);
    EXPECT_EQ(SkeletonAnimation::createWithFile(files.skeleton, "nowhere.atlas", 1), nullptr);
    // The text stops inside the bones array, so the file exists but cannot be parsed.
    std::string broken = h().dataDir().write("broken.pl9", "{ \"bones\": [ ");
    EXPECT_EQ(SkeletonAnimation::createWithFile(broken, files.atlas, 1), nullptr);
    // At least one line for each of the three failures; a loader that logs more detail still
    // passes.
    EXPECT_GE(h().countLog("could not be read"), 3);
}

TEST_F(SkeletonAnimationTest, UnknownBoneOrSlotIsLoggedOnceAndGivesNull)
{
    SkeletonAnimation* node = makePatient();
    ASSERT_NE(node, nullptr);
    // Game code may look up a name every frame, so repeats must not fill the log: "Siren" is asked
    // for six times here, through two different methods, and still gives one line.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(node->findBone("Back Pupil"), nullptr);
        EXPECT_EQ(node->findSlot("Siren"), nullptr);
        RegionAttachment::Corners corners;
        EXPECT_FALSE(node->getSlotVertices("Siren", corners));
    }
    EXPECT_EQ(h().countLog("unknown bone \"Back Pupil\""), 1);
    EXPECT_EQ(h().countLog("unknown slot \"Siren\""), 1);
}

TEST_F(SkeletonAnimationTest, BoundingBoxComesFromTheCurrentAttachments)
{
    SkeletonAnimation* node = makePatient();
    ASSERT_NE(node, nullptr);
    // Arms reach x -165..165, legs start at y 0, the head ends at y 395.
    Rect box = node->getBoundingBox();
    // The arm pictures reach 165 units to each side, and 165 * 0.5 = 82.5; in the same way the top
    // of the head gives 395 * 0.5 = 197.5.
    EXPECT_NEAR(box.getMinX(), kAt.x - 82.5f, 1e-3);
    EXPECT_NEAR(box.getMaxX(), kAt.x + 82.5f, 1e-3);
    EXPECT_NEAR(box.getMinY(), kAt.y, 1e-3);
    EXPECT_NEAR(box.getMaxY(), kAt.y + 197.5f, 1e-3);

    // Without the arms the box is as wide as the head.
    ASSERT_TRUE(node->setAttachment("Left arm", ""));
    ASSERT_TRUE(node->setAttachment("Right arm", ""));
    box = node->getBoundingBox();
    // The head is now the widest picture: 80 * 0.5 = 40 to each side, against 35 for the torso and
    // 31.25 for the legs.
    EXPECT_NEAR(box.getMinX(), kAt.x - 40, 1e-3);
    EXPECT_NEAR(box.getMaxX(), kAt.x + 40, 1e-3);
}

TEST_F(SkeletonAnimationTest, SlotAttachmentsBySetAndClearAndUnknownNames)
{
    SkeletonAnimation* node = makePatient();
    ASSERT_NE(node, nullptr);
    Slot* arm = node->findSlot("Left arm");
    ASSERT_NE(arm, nullptr);

    ASSERT_TRUE(node->setAttachment("Left arm", "Body parts/Left arm damaged"));
    EXPECT_EQ(arm->getAttachment(), node->getAttachment("Left arm", "Body parts/Left arm damaged"));
    // With one argument getAttachment gives what the slot shows now; with two it looks the name up
    // whether or not it is shown.
    EXPECT_EQ(node->getAttachment("Left arm"), arm->getAttachment());
    // The arm's picture is centred at (-115, 240), clear of the torso, so this pixel shows the arm
    // or the black background.
    expectColor(render(node, at(-115, 240)), patient::regionColor("Body parts/Left arm damaged"), "damaged arm");

    // Unknown names are logged and change nothing.
    EXPECT_FALSE(node->setAttachment("Left arm", "Body parts/Left arm broken"));
    EXPECT_FALSE(node->setAttachment("Tooth 1", "Body parts/Tooth 1"));
    EXPECT_EQ(h().countLog("no attachment \"Body parts/Left arm broken\""), 1);
    EXPECT_EQ(h().countLog("unknown slot \"Tooth 1\""), 1);
    EXPECT_EQ(arm->getAttachment(), node->getAttachment("Left arm", "Body parts/Left arm damaged"));

    // Emptying the slot removes the picture; setting it back restores it.
    ASSERT_TRUE(node->setAttachment("Left arm", ""));
    EXPECT_EQ(arm->getAttachment(), nullptr);
    EXPECT_EQ(node->getAttachment("Left arm"), nullptr);
    RegionAttachment::Corners corners;
    // An empty slot has no picture and so no corners, which is reported as false although the slot
    // itself exists.
    EXPECT_FALSE(node->getSlotVertices("Left arm", corners));
    expectColor(render(node, at(-115, 240)), Color4B(0, 0, 0, 255), "empty slot");
    ASSERT_TRUE(node->setAttachment("Left arm", "Body parts/Left arm"));
    expectColor(render(node, at(-115, 240)), patient::regionColor("Body parts/Left arm"), "arm back");
}

TEST_F(SkeletonAnimationTest, DrawsSlotsInOrderAndChildrenAboveWhateverTheirZ)
{
    SkeletonAnimation* node = makePatient();
    ASSERT_NE(node, nullptr);
    Scene* scene = Scene::create();
    scene->addChild(node);

    expectColor(render(scene, at(0, 180)), patient::regionColor("Body parts/Torso"), "torso");
    expectColor(render(scene, at(0, 330)), patient::regionColor("Body parts/Head"), "head");
    // The pupil lies inside the head's picture and its slot comes later in the skeleton, so its
    // colour shows only if slots are drawn in file order; the battery and the gear test the same
    // over the torso.
    expectColor(render(scene, at(-35, 340)), patient::regionColor("Body parts/Pupil"), "left pupil over the head");
    expectColor(render(scene, at(0, 160)), patient::regionColor("Body parts/Battery"), "battery over the torso");
    expectColor(render(scene, at(40, 220)), patient::regionColor("Custom gears/1"), "gear over the torso");
    expectColor(render(scene, at(-40, 50)), patient::regionColor("Body parts/Left leg"), "leg");
    // The legs are 45 wide around x -40 and 40, which leaves -17.5..17.5 open, and the torso
    // starts higher up at y 95.
    expectColor(render(scene, at(0, 50)), Color4B(0, 0, 0, 255), "between the legs");

    // A child at z -1 still draws above the skeleton, in the skeleton's space.
    std::vector<std::uint8_t> blue(8 * 8 * 4);
    // Only blue and alpha are set, which makes opaque blue; at full alpha premultiplied and
    // straight colours are the same.
    for (std::size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
    Sprite* patch = Sprite::createWithTexture(Texture2D::createWithPremultipliedRGBA(8, 8, blue));
    ASSERT_NE(patch, nullptr);
    // The node's own scale is 1, so a child is not shrunk with the skeleton and its position has
    // to be multiplied by the creation scale by hand.
    patch->setPosition(Vec2(0, 180 * kScale));
    node->addChild(patch, -1);
    expectColor(render(scene, at(0, 180)), Color4B(0, 0, 255, 255), "child above the torso");
}

TEST_F(SkeletonAnimationTest, AnimatesThroughTheSchedulerWhileInTheRunningScene)
{
    SkeletonAnimation* node = runPatient();
    ASSERT_NE(node, nullptr);
    std::vector<std::string> events;
    node->setListener([&](SkeletonAnimation* who, const TrackEntry& entry, AnimationEventType type,
                          const AnimationEvent*, int) {
        EXPECT_EQ(who, node);
        // Each entry is the event type's number followed by the animation's name, so the list
        // compared below checks kind, order and animation at once.
        events.push_back(std::to_string(int(type)) + entry.getAnimationName());
    });
    Bone* head = node->findBone("Head");
    ASSERT_NE(node->setAnimation(0, "Blinking", false), nullptr);
    h().advance(0.5);
    // "Blinking" has its 10 degree key at exactly 0.5 s.
    EXPECT_NEAR(head->getRotation(), 10, 0.05);
    // The world transform follows at once: the head's picture turned too.
    RegionAttachment::Corners corners;
    ASSERT_TRUE(node->getSlotVertices("Head", corners));
    EXPECT_GT(corners[3].y, corners[0].y);   // turned counter-clockwise
    // Playback is now at 1.1 s of a 1 s clip that does not loop, so the track has been emptied.
    h().advance(0.6);
    EXPECT_EQ(node->getCurrent(0), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"0Blinking", "2Blinking", "1Blinking"}));

    // A time scale of 2 plays "sigh" in half the time; 0 freezes it.
    node->setTimeScale(2);
    node->setAnimation(1, "sigh", false);
    h().advance(0.25);
    // 0.25 s at double speed reaches the key at 0.5 s, where the torso is 10 lower: (100 - 10) *
    // 0.5 = 45.
    EXPECT_NEAR(node->findBone("Torso")->getY(), (100 - 10) * kScale, 0.05);
    node->setTimeScale(0);
    h().advance(1);
    // At any normal speed this second would have finished the clip; a track that is still there,
    // with the torso unmoved, shows that time stood still.
    ASSERT_NE(node->getCurrent(1), nullptr);
    EXPECT_NEAR(node->findBone("Torso")->getY(), (100 - 10) * kScale, 0.05);
}

TEST_F(SkeletonAnimationTest, ExactNamesWithTwoSpacesAndColourKeys)
{
    SkeletonAnimation* node = runPatient();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->setAnimation(0, "Battery charged", false), nullptr);
    EXPECT_EQ(h().countLog("unknown animation \"Battery charged\""), 1);
    ASSERT_NE(node->setAnimation(0, "Battery  charged", false), nullptr);
    // The slot colour tints the picture (60, 200, 60): red keeps only its red.
    h().frame();
    Color4B start = render(h().runningScene(), at(0, 160));
    // Tint and picture are multiplied channel by channel: (255, 0, 0) over (60, 200, 60) gives
    // (60, 0, 0), and the last key's (0, 255, 0) gives (0, 200, 0).
    EXPECT_NEAR(start.r, 60, 2);
    EXPECT_LE(start.g, 5);
    h().advance(1.1);
    // The clip ended at 1 s, so this also shows that the last colour stays after the track is
    // gone.
    expectColor(render(h().runningScene(), at(0, 160)), Color4B(0, 200, 0, 255), "battery ends green");
}

TEST_F(SkeletonAnimationTest, PupilBoneMovedByHandMovesItsPictureUpTheScreen)
{
    SkeletonAnimation* node = runPatient();
    ASSERT_NE(node, nullptr);
    Bone* pupil = node->findBone("L pupil");
    ASSERT_NE(pupil, nullptr);
    RegionAttachment::Corners before, after;
    ASSERT_TRUE(node->getSlotVertices("L pupil", before));
    Vec2 rest = pupil->getPosition();
    // The pupil bone's x axis points up the screen.
    pupil->setPosition(rest + Vec2(4, -2));
    h().frame();
    ASSERT_TRUE(node->getSlotVertices("L pupil", after));
    // The average of two opposite corners is the centre of the picture.
    Vec2 moved = (after[0] + after[2]) * 0.5f - (before[0] + before[2]) * 0.5f;
    EXPECT_NEAR(moved.x, 2, 1e-3);
    EXPECT_NEAR(moved.y, 4, 1e-3);
    // Animations that do not key the pupil leave it where the game put it.
    node->setAnimation(0, "Blinking", true);
    h().advance(0.3);
    // "Blinking" turns the head, the pupil's parent, but getPosition() is relative to the parent
    // and so must stay exactly the same.
    EXPECT_EQ(pupil->getPosition(), rest + Vec2(4, -2));
}

TEST_F(SkeletonAnimationTest, ListenerMayRemoveTheNodeFromItsScene)
{
    SkeletonAnimation* node = runPatient();
    ASSERT_NE(node, nullptr);
    int ends = 0;
    node->setListener([&](SkeletonAnimation* who, const TrackEntry&, AnimationEventType type, const AnimationEvent*, int) {
        if (type != AnimationEventType::End) return;
        ++ends;
        // Runs in the middle of the node's own update and drops the scene's reference to it. The
        // listener goes through who because node, captured by reference, is null by then.
        who->removeFromParentAndCleanup(true);
    });
    node->setAnimation(0, "reaction", false);
    node = nullptr;   // the scene holds the only reference
    // "reaction" lasts 0.5 s, so frames keep running for as long again after the node has left the
    // scene.
    h().advance(1.0);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(h().runningScene()->getChildren().empty());
}

TEST_F(SkeletonAnimationTest, NodeAddedAgainAfterCleanUpKeepsAnimating)
{
    SkeletonAnimation* node = runPatient();
    ASSERT_NE(node, nullptr);
    // Without this reference the removal would destroy the node before it could be added again.
    RefPtr<SkeletonAnimation> keep(node);
    node->removeFromParentAndCleanup(true);
    h().runningScene()->addChild(node);
    // The animation is set only after the node is back, so the rotation checked below proves that
    // it was scheduled anew.
    node->setAnimation(0, "Blinking", false);
    h().advance(0.5);
    EXPECT_NEAR(node->findBone("Head")->getRotation(), 10, 0.05);
}

TEST_F(SkeletonAnimationTest, UserEventsReachTheListenerWithTheirValues)
{
    SkeletonAnimation* node = runPatient();
    ASSERT_NE(node, nullptr);
    std::vector<std::string> got;
    node->setListener([&](SkeletonAnimation*, const TrackEntry&, AnimationEventType type, const AnimationEvent* event,
                          int) {
        // The event pointer is read only for this type; the other kinds of callback carry no user
        // event to rely on.
        if (type == AnimationEventType::Event) got.push_back(event->name + ":" + std::to_string(event->intValue) + ":" +
                                                             event->stringValue);
    });
    node->setAnimation(0, "Electricity bulb fx", false);
    h().advance(0.5);
    // The key at time 0 must fire too. It gives no values of its own and gets the declared 1 and
    // "left", while the key at 0.25 s replaces both.
    EXPECT_EQ(got, (std::vector<std::string>{"step:1:left", "step:2:right"}));
}

} // namespace
