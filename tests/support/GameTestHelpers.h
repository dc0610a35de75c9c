#pragma once
// What the game's tests do the same way everywhere: launch the game, wait
// for a scene's layer, tap a node where it stands on screen, and find the
// map's nodes by the names a player would point at. Gestures of several fingers are in Gestures.h,
// the search by name in NodeSearch.h; both come with this header.
//
// The harness already drops the game's process-wide objects before and
// after each test (resetGameServices), so fixtures need no reset of their own.

#include "engine/base/Geometry.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/Gestures.h"
#include "tests/support/NodeSearch.h"

#include <memory>
#include <string>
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

// The running scene, no transition, holds a first child whose description
// is `layer` ("IntroScene", "ChooseScene").
bool runningLayerIs(const std::string& layer);
// Frames of 1/60 s until runningLayerIs(layer): true at once if it is,
// false after `seconds`.
bool waitForLayer(EngineHarness& h, const std::string& layer, double seconds);

// A tap at the middle of the node's content (worldCentre); a test failure
// for a missing node.
void tapOn(EngineHarness& h, const engine::Node* node);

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
