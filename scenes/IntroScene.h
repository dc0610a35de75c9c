#pragma once
// The title scene: the game's title bobbing over a blurred background, a
// large pulsing play button that leads to the map, three buttons that open
// the maker's more-games screen, and a button for parents that opens the
// maker's privacy page once the parental gate has been passed.
//
// From the second visit on it lets the slide-up ad rise from the bottom
// edge and moves its lower buttons up out of the ad's way.
//
// Every build of the title starts the map over from its first stop
// ("PreviewNumber" 1, "AmbulancePosition" 0). The scene leaves only through
// the play button, which cleans it up first.
//
// Nodes carry names for finding them from outside: the layer "intro" with
// "title" and "menu" ("play", "more", "bear", "maker", "forParents").

#include "dialogs/PLParentalGateDelegate.h"
#include "engine/base/Geometry.h"
#include "engine/nodes/Layer.h"

namespace engine {
class Menu;
class MenuItem;
class Ref;
class Scene;
class Sprite;
}

class IntroScene : public engine::Layer, public PLParentalGateDelegate {
public:
    static constexpr int kPlayTag = 4887678;
    // The more, bear and maker buttons share it.
    static constexpr int kMoreGamesTag = 7155923;
    // The button for parents; also the item id it asks the gate for.
    static constexpr int kForParentsTag = 22366632;
    static constexpr int kMenuTag = 766588;

    static constexpr float kSlideUpDuration = 0.9f;

    static IntroScene* create();
    // A new scene holding a new title layer.
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "IntroScene"; }

    void onEnterTransitionDidFinish() override;

    // Dispatch of the play and more-games buttons by tag.
    void menuCloseCallback(engine::Ref* sender);
    // Asks the parental gate; the privacy page opens from gotValidSwipe.
    void forParentsButtonPressed();
    // PLParentalGateDelegate: opens the privacy page for kForParentsTag;
    // other ids are ignored.
    void gotValidSwipe(int itemId) override;

    // "PLSLIDE_WILL_SHOW": the bottom row moves up out of the ad's way.
    void receivedAdSlideUpNotification();
    // "TEXTURE_CACHE_PURGED", "WILL_ENTER_FOREGROUND": re-adds the sheet,
    // unless the app is in the background.
    void reloadTextures();
    // Starts the title's endless bob.
    void doTitleBounce();
    // Before the scene is replaced: stops observing events.
    void doCleanup();

    // The privacy page's address: the build setting TOYTOWN_PRIVACY_URL.
    static const char* privacyPageURL();

    IntroScene() = default;

protected:
    ~IntroScene() override;

private:
    engine::MenuItem* addButton(const char* name, const char* picture, int tag, const engine::Vec2& position,
                                float scale);

    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    // Children of this layer (or of its menu); the tree keeps them.
    engine::Sprite* _title = nullptr;
    engine::MenuItem* _playButton = nullptr;
    engine::MenuItem* _moreButton = nullptr;
    engine::MenuItem* _bearButton = nullptr;
    engine::MenuItem* _makerButton = nullptr;
    engine::MenuItem* _forParentsButton = nullptr;
    engine::Menu* _menu = nullptr;
};
