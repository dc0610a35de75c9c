#pragma once
// The sixth patient: a toy fire engine whose hose keeps spraying water
// (until the end sequence), with five problems, one per tray tool:
//   1 sponge     - the mud on its back wiped off (only while the finger is
//                  over the mud);
//   2 siren      - the new siren brought to the broken one;
//   3 back light - brought to the broken back light, it opens the menu tray
//                  of twelve colours; the chosen colour goes in;
//   4 headlights - the new headlights brought to the broken ones;
//   5 pump tube  - its tip brought to a flat tyre raises the pump from the
//                  bottom of the screen; three pumps (a tap on the pump or
//                  the handle pushed down from its top band) fill the tyre,
//                  and the tube stays in hand for the other one.
// Not the checklist's delegate: the next button shows as soon as the end
// sequence starts. The task checks and the end check run in every mode.
// Everything else is the treatment framework's (levels/README.md).

#include "engine/base/RefPtr.h"
#include "levels/TreatmentScene.h"

#include <string>

namespace engine {
class Action;
class ParticleSystem;
class Sprite;
}

class ChoiceMenuTray;
class PLSpineSprite;
class StainWiping;

class Level6 : public TreatmentScene {
public:
    // Modes of this level.
    static constexpr int kModeBackLightMenu = 215454;
    static constexpr int kModePumping = 5956211;

    // Tags of this level.
    static constexpr int kMudTag = 1;
    static constexpr int kPumpUnitTag = 781;
    static constexpr int kPumpHandleTag = 1659;
    static constexpr int kHandHintTag = 411225;

    // Tools (tray tags).
    static constexpr int kSponge = 1;
    static constexpr int kSiren = 2;
    static constexpr int kBackLight = 3;
    static constexpr int kHeadlights = 4;
    static constexpr int kPump = 5;

    static constexpr int kPumpsPerTyre = 3;
    static constexpr float kReach = 20;

    static constexpr const char* kBackWheel = "Back wheel";
    static constexpr const char* kFrontWheel = "Front wheel";

    static Level6* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "Level6"; }

    // For tests and benchmarks that read the state.
    bool isWheelPumped(const std::string& wheel) const;
    int getPumpCount() const { return _pumpCount; }
    const std::string& getWheelBeingPumped() const { return _wheelBeingPumped; }
    engine::Sprite* getWaterSpray() const { return _waterSpray.get(); }
    unsigned int getSprayAmbienceId() const { return _sprayAmbience; }
    bool isSprayAmbiencePlaying() const { return _sprayAmbiencePlaying; }
    ChoiceMenuTray* backLightTray() const { return _backLightTray; }
    StainWiping* wiping() const { return _wiping; }

    Level6();

protected:
    ~Level6() override;

    void addTools() override;
    void addInjuries() override;
    void addExtras() override;
    void showToolHint(int tag) override;
    bool modeTouchBegan(const engine::Vec2& p) override;
    bool modeTouchMoved(const engine::Vec2& p) override;
    bool modeTouchEnded(const engine::Vec2& p) override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    void updateMode(float dt) override;
    void playEndAnimations() override;
    void cleanupLevel() override;

private:
    void addPump();
    void addBacklightMenuTray();
    void updateSlotPoints();
    void startSprayAmbience();
    void stopSprayAmbience();
    void backlightChosen(int colour);
    void fitPart(int tag, const engine::Vec2& p);
    void startPump(const std::string& wheel);
    void pumpTyre();
    void endPump();
    float unitHeight() const;
    bool touchesPump(const engine::Vec2& p) const;

    StainWiping* _wiping = nullptr;
    ChoiceMenuTray* _backLightTray = nullptr;
    engine::ParticleSystem* _bubbles = nullptr;
    engine::RefPtr<engine::Sprite> _waterSpray;
    engine::RefPtr<engine::Action> _sprayAnimation;
    engine::Sprite* _pumpUnit = nullptr;
    engine::Sprite* _pumpHandle = nullptr;
    engine::Sprite* _handHint = nullptr;

    // Skeleton space; (0, 0) until the slot is found.
    engine::Vec2 _sirenPoint;
    engine::Vec2 _backLightPoint;
    engine::Vec2 _headlightPoint;
    engine::Vec2 _backWheelPoint;
    engine::Vec2 _frontWheelPoint;

    bool _backWheelPumped = false;
    bool _frontWheelPumped = false;
    std::string _wheelBeingPumped;
    // The tube's x while the finger is right of where it may follow.
    float _tubeX = 0;
    int _pumpCount = 0;
    bool _pumpArmed = false;
    bool _pumpHeld = false;
    unsigned int _sprayAmbience = 0;
    bool _sprayAmbiencePlaying = false;
};
