// World transforms of bone chains and the world vertices of region
// attachments, against values worked out by hand.

#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

constexpr float kTolerance = 1e-3f;
const float kCos30 = std::sqrt(3.0f) / 2;

// root: at (10, 20), turned 30 degrees, scale 2
// child: at (5, 0) in the root, turned 60, scale (1, 0.5)
// grandchild: at (4, 2) in the child, turned -90, with a 4 x 2 picture at (3, 1)
const char* kChain = R"({
  "bones": [
    { "name": "root", "x": 10, "y": 20, "rotation": 30, "scaleX": 2, "scaleY": 2 },
    { "name": "child", "parent": "root", "x": 5, "y": 0, "rotation": 60, "scaleX": 1, "scaleY": 0.5 },
    { "name": "grandchild", "parent": "child", "x": 4, "y": 2, "rotation": -90 }
  ],
  "slots": [ { "name": "tip", "bone": "grandchild", "attachment": "tip" } ],
  "skins": { "default": { "tip": { "tip": { "x": 3, "y": 1, "width": 4, "height": 2 } } } }
})";

std::shared_ptr<SkeletonData> read(const char* json, float scale = 1)
{
    SkeletonJson reader(nullptr);
    reader.setScale(scale);
    auto data = reader.readSkeletonData(json);
    EXPECT_TRUE(data) << reader.getError();
    return data;
}

void expectNear(Vec2 actual, Vec2 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
}

TEST(BoneTransform, ChainOfRotatedScaledBonesMatchesHandWorkedValues)
{
    Skeleton skeleton(read(kChain));
    const Bone& root = *skeleton.findBone("root");
    const Bone& child = *skeleton.findBone("child");
    const Bone& tip = *skeleton.findBone("grandchild");

    expectNear(Vec2(root.getWorldX(), root.getWorldY()), Vec2(10, 20), "root position");
    EXPECT_NEAR(root.getWorldRotation(), 30, kTolerance);

    // (10, 20) + 2 * 5 * (cos 30, sin 30)
    expectNear(Vec2(child.getWorldX(), child.getWorldY()), Vec2(10 + 10 * kCos30, 25), "child position");
    EXPECT_NEAR(child.getWorldRotation(), 90, kTolerance);
    EXPECT_NEAR(child.getWorldScaleX(), 2, kTolerance);
    EXPECT_NEAR(child.getWorldScaleY(), 1, kTolerance);

    // The child's x axis is (0, 2) and its y axis (-1, 0): (4, 2) lands at
    // child + 4 * (0, 2) + 2 * (-1, 0).
    expectNear(Vec2(tip.getWorldX(), tip.getWorldY()), Vec2(10 + 10 * kCos30 - 2, 33), "grandchild position");
    // Turned back by 90, its x axis is the child's -y axis (length 1) and
    // its y axis the child's x axis (length 2).
    EXPECT_NEAR(tip.getWorldRotation(), 0, kTolerance);
    EXPECT_NEAR(tip.getWorldScaleX(), 1, kTolerance);
    EXPECT_NEAR(tip.getWorldScaleY(), 2, kTolerance);
}

TEST(BoneTransform, RegionAttachmentWorldVerticesFollowTheBoneAndTheSkeletonOrigin)
{
    Skeleton skeleton(read(kChain));
    const Slot& slot = *skeleton.findSlot("tip");
    ASSERT_NE(slot.getAttachment(), nullptr);

    // In the bone: corners (1, 0), (1, 2), (5, 2), (5, 0); the bone doubles y.
    const float x0 = 10 + 10 * kCos30 - 2 + 1, x1 = x0 + 4;
    const Vec2 origin(100, 200);
    RegionAttachment::Corners v = slot.getAttachment()->computeWorldVertices(origin.x, origin.y, slot.getBone());
    expectNear(v[0], origin + Vec2(x0, 33), "bottom-left");
    expectNear(v[1], origin + Vec2(x0, 37), "top-left");
    expectNear(v[2], origin + Vec2(x1, 37), "top-right");
    expectNear(v[3], origin + Vec2(x1, 33), "bottom-right");
    // The first and third corners are opposite: their midpoint is the centre.
    expectNear((v[0] + v[2]) * 0.5f, origin + Vec2(x0 + 2, 35), "centre");

    Rect bounds;
    skeleton.setPosition(origin.x, origin.y);
    ASSERT_TRUE(skeleton.getBounds(bounds));
    EXPECT_NEAR(bounds.getMinX(), origin.x + x0, kTolerance);
    EXPECT_NEAR(bounds.getMaxY(), origin.y + 37, kTolerance);
}

