#pragma once
// The first patient: a teddy bear with five problems, one per tray tool.
//   1 eye    - a button eye dropped on the empty socket, pressed in twice
//              and fixed by one more touch;
//   2 patch  - stuffing holes (head, both legs) covered with patches from
//              the menu tray of twenty;
//   3 glove  - two tears on the torso sewn under the magnifier;
//   4 sponge - two oil stains wiped off;
//   5 x-ray  - a broken heart found with an x-ray screen steered by a
//              joystick, shown through a render texture.
// Everything else is the treatment framework's (levels/README.md).

#include "engine/base/RefPtr.h"
#include "levels/TreatmentScene.h"

namespace engine {
class MenuItem;
class ParticleSystem;
class RenderTexture;
class Sprite;
}

class ChoiceMenuTray;
class MagnifierStitching;
class PLSpineSprite;
class StainWiping;

class Level1 : public TreatmentScene {
public:
    // Modes of this level.
    static constexpr int kModeEyeFitted = 874111;
    static constexpr int kModeXray = 897541;

    // Tags of this level.
    static constexpr int kMissingEyeTag = 1;
    static constexpr int kBottomStainTag = 23144;
    static constexpr int kHeadStainTag = 133799;
    static constexpr int kStuffingTag = 564531;
    static constexpr int kTearTag = 897451;
    static constexpr int kJoystickBaseTag = 123;
    static constexpr int kJoystickKnobTag = 781;
    static constexpr int kXrayMenuTag = 897;
    static constexpr int kCloseArmTag = 564;
    static constexpr int kCloseCircleTag = 159;

    // Tools (tray tags).
    static constexpr int kEye = 1;
    static constexpr int kPatch = 2;
    static constexpr int kGlove = 3;
    static constexpr int kSponge = 4;
    static constexpr int kXray = 5;

    static Level1* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "Level1"; }

    void getCurrentTool(int tag) override;
    void menuCloseCallback(engine::Ref* sender) override;

    // The x-ray view.
    void xrayCode();
    void finishXray();
    void hideXray();

    // Random placement with this level's orientation rules.
    void chooseRandomTear(const std::vector<engine::Vec2>& points, int count, const std::string& slotName);
    void chooseRandomStuffing(const std::vector<engine::Vec2>& points, int count, const std::string& slotName);

    // For tests and benchmarks that read the state.
    engine::RenderTexture* getRenderTexture() const { return _renderTexture; }
    engine::Sprite* getHeart() const { return _heart.get(); }
    bool isJoystickHeld() const { return _joystickHeld; }
    const engine::Vec2& getJoystickDirection() const { return _joystickDirection; }
    StainWiping* wiping() const { return _wiping; }
    MagnifierStitching* stitching() const { return _stitching; }
    ChoiceMenuTray* patchTray() const { return _patchTray; }

    Level1();

protected:
    ~Level1() override;

    void addTools() override;
    void addInjuries() override;
    void addExtras() override;
    void showToolHint(int tag) override;
    bool modeTouchBegan(const engine::Vec2& p) override;
    bool modeTouchMoved(const engine::Vec2& p) override;
    bool modeTouchEnded(const engine::Vec2& p) override;
    void anyTouchMoved(const engine::Vec2& p) override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    void updateMode(float dt) override;
    void playEndAnimations() override;
    void cleanupLevel() override;

private:
    void addXray();
    void pressEye(const engine::Vec2& p);
    void releaseJoystick();
    void heartFound();
    void moveCloseButtonsAway();

    PLSpineSprite* _missingEye = nullptr;
    StainWiping* _wiping = nullptr;
    ChoiceMenuTray* _patchTray = nullptr;
    MagnifierStitching* _stitching = nullptr;
    engine::ParticleSystem* _bubbles = nullptr;

    engine::Sprite* _joystickBase = nullptr;
    engine::Sprite* _joystickKnob = nullptr;
    engine::MenuItem* _closeArm = nullptr;
    engine::MenuItem* _closeCircle = nullptr;
    engine::Sprite* _joystickHint = nullptr;
    engine::RenderTexture* _renderTexture = nullptr;
    engine::RefPtr<engine::Sprite> _xrayPicture;
    engine::RefPtr<engine::Sprite> _brush;
    engine::RefPtr<engine::Sprite> _heart;
    // Where the brush drew the view's alpha last frame: the next render
    // touches only that and the new place (the rest stays transparent).
    engine::Rect _lastBrushBox;
    engine::Vec2 _xrayHome;
    engine::Vec2 _joystickDirection;
    bool _joystickHeld = false;
    bool _heartFound = false;
};
