#pragma once
// The candy teddy's level (stop 5) played by touches found in the node
// tree, one treatment at a time, as a child does it. Each returns whether
// the treatment's task shows done on the tray afterwards.

#include "engine/base/Geometry.h"

namespace engine {
class Node;
}

namespace testsupport {

class EngineHarness;

namespace candy {

// Tray tags.
constexpr int kPliers = 1;
constexpr int kTweezers = 2;
constexpr int kGlove = 3;
constexpr int kPad = 4;
constexpr int kPerfume = 5;
// Tags the level gives what the child touches.
constexpr int kStomachTag = 3;
constexpr int kGumTag = 4;
constexpr int kLollipopTag = 897841;
constexpr int kBeanTag = 564564;
// Where the tools take and drop (fractions of their picture).
const engine::Vec2 kPliersGrip(0.2f, 0.6f);
const engine::Vec2 kPliersDrop(0.3f, 0.6f);
const engine::Vec2 kTweezersTip(0.1f, 0.1f);

void letItSettle(EngineHarness& h);
engine::Node* sideTray();
bool sideTrayOutOfView();
// Where the finger must be for the tool's point (a fraction of its
// picture) to reach `target`.
engine::Vec2 fingerForToolPoint(int tag, engine::Vec2 fraction, engine::Vec2 target);
// Moves the finger (down, holding the tool) until the tool's point is on
// `target` and `done()` holds; false after `seconds`.
bool steerToolPoint(EngineHarness& h, int tag, engine::Vec2 fraction, const engine::Node* target,
                    bool (*done)(), double seconds = 2);

// The pliers onto the lollipop (finger stays down): true once they hold it.
bool pullTheLollipop(EngineHarness& h);
// The held sweet onto the side tray, then the finger lifts.
bool dropOnTheTray(EngineHarness& h, int tag, engine::Vec2 dropPoint);
bool treatLollipop(EngineHarness& h);
// One bean taken (finger stays down): true once the tweezers hold it.
bool pickABean(EngineHarness& h);
bool treatBeans(EngineHarness& h);
bool treatStomach(EngineHarness& h);
bool treatGum(EngineHarness& h);
// The bottle carried to the middle and parked (finger lifted).
bool parkThePerfume(EngineHarness& h);
// One tap on the bulb.
void squeezeTheBulb(EngineHarness& h);
bool treatSmell(EngineHarness& h);

// All five; then the next button (already pulsing) is tapped. True when
// the map's fade has started.
bool playToTheEnd(EngineHarness& h);

} // namespace candy
} // namespace testsupport
