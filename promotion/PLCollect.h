#pragma once
// The promotion system's owner: the promotion document with its shipped,
// downloaded and stealth copies, the background update, and the
// more-games screen.
//
// Document copies: the shipped one (assets), the remote one
// ("plcollectv2_remote.xml") and the stealth one
// ("plcollectv2_remote_stealth.xml") in the writable folder. A full parse
// takes the newer of the remote and shipped copies and rebuilds the model
// when its timestamp is newer than the stored "configTimeStamp" (or at the
// first parse after start). A stealth parse only fetches the pictures of
// the stealth copy ahead of time.
//
// Updates: every 30 s the check downloads both documents when the last
// accepted full parse is more than 270 s old. Each download starts on the
// app-specific address; one failed response switches to the build's
// default address at once, and every fifth response returns to the
// app-specific one. Only a successful response whose body is a valid
// document (root, decimal timestamp in range) newer than the stored one is
// written, first under its temporary name and then renamed over the copy;
// anything else is logged and leaves every file as it was. Responses arrive
// on the main thread at a later frame; no frame waits on the network.
//
// The stealth swap copies the stealth document over the remote one with
// an atomic write and removes the stealth copy only when that write
// succeeded.
//
// The server's base address is the configuration value
// "PROMOTION_SERVER_URL" (http or https), replaced by
// setServerBaseURLOverride() (the hosts' --promotion-server flag).
//
// The screen: a full-screen overlay that slides up over the running scene,
// whose picture it freezes behind it. It takes every touch at priority
// -30000 while open; a drag scrolls it, a tap on an item opens it (the
// mail, feedback and sign-up items only through the parental gate).

#include "dialogs/PLParentalGateDelegate.h"
#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/ui/ScrollView.h"
#include "promotion/PLAppSection.h"
#include "promotion/PLConfigReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class HttpClient;
class HttpResponse;
class Layer;
class LayerColor;
class Menu;
class MenuItem;
class Node;
class RenderTexture;
class Sprite;
class Touch;
} // namespace engine

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

class PLAppItem;
class PLPushNotification;

