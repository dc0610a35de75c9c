#pragma once
// The toy-store finale, the last stop: the six mended toys on a stage in
// the toy store. Nothing is treated here. A closing pop-up opens at once;
// dismissing it (its continue button, or a touch outside it once it has
// fully grown) plays every toy's happy animation, ten star bursts and
// applause. Afterwards a touch anywhere throws a short burst with a chime
// as the finger lifts, a toy under it that stands still plays one of its
// three reactions with a sound, and either balloon pops and floats back up.
//
// Building the scene stores "Progression" 9 (the game is finished) and
// "NextLevel" false, and sets MenuClass::_isEndScene, so the settings
// menu's cog leads straight to the title scene. There is no tray,
// checklist, next button or per-frame update.
//
// Touches: each touch event is handled on its own (any one touch of the
// set); a finger taken away by the system (cancelled) throws nothing.
// A toy is tried in tag order (101 to 106) with the finger's point in the
// stage's space; a toy whose track 0 still plays is passed over.
//
// Leaving: the cog posts "kReplaceSceneCalled", which runs doCleanup()
// before the title replaces the scene; afterwards nothing of the scene
// plays, moves, bursts or logs. A scene dropped without its clean-up (one
// never shown) still clears the end-scene flag.
//
// Nodes the tree shows: "stage" with the toys (named, tags 101 to 106),
// "balloon left" and "balloon right" on the background, "diagnosis" (the
// closing pop-up), "continue", "dark".

#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"
#include "engine/skeleton/AnimationState.h"

#include <string>
#include <vector>

namespace engine {
class LayerColor;
class MenuItem;
class ParticleSystem;
class Ref;
class Scene;
class SkeletonAnimation;
class Sprite;
class Touch;
}

class MenuClass;

class Level8 : public engine::Layer {
public:
    static constexpr int kLayerTag = 5150;
    static constexpr int kPanelZ = 500;
    static constexpr int kToyCount = 6;
    static constexpr int kFirstToyTag = 101;
    // Touches nearer than this to a balloon's knot point pop it.
    static constexpr float kBalloonReach = 50;

    static constexpr const char* kBackground = "kw_end_bg.png";
    static constexpr const char* kStage = "kw_end_bg_blue.png";
    static constexpr const char* kPanel = "Checklist/kw_diagnosis_toystore.png";
    static constexpr const char* kContinueButton = "Checklist/kw_btn_continue.png";
    static constexpr const char* kEndMusic = "audio/kw_end_music_loop.mp3";
    static constexpr const char* kThemeSong = "audio/kw_themesong.mp3";
    static constexpr const char* kChime = "audio/vamp_chime_short.mp3";
    static constexpr const char* kApplause = "kw_applause_with_yay_laugh.mp3";
    static constexpr const char* kBalloonPop = "kw_balloon_pop.mp3";
    static constexpr const char* kButtonPush = "UI_ButtonPush.mp3";

    static Level8* create();
    // A new scene named "Level8" holding the finale; null when it cannot be built.
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "Level8"; }

    // The closing pop-up.
    void showProblem();
    void hideProblem();

    void balloonPopSequence(engine::Sprite* balloon);
    // One of the toy's three reactions, with its sound.
    void playRandomAnimation(engine::SkeletonAnimation* toy);

    void doParticleExplosion(const engine::Vec2& point);
    // A short burst with the chime.
    void doParticleExplosionShort(const engine::Vec2& point);
    void doCelebrationSequence();
    // The ten bursts, from the first.
    void startCelebration();
    void hideSprite(engine::Node* sprite);
    void removeEmitter(engine::ParticleSystem* system);

    // Reads the sender's tag; the finale has no buttons of its own to act on.
    void menuCloseCallback(engine::Ref* sender);
    void doCleanup();

    int getCelebrationCount() const { return _celebrationCount; }
    bool isCleanedUp() const { return _cleanedUp; }

    void onEnterTransitionDidFinish() override;
    void onTouchesBegan(const std::vector<engine::Touch*>& touches) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches) override;
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches) override;
    // Breaks the cycle with the settings menu when torn down without doCleanup().
    void cleanup() override;

    Level8();

protected:
    ~Level8() override;

private:
    void addBackground();
    void addBalloons();
    void addToys();
    void addClosingPopUp();
    void touchBegan(const engine::Vec2& p);
    void touchEnded(const engine::Vec2& p);
    void animationStateEvent(const engine::TrackEntry& entry, engine::AnimationEventType type,
                             const engine::AnimationEvent* event, int loopCount);
    // Listeners off, the end-scene flag down: what every way out shares.
    void dropSceneState();

    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    engine::Sprite* _background = nullptr;
    engine::Sprite* _balloons[2] = {nullptr, nullptr};
    engine::Sprite* _stage = nullptr;
    engine::SkeletonAnimation* _toys[kToyCount] = {};
    engine::RefPtr<MenuClass> _settingsMenu;
    engine::Sprite* _panel = nullptr;
    engine::MenuItem* _continueButton = nullptr;
    engine::LayerColor* _darkLayer = nullptr;
    int _celebrationCount = 0;
    // The pop-up was dismissed: its effects run once, even for two touches in one frame.
    bool _dismissed = false;
    bool _cleanedUp = false;
};
