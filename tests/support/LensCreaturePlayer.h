#pragma once
// The lens creature's level (stop 7) played by touches found in the node
// tree, one treatment at a time, as a child does it. Where the child aims
// at a part of the creature (the leg's joint, the focus wheel's seat, the
// cracked lens) the place is read from the patient's skeleton node: the
// middle of the slot's picture as it is (or would be) drawn. Each
// treatment returns whether its task shows done on the tray afterwards.

#include "engine/base/Geometry.h"

#include <string>

namespace engine {
class Node;
}

namespace testsupport {

class EngineHarness;

namespace lens {

constexpr int kTissue = 1, kSponge = 2, kWrench = 3, kFocusWheel = 4, kLens = 5;
constexpr int kFogTag = 1;
constexpr int kBodyMudTag = 32655;
constexpr int kHeadMudTag = 21548;
constexpr int kBrokenLegTag = 313;
constexpr int kNewLegTag = 312;
constexpr int kLegTrayTag = 897855;
constexpr int kChartTag = 54654;
constexpr const char* kTrayEmpty = "Tools/kw_work_tray_robot_empty.png";
constexpr const char* kTrayBroken = "Tools/kw_work_tray_lenny_damaged.png";
constexpr const char* kTrayNew = "Tools/kw_work_tray_lenny_new.png";
constexpr const char* kLegSlot = "Left leg";
constexpr const char* kBrokenLeg = "Body parts/Left leg damaged";
constexpr const char* kMendedLeg = "Body parts/Left leg";

engine::Node* legTray();
engine::Node* chart();
// The chart's page (1 to 4) from the picture it shows; 0 when none.
int chartPage();
// Where the leg's joint is: the middle of the broken leg's picture.
engine::Vec2 legPoint();

// Lets the creature's reactions run down before the next tool.
void letTheCreatureSettle(EngineHarness& h);

// The tissue rubbed over the fog until it has gone.
bool wipeFog(EngineHarness& h);
// The sponge over the body mud, then the head mud, until both have gone.
bool washMud(EngineHarness& h);

// The leg, step by step; each leaves finger 0 up.
// The wrench onto the leg's joint: the broken leg comes into the hand.
bool unscrewLeg(EngineHarness& h);
// The broken leg (wherever it was left) dragged onto the tray once it stands.
bool dropBrokenLeg(EngineHarness& h);
// The new leg taken from the tray once it shows it, and fitted.
bool fitNewLeg(EngineHarness& h);
// From wherever the swap stands to the leg on.
bool swapLeg(EngineHarness& h);

bool fitFocusWheel(EngineHarness& h);
bool fitLens(EngineHarness& h);

// All five, in tray order.
bool treatAll(EngineHarness& h);
// From the diagnosis pop-up through all five to the next button (which
// shows as soon as the end starts): true when it was tapped.
bool playToTheEnd(EngineHarness& h);

} // namespace lens
} // namespace testsupport
