#pragma once
// The seventh patient: a toy lens creature with five problems, one per
// tray tool:
//   1 tissue      - the fog on its right eye wiped clear;
//   2 sponge      - the mud on its body and head washed off;
//   3 wrench      - the broken left leg unscrewed, swapped on the tray that
//                   slides in from the right, and the new leg fitted;
//   4 focus wheel - a new focus wheel brought to its place;
//   5 lens        - a new lens brought to the cracked one.
// An eye chart hangs above the patient and turns to its next page each
// time an eye task (fog, focus wheel, lens) is done, so it ends on page 4.
// Not the checklist's delegate: the next button shows as soon as the end
// sequence starts, and the end is checked every frame in every mode.
// Only the first task completion plays the happy reaction at once (the
// framework's can-play gate); the others only queue the return to sad.
// Everything else is the treatment framework's (levels/README.md).

#include "levels/TreatmentScene.h"

#include <string>

namespace engine {
class ParticleSystem;
class Sprite;
}

class PartSwapTray;
class StainWiping;

class Level7 : public TreatmentScene {
public:
    // Mode of this level: the broken leg is off and being swapped.
    static constexpr int kModeLegSwap = 115488;

    // Tags of this level.
    static constexpr int kFogTag = 1;
    static constexpr int kBodyMudTag = 32655;
    static constexpr int kHeadMudTag = 21548;
    static constexpr int kBrokenLegTag = 313;
    static constexpr int kNewLegTag = 312;
    static constexpr int kLegTrayTag = 897855;
    static constexpr int kChartTag = 54654;

    // Tools (tray tags).
    static constexpr int kTissue = 1;
    static constexpr int kSponge = 2;
    static constexpr int kWrench = 3;
    static constexpr int kFocusWheel = 4;
    static constexpr int kLens = 5;

    static constexpr int kLastChartPage = 4;
    static constexpr float kFitReach = 20;

    static Level7* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "Level7"; }

    // For tests and benchmarks that read the state.
    int getChartIndex() const { return _chartIndex; }
    const engine::Vec2& getFocusWheelPoint() const { return _focusWheelPoint; }
    const engine::Vec2& getLensPoint() const { return _lensPoint; }
    PartSwapTray* legSwap() const { return _legSwap; }
    StainWiping* fogWiping() const { return _fogWiping; }
    StainWiping* mudWiping() const { return _mudWiping; }

    Level7();

protected:
    ~Level7() override;

    void addTools() override;
    void addInjuries() override;
    void getCurrentTool(int tag) override;
    void showToolHint(int tag) override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    void updateMode(float dt) override;
    void playEndAnimations() override;

private:
    void addChart();
    // The chart's next page, up to the last.
    void updateChart();
    // Completes an eye or mud task with this patient's reaction.
    void finishTask(int task);
    void fogWiped();
    void legFitted();
    void fitFocusWheel(const engine::Vec2& p);
    void fitLens(const engine::Vec2& p);

    StainWiping* _fogWiping = nullptr;
    StainWiping* _mudWiping = nullptr;
    PartSwapTray* _legSwap = nullptr;
    engine::ParticleSystem* _bubbles = nullptr;
    engine::Sprite* _chart = nullptr;
    int _chartIndex = 1;
    // Skeleton space; (0, 0) until the slot is found on the first frame.
    engine::Vec2 _focusWheelPoint;
    engine::Vec2 _lensPoint;
    bool _legLocated = false;
};
