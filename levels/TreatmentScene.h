#pragma once
// The treatment scene every patient is built on: the patient's skeleton
// over a background, the tool tray, the diagnosis pop-up and checklist,
// tool picking, dragging and return, modes, eye following, idle and
// reaction animations, bursts and the end celebration, the end sequence,
// leaving for the map and the clean-up. A level hands it a LevelSheet,
// adds its injuries and tools through the hooks below and composes the
// shared mechanisms (levels/mechanisms) it uses.
//
// Modes: one integer. kModeNone (-1): tools may be taken; kModeBusy: a
// tool or sub-view is leaving, touches are ignored; other values belong to
// the levels and mechanisms (all positive). A new scene starts in mode 0:
// tools may be taken, but the automatic task checks and the end check run
// only once a return (or another reset) has set kModeNone.
//
// Touches: the scene follows one finger at a time (the first down); other
// fingers are ignored until it lifts, so a second tool is never taken
// while one is in hand. A cancelled finger (the app going to the
// background) ends like a lifted one.
//
// Leaving: doCleanup() - before the next button's fade to the map and on
// "kReplaceSceneCalled" from the settings menu's home button - stops every
// action, timer, loop sound and listener of the level, so nothing of it
// fires afterwards.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"
#include "engine/skeleton/AnimationState.h"
#include "dialogs/PLParentalGateDelegate.h"
#include "levels/Celebration.h"
#include "levels/LevelSheet.h"
#include "levels/mechanisms/TreatmentMechanism.h"
#include "widgets/PLChecklistDelegate.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {
class Bone;
class LayerColor;
class Menu;
class MenuItem;
class ParticleSystem;
class Ref;
class Scene;
class SkeletonAnimation;
class Sprite;
class Touch;
}

class MenuClass;
class PLChecklist;
class PLInstructionManager;
class PLProgressTimer;
class PLSpineSprite;
class PLTray;

class TreatmentScene : public engine::Layer, public PLChecklistDelegate, public PLParentalGateDelegate {
public:
    // Modes shared by the levels.
    static constexpr int kModeNone = -1;
    static constexpr int kModeBusy = 874512;
    static constexpr int kModePatchMenu = 348452;
    static constexpr int kModeStitching = 9898451;

    // Tags shared by the levels.
    static constexpr int kNextButtonTag = 321684;
    static constexpr int kSettingsMenuTag = 897767;
    static constexpr int kUntreatedTag = -1;
    static constexpr int kLayerTag = 5150;

    // z-orders of set-up.
    static constexpr int kSkeletonZ = 1;
    static constexpr int kTrayZ = 2;
    static constexpr int kButtonsZ = 2;
    static constexpr int kArrowZ = 4;
    static constexpr int kToolsZ = 5;
    static constexpr int kChecklistZ = 10;
    static constexpr int kProgressZ = 200;
    static constexpr int kDiagnosisZ = 500;
    static constexpr int kBurstZ = Celebration::kBurstZ;

    // Pictures and sounds shared by the levels.
    static constexpr const char* kBlankButton = "Buttons/kw_work_btn_blank.png";
    static constexpr const char* kChecklistButton = "Buttons/kw_work_btn_stars.png";
    static constexpr const char* kNextButton = "Buttons/kw_btn_next.png";
    static constexpr const char* kDiagnosisText = "Checklist/kw_diagnosis_text.png";
    static constexpr const char* kContinueButton = "Checklist/kw_btn_continue.png";
    static constexpr const char* kProgressFill = "kw_work_progress_bar_green.png";
    static constexpr const char* kProgressFrame = "kw_work_progress_bar_frame.png";
    static constexpr const char* kArrow = "Instructions/kw_instruction_arrow.png";
    static constexpr const char* kBurstPicture = Celebration::kBurstPicture;
    static constexpr const char* kRadioTheme = "audio/kw_theme_music_loop_radio.mp3";
    static constexpr const char* kTrayClick = "kw_tray_click.mp3";
    static constexpr const char* kBurstSound = Celebration::kBurstSound;
    static constexpr const char* kEndChecklistSound = "kw_checklist_popup.mp3";
    static constexpr const char* kButtonPush = "UI_ButtonPush.mp3";

    static constexpr float kIdleInterval = 2.8f;
    static constexpr float kReturnTime = 0.3f;
    static constexpr float kCelebrationDelay = 0.75f;
    static constexpr float kMapFadeTime = 0.5f;
    static constexpr int kCelebrationBursts = Celebration::kBursts;

    // A scene named "Level<number>" holding the layer (null for null).
    static engine::Scene* wrapInScene(TreatmentScene* layer, int number);

    const char* getDescription() const override { return "TreatmentScene"; }

    // Operations the levels share ------------------------------------------------
    void resetTool();
    void resetMode() { _mode = kModeNone; }
    void hideSprite(engine::Node* sprite);
    void removeEmitter(engine::ParticleSystem* system);
    void reloadTextures();
    void gotValidSwipe(int itemId) override;
    // A sound of the sheet's kind (voice or plain, delayed or not).
    void playSoundLine(const SoundLine& line);

