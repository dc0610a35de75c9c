#pragma once
// A stand-in for a patient's treatment scene until that level is built: a
// plain screen naming the level, with the settings menu (home leads back
// to the map) and, for levels 1 to 7, a next button that leaves the level
// as a finished one does, so the map shows the next preview and drives on.
//
// On building it records what every treatment scene records then:
// "NextLevel" = false; level 1 also "introSequenceDone" and
// "hasPlayedBefore"; the finale (level 8) "Progression" = 9.
// The scene is named "Level<N>".

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <string>

namespace engine {
class MenuItem;
class Ref;
class Scene;
}

class MenuClass;

class PlaceholderLevel : public engine::Layer {
public:
    static constexpr int kLayerTag = 5150;
    static constexpr int kNextButtonTag = 321684;
    static constexpr int kNextMenuTag = 321685;
    static constexpr int kTitleLabelTag = 5151;
    static constexpr float kMapFadeTime = 0.5f;

    // Levels 1 to 8; null for any other number.
    static PlaceholderLevel* create(int level);
    // A new scene named "Level<N>" holding the level; null for a bad level.
    static engine::Scene* scene(int level);
    bool init(int level);
    const char* getDescription() const override { return "PlaceholderLevel"; }

    // What the screen says of the level ("Level 3: Dinosaur").
    static std::string titleOf(int level);
    int getLevel() const { return _level; }
    MenuClass* getSettingsMenu() const { return _settingsMenu.get(); }
    // Null on the finale, which has no next button.
    engine::MenuItem* getNextButton() const { return _nextButton; }

    void update(float dt) override;
    // Breaks the cycle with the settings menu when torn down without doCleanup().
    void cleanup() override;

    // The next button: records the level as finished and returns to the map.
    void menuCloseCallback(engine::Ref* sender);
    void goToNextScene();
    // Before the level is replaced, and on "kReplaceSceneCalled".
    void doCleanup();

    PlaceholderLevel();

protected:
    ~PlaceholderLevel() override;

private:
    int _level = 0;
    engine::MenuItem* _nextButton = nullptr;
    engine::RefPtr<MenuClass> _settingsMenu;
    bool _cleanedUp = false;
};
