#pragma once
// The teddy bear's level (stop 1) played by touches found in the node
// tree, one treatment at a time, as a child does it. Each returns whether
// the treatment's task shows done on the tray afterwards.

namespace testsupport {

class EngineHarness;

namespace teddy {

// Tags the level gives what the child touches.
constexpr int kMissingEyeTag = 1;
constexpr int kStuffingTag = 564531;
constexpr int kTearTag = 897451;
constexpr int kBottomStainTag = 23144;
constexpr int kHeadStainTag = 133799;
constexpr int kJoystickBaseTag = 123;
constexpr int kJoystickKnobTag = 781;
constexpr int kCloseArmTag = 564;

enum class Sewing { Strokes, Taps };

// Waits for the patient to stand still enough to be touched (the
// reactions after a task move the whole bear).
void letTheBearSettle(EngineHarness& h);

bool treatEye(EngineHarness& h);
bool treatPatches(EngineHarness& h, int firstChoice = 1);
// Every tear left; the first one sewn `first`, the others `second`.
bool treatTears(EngineHarness& h, Sewing first = Sewing::Strokes, Sewing second = Sewing::Strokes);
// One tear only (the magnifier opened, five stitches, the thread pulled).
bool sewOneTear(EngineHarness& h, Sewing how);
bool treatStains(EngineHarness& h);
// Opens the x-ray, holds the knob and steers the screen by what the view
// shows until the heart is found.
bool treatHeart(EngineHarness& h);
// Opens the x-ray and holds the joystick (finger 0 stays down).
void openXrayAndHoldKnob(EngineHarness& h);

// Whatever the child left open, closed the way a child would: a patch
// chosen from an open menu tray, the open tear sewn, the x-ray view
// closed, a fitted eye pressed in.
void finishWhatIsOpen(EngineHarness& h);

// All five, then the end: the checklist (closed by its continue button)
// and the next button. True when the map's fade has started.
bool playToTheEnd(EngineHarness& h);
// After the five treatments: waits for the checklist, closes it, taps next.
bool closeChecklistAndGoOn(EngineHarness& h);

} // namespace teddy
} // namespace testsupport