    void showProblem();
    void hideProblem();
    // The tray (and the checklist button) slide in from the left.
    void slideTrayIn();

    // Takes the draggable tool `tag` into the hand at its tray button; a
    // level overrides it for tools that open a sub-mode.
    virtual void getCurrentTool(int tag);
    // Makes `tool` the one in hand, for the tray button at `buttonIndex`.
    void setCurrentTool(engine::Node* tool, int buttonIndex);
    // Sends the tool in hand back to its tray button (0.3 s), then resets
    // tool and mode.
    void returnToOrigin();
    void replaceButton();

    void playAnimation(const std::string& name);
    void playAnimationNoWait(const std::string& name);
    void queueAnimation(const std::string& name);
    virtual void playIdleAnimation();
    void followEyes(const engine::Vec2& point);

    void appearArrow(const engine::Vec2& worldPoint);
    void disappearArrow();
    // The arrow at the point for 1.9 s.
    void pointArrowAt(const engine::Vec2& worldPoint);
    // The arrow at each skeleton child carrying `tag`, at its position plus
    // `fraction` of its size (skeleton space), so it ends on the last one.
    void pointArrowAtEach(int tag, const engine::Vec2& fraction);
    // The instruction hint with `image`, unless it is already visible.
    void showInstruction(const std::string& image);

    void doParticleExplosion(const engine::Vec2& point);
    void doParticleExplosionShort(const engine::Vec2& point);
    void doChecklistCelebration();
    void doCelebrationSequence();
    // The ten bursts of the end celebration, from the first.
    void startCelebration();
    virtual void doEndSequence();
    void playEndChecklistEffect();
    // The tray star, the checklist button's jump after 0.75 s and the
    // level's happy reaction followed by its return to sad.
    void completeTask(int task);
    void completeTask(int task, const std::string& happy, const std::string& sad);

    void checklistButtonPressed(int button) override;
    void showNextButton();
    virtual void menuCloseCallback(engine::Ref* sender);
    void goToNextScene();
    void doCleanup();

    // A sprite glued to a skeleton slot, repositioned every frame.
    void bindSprite(PLSpineSprite* sprite);
    void unbindSprite(PLSpineSprite* sprite);
    // True when a child of the skeleton still carries the tag.
    bool skeletonHasTag(int tag) const;
    // Where a node stands, in world space (its position through its parent).
    static engine::Vec2 worldPositionOf(const engine::Node* node);
    // A point of the skeleton's space in world space.
    engine::Vec2 skeletonToWorld(const engine::Vec2& point) const;

    // Mechanisms: the scene owns them and hands them every event.
    template <class Mechanism, class... Args>
    Mechanism* addMechanism(Args&&... args)
    {
        auto mechanism = std::make_unique<Mechanism>(*this, static_cast<Args&&>(args)...);
        Mechanism* raw = mechanism.get();
        _mechanisms.push_back(std::move(mechanism));
        return raw;
    }

    // State ------------------------------------------------------------------------------
    const LevelSheet& sheet() const { return _sheet; }
    int getMode() const { return _mode; }
    void setMode(int mode) { _mode = mode; }
    bool isToolParkedMode(int mode) const;
    const engine::Size& visibleSize() const { return _visibleSize; }
    const engine::Vec2& visibleOrigin() const { return _visibleOrigin; }

    PLTray* getTray() const { return _tray; }
    engine::SkeletonAnimation* getSkeleton() const { return _skeleton; }
    engine::Layer* getToolsLayer() const { return _toolsLayer.get(); }
    engine::Sprite* getToolSprite(int tag) const;
    engine::Node* getCurrentToolNode() const { return _currentTool; }
    int getCurrentButtonIndex() const { return _currentButtonIndex; }
    PLProgressTimer* getProgressBar() const { return _progressBar; }
    PLInstructionManager* getInstruction() const { return _instruction; }
    PLChecklist* getChecklist() const { return _checklist; }
    engine::MenuItem* getChecklistButton() const { return _checklistButton; }
    engine::MenuItem* getNextButton() const { return _nextButton; }
    engine::MenuItem* getContinueButton() const { return _continueButton; }
    engine::Sprite* getDiagnosisPanel() const { return _diagnosisPanel; }
    engine::Sprite* getDiagnosisText() const { return _diagnosisText; }
    engine::LayerColor* getDarkLayer() const { return _darkLayer; }
    engine::Sprite* getArrow() const { return _arrow; }
    engine::Sprite* getShadow() const { return _shadow; }
    MenuClass* getSettingsMenu() const { return _settingsMenu.get(); }
    const std::vector<engine::RefPtr<PLSpineSprite>>& getBoundSprites() const { return _boundSprites; }

