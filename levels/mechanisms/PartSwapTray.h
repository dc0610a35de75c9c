#pragma once
// A broken part of the patient unscrewed with a wrench, swapped for the
// mended one on a tray that slides in from the right, and screwed back.
//
// Made in the level's addTools(): the loose broken part, the mended part
// (both tools-layer sprites, z 1, hidden until used) and the tray (at
// (W + its width, H/2), off screen) join the tools layer. The wrench is
// the level's tool sprite with `wrenchTag`.
//
//   pick    the wrench is taken while the task is open: the pick-up sound
//           and the part's point (the middle of the slot attachment's
//           first and third corners, skeleton space; or where the level's
//           own locatePart() found it, with locateOnPick false). Taken once the task
//           is done: nothing is taken and the button comes back at once.
//   unscrew the wrench within `reach` of the part's point: the swap's
//           mode; the slot is emptied, the wrench hides, the broken part
//           is in hand at the finger, and the empty tray slides in
//           (to W - 0.3 x its width, 0.95 s).
//   drop    the broken part (it stays where the finger leaves it) within
//           `reach` of the tray: it hides, the tray leaves with it and
//           comes back with the mended part; from then on the mended part
//           is ready (while the tray still slides in).
//   take    a touch that begins within `takeReach` of the tray, the
//           mended part ready and nothing in hand: the tray leaves empty,
//           the mended part is in hand at the finger.
//   fit     the mended part within `reach` of the part's point: the slot
//           shows the mended attachment, the part hides, no mode, the
//           wrench's button comes back, then `onFitted` (by default the
//           task completes). No tool flies back, so idles resume here.
// In the swap's mode touches that end do nothing: the scene is left only
// through the fit (or the settings menu's home).

#include "levels/LevelSheet.h"
#include "levels/mechanisms/TreatmentMechanism.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Sprite;
}

struct PartSwapSpec {
    // The wrench's tool tag and tray button; the task the swap mends.
    int wrenchTag = 0;
    int buttonIndex = 0;
    int task = 0;
    int mode = 0;
    // The patient's slot and the attachment it shows once mended.
    std::string slot;
    std::string mendedAttachment;
    // The loose parts and the tray (tools-layer sprites made here).
    std::string brokenPicture;
    int brokenTag = 0;
    std::string mendedPicture;
    int mendedTag = 0;
    int trayTag = 897855;
    std::string trayEmpty;
    std::string trayBroken;
    std::string trayMended;
    float reach = 25;
    float takeReach = 50;
    float slideTime = 0.95f;
    // Sounds, plain unless a line says voice.
    std::string pickupSound = "kw_wrench_pickup.mp3";
    std::vector<std::string> unscrewSounds{"kw_wrench_use.mp3", "robot/kw_robot_arm_off.mp3"};
    std::string dropSound;
    SoundLine slideIn{"tool_tray_slide_up.mp3", 0, 0.4f, false};
    SoundLine slideOut{"tool_tray_slide_down.mp3", 0, 0.3f, false};
    std::vector<SoundLine> takeSounds{{"tool_tray_slide_up.mp3", 0, 0.4f, false}};
    std::string fitSound = "robot/kw_robot_arm_putin.mp3";
    // The part's point is taken when the wrench is picked; a level that
    // fixes it earlier (locatePart() on its first frame) sets false.
    bool locateOnPick = true;
    // Dropping the broken part on the tray hides the hint.
    bool dropHidesHint = true;
    // The level's reaction to the fit, in place of completing the task.
    std::function<void()> onFitted;
};

class PartSwapTray : public TreatmentMechanism {
public:
    PartSwapTray(TreatmentScene& scene, PartSwapSpec setup);
    ~PartSwapTray() override;

    // The part's point (skeleton space) from the slot's attachment now;
    // kept when the slot is empty.
    void locatePart();
    void unscrew(const engine::Vec2& touch);
    void dropOnTray();
    // swapTray: the tray turns back with the mended part.
    void swapTray();
    void takeMended(const engine::Vec2& touch);
    void fit();

    bool isSwapping() const;
    bool isPartOff() const { return _partOff; }
    bool isMendedReady() const { return _mendedReady; }
    const engine::Vec2& getPartPoint() const { return _partPoint; }
    engine::Vec2 partPointInWorld() const;
    engine::Sprite* getTray() const { return _tray; }
    engine::Sprite* getBroken() const { return _broken; }
    engine::Sprite* getMended() const { return _mended; }

    bool touchBegan(const engine::Vec2& p) override;
    bool touchEnded(const engine::Vec2& p) override;
    void toolPicked(int tag) override;
    void toolMoved(int tag, const engine::Vec2& p) override;

private:
    void slideTray(bool in, const std::string& frame, bool thenSwap);
    engine::Sprite* addPart(const std::string& picture, int tag, int z);

    PartSwapSpec _spec;
    engine::Sprite* _broken = nullptr;
    engine::Sprite* _mended = nullptr;
    engine::Sprite* _tray = nullptr;
    engine::Vec2 _partPoint;
    bool _partOff = false;
    bool _mendedReady = false;
};
