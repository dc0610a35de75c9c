#pragma once
// The fourth patient: a toy robot with five problems, one per tray tool.
//   1 sponge  - mud on the chest wiped off (only while the finger is over it);
//   2 battery - the flat battery replaced: the chest opens, and the new
//               battery fits once it has been in hand for 3 s;
//   3 cog     - the missing cog replaced by one of sixteen from the menu tray;
//   4 hammer  - four dents struck out, one strike each;
//   5 wrench  - the broken left arm unscrewed, swapped on the tray that
//               slides in from the right, and the mended arm screwed on.
// No eye following; the only idle is "Blinking". Completing a task plays
// no reaction of its own: each treatment plays its own animations.
// Everything else is the treatment framework's (levels/README.md).

#include "levels/TreatmentScene.h"

namespace engine {
class ParticleSystem;
}

class ChoiceMenuTray;
class PartSwapTray;
class StainWiping;

class Level4 : public TreatmentScene {
public:
    // Modes of this level.
    static constexpr int kModeArmSwap = 9412;
    static constexpr int kModeToolAction = 9745;

    // Tags of this level.
    static constexpr int kMudTag = 1;
    static constexpr int kDentTag = 5465;
    static constexpr int kMendedArmTag = 211;
    static constexpr int kBrokenArmTag = 212;
    static constexpr int kArmTrayTag = 897855;

    // Tools (tray tags).
    static constexpr int kSponge = 1;
    static constexpr int kBattery = 2;
    static constexpr int kCog = 3;
    static constexpr int kHammer = 4;
    static constexpr int kWrench = 5;

    static constexpr float kBatteryWait = 3;
    static constexpr float kReach = 25;
    static constexpr float kHammerReach = 10;

    static Level4* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "Level4"; }

    // For tests and benchmarks that read the state.
    const engine::Vec2& getBatteryPoint() const { return _batteryPoint; }
    const engine::Vec2& getCogPoint() const { return _cogPoint; }
    bool isBatteryReady() const { return _batteryReady; }
    PartSwapTray* armSwap() const { return _armSwap; }
    ChoiceMenuTray* cogTray() const { return _cogTray; }
    StainWiping* wiping() const { return _wiping; }

    Level4();

protected:
    ~Level4() override;

    void addTools() override;
    void addInjuries() override;
    void showToolHint(int tag) override;
    bool modeTouchBegan(const engine::Vec2& p) override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    void toolReleased(int tag) override;
    void updateMode(float dt) override;
    void playEndAnimations() override;
    void onAnimationStarted(const std::string& name) override;

private:
    void addCogMenuTray();
    void chooseRandomDent(const std::vector<engine::Vec2>& points, int count, const std::string& slotName);
    void appearCogMenuTray();
    void cogChosen(int cog);
    void fitBattery();
    void strike(engine::Node* dent);
    void showSpark();
    void armFitted();
    // The centre of the slot's attachment (skeleton space), false when empty.
    bool slotCentre(const std::string& slot, engine::Vec2& centre) const;

    StainWiping* _wiping = nullptr;
    ChoiceMenuTray* _cogTray = nullptr;
    PartSwapTray* _armSwap = nullptr;
    engine::ParticleSystem* _bubbles = nullptr;
    engine::ParticleSystem* _sparks = nullptr;
    engine::Vec2 _batteryPoint;
    engine::Vec2 _cogPoint;
    engine::Vec2 _hitPoint;
    bool _batteryReady = false;
    // Seconds until the battery in hand may be fitted; below 0 when none counts.
    float _batteryWait = -1;
};
