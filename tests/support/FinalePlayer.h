#pragma once
// Playing the toy-store finale the way a child does, through the node tree
// and touches only: the map's stop 8, the closing pop-up, the toys on the
// stage (tags 101 to 106, tried by a touch in that order), the balloons
// and the cog. Names are those the finale gives its nodes (levels/Level8.h).

#include "engine/base/Geometry.h"

#include <string>

namespace engine {
class Node;
class SkeletonAnimation;
}

namespace testsupport {

class EngineHarness;

namespace finale {

constexpr int kTeddy = 101, kRagDoll = 102, kDinosaur = 103, kRobot = 104, kFireEngine = 105, kLensCreature = 106;
constexpr int kToyTags[] = {kTeddy, kRagDoll, kDinosaur, kRobot, kFireEngine, kLensCreature};
constexpr int kCogTag = 2187466;

engine::Node* stage();
engine::SkeletonAnimation* toy(int tag);
engine::Node* panel();
engine::Node* continueButton();
// 0: the left balloon, 1: the right one.
engine::Node* balloon(int which);
// The balloon's knot point (half its width, 0.82 of its height), world points.
engine::Vec2 knotOf(const engine::Node* balloon);
// The animation on the toy's track 0, "" when it stands still.
std::string playing(int tag);

// The map after its introduction with "Progression" `progression`, the
// ambulance at the toy store, and stop 8's button: true once the finale
// runs (its fade over).
bool enterFromTheMap(EngineHarness& h, int progression = 8);
// Waits for the pop-up and its button to grow fully, then taps continue.
bool dismissClosingPopUp(EngineHarness& h, double limit = 3);
// Frames until no toy plays on track 0; false after `limit` seconds.
bool waitForToysToStandStill(EngineHarness& h, double limit = 8);
// A world point inside the toy's box and outside the boxes of the toys a
// touch tries before it; false when there is none.
bool pointOnlyOn(int tag, engine::Vec2& point);
void tapCog(EngineHarness& h);
// The title runs (no fade).
bool onTitle();
// The finale runs (no fade).
bool inFinale();

} // namespace finale
} // namespace testsupport
