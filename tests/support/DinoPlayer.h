#pragma once
// The dinosaur's level (stop 3) played by touches found in the node tree,
// one treatment at a time, as a child does it. Each treatment returns
// whether its task shows done on the tray afterwards. The broken tooth is
// found as a child finds it: it is the one that wiggles once the pliers
// are taken.

#include "engine/base/Geometry.h"

namespace testsupport {

class EngineHarness;

namespace dino {

constexpr int kSponge = 1, kPatch = 2, kGlove = 3, kSpray = 4, kPliers = 5;
constexpr int kBodyGooTag = 444, kLeftFootGooTag = 1949, kRightFootGooTag = 11236;
constexpr int kStuffingTag = 564531;
constexpr int kTearTag = 897451;

void letItSettle(EngineHarness& h);

bool treatGoo(EngineHarness& h);
bool treatPatches(EngineHarness& h);
bool treatTears(EngineHarness& h);

// The spray carried to the mouth and parked there (finger lifted).
bool parkTheSpray(EngineHarness& h);
// One press on the parked spray for `seconds`, then the finger lifts
// (`lift` false leaves it down).
void pressTheSpray(EngineHarness& h, double seconds, bool lift = true);
bool treatBreath(EngineHarness& h);

// The pliers taken and held until a tooth wiggles: its number (0: none).
int takePliersAndSpotTheWigglingTooth(EngineHarness& h);
// Pliers in hand: the tip onto the wiggling tooth until it comes out; the
// finger stays down. False when it never came out.
bool pullTheTooth(EngineHarness& h, int tooth);
// The tooth carried onto the side tray (finger lifted once it is dropped).
bool dropTheTooth(EngineHarness& h);
// A new tooth from the tooth tray into the gap (finger lifted).
bool fitANewTooth(EngineHarness& h);
bool treatTooth(EngineHarness& h);

// The gap's world point: where tooth `n` was last seen.
engine::Vec2 toothPoint(int n);

// From the dismissed diagnosis: the five, the checklist and the next
// button. True when the map's fade has started.
bool playToTheEnd(EngineHarness& h);
bool closeChecklistAndGoOn(EngineHarness& h);

} // namespace dino
} // namespace testsupport
