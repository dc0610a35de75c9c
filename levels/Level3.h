#pragma once
// The third patient: a dinosaur with five problems, one per tray tool:
//   1 sponge  - three goo spots wiped off;
//   2 patch   - nine stuffing holes (head, body, left leg) covered with
//               patches from the menu tray of twenty;
//   3 glove   - five tears (arms, head) sewn under the magnifier;
//   4 spray   - bad breath: the spray parked at the mouth and pressed for
//               three seconds in all (presses add up);
//   5 pliers  - the broken tooth pulled, dropped on the side tray, and a
//               new one carried from the tooth tray into its place.
// Everything else is the treatment framework's (levels/README.md).

#include "engine/base/Geometry.h"
#include "levels/TreatmentScene.h"

namespace engine {
class ParticleSystem;
class Sprite;
}

class ChoiceMenuTray;
class HoldToSpray;
class MagnifierStitching;
class PullAndDrop;
class StainWiping;

class Level3 : public TreatmentScene {
public:
    // Modes of this level.
    static constexpr int kModeSpray = 874510;
    static constexpr int kModeToothPulled = 284411;
    static constexpr int kModeToothTray = 8975411;

    // Tags of this level.
    static constexpr int kBodyGooTag = 444;
    static constexpr int kLeftFootGooTag = 1949;
    static constexpr int kRightFootGooTag = 11236;
    static constexpr int kStuffingTag = 564531;
    static constexpr int kTearTag = 897451;
    static constexpr int kPulledToothTrayTag = 897855;
    static constexpr int kToothTrayTag = 564522;
    static constexpr int kNewToothTag = 845623;

    // Tools (tray tags).
    static constexpr int kSponge = 1;
    static constexpr int kPatch = 2;
    static constexpr int kGlove = 3;
    static constexpr int kSpray = 4;
    static constexpr int kPliers = 5;

    static Level3* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "Level3"; }

    int getBrokenTooth() const { return _brokenTooth; }
    // The broken tooth's centre in the skeleton's space (as last seen).
    const engine::Vec2& getToothPoint() const { return _toothPoint; }
    HoldToSpray* spray() const { return _spray; }
    PullAndDrop* tooth() const { return _tooth; }

    Level3();

protected:
    ~Level3() override;

    void addTools() override;
    void addInjuries() override;
    void showToolHint(int tag) override;
    bool modeTouchBegan(const engine::Vec2& p) override;
    bool modeTouchEnded(const engine::Vec2& p) override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    void toolReleased(int tag) override;
    void playEndAnimations() override;

private:
    std::string toothSlot() const;
    void updateToothPoint();
    engine::Vec2 toothPointInWorld() const;
    void toothDropped();
    void showToothTray();
    void fitNewTooth();

    StainWiping* _goo = nullptr;
    ChoiceMenuTray* _patchTray = nullptr;
    MagnifierStitching* _stitching = nullptr;
    HoldToSpray* _spray = nullptr;
    PullAndDrop* _tooth = nullptr;
    engine::Sprite* _toothTray = nullptr;
    engine::ParticleSystem* _bubbles = nullptr;
    engine::ParticleSystem* _smoke = nullptr;
    engine::ParticleSystem* _sprayMist = nullptr;
    int _brokenTooth = 1;
    engine::Vec2 _toothPoint;
};
