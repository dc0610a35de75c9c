// A sprite glued to a skeleton slot follows the slot's attachment centre
// and turns against the bone; a missing or empty slot is reported once and
// leaves the sprite in place.

#include "engine/skeleton/Bone.h"
#include "engine/skeleton/RegionAttachment.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/Slot.h"
#include "engine/nodes/Layer.h"
#include "tests/support/LevelTest.h"
#include "widgets/PLSpineSprite.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Puts a skeleton into a running layer. The tests move bones and call updatePosition() themselves,
// so each step can be checked apart.
class SpineSpriteTest : public testsupport::LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        loadTreatmentSheets();
        teddy = SkeletonAnimation::createWithFile("TeddyX.pl9", "TeddyX.atlas", 0.48f);
        ASSERT_NE(teddy, nullptr);
        teddy->setPosition(Vec2(184, 116));
        Layer* layer = Layer::create();
        layer->addChild(teddy);
        runLayer(layer);
        // The slots' corners depend on the bones' world transforms, so these are worked out before
        // a test reads a position.
        teddy->updateWorldTransform();
    }
    // The attachment's centre straight from the skeleton data.
    Vec2 centreOf(const std::string& slot) const
    {
        RegionAttachment::Corners c;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(teddy->getSlotVertices(slot, c));
        // Corners 0 and 2 lie opposite each other, so their midpoint is the centre however the
        // region is turned: (0, 0) and (10, 4) give (5, 2).
        return (c[0] + c[2]) * 0.5f;
    }
    // The sprite becomes a child of the skeleton, so its position and centreOf() are in the same
    // space and can be compared directly.
    PLSpineSprite* glue(const std::string& slot)
    {
        PLSpineSprite* s = PLSpineSprite::create("Injuries/kw_teddy_missing_eye.png", teddy, slot);
        if (s) teddy->addChild(s);
        return s;
    }

    SkeletonAnimation* teddy = nullptr;
};

TEST_F(SpineSpriteTest, SitsAtTheAttachmentCentrePlusItsOffset)
{
    for (const char* slot : {"Left mask", "Torso", "Head", "Left leg", "Right leg"}) {
        PLSpineSprite* s = glue(slot);
        ASSERT_NE(s, nullptr);
        s->updatePosition();
        EXPECT_LT(s->getPosition().distance(centreOf(slot)), 1e-3f) << slot;
        s->setOffset(Vec2(5, -7));
        EXPECT_LT(s->getPosition().distance(centreOf(slot)), 1e-3f) << "the offset waits for the next update";
        s->updatePosition();
        EXPECT_LT(s->getPosition().distance(centreOf(slot) + Vec2(5, -7)), 1e-3f) << slot;
    }
}

TEST_F(SpineSpriteTest, TurnsAgainstTheBone)
{
    PLSpineSprite* s = glue("Torso");
    ASSERT_NE(s, nullptr);
    s->setLocalRotation(12);
    s->updatePosition();
    const float before = s->getRotation();
    Slot* slot = teddy->findSlot("Torso");
    // The sprite's angle is its local one minus the attachment's and the bone's. With local 12,
    // attachment 0 and bone 90 it would be -78.
    EXPECT_FLOAT_EQ(before, 12 - (slot->getAttachment()->getRotation() + slot->getBone().getWorldRotation()));

    Bone& bone = slot->getBone();
    bone.setRotation(bone.getRotation() + 30);
    // The order matters: the new bone angle reaches the world transform here, and the sprite reads
    // it in updatePosition(). 30 degrees more on the bone is 30 less on the sprite.
    teddy->updateWorldTransform();
    s->updatePosition();
    EXPECT_NEAR(s->getRotation(), before - 30, 1e-3);
    EXPECT_LT(s->getPosition().distance(centreOf("Torso")), 1e-3f) << "and moves with the turned attachment";
}

TEST_F(SpineSpriteTest, MissingOrEmptySlotIsReportedOnceAndTheSpriteStays)
{
    for (const char* slot : {"No such slot", "Eyelids"}) {   // Eyelids shows nothing at rest
        // Cleared for each slot, so that the count below covers this sprite's five updates and not
        // the previous sprite's report.
        h().clearLog();
        PLSpineSprite* s = glue(slot);
        ASSERT_NE(s, nullptr);
        s->setPosition(Vec2(3, 4));
        for (int i = 0; i < 5; ++i) s->updatePosition();
        EXPECT_EQ(s->getPosition(), Vec2(3, 4)) << slot;
        EXPECT_EQ(h().countLog("the sprite stays where it is"), 1) << slot;
    }
    EXPECT_EQ(PLSpineSprite::create("Injuries/none.png", teddy, "Torso"), nullptr);
}

} // namespace
