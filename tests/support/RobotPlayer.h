#pragma once
// The robot's level (stop 4) played by touches found in the node tree, one
// treatment at a time, as a child does it. Where the child aims at a part
// of the robot (the battery's place, the empty cog seat, the arm's joint)
// the place is read from the patient's skeleton node: the middle of the
// slot's picture as it is (or would be) drawn. Each treatment returns
// whether its task shows done on the tray afterwards.

#include "engine/base/Geometry.h"
#include "tests/support/TreatmentPlayer.h"

#include <string>

namespace engine {
class Node;
}

namespace testsupport {

class EngineHarness;

namespace robot {

constexpr int kSponge = 1, kBattery = 2, kCog = 3, kHammer = 4, kWrench = 5;
constexpr int kMudTag = 1;
constexpr int kDentTag = 5465;
constexpr int kMendedArmTag = 211;
constexpr int kBrokenArmTag = 212;
constexpr int kArmTrayTag = 897855;
constexpr const char* kTrayEmpty = "Tools/kw_work_tray_robot_empty.png";
constexpr const char* kTrayBroken = "Tools/kw_work_tray_robot_damaged.png";
constexpr const char* kTrayMended = "Tools/kw_work_tray_robot_fixed.png";

// The middle of the slot's picture in world points (TreatmentPlayer's).
using treatment::slotCentre;
// The name of the picture the slot shows now ("" when empty).
std::string slotShows(const std::string& slot);
// Where the finger must be for the hammer's head to be on `target`.
engine::Vec2 fingerForHammerHead(engine::Vec2 target);
engine::Node* armTray();
// The tray shows this picture now.
bool trayShows(const char* picture);

// Lets the robot's reactions run down before the next tool.
void letTheRobotSettle(EngineHarness& h);

bool wipeMud(EngineHarness& h);
bool fitBattery(EngineHarness& h);
bool replaceCog(EngineHarness& h, int choice = 1);
bool strikeDents(EngineHarness& h);

// The arm, step by step; each leaves finger 0 up.
enum class Timing { WhileTheTraySlides, OnceTheTrayStands };
// The wrench onto the arm's joint: the broken arm comes into the hand.
bool unscrewArm(EngineHarness& h);
// The broken arm (wherever it is) dragged onto the tray.
bool dropBrokenArm(EngineHarness& h, Timing when = Timing::OnceTheTrayStands);
// The mended arm taken from the tray and screwed on.
bool fitMendedArm(EngineHarness& h, Timing when = Timing::OnceTheTrayStands);
// From wherever the swap stands to the arm on.
bool swapArm(EngineHarness& h);

// All five, in tray order.
bool treatAll(EngineHarness& h);
// From the diagnosis pop-up through all five to the next button: true
// when the map's fade has started.
bool playToTheEnd(EngineHarness& h);

} // namespace robot
} // namespace testsupport
