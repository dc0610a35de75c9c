#pragma once
// A small patient built only from the framework and the shared
// mechanisms, so their tests do not depend on any real level: the teddy's
// skeleton with
//   task 1 (glove): two tears on the torso, sewn under the magnifier;
//   task 2 (patch): one stuffing spot on the head, covered from the menu tray;
//   task 3 (sponge): one stain on the torso, wiped;
//   task 4 (eye): drop the tool on the head;
//   task 5 (x-ray): taking the tool from the tray is the treatment.

#include "levels/TreatmentScene.h"

class ChoiceMenuTray;
class MagnifierStitching;
class StainWiping;

class TestPatient : public TreatmentScene {
public:
    static constexpr int kTearTag = 897451;
    static constexpr int kSpotTag = 564531;
    static constexpr int kStainTag = 4040;

    static TestPatient* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "TestPatient"; }

    ChoiceMenuTray* menuTray() const { return _menuTray; }
    MagnifierStitching* stitching() const { return _stitching; }
    StainWiping* wiping() const { return _wiping; }

    TestPatient();

protected:
    void addTools() override;
    void addInjuries() override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    void getCurrentTool(int tag) override;

private:
    ChoiceMenuTray* _menuTray = nullptr;
    MagnifierStitching* _stitching = nullptr;
    StainWiping* _wiping = nullptr;
};
