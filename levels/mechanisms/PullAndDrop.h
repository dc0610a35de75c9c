#pragma once
// Pulling something off the patient with a tool (tweezers, pliers) and
// dropping it on a small side tray that slides in from the right.
//
// The side tray waits off screen at (W + its width, H/2) in the tools
// layer. While the tool `toolTag` is dragged and holds nothing, its pull
// point (a fraction of the tool's size, world space) is tested: against
// every visible skeleton child carrying `injuryTag`, or, when the level
// sets `pullTarget`, against the world point it answers. Within
// `pullReach` (and, with `waitForTrayOut`, only while the tray is out of
// view: its x above W + half its width) the item is pulled: the pull
// sound, the tool shows `holdingFrame`, an injury node hides and is marked
// treated (tag -1), `reaction` plays at once on track 0, the tray slides
// in (its empty picture; "tool_tray_slide_up.mp3" after `slideInDelay`;
// to (W - 0.4 x its width, its y) in 0.95 s, exponential in-out) and
// `onPulled` runs. While holding, the drop point within `dropReach` of the
// tray's position drops it: the drop sound, the tool shows `droppedFrame`
// (or `emptyFrame`) and, if set, turns to `rotationAfterDrop`; the tray
// shows `trayFull` and slides out ("tool_tray_slide_down.mp3" after
// `slideOutDelay`); then `onDropped` runs. One item per trip.
//
// A finger lifted while holding leaves the tool where it is (the touch
// ends there); the next drag moves it again. Taking the tool from the tray
// empties it; if an item was still held (the child took another tool in
// between), the tray slides back out empty so the next item can be pulled.

#include "levels/LevelSheet.h"
#include "levels/mechanisms/TreatmentMechanism.h"

#include <functional>
#include <optional>
#include <string>

namespace engine {
class Node;
class Sprite;
}

struct PullDropSpec {
    int toolTag = 0;
    engine::Vec2 pullPoint{0.1f, 0.1f};
    engine::Vec2 dropPoint{0.1f, 0.1f};
    float pullReach = 20;
    float dropReach = 40;
    bool waitForTrayOut = true;
    int injuryTag = 0;
    std::function<std::optional<engine::Vec2>()> pullTarget;

    std::string emptyFrame;
    std::string holdingFrame;
    std::string droppedFrame;
    std::optional<float> rotationAfterDrop;
    SoundLine pullSound;
    SoundLine dropSound;
    std::string reaction = "reaction";

    // A tray another PullAndDrop made (two tools sharing one side tray);
    // null: this one makes its own.
    engine::Sprite* sharedTray = nullptr;
    int trayTag = 897855;
    std::string trayName = "side tray";
    std::string trayEmpty = "Tools/kw_work_tray_empty.png";
    std::string trayFull;
    std::string slideInSound = "tool_tray_slide_up.mp3";
    float slideInDelay = 0.4f;
    std::string slideOutSound = "tool_tray_slide_down.mp3";
    float slideOutDelay = 0;
    float slideTime = 0.95f;

    std::function<void(engine::Node* pulled)> onPulled;
    std::function<void()> onDropped;
};

class PullAndDrop : public TreatmentMechanism {
public:
    PullAndDrop(TreatmentScene& scene, PullDropSpec setup);
    ~PullAndDrop() override;

    bool isHolding() const { return _holding; }
    engine::Sprite* getTray() const { return _tray; }
    // The tray has slid in (or is sliding in).
    bool isTrayIn() const { return _trayIn; }
    bool isTrayOutOfView() const;
    engine::Vec2 pullPointInWorld() const;
    engine::Vec2 dropPointInWorld() const;

    void slideTrayIn();
    void slideTrayOut(const std::string& picture);

    void toolPicked(int tag) override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    bool touchEnded(const engine::Vec2& p) override;

private:
    engine::Sprite* tool() const;
    void pull(engine::Node* item);
    void drop();

    PullDropSpec _spec;
    engine::Sprite* _tray = nullptr;
    bool _holding = false;
    bool _trayIn = false;
};