class PLCollect : public engine::Ref,
                  public engine::ScrollViewDelegate,
                  public PLParentalGateDelegate,
                  public engine::TouchDelegate {
public:
    // Node tags.
    static constexpr int kContainerLayerTag = 242343;
    static constexpr int kBigAdDefaultTag = 76567;
    static constexpr int kSuggestTag = 77088;
    static constexpr int kMailingListTag = 77879;
    static constexpr int kGetItTag = 4349321;
    static constexpr int kMaybeLaterTag = 42343;
    static constexpr int kCloseButtonTag = 3876;
    static constexpr int kIconHolderTag = 8778;
    static constexpr int kScreenshotTag = 99219;
    static constexpr int kScrollingActionTag = 999;
    static constexpr int kTouchPriority = -30000;
    // Travel from the touch start after which a pressed item lets go.
    static constexpr float kUnselectDistance = 14.0f;

    // File names.
    static constexpr const char* kAssetConfig = "plcollectv2_android.xml";
    static constexpr const char* kAssetConfigAmazon = "plcollectv2_amazon.xml";
    static constexpr const char* kRemoteConfig = "plcollectv2_remote.xml";
    static constexpr const char* kStealthConfig = "plcollectv2_remote_stealth.xml";
    static constexpr const char* kRemoteConfigTmp = "plcollectv2_remote_tmp.xml";
    static constexpr const char* kStealthConfigTmp = "plcollectv2_remote_stealth_tmp.xml";
    // Server paths after the base address ("%s": the app identifier).
    static constexpr const char* kAppConfigPath = "plcollect/config/android/plcollectv2_android_%s.xml";
    static constexpr const char* kAppConfigPathAmazon = "plcollect/config/android/plcollectv2_amazon_%s.xml";
    static constexpr const char* kAppStealthConfigPath = "plcollect/config/android/plcollectv2_stealth_android_%s_.xml";
    static constexpr const char* kAppStealthConfigPathAmazon =
        "plcollect/config/android/plcollectv2_stealth_amazon_%s.xml";
    static constexpr const char* kDefaultConfigUrl = "plcollect/config/android/plcollectv2_android.xml";
    static constexpr const char* kDefaultConfigUrlAmazon = "plcollect/config/Amazon/plcollectv2_amazon.xml";
    static constexpr const char* kDefaultStealthConfigUrl = "plcollect/config/android/plcollectv2_stealth_android.xml";
    static constexpr const char* kDefaultStealthConfigUrlAmazon =
        "plcollect/config/Amazon/plcollectv2_stealth_amazon.xml";
    static constexpr float kUpdateCheckInterval = 30.0f;
    static constexpr std::int64_t kDownloadInterval = 270;
    static constexpr float kRebuildRetryInterval = 4.0f;

    static PLCollect* sharedInstance();
    static PLCollect* getInstanceIfExists();
    // Drops the singleton (hosts at exit, tests between cases).
    static void destroyInstance();

    // The config server's base address; an override set before the
    // singleton exists wins over the configuration ("" clears it).
    static void setServerBaseURLOverride(const std::string& url);
    static std::string serverBaseURL();

    // Document -------------------------------------------------------------
    bool parseXmlConfig(bool stealth);
    static bool parseAppItems(const tinyxml2::XMLElement* element, PLAppItem* item);
    void setupPLAdvertSystemFromXML(const tinyxml2::XMLDocument& document);
    void checkForUpdatedConfig();
    void downloadUpdatedConfig();
    void downloadUpdatedStealthConfig();
    void onHttpRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    void onHttpRequestCompletedForStealthConfig(engine::HttpClient* client, engine::HttpResponse* response);
    bool timeStampNewerThanExistingConfig(const std::string& fileName);
    void gotUpdatedConfig();
    bool replaceRemoteConfigWithStealthConfig();

    const std::string& getConfigURL() const { return _configURL; }
    void setConfigURL(const std::string& url) { _configURL = url; }
    const std::string& getStealthConfigURL() const { return _stealthConfigURL; }
    void setStealthConfigURL(const std::string& url) { _stealthConfigURL = url; }
    const std::string& getAppSpecificConfigURL() const { return _appSpecificConfigURL; }
    void setAppSpecificConfigURL(const std::string& url) { _appSpecificConfigURL = url; }
    const std::string& getAppSpecificStealthConfigURL() const { return _appSpecificStealthConfigURL; }
    void setAppSpecificStealthConfigURL(const std::string& url) { _appSpecificStealthConfigURL = url; }
    PLAppSection* getSlideSection() const { return _slideSection.get(); }
    void setSlideSection(PLAppSection* section) { _slideSection = section; }
    PLAppSection* getMenuAdSection() const { return _menuAdSection.get(); }
    void setMenuAdSection(PLAppSection* section) { _menuAdSection = section; }
    PLAppSection* getPLadvertSection() const { return _bigAdSection.get(); }
    void setPLadvertSection(PLAppSection* section) { _bigAdSection = section; }
    const std::string& getMode() const { return _mode; }
    void setMode(const std::string& mode) { _mode = mode; }
    bool getUsingAppConfigUrl() const { return _usingAppConfigUrl; }
    void setUsingAppConfigUrl(bool on) { _usingAppConfigUrl = on; }
    bool getUsingAppSpecificStealthConfigUrl() const { return _usingAppStealthConfigUrl; }
    void setUsingAppSpecificStealthConfigUrl(bool on) { _usingAppStealthConfigUrl = on; }
    bool getPaidLinksEnabled() const { return _paidLinksEnabled; }
    void setPaidLinksEnabled(bool on) { _paidLinksEnabled = on; }
    bool getCallPushResponseAgain() const { return _callPushResponseAgain; }
    void setCallPushResponseAgain(bool on) { _callPushResponseAgain = on; }
    PLAppItem* getChosenBigAd() const;
    void setChosenBigAd(PLAppItem* item);
    int getBigAdCounter() const { return _bigAdCounter; }
    void setBigAdCounter(int counter) { _bigAdCounter = counter; }

    const std::vector<engine::RefPtr<PLAppSection>>& getSections() const { return _sections; }
    // The carousel settings of the last document read.
    const PLConfigReader::AdvertSettings& getAdvertSettings() const { return _advertSettings; }
    bool isParsedOnce() const { return _parsedOnce; }
    // Document downloads sent and not answered yet.
    int downloadsInFlight() const { return (_configInFlight ? 1 : 0) + (_stealthInFlight ? 1 : 0); }

    // Screen ----------------------------------------------------------------
    void show(engine::Layer* layer, bool immediate, const std::string& bigAdLocalId);
    bool isVisible() const;
    void setParentLayer(engine::Node* layer);
    void removeFromParentLayer();
    void hideSender(engine::Node* node);
    void loadAppSections();
    void reloadThumbs();
    void chooseNewBigAd(const std::string& localId);
    bool bigAdExists(const std::string& localId);
    PLAppItem* getAppItemWithTag(int tag) const;
    void buttonPressedWithTag(int tag);
    void gotValidSwipe(int itemId) override;
    void menuCloseCallback(engine::Ref* sender);
    void unselectAllButtons();
    void doInitialScroll();
    void subscribeIsComplete();
    void loadAllStealthModeItemsInBackground();

    void scrollViewDidScroll(engine::ScrollView* view) override;
    void scrollViewDidZoom(engine::ScrollView*) override {}
    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

    engine::Layer* getContainer() const { return _container.get(); }
    engine::ScrollView* getScrollView() const { return _scrollView; }
    engine::Node* getContentLayer() const;
    bool isScreenBuilt() const { return _screenBuilt; }
    bool isScrolling() const { return _scrolling; }

    // Opens a store page or web page named by a document (http, https,
    // market and amzn links only; anything else is logged and not opened).
    static void openStoreLink(const std::string& url);

    // Push offer -------------------------------------------------------------
    // "EVENT_PUSH_NOTIFICATION" (null: the push offer singleton).
    void gotPushNotification(PLPushNotification* push);
    // "PLCOLLECT_SCENE_CHANGE": shows an offer that waits for it, once.
    void gotSceneChange();
    void showPush(PLPushNotification* push);
    void showPushNotificationDialog();
    void hidePushNotificationDialog();
    void pushMenuPressed(engine::Ref* sender);
    void receivedPushNotification();
    PLPushNotification* getStoredPushNotification() const { return _storedPush.get(); }
    void setStoredPushNotification(PLPushNotification* push);
    bool getStorePushForNextSceneChange() const { return _storePushForNextSceneChange; }
    void setStorePushForNextSceneChange(bool on) { _storePushForNextSceneChange = on; }
    engine::Sprite* getPushPanel() const { return _pushPanel; }
    // The container left the running tree (its scene was replaced).
    void containerLeftScreen();

private:
    PLCollect();
    ~PLCollect() override;
    void start();
    void addScreen();
    std::string readWritableFile(const std::string& name) const;
    std::string writablePath(const std::string& name) const;
    void handleDocumentResponse(engine::HttpResponse* response, bool stealth);
    void sendDocumentRequest(bool stealth);
    void clearModel();
    void openItem(PLAppItem* item);
    void openLink(const std::string& url);
    engine::Sprite* makeBanner(float contentHeight);
    PLAppItem* itemAt(const engine::Vec2& worldPoint) const;
    template <class Fn> void forEachItem(Fn fn) const;
    void tintItem(PLAppItem* item, const engine::Color3B& color);
    void closeNow();

    // Document state.
    std::string _assetFileName;
    std::vector<engine::RefPtr<PLAppSection>> _sections;
    bool _parsedOnce = false;
    std::int32_t _configResponseCount = 0;
    std::int32_t _stealthResponseCount = 0;
    std::string _configURL;
    std::string _stealthConfigURL;
    std::string _appSpecificConfigURL;
    std::string _appSpecificStealthConfigURL;
    engine::RefPtr<PLAppSection> _slideSection;
    engine::RefPtr<PLAppSection> _menuAdSection;
    engine::RefPtr<PLAppSection> _bigAdSection;
    std::string _mode = "normal";
    bool _usingAppConfigUrl = true;
    bool _usingAppStealthConfigUrl = true;
    bool _paidLinksEnabled = false;
    bool _callPushResponseAgain = false;
    PLConfigReader::AdvertSettings _advertSettings;
    bool _configInFlight = false;
    bool _stealthInFlight = false;
    bool _amazon = false;

    // Screen state.
    engine::RefPtr<engine::Layer> _container;
    bool _closeMenuTouch = false;
    bool _pushMenuTouch = false;
    PLAppItem* _touchedItem = nullptr;   // not owned
    engine::Vec2 _scrollOffsetAtTouchStart;
    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    engine::RefPtr<engine::RenderTexture> _screenshot;
    engine::LayerColor* _backdrop = nullptr;
    engine::Sprite* _topBorder = nullptr;
    engine::Sprite* _mailingListButton = nullptr;
    engine::Sprite* _pushPanel = nullptr;
    engine::ScrollView* _scrollView = nullptr;
    engine::Vec2 _pushPanelTarget;
    engine::Menu* _closeMenu = nullptr;
    engine::Menu* _pushMenu = nullptr;
    engine::Node* _parentLayer = nullptr;   // not owned
    float _previousContainerHeight = 0;
    bool _scrolling = false;
    bool _buttonPressed = false;
    bool _screenBuilt = false;
    bool _recentlyClosed = false;
    bool _open = false;
    unsigned _chosenIndex = 0;
    engine::RefPtr<PLAppItem> _chosenBigAd;
    int _bigAdCounter = 0;
    int _activeTouchId = -1;   // the one finger the screen follows
    engine::RefPtr<PLPushNotification> _storedPush;
    bool _storePushForNextSceneChange = false;
};
