#pragma once
// What the game's tests do the same way everywhere: launch the game, tap a
// node where it stands on screen, swipe several fingers at once, and find
// the map's nodes by the names a player would point at.
//
// The harness already drops the game's process-wide objects before and
// after each test (resetGameServices), so fixtures need no reset of their own.

#include "engine/base/Geometry.h"
#include "tests/support/EngineHarness.h"

#include <memory>
#include <string_view>
#include <vector>

namespace engine {
class MenuItem;
class Node;
class Sprite;
}

class GameApplication;

namespace testsupport {

// A launched game (its loading scene running, one frame stepped); null,
// with a test failure, when the launch refused.
std::unique_ptr<GameApplication> launchGame(EngineHarness& h);

// Where the middle of a node's content stands on screen, in design points.
engine::Vec2 centreOnScreen(const engine::Node* node);
// A tap there (a test failure for a missing node).
void tapOn(EngineHarness& h, const engine::Node* node);

// Every finger from its start to start + travel together, one move a frame
// over `seconds`, then all lift in the same frame.
void swipe(EngineHarness& h, const std::vector<engine::Vec2>& starts, const std::vector<engine::Vec2>& travels,
           double seconds = 0.25);
// Two fingers down across the middle of the screen: what the parental gate asks for.
void twoFingerSwipeDown(EngineHarness& h);

// The node at `path` (EngineHarness::nodeNamed) as a T, or null.
template <class T>
T* named(const EngineHarness& h, std::string_view path);

// The map of the running scene, by name ------------------------------------------
engine::Sprite* mapAmbulance(const EngineHarness& h);
engine::Sprite* mapBackground(const EngineHarness& h);
engine::MenuItem* mapLevelButton(const EngineHarness& h, int level);
engine::MenuItem* mapPreview(const EngineHarness& h, int level);
// The lock overlays still on the level buttons.
std::vector<engine::Node*> mapLocks(const EngineHarness& h);
// The ambulance is on its way (its drive and arrival pause are running).
bool mapDriving(const EngineHarness& h);

template <class T>
T* named(const EngineHarness& h, std::string_view path)
{
    return dynamic_cast<T*>(h.nodeNamed(path));
}

} // namespace testsupport
