// A small child let loose on the lens creature for several simulated
// minutes per seed under the sanitizers: taps, drags and scribbles
// anywhere, several fingers at once, the app sent to the background and
// back (tests/support/RandomChild), kept off the settings cog. Afterwards
// the level is in one of its own states, nothing it shows is stranded, and
// it can still be finished by touches.

#include "app/PLAudio.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "tests/support/LensCreaturePlayer.h"
#include "tests/support/LevelTest.h"
#include "tests/support/RandomChild.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;
using namespace testsupport::lens;

namespace {

constexpr int kCogTag = 2187466;

class Level7ChildTest : public LevelTest, public ::testing::WithParamInterface<unsigned> {
protected:
    static bool inLevel()
    {
        Scene* s = Director::getInstance()->getRunningScene();
        return s && s->getName() == "Level7";
    }
};

TEST_P(Level7ChildTest, AChildsRandomPlayNeverLocksTheLevel)
{
    engine::seedRandom(GetParam());
    ASSERT_TRUE(enterStopFromTheMap(7, 20));   // stop 7 stands at point 20 of the road
    ASSERT_TRUE(dismissDiagnosis(h()));
    const auto cogs = allByTag(kCogTag);
    ASSERT_FALSE(cogs.empty());
    const Rect cog = worldBox(cogs.front());
    const Rect avoid(cog.origin.x - 20, cog.origin.y - 20, cog.size.width + 40, cog.size.height + 40);
    const Size visible = Director::getInstance()->getVisibleSize();
    const Rect screen(0, 0, visible.width, visible.height);
    // Four minutes in one-minute spells, checked in between.
    for (int spell = 0; spell < 4 && inLevel(); ++spell) {
        playAtRandom(h(), 60, GetParam() * 31 + static_cast<unsigned>(spell), avoid);
        h().advance(2);
        if (!inLevel()) break;   // the next button was found
        // Every tool shown is in hand, flying back, or one of the leg's parts left lying.
        for (int tag = 1; tag <= 5; ++tag) {
            Node* t = tool(tag);
            // Tools not taken yet wait off the screen.
            if (!t || !isShown(t) || t->getScale() < 0.01f || !worldBox(t).intersectsRect(screen)) continue;
            EXPECT_GT(t->getNumberOfRunningActions(), 0) << "spell " << spell << ": tool " << tag << " stranded";
        }
        EXPECT_LE(chartPage(), 4);
        EXPECT_GE(chartPage(), 1);
    }
    if (!inLevel()) return;
    // Whatever the child did, the creature can still be mended by touches.
    letTheCreatureSettle(h());
    treatAll(h());
    h().advance(0.5);
    EXPECT_EQ(tasksDone(), 5);
    EXPECT_EQ(chartPage(), 4);
    Node* next = byName("next");
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next->getScale(), 0.5f);
    tapNode(h(), next);
    EXPECT_TRUE(waitUntil(h(), [] { return !inLevel(); }, 2));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Level7ChildTest, ::testing::Values(7u, 71u, 707u));

} // namespace
