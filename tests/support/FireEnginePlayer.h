#pragma once
// The fire engine's level (stop 6) played by touches found in the node
// tree, one treatment at a time, as a child does it. Where the child aims
// at a part of the engine (the siren, a light, a tyre) the place is read
// from the patient's skeleton node: the middle of the slot's picture as it
// is drawn. Each treatment returns whether its task shows done on the tray
// afterwards.

#include "engine/base/Geometry.h"

#include <string>

namespace engine {
class Node;
}

namespace testsupport {

class EngineHarness;

namespace fireengine {

constexpr int kSponge = 1, kSiren = 2, kBackLight = 3, kHeadlights = 4, kPump = 5;
constexpr int kMudTag = 1;
constexpr int kPumpUnitTag = 781;
constexpr int kPumpHandleTag = 1659;
constexpr int kHandHintTag = 411225;
constexpr int kMenuTag = 54564;
constexpr const char* kBackWheel = "Back wheel";
constexpr const char* kFrontWheel = "Front wheel";

// The middle of the slot's current picture, world points.
engine::Vec2 partCentre(const std::string& slot);
engine::Node* pumpUnit();
engine::Node* pumpHandle();
// Where the finger must be for the tube's tip (its top right corner) to
// be on `target`.
engine::Vec2 fingerForTubeTip(engine::Vec2 target);
// A point of the pump unit's own space (x and y in unit widths and
// heights) on the screen.
engine::Vec2 onPump(float fx, float fy);

// Lets the engine's reactions run down before the next tool.
void letTheEngineSettle(EngineHarness& h);

bool wipeMud(EngineHarness& h);
// The siren or the headlights carried onto their place.
bool fitSiren(EngineHarness& h);
bool fitHeadlights(EngineHarness& h);
// The back light onto its place, then colour `colour` (1 to 12) of the tray.
bool chooseBackLight(EngineHarness& h, int colour = 1);

enum class Pumping { ByTaps, ByPushingTheHandle };
// The tube's tip to the tyre (taken from the tray, or already in hand
// after the other tyre): true once the pump has risen and stands.
bool bringTubeTo(EngineHarness& h, const std::string& wheel);
// One pump, either way; finger 0 is up after a tap, down after a push.
void pumpOnce(EngineHarness& h, Pumping how);
// A tube left in hand by a tapped last pump goes back: a finger on it, lifted.
void putTubeBack(EngineHarness& h);
// Both tyres, front first, three pumps each; the tube goes back at the end.
bool pumpTyres(EngineHarness& h, Pumping how = Pumping::ByTaps);

// All five, in tray order.
bool treatAll(EngineHarness& h);
// From the diagnosis pop-up through all five to the next button (which
// shows as soon as the end starts): true when it was tapped.
bool playToTheEnd(EngineHarness& h);

} // namespace fireengine
} // namespace testsupport
