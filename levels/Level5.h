#pragma once
// The fifth patient: the teddy bear back from the sweet shop, covered in
// candy, with five problems, one per tray tool:
//   1 pliers   - the lollipop on the head pulled off and dropped on the
//                side tray;
//   2 tweezers - six jelly beans picked off one by one, each dropped on
//                the side tray (the next once the tray has gone again);
//   3 glove    - the stomach ache rubbed away (the mark fades near it);
//   4 pad      - the pink gum scrubbed off;
//   5 perfume  - the bottle parked at the middle of the screen and its
//                bulb squeezed three times.
// The pliers and tweezers share one side tray. Unlike the first patients
// the next button shows as soon as the end sequence starts. Everything
// else is the treatment framework's (levels/README.md).

#include "levels/TreatmentScene.h"

namespace engine {
class ParticleSystem;
class Sprite;
}

class HoldToSpray;
class PLSpineSprite;
class PullAndDrop;
class StainWiping;

class Level5 : public TreatmentScene {
public:
    // Modes of this level.
    static constexpr int kModeSpraying = 877444;

    // Tags of this level.
    static constexpr int kStomachTag = 3;
    static constexpr int kGumTag = 4;
    static constexpr int kLollipopTag = 897841;
    static constexpr int kBeanTag = 564564;
    static constexpr int kSideTrayTag = 897855;
    static constexpr int kBulbTag = 98784;

    // Tools (tray tags).
    static constexpr int kPliers = 1;
    static constexpr int kTweezers = 2;
    static constexpr int kGlove = 3;
    static constexpr int kPad = 4;
    static constexpr int kPerfume = 5;

    static constexpr int kSqueezes = 3;

    static Level5* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "Level5"; }

    // For tests and benchmarks that read the state.
    int getSprayCount() const { return _sprayCount; }
    bool isHolding() const;
    PullAndDrop* lollipop() const { return _lollipopPull; }
    PullAndDrop* beans() const { return _beanPull; }
    StainWiping* stomach() const { return _stomach; }
    StainWiping* gum() const { return _gum; }

    Level5();

protected:
    ~Level5() override;

    void addTools() override;
    void addInjuries() override;
    void addExtras() override;
    void showToolHint(int tag) override;
    bool modeTouchEnded(const engine::Vec2& p) override;
    void toolReleased(int tag) override;
    void playEndAnimations() override;

private:
    void squeeze(const engine::Vec2& p);
    void puff();
    void pointToPerfume();
    void hidePerfumeHint();

    PullAndDrop* _lollipopPull = nullptr;
    PullAndDrop* _beanPull = nullptr;
    StainWiping* _stomach = nullptr;
    StainWiping* _gum = nullptr;
    HoldToSpray* _perfume = nullptr;
    PLSpineSprite* _lollipop = nullptr;
    engine::Sprite* _bulb = nullptr;
    engine::Sprite* _perfumeHint = nullptr;
    engine::ParticleSystem* _bubbles = nullptr;
    engine::ParticleSystem* _sparkles = nullptr;
    int _sprayCount = 0;
};
