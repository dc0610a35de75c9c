#pragma once
// The map: a toy town over a stretched background, a road of 24 points
// winding up the screen, and the toy ambulance that drives along it to
// the patients' stops. Eight level buttons mark the patients' houses and
// each level has a preview in a thought balloon. Arriving at a stop opens
// that level; a level is reachable once the one before it is finished
// (stored "Progression"). Coming back from a finished level ("NextLevel"),
// the map shows the next preview and drives on by itself.
//
// The ambulance's node tag is the index of the road point it stands on
// (its stop). Stops of the levels 1 to 8: 0, 2, 6, 10, 12, 16, 20, 24;
// a point lookup clamps the index into 0..23, so stop 24 reads point 23.
//
// Nodes carry names for finding them from outside (tests, tools): the layer
// "map"; in it "background" (with "ambulance", "factory", "hydrant",
// "toyStoreMiddle" with "confetti1"/"confetti2", "tree1"/"tree2",
// "fish1"/"fish2", "splash1".."splash4"), the menus "levels" ("level1"..
// "level8", each locked one with a "lock" child, and "maker") and
// "previews" ("preview1".."preview8" with "bigBalloon" and "smallBalloon"),
// and on the first visit "introOpening", "introText", "introContinue",
// "introShade", "spotlight" and "tutorialHand".
//
// While the ambulance drives every map button is ignored. The first visit
// ("introSequenceDone" false, "Progression" at most 1) shows a short
// introduction, then dims the map around the first patient and points a
// hand at its button.

#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <array>
#include <string>
#include <vector>

namespace engine {
class LayerColor;
class Menu;
class MenuItem;
class Node;
class ParticleSystem;
class Ref;
class Scene;
class Sprite;
class Touch;
}

class MenuClass;

class ChooseScene : public engine::Layer {
public:
    static constexpr int kLayerTag = 434;
    static constexpr int kLevelMenuTag = 766588;
    static constexpr int kLevelMenuPriority = -129;
    static constexpr int kPreviewMenuTag = 49864;
    static constexpr int kMakerButtonTag = 432349976;
    static constexpr int kFactoryTag = 404;
    static constexpr int kHydrantTag = 405;
    static constexpr int kToyStoreTag = 406;
    static constexpr int kBigBalloonTag = 132145;
    static constexpr int kSmallBalloonTag = 874521;
    static constexpr int kHandZ = 500;
    static constexpr int kSpotlightZ = 500;
    static constexpr int kIntroZ = 501;
    static constexpr int kBounceActionTag = 7001;

    static constexpr int kLevelCount = 8;
    static constexpr int kPathPointCount = 24;
    // Points per second along the road, and the shortest drive.
    static constexpr float kAmbulanceSpeed = 180.0f;
    static constexpr float kMinimumDriveTime = 1.8f;
    static constexpr float kArrivalPause = 0.3f;
    static constexpr float kDriveTension = 0.1f;
    static constexpr float kLevelFadeTime = 1.5f;

    static ChooseScene* create();
    // A new scene holding a new map layer.
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "ChooseScene"; }

    void onEnterTransitionDidFinish() override;
    // Also breaks the cycle with the settings menu when the map is torn
    // down without going through doCleanup().
    void cleanup() override;
    void update(float dt) override;
    // Taps on the scenery: the trees bounce, the toy store fires confetti.
    void onTouchesEnded(const std::vector<engine::Touch*>& touches) override;

    // Selector of the level buttons, the previews and the maker button.
    void menuCloseCallback(engine::Ref* sender);
    void moveAmbulanceTo(int stop);
    void destinationReached();

    void showPreview(engine::MenuItem* item);
    void hidePreview(engine::MenuItem* item);
    void hideVisiblePreviews();

    void initPath();
    void initIntroSequence();
    void showProblem();
    void hideProblem();
    void addSpotlight();
    void showLevelPointer(int level);

    void fish1Jump();
    void fish1JumpDone();
    void fish2Jump();
    void fish2JumpDone();
    void fireConfettiCannons();

    // Handler of "TEXTURE_CACHE_PURGED" and "WILL_ENTER_FOREGROUND".
    void reloadTextures();
    void showReviewPrompt();
    // Before the map is replaced, and on "kReplaceSceneCalled".
    void doCleanup();

    // The road --------------------------------------------------------------
    // Road index of a level's stop (levels 1 to 8), -1 for any other level.
    static int stopOfLevel(int level);
    // The level whose stop is this road index, 0 for none.
    static int levelAtStop(int stop);
    // Road point in background coordinates; the index is clamped to 0..23.
    engine::Vec2 pathPoint(int index) const;
    // Length of the drive between two road indices along the road's points.
    float driveLength(int from, int to) const;
    // How long a drive of that length takes: length / speed, at least the minimum.
    static float driveDuration(float length);

    ChooseScene();

protected:
    ~ChooseScene() override;

private:
    // Level 1 to 8; null otherwise.
    engine::MenuItem* getLevelButton(int level) const;
    engine::MenuItem* getPreview(int level) const;
    void buildScenery();
    void buildLevelMenus();
    void bounceSender(engine::Node* sender);
    // A map button's bounce is stopped before it ends: the guard is cleared
    // and the button is put back at its scale.
    void cutBounceShort(engine::Node* node);
    // A tap on a tree that is not bouncing yet starts its bounce.
    bool bounceTreeAt(const engine::Vec2& point);
    void jumpFish(std::size_t which);
    void fishJumpDone(std::size_t which);
    void setMenusTouchEnabled(bool enabled);
    engine::ParticleSystem* loadParticles(const std::string& file);
    // Level 1 to 8 of a preview tag, 0 for none.
    static int levelOfPreviewTag(int tag);

    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    std::vector<engine::Vec2> _path;

    // Children of the tree (the tree owns them).
    engine::Sprite* _background = nullptr;
    engine::Sprite* _ambulance = nullptr;
    engine::Menu* _levelMenu = nullptr;
    engine::Menu* _previewMenu = nullptr;
    std::array<engine::MenuItem*, kLevelCount> _levelButtons{};
    std::array<engine::MenuItem*, kLevelCount> _previews{};
    std::array<engine::Vec2, kLevelCount> _previewHome{};
    std::vector<engine::Sprite*> _locks;
    engine::Sprite* _factory = nullptr;
    engine::Sprite* _hydrant = nullptr;
    std::array<engine::Sprite*, 2> _trees{};
    engine::Sprite* _toyStoreMiddle = nullptr;
    engine::ParticleSystem* _confetti1 = nullptr;
    engine::ParticleSystem* _confetti2 = nullptr;
    std::array<engine::Sprite*, 2> _fish{};
    std::array<engine::ParticleSystem*, 4> _splashes{};
    engine::Sprite* _hand = nullptr;
    engine::Node* _spotlight = nullptr;
    engine::Sprite* _introOpening = nullptr;
    engine::Sprite* _introText = nullptr;
    engine::MenuItem* _introContinue = nullptr;
    engine::LayerColor* _introShade = nullptr;

    engine::RefPtr<MenuClass> _settingsMenu;

    bool _moving = false;
    bool _forward = true;
    bool _buttonBouncing = false;
    float _bounceRestScale = 1;
    std::array<bool, 2> _treeBouncing{};
    bool _cleanedUp = false;
};
