#pragma once
// The second patient: a rag doll delivered in an old cardboard box. The
// box is cut open with scissors first (the tray slides in only then);
// then five problems, one per tray tool:
//   1 tweezers  - four thorns pulled and dropped on the thorn tray;
//   2 towel     - two wet patches dried (wiping);
//   3 glove     - two tears sewn under the magnifier, each then covered
//                 with a patch from the menu tray of twenty;
//   4 dryer     - frizzy hair blown smooth while the dryer is near it;
//   5 new box   - once 1 to 4 are done, a clean box closes around her.
// Everything else is the treatment framework's (levels/README.md).

#include "engine/base/RefPtr.h"
#include "levels/TreatmentScene.h"

namespace engine {
class Node;
class ParticleSystem;
class Speed;
class Sprite;
}

class ChoiceMenuTray;
class MagnifierStitching;
class PLSpineSprite;
class PullAndDrop;
class StainWiping;

class Level2 : public TreatmentScene {
public:
    // Tags of this level.
    static constexpr int kBoxBackTag = 9784;
    static constexpr int kBoxFrontTag = 168445;
    static constexpr int kCutLineTag = 8979118;
    static constexpr int kScissorsTag = 411;
    static constexpr int kThornTrayTag = 897855;
    static constexpr int kThornTag = 545612;
    static constexpr int kTearTag = 897451;
    static constexpr int kWetHeadTag = 4549;
    static constexpr int kWetBodyTag = 98511;
    static constexpr int kFrizzTag = 4;

    // Tools (tray tags).
    static constexpr int kTweezers = 1;
    static constexpr int kTowel = 2;
    static constexpr int kGlove = 3;
    static constexpr int kDryer = 4;
    static constexpr int kNewBox = 5;

    static Level2* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "Level2"; }

    void getCurrentTool(int tag) override;
    void menuCloseCallback(engine::Ref* sender) override;

    bool isBoxOpened() const { return _boxOpened; }
    bool isDrying() const { return _drying; }
    PullAndDrop* thorns() const { return _thorns; }

    Level2();

protected:
    ~Level2() override;

    void addTools() override;
    void addInjuries() override;
    void addExtras() override;
    void playOpening() override;
    void showToolHint(int tag) override;
    bool modeTouchBegan(const engine::Vec2& p) override;
    bool modeTouchMoved(const engine::Vec2& p) override;
    bool modeTouchEnded(const engine::Vec2& p) override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    void toolReleased(int tag) override;
    void updateMode(float dt) override;
    void playEndAnimations() override;
    void cleanupLevel() override;

private:
    bool holdingScissors() const;
    void swapScissorsFrame();
    void cutBox();
    void boxReset();
    engine::Vec2 dryerNozzle() const;
    void releaseDryer();
    void newBox();

    engine::Sprite* _boxBack = nullptr;
    engine::Sprite* _boxFront = nullptr;
    engine::Sprite* _cutLine = nullptr;
    engine::Sprite* _scissors = nullptr;
    PLSpineSprite* _frizz = nullptr;
    engine::RefPtr<engine::Speed> _frizzFade;
    engine::ParticleSystem* _air = nullptr;
    PullAndDrop* _thorns = nullptr;
    StainWiping* _towel = nullptr;
    ChoiceMenuTray* _patchTray = nullptr;
    MagnifierStitching* _stitching = nullptr;
    // The tear just sewn, waiting for its patch once the glove is back.
    engine::RefPtr<engine::Node> _sewnTear;
    bool _boxOpened = false;
    bool _drying = false;
    bool _endScheduled = false;
    int _scissorsFrame = 0;
};
