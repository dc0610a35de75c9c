// The more-games screen closed and the scene left at once: a child who
// closes the screen and taps play (or home) within half a second must
// still be able to open the screen again on the next scene. The "just
// closed" guard used to be cleared by an action on the old scene, which the
// scene change dropped, so the screen never opened again.

#include "promotion/PLCollect.h"
#include "tests/promotion/game_launch.h"

#include <functional>

using namespace promotest;
using namespace engine;

namespace {

class MoreGamesReopenTest : public GameLaunchTest {
protected:
    PLCollect* collect() { return PLCollect::sharedInstance(); }
    void openWith(const Node* button)
    {
        tapOn(button);
        h().advance(2.2);
    }
    void closeTheScreen()
    {
        tapOn(h().findByTag(PLCollect::kCloseButtonTag));
        h().advance(0.1);   // well within the half second
    }
};

TEST_F(MoreGamesReopenTest, TheScreenOpensAgainAfterItWasClosedJustBeforeASceneChange)
{
    struct Case {
        const char* what;
        std::function<void()> leave;   // from the title, back on the title
    };
    const Case cases[] = {
        {"play, then home from the map",
         [this] {
             toTheMap();
             h().advance(1.0);
             homeToTheTitle();
         }},
        {"to the map and its maker button, closed, home at once",
         [this] {
             toTheMap();
             h().advance(1.0);
             tapOn(h().findByTag(MenuClass::kCogTag));
             h().advance(0.7);
             openWith(named("maker"));
             ASSERT_TRUE(collect()->isVisible()) << "the map's maker button";
             closeTheScreen();
             tapOn(h().findByTag(MenuClass::kHomeTag));
             ASSERT_TRUE(waitFor("IntroScene", 2));
         }},
    };
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h().advance(1.0);
        openWith(named("more"));
        ASSERT_TRUE(collect()->isVisible());
        closeTheScreen();
        c.leave();
        h().advance(1.0);
        openWith(named("more"));
        EXPECT_TRUE(collect()->isVisible()) << "the title's more-games button opens nothing";
        closeTheScreen();
        h().advance(1.0);
    }
}

} // namespace