TEST(BoneTransform, TurnedAttachmentOnTurnedBone)
{
    // A 10 x 4 picture turned 90 degrees on a bone turned 90 (its x axis
    // up): 180 in all, so the picture lies upside down across the bone.
    Skeleton skeleton(read(R"({
      "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "x": 50, "y": 0, "rotation": 90 } ],
      "slots": [ { "name": "arm", "bone": "arm", "attachment": "a" } ],
      "skins": { "default": { "arm": { "a": { "x": 5, "rotation": 90, "width": 10, "height": 4 } } } }
    })"));
    const Slot& slot = *skeleton.findSlot("arm");
    RegionAttachment::Corners v = slot.getAttachment()->computeWorldVertices(0, 0, slot.getBone());
    // Centre 5 up the bone at (50, 5); the picture's bottom-left corner is
    // at the top right.
    expectNear((v[0] + v[2]) * 0.5f, Vec2(50, 5), "centre");
    expectNear(v[0], Vec2(55, 7), "bottom-left");
    expectNear(v[2], Vec2(45, 3), "top-right");
    EXPECT_NEAR(slot.getAttachment()->getRotation() + slot.getBone().getWorldRotation(), 180, kTolerance);
}

TEST(BoneTransform, MovingABoneMovesItsChildrenOnceTransformsAreUpdated)
{
    Skeleton skeleton(read(kChain));
    Bone& child = *skeleton.findBone("child");
    const Bone& tip = *skeleton.findBone("grandchild");
    Vec2 before(tip.getWorldX(), tip.getWorldY());

    child.setPosition(Vec2(6, 0));
    EXPECT_EQ(child.getX(), 6);
    expectNear(Vec2(tip.getWorldX(), tip.getWorldY()), before, "nothing moves before the update");

    skeleton.updateWorldTransform();
    // One unit along the root's x axis is 2 * (cos 30, sin 30).
    expectNear(Vec2(tip.getWorldX(), tip.getWorldY()), before + Vec2(2 * kCos30, 1), "grandchild follows");

    // Turning the root by 30 more turns every world rotation below it too.
    float tipRotation = tip.getWorldRotation();
    skeleton.findBone("root")->setRotation(60);
    skeleton.updateWorldTransform();
    EXPECT_NEAR(tip.getWorldRotation(), tipRotation + 30, kTolerance);

    skeleton.setBonesToSetupPose();
    skeleton.updateWorldTransform();
    expectNear(Vec2(tip.getWorldX(), tip.getWorldY()), before, "setup pose restores");
}

TEST(BoneTransform, CreationScaleMultipliesPositionsLengthsAndSizesButNotAngles)
{
    auto whole = read(kChain, 1);
    auto half = read(kChain, 0.5f);
    EXPECT_FLOAT_EQ(half->bones[0].x, 5);
    EXPECT_FLOAT_EQ(half->bones[1].x, 2.5f);
    EXPECT_FLOAT_EQ(half->bones[1].rotation, 60);
    EXPECT_FLOAT_EQ(half->bones[1].scaleY, 0.5f);
    const RegionAttachment* a = half->getDefaultSkin()->find(0, "tip");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->getWidth(), 2);
    EXPECT_FLOAT_EQ(a->getHeight(), 1);
    EXPECT_FLOAT_EQ(a->getX(), 1.5f);

    // Everything scales about the origin, so every vertex halves.
    Skeleton big(whole), small(half);
    auto vb = big.getSlots()[0].getAttachment()->computeWorldVertices(0, 0, big.getSlots()[0].getBone());
    auto vs = small.getSlots()[0].getAttachment()->computeWorldVertices(0, 0, small.getSlots()[0].getBone());
    for (int i = 0; i < 4; ++i) expectNear(vs[i], vb[i] * 0.5f, "halved vertex");
}

} // namespace
