// The map played as a child plays it: minutes of taps on whatever is on
// screen, drags, several fingers at once, the game sent away and brought
// back, levels entered and left through the settings menu, the title
// reached and left again. Afterwards the map still works: its buttons
// bounce, the ambulance stands on a stop, at most one preview shows.

#include "tests/scenes/map_fixture.h"

#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using maptest::MapTest;

namespace {

class MapPlayTest : public MapTest {
protected:
    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    Vec2 anywhere()
    {
        const Size size = Director::getInstance()->getVisibleSize();
        return Vec2(uniform(0, size.width), uniform(0, size.height));
    }

    // Every button a child can see now, pop-ups included.
    static void collectButtons(Node* node, std::vector<MenuItem*>& out)
    {
        for (Node* child : node->getChildren()) {
            if (auto* item = dynamic_cast<MenuItem*>(child); item && item->isEnabled() && shownOnScreen(item))
                out.push_back(item);
            collectButtons(child, out);
        }
    }
    MenuItem* someButton()
    {
        std::vector<MenuItem*> buttons;
        if (Node* scene = h().runningScene()) collectButtons(scene, buttons);
        return buttons.empty() ? nullptr : buttons[random() % buttons.size()];
    }

    static Node* findDescribed(Node* node, const std::string& description)
    {
        for (Node* child : node->getChildren()) {
            if (description == child->getDescription()) return child;
            if (Node* found = findDescribed(child, description)) return found;
        }
        return nullptr;
    }
    // The rate prompt a map visit may ask for, answered by one of its buttons.
    void answerThePrompt()
    {
        for (int tries = 0; tries < 4; ++tries) {
            Node* prompt = h().runningScene() ? findDescribed(h().runningScene(), "PLRateAppDialog") : nullptr;
            if (!prompt) return;
            std::vector<MenuItem*> buttons;
            collectButtons(prompt, buttons);
            if (!buttons.empty()) tapOn(h(), buttons[random() % buttons.size()]);
            h().advance(1.0);
        }
    }

    // Back to the map from wherever the child ended up.
    void backToTheMap()
    {
        for (int tries = 0; tries < 4 && !map(); ++tries) {
            if (h().runningScene()->isTransition()) {
                h().advance(1.6);
            } else if (Node* play = h().nodeNamed("intro/menu/play")) {
                tapOn(h(), play);
                h().advance(0.6);
            } else {
                tapOn(h(), h().nodeNamed("cog"));
                h().advance(0.7);
                tapOn(h(), h().nodeNamed("home"));
                h().advance(0.6);
            }
        }
    }

    void sendAwayAndBack()
    {
        UserDefault* settings = store();
        settings->setBoolForKey(PLKeys::kAppInBackground, true);
        Director::getInstance()->stopAnimation();
        h().advance(uniform(0, 2));
        settings->setBoolForKey(PLKeys::kAppInBackground, false);
        Director::getInstance()->startAnimation();
        NotificationCenter::getInstance()->postNotification(PLEvents::kWillEnterForeground);
    }

    std::mt19937 random{11};
};

TEST_F(MapPlayTest, MinutesOfPlayLeaveTheMapWorking)
{
    openMap({.progression = 4, .previewNumber = 4, .ambulancePosition = 6, .introSequenceDone = true});
    const std::vector<std::string> scenery = {"tree1", "tree2", "toyStoreMiddle"};
    int buttonTaps = 0;
    for (int round = 0; round < 900; ++round) {
        if (!map()) backToTheMap();
        ASSERT_NE(map(), nullptr) << "round " << round;
        switch (random() % 8) {
        case 0:
        case 1:
            if (MenuItem* button = someButton()) {
                tapOn(h(), button);
                ++buttonTaps;
            }
            break;
        case 2:
            if (Node* node = h().nodeNamed(scenery[random() % scenery.size()])) tapOn(h(), node);
            break;
        case 3: h().tap(anywhere()); break;
        case 4: h().drag(anywhere(), anywhere(), uniform(0.05f, 0.8f)); break;
        case 5: {   // a whole hand on the screen
            const int fingers = 2 + static_cast<int>(random() % 3);
            std::vector<Vec2> starts, travels;
            for (int f = 0; f < fingers; ++f) {
                starts.push_back(anywhere());
                travels.push_back(Vec2(uniform(-60, 60), uniform(-60, 60)));
            }
            swipe(h(), starts, travels, uniform(0.05f, 0.5f));
            break;
        }
        case 6: sendAwayAndBack(); break;
        default: h().advance(uniform(0.05f, 3.0f)); break;
        }
    }
    EXPECT_GT(buttonTaps, 100);
    EXPECT_GT(h().countTrace("scene entered Level"), 5) << "levels were entered and left";
    EXPECT_GT(h().countTrace("scene entered IntroScene"), 0) << "the title was reached and left";
    EXPECT_GT(Director::getInstance()->getTotalTime(), 300.0) << "minutes of play";

    // Settled on the map again.
    backToTheMap();
    ASSERT_NE(map(), nullptr);
    h().advance(3);
    answerThePrompt();
    const int stops[] = {0, 2, 6, 10, 12, 16, 20, 24};
    EXPECT_NE(std::find(std::begin(stops), std::end(stops), mapAmbulance(h())->getTag()), std::end(stops));
    int shown = 0;
    for (int level = 1; level <= 8; ++level) shown += mapPreview(h(), level)->isVisible();
    EXPECT_LE(shown, 1);

    // A locked level's button still bounces (and only shows its preview).
    store()->setIntegerForKey(PLKeys::kProgression, 4);
    MenuItem* locked = mapLevelButton(h(), 8);
    ASSERT_NE(locked, nullptr);
    const float scale = locked->getScale();
    EXPECT_FLOAT_EQ(scale, 0.9f) << "no bounce left half done";
    tapOn(h(), locked);
    float lowest = scale;
    for (int i = 0; i < 30; ++i) {
        h().frame();
        lowest = std::min(lowest, locked->getScale());
    }
    EXPECT_NEAR(lowest, scale - 0.2f, 0.05f) << "the map's buttons still bounce";
}

} // namespace
