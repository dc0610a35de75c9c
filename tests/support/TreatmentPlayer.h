#pragma once
// Playing a treatment scene the way a child does, through the node tree
// and touches only: the diagnosis pop-up's continue button, tray buttons,
// tools dragged onto what the screen shows, the needle under the
// magnifier, the checklist and the next button. Names and tags are those
// the scenes give their nodes (see levels/README.md).

#include "engine/base/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class Sprite;
}

namespace testsupport {

class EngineHarness;

namespace treatment {

// Shared tags.
constexpr int kNextButtonTag = 321684;
constexpr int kMagnifierTearTag = 222555;
constexpr int kCompletionStarTag = 234874;

engine::Node* tray();
engine::Node* trayButton(int tag);
engine::Node* tool(int tag);
engine::Node* patient();
// The patient's children that carry `tag` (untreated injuries).
std::vector<engine::Node*> injuries(int tag);
bool taskDone(int tag);
int tasksDone();

// Waits for the pop-up to finish growing, then taps continue; false when
// there was none within `limit` seconds.
bool dismissDiagnosis(EngineHarness& h, double limit = 3);
// Finger down on the tray button; the tool (if any) is then in hand.
void pressTrayButton(EngineHarness& h, int tag, int finger = 0);
// Picks the tool and drags it to `to` over `seconds`, leaving the finger
// down; lift with h.touchUp.
void carryTool(EngineHarness& h, int tag, engine::Vec2 to, double seconds = 0.5, int finger = 0);

// Picks the tool and brings it onto `target` as it moves (the child's eye
// follows a moving patient): `seconds` on the way, then up to `settle`
// seconds on it until `done()` holds. The finger stays down.
void carryToolOnto(EngineHarness& h, int tag, const engine::Node* target, double seconds = 0.4,
                   double settle = 0.5, const std::function<bool()>& done = nullptr, int finger = 0);
// A tap with any finger at the node's centre (other fingers may be down).
void tapWith(EngineHarness& h, int finger, const engine::Node* node);
// The settings menu's cog, then its home button once it has slid out.
void goHome(EngineHarness& h, int finger = 0);
// Frames until `done()` holds; false after `limit` seconds.
bool waitUntil(EngineHarness& h, const std::function<bool()>& done, double limit);

// Finger 0 up at `at`, then one frame.
void lift(EngineHarness& h, engine::Vec2 at);
// The node runs actions now (it slides, flies or grows).
bool moving(const engine::Node* node);
float screenWidth();
// The middle of the slot's picture on the patient's skeleton in world
// points: its current one, or the named one of the skin where it would be
// drawn (the slot may be empty); (0, 0) without such a slot or picture.
engine::Vec2 slotCentre(const std::string& slot, const std::string& attachment = "");

// Finger 0 (down) from `from` to `target()` (which may move) in
// `moveFrames` frames, then on it for up to `settleFrames` frames, one move
// a frame; either part stops once `done()` holds. The finger stays down.
// Returns done().
bool chaseFrames(EngineHarness& h, engine::Vec2 from, const std::function<engine::Vec2()>& target, long moveFrames,
                 long settleFrames, const std::function<bool()>& done);
// The same over `seconds`, then up to `settle` seconds on it.
bool chase(EngineHarness& h, engine::Vec2 from, const std::function<engine::Vec2()>& target, double seconds,
           double settle, const std::function<bool()>& done);
// Finger 0 (down, with the tool in hand) in small circles around `on()`:
// frame i is `swing` off it, x negated on even i, y on every third, until
// `done()` or `frames` frames.
void rub(EngineHarness& h, const std::function<engine::Vec2()>& on, const std::function<bool()>& done,
         engine::Vec2 swing, int frames = 12 * 60);

// Finger 0 down on `part` (shown, out of the tray) and the part dragged
// over `seconds` onto the work tray `tray` as it stands or slides in from
// the right (the finger stays on the screen), held there up to a second
// until the part has gone, then lifted: true when it went.
bool dragOntoTray(EngineHarness& h, const engine::Node* part, const engine::Node* tray, double seconds);

// The treatments in order, each tried whatever the last gave, `settle`
// between two: true when every one did its task.
bool treatInTurn(EngineHarness& h, const std::vector<std::function<bool(EngineHarness&)>>& treatments,
                 const std::function<void(EngineHarness&)>& settle);
// From the diagnosis pop-up through `treatAll` to the next button (for a
// level that shows it as soon as the end starts): true when it was tapped.
bool treatAndTapNext(EngineHarness& h, const std::function<bool(EngineHarness&)>& treatAll);

// Under the magnifier: where the finger must be for the needle's point to
// reach `target` (the needle hangs off the finger by its anchor).
engine::Vec2 fingerForNeedlePoint(engine::Vec2 target);
// Stitch `i` (1 to 5) in one stroke from its first end to its second.
void sewInOneStroke(EngineHarness& h, int stitch);
// Three taps anywhere on the magnifier.
void sewByTaps(EngineHarness& h);
// One more touch after the fifth stitch: the thread is pulled.
void pullThread(EngineHarness& h);
// The world ends of stitch i as the marks show them (odd from the lower
// right corner, even from the upper left).
engine::Vec2 stitchStart(int stitch);
engine::Vec2 stitchEnd(int stitch);

} // namespace treatment
} // namespace testsupport
