#pragma once
// The app collection tray: a small pop-up offering three of the maker's
// other apps out of a family of four (collection ids 6, 7, 8 and 13); the
// host app passes its own id and the other three are shown as picture
// buttons. Nothing in the game opens it: a host attaches it with
// setParentLayer(), builds it with addScreen(id) and toggles it with
// show() (the engine demo and the tests do).
//
// show() on a closed tray opens it: a click, the tray grows from nothing
// with an elastic ease-out over 0.4 s, the screen dims to 120 over 0.2 s,
// and the tray takes every touch (priority -30000, swallowed; only its
// buttons react). show() on an open tray closes it (0.15 s) but only once
// the opening has finished: a tap on the close button while the tray grows
// is ignored.
//
// An app the platform says is installed (IOSWrapper::appIsInstalled with
// its package name) wears the "got it" badge on its button; the states are
// asked again each time the tray opens.
//
// An app button opens that app's store page only past the parental gate,
// which the open tray holds: the button asks the gate, and when an adult
// passes it (gotValidSwipe with the app's id) the page opens 0.1 s later;
// the tray stays open behind it.
//
// One tray per process: sharedInstance() makes it on first use;
// destroyInstance() drops it (hosts at exit, tests).

#include "dialogs/PLParentalGateDelegate.h"
#include "engine/nodes/Layer.h"

#include <string>

namespace engine {
class LayerColor;
class Menu;
class MenuItem;
class Sprite;
}

class PLCollection : public engine::Layer, public PLParentalGateDelegate {
public:
    static constexpr int kDimmerZ = 1301;
    static constexpr int kTrayZ = 1302;
    static constexpr int kTouchPriority = -30000;
    static constexpr std::uint8_t kDimmerOpacity = 120;
    static constexpr float kStoreDelay = 0.1f;
    static constexpr const char* kTrayPicture = "collection/collection_tray.png";
    static constexpr const char* kClosePicture = "collection/collection_btn_close.png";
    static constexpr const char* kOpenSound = "UI_ButtonPush.mp3.wav";

    // One app of the family.
    struct App {
        int id;
        const char* picture;
        const char* packageName;
    };
    static constexpr const char* kStorePrefix = "https://play.google.com/store/apps/details?id=";
    static constexpr const char* kInstalledPicture = "plcollect/main/plmg_game_gotit.png";
    static const App kApps[4];
    // The app of a collection id, or null.
    static const App* appForId(int id);

    static PLCollection* sharedInstance();
    static PLCollection* getInstanceIfExists();
    static void destroyInstance();
    static PLCollection* create();
    bool init() override;
    const char* getDescription() const override { return "PLCollection"; }

    void setParentLayer(engine::Layer* layer);
    void removeFromParentLayer();
    engine::Layer* getParentLayer() const;
    // Builds the tray for the host app `id`; an id outside the family
    // builds nothing (logged).
    void addScreen(int id);
    void show();
    void buttonPressedWithTag(int tag);
    void gotValidSwipe(int tag) override;
    void menuCloseCallback(engine::Ref* item);
    void launchGooglePlay();
    void hideSender(engine::Node* node);

    bool isOpen() const;
    // Badges the buttons of the apps the platform reports installed.
    void refreshInstalledStates();
    engine::Sprite* getTray() const { return _tray; }
    engine::LayerColor* getDimmer() const { return _dimmer; }
    engine::Menu* getMenu() const { return _menu; }
    const std::string& getStoreAddress() const { return _storeAddress; }

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

    PLCollection();

protected:
    ~PLCollection() override;

private:
    void setTouchesOn(bool on);
    void clearScreen();

    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    engine::LayerColor* _dimmer = nullptr;
    engine::Layer* _parentLayer = nullptr;   // not owned; checked against the parent
    engine::Sprite* _tray = nullptr;
    engine::Menu* _menu = nullptr;
    bool _tracking = false;
    std::string _storeAddress;
};
