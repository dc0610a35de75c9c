#pragma once
// The push offer's data: which promoted app a push announced (its local
// id, matched against the big-ad section's items), how the push arrived
// ("APP_LAUNCHED_TYPE", "APP_BACKGROUNDED_TYPE", "APP_ACTIVE_TYPE"), and
// its progress flags. The platform's push receiver writes them into the
// stored settings; this object reads them at start and writes them back
// (flushed) whenever they change. PLCollect shows the offer.
//
// The offer is shown once: showing it sets "has been viewed", and a viewed
// offer is not shown again until new push data clears that flag. A push
// that launched the app (or came in the background with everything
// ready) shows at once; one received while the app was active, or before
// its picture was ready, waits for the next scene change.
//
// One per process: sharedInstance() (made by the promotion system's
// start) / destroyInstance().

#include "engine/nodes/Node.h"

#include <string>

class PLPushNotification : public engine::Node {
public:
    static constexpr const char* kLaunchedType = "APP_LAUNCHED_TYPE";
    static constexpr const char* kBackgroundedType = "APP_BACKGROUNDED_TYPE";
    static constexpr const char* kActiveType = "APP_ACTIVE_TYPE";

    static PLPushNotification* sharedInstance();
    static PLPushNotification* getInstanceIfExists();
    static void destroyInstance();
    bool init() override;
    const char* getDescription() const override { return "PLPushNotification"; }

    virtual const std::string& getLocalAppId() const { return _localAppId; }
    virtual void setLocalAppId(const std::string& id) { _localAppId = id; }
    virtual const std::string& getPushType() const { return _pushType; }
    virtual void setPushType(const std::string& type) { _pushType = type; }
    virtual bool getHasBeenViewed() const { return _hasBeenViewed; }
    virtual void setHasBeenViewed(bool on) { _hasBeenViewed = on; }
    virtual bool getPushConfigIsReady() const { return _pushConfigIsReady; }
    virtual void setPushConfigIsReady(bool on) { _pushConfigIsReady = on; }
    virtual bool getPushImageIsReady() const { return _pushImageIsReady; }
    virtual void setPushImageIsReady(bool on) { _pushImageIsReady = on; }
    virtual bool getFetchPushDataImmediately() const { return _fetchPushDataImmediately; }
    virtual void setFetchPushDataImmediately(bool on) { _fetchPushDataImmediately = on; }
    virtual bool getShowPushOnNextSceneChange() const { return _showPushOnNextSceneChange; }
    virtual void setShowPushOnNextSceneChange(bool on) { _showPushOnNextSceneChange = on; }

    void restoreFromDefaults();
    void saveToDefaults();
    void resetPushSettings();
    bool isReadyToBeShown() const { return _pushConfigIsReady && _pushImageIsReady; }
    // Whether to show now; may instead mark the offer for the next scene
    // change (and save).
    bool shouldShow();
    // "GOT_PUSH_IMAGE".
    void gotPushImageLoaded();

    PLPushNotification();

protected:
    ~PLPushNotification() override;

private:
    std::string _localAppId;
    std::string _pushType;
    bool _hasBeenViewed = false;
    bool _pushConfigIsReady = false;
    bool _pushImageIsReady = false;
    bool _fetchPushDataImmediately = false;
    bool _showPushOnNextSceneChange = false;
};
