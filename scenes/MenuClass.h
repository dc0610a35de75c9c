#pragma once
// The settings control in the top-right corner of the map and of every
// treatment scene: a cog that slides out two smaller buttons, mute and home.
//
// Mute switches only the background music off and on (stored as
// "soundDisabled"; sound effects keep playing). Home posts
// "kReplaceSceneCalled" (the scene being left cleans up on it), asks for an
// interstitial ad and fades through white: from the map to the title scene,
// from anywhere else to the map. In the finale (_isEndScene set) the cog
// itself leads to the title scene and the side menu never opens.
//
// Ownership: the scene creates one MenuClass, keeps it retained and calls
// createMenu() once. The MenuClass does not keep the scene's layer: it
// finds it as the parent of its cog menu, so a scene that is dropped
// without ever running (or without its clean-up) is still freed. The
// scene's clean-up calls clearCurrentLayer() all the same. The map is
// recognised by its layer: tag 434 (set before createMenu is called) or
// the map scene's class.
//
// Nodes carry names for finding them from outside: "cogMenu" with "cog",
// "sideMenu" with "mute" and "home".

#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"

namespace engine {
class Layer;
class MenuItem;
class Ref;
}

class MenuClass : public engine::Sprite {
public:
    static constexpr const char* kReplaceSceneCalled = "kReplaceSceneCalled";

    static constexpr int kCogTag = 2187466;
    static constexpr int kMuteTag = 3554121;
    static constexpr int kHomeTag = 784154;
    static constexpr int kCogMenuTag = 897767;
    static constexpr int kSideMenuTag = 928988;
    static constexpr int kCogMenuZ = 499;
    static constexpr int kMapLayerTag = 434;
    // On the map the settings control is drawn over the previews and the
    // level buttons (priority -129): its menus take touches ahead of them.
    static constexpr int kMapMenuPriority = -130;

    static constexpr float kOpenDuration = 0.55f;
    static constexpr float kOpenElasticPeriod = 0.6f;
    static constexpr float kCloseDuration = 0.4f;

    // Process-wide music flags. _isEndScene: the finale is running (set by
    // the finale scene). _isChooseSceneOrIntroScene: the title or the map
    // started its theme (set by both, cleared by the map's clean-up). Mute-off
    // restarts the end music, the theme song or the radio theme by these.
    static bool _isEndScene;
    static bool _isChooseSceneOrIntroScene;

    static MenuClass* create();
    bool init() override;
    const char* getDescription() const override { return "MenuClass"; }

    // Builds the cog menu (z 499, tag 897767) and the side menu (z 498,
    // tag 928988) on `layer`, laid out for the visible size. Once only.
    void createMenu(engine::Layer* layer, const engine::Size& visibleSize);

    // Selector of the cog, mute and home buttons; dispatches on the tag.
    void menuButtonPressed(engine::Ref* sender);

    // Opens when closed, closes when open; does nothing mid-slide.
    void toggleSlideOutMenu();
    // The slide ended: mute and home take taps again.
    void toggleComplete();
    // The close slide ended: mute and home hide at the cog.
    void hideCogMenu();

    // Forgets the layer; the buttons stay on it and keep working.
    void clearCurrentLayer() { _layerCleared = true; }

    engine::Menu* getSideSubMenu() const { return _sideMenu.get(); }
    void setSideSubMenu(engine::Menu* menu) { _sideMenu = menu; }

    // The layer the buttons are on, until it is gone or forgotten.
    engine::Layer* getCurrentLayer() const;

protected:
    MenuClass() = default;
    ~MenuClass() override = default;

private:
    bool layerIsMap(engine::Layer* layer) const;
    void toggleMute();
    void goHome();
    void goToTitleFromFinale();

    engine::RefPtr<engine::Menu> _sideMenu;
    engine::RefPtr<engine::Menu> _cogMenu;
    // The buttons live in the two menus, which the layer holds.
    engine::MenuItem* _cogButton = nullptr;
    engine::MenuItem* _muteButton = nullptr;
    engine::MenuItem* _homeButton = nullptr;
    engine::Vec2 _muteOutPosition;
    engine::Vec2 _homeOutPosition;
    bool _animating = false;
    bool _onMap = false;
    bool _layerCleared = false;
};
