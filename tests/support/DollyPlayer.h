#pragma once
// The rag doll's level (stop 2) played by touches found in the node tree,
// one treatment at a time, as a child does it. Each treatment returns
// whether its task shows done on the tray afterwards.

#include "engine/base/Geometry.h"

namespace engine {
class Node;
}

namespace testsupport {

class EngineHarness;

namespace dolly {

constexpr int kTweezers = 1, kTowel = 2, kGlove = 3, kDryer = 4, kNewBox = 5;
constexpr int kThornTag = 545612;
constexpr int kTearTag = 897451;
constexpr int kWetHeadTag = 4549;
constexpr int kWetBodyTag = 98511;
constexpr int kFrizzTag = 4;

// Waits for the doll's reactions to settle.
void letHerSettle(EngineHarness& h);

// Finger 0 on the scissors and up the box past the cut; `lift` false
// leaves the finger down. `toY` short of the cut leaves the box shut.
void dragScissors(EngineHarness& h, float toY, bool lift = true);
// The whole cut (0.55 H passed), then the box flies and the tray slides in.
bool cutTheBox(EngineHarness& h);

// Where the finger must be for the tool's point `fraction` (of its size)
// to reach `target` (world points); the tool hangs off the finger by its
// anchor.
engine::Vec2 fingerForToolPoint(int tag, engine::Vec2 fraction, engine::Vec2 target);

// One thorn pulled with the tweezers (finger stays down on it); false when
// none could be pulled.
bool pullOneThorn(EngineHarness& h);
// The held thorn carried to the thorn tray and the finger lifted.
void dropOnTheTray(EngineHarness& h);
bool treatThorns(EngineHarness& h);
bool treatWetPatches(EngineHarness& h);
// One tear: glove, five stitches, the thread, the patch menu, `choice`.
bool sewAndPatchOneTear(EngineHarness& h, int choice);
bool treatTears(EngineHarness& h);
bool treatHair(EngineHarness& h);
bool closeTheNewBox(EngineHarness& h);

// From the dismissed diagnosis: the box, the five, the checklist (twice)
// and the next button. True when the map's fade has started.
bool playToTheEnd(EngineHarness& h);
// After the new box: waits out both checklist pop-ups, closes, taps next.
bool closeChecklistAndGoOn(EngineHarness& h);

} // namespace dolly
} // namespace testsupport