    bool isLevelEnded() const { return _levelEnded; }
    bool isIdleAllowed() const { return _idleAllowed; }
    void setIdleAllowed(bool allowed) { _idleAllowed = allowed; }
    bool canPlayIdle() const { return _canPlayIdle; }
    const std::string& getCurrentIdleName() const { return _currentIdleName; }
    void setCurrentIdleName(const std::string& name) { _currentIdleName = name; }
    int getCelebrationCount() const { return _celebrationCount; }
    bool isCleanedUp() const { return _cleanedUp; }

    // Engine hooks.
    void update(float dt) override;
    void onTouchesBegan(const std::vector<engine::Touch*>& touches) override;
    void onTouchesMoved(const std::vector<engine::Touch*>& touches) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches) override;
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches) override;
    // Breaks the cycle with the settings menu when torn down without doCleanup().
    void cleanup() override;

protected:
    TreatmentScene();
    ~TreatmentScene() override;

    // Set-up for the sheet; a level's init() calls it first.
    bool initWithSheet(LevelSheet sheet);

    // Level hooks ----------------------------------------------------------------------
    // Tool sprites are made by the base; a level adds its sub-modes here
    // (after calling the base).
    virtual void addTools();
    virtual void addInjuries() {}
    // The level's extra set-up steps, after the injuries.
    virtual void addExtras() {}
    // The level's hint when the tool with `tag` is taken.
    virtual void showToolHint(int) {}
    // Touch began in a mode that is not busy, after the pop-ups; true ends it.
    virtual bool modeTouchBegan(const engine::Vec2&) { return false; }
    // Touch moved, any mode but busy, before the tool follows; true ends it.
    virtual bool modeTouchMoved(const engine::Vec2&) { return false; }
    // Every touch move, busy or not, after the eyes followed.
    virtual void anyTouchMoved(const engine::Vec2&) {}
    // The treatment of the tool in hand as it moves.
    virtual void toolMoved(int, const engine::Vec2&) {}
    // Touch ended in a mode that is not busy; true ends it.
    virtual bool modeTouchEnded(const engine::Vec2&) { return false; }
    // The tool in hand is let go, before it returns.
    virtual void toolReleased(int) {}
    // Each frame, after the bound sprites moved.
    virtual void updateMode(float) {}
    // Each frame in no mode: the tagged tasks of the sheet; add more here.
    virtual void checkTasks();
    // After the diagnosis pop-up: the sheet's opening animation and voice.
    virtual void playOpening();
    // The end sequence's animations and voice (idles are already off).
    virtual void playEndAnimations() {}
    // A skeleton animation started: the sheet's voice for it.
    virtual void onAnimationStarted(const std::string& name);
    // The level's own clean-up (retained actions and the like).
    virtual void cleanupLevel() {}

    void animationStateEvent(engine::SkeletonAnimation* skeleton, const engine::TrackEntry& entry,
                             engine::AnimationEventType type, const engine::AnimationEvent* event, int loopCount);

    // Where a tool rests at its tray button (scene space).
    engine::Vec2 trayPointOf(int buttonIndex) const;

    LevelSheet _sheet;
    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    int _mode = 0;
    engine::Node* _currentTool = nullptr;
    int _currentButtonIndex = -1;

private:
    void loadSheets();
    // Listener, mechanisms, the level's own state, the parental gate.
    void dropLevelState();
    void addPupils();
    void touchBegan(const engine::Vec2& p);
    void touchMoved(const engine::Vec2& p);
    void touchEnded(const engine::Vec2& p);
    void pickFromTray(const engine::Vec2& p);
    void burst(const engine::Vec2& point, float life, bool withSound);

    PLTray* _tray = nullptr;
    engine::RefPtr<MenuClass> _settingsMenu;
    PLChecklist* _checklist = nullptr;
    engine::MenuItem* _checklistButton = nullptr;
    engine::MenuItem* _nextButton = nullptr;
    engine::MenuItem* _continueButton = nullptr;
    PLProgressTimer* _progressBar = nullptr;
    PLInstructionManager* _instruction = nullptr;
    engine::RefPtr<engine::Layer> _toolsLayer;
    engine::LayerColor* _darkLayer = nullptr;
    engine::Sprite* _arrow = nullptr;
    engine::Sprite* _diagnosisPanel = nullptr;
    engine::Sprite* _diagnosisText = nullptr;
    engine::Sprite* _shadow = nullptr;
    engine::SkeletonAnimation* _skeleton = nullptr;
    engine::Bone* _leftPupil = nullptr;
    engine::Bone* _rightPupil = nullptr;
    engine::Vec2 _leftPupilRest, _rightPupilRest;

    bool _canPlay = false;
    bool _canPlayIdle = false;
    bool _idleAllowed = false;
    bool _levelEnded = false;
    bool _cleanedUp = false;
    std::string _currentIdleName;
    int _celebrationCount = 0;
    float _idleElapsed = 0;
    int _finger = -1;   // the finger the scene follows, -1 when none
    std::vector<engine::RefPtr<PLSpineSprite>> _boundSprites;
    std::vector<std::unique_ptr<TreatmentMechanism>> _mechanisms;
};
