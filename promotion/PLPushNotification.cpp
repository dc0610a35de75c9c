/*
 * Keeps the state of one push offer in memory and mirrors it in the stored settings. Creation
 * loads the settings and then listens for the picture's arrival, which sets a flag and saves. The
 * plain setters change memory only, so a caller must follow them with saveToDefaults().
 * shouldShow() combines the push type and the flags into a yes or no, and may save a request to
 * wait for the next scene change.
 */
#include "promotion/PLPushNotification.h"

#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "engine/events/NotificationCenter.h"
#include "engine/storage/UserDefault.h"

using namespace engine;

namespace {
PLPushNotification* gPush = nullptr;
}

PLPushNotification* PLPushNotification::sharedInstance()
{
    if (!gPush) {
        gPush = createWithInit<PLPushNotification>();
        if (gPush) gPush->retain();
    }
    return gPush;
}

PLPushNotification* PLPushNotification::getInstanceIfExists() { return gPush; }

void PLPushNotification::destroyInstance()
{
    if (!gPush) return;
    PLPushNotification* push = gPush;
    gPush = nullptr;
    push->release();
}

PLPushNotification::PLPushNotification() = default;

// The observer added in init() captures this object, so it must be gone before the object is.
PLPushNotification::~PLPushNotification() { NotificationCenter::getInstance()->removeAllObservers(this); }

bool PLPushNotification::init()
{
    if (!Node::init()) return false;
    setName("PLPushNotification");
    // Restoring comes before observing: the picture event saves every field, and would overwrite
    // the stored offer with empty defaults if it ran first.
    restoreFromDefaults();
    NotificationCenter::getInstance()->addObserver(this, PLEvents::kGotPushImage, [this](Ref*) { gotPushImageLoaded(); });
    return true;
}

// Keys not yet stored read as empty or false, which shouldShow() treats as no offer.
void PLPushNotification::restoreFromDefaults()
{
    UserDefault* store = UserDefault::getInstance();
    _localAppId = store->getStringForKey(PLKeys::kPushLocalAppId, "");
    _pushType = store->getStringForKey(PLKeys::kPushPushType, "");
    _hasBeenViewed = store->getBoolForKey(PLKeys::kPushHasBeenViewed, false);
    _pushConfigIsReady = store->getBoolForKey(PLKeys::kPushConfigIsReady, false);
    _pushImageIsReady = store->getBoolForKey(PLKeys::kPushImageIsReady, false);
    _fetchPushDataImmediately = store->getBoolForKey(PLKeys::kPushFetchPushDataImmediately, false);
    _showPushOnNextSceneChange = store->getBoolForKey(PLKeys::kPushShowPushOnNextSceneChange, false);
}

void PLPushNotification::saveToDefaults()
{
    UserDefault* store = UserDefault::getInstance();
    store->setStringForKey(PLKeys::kPushLocalAppId, _localAppId);
    store->setStringForKey(PLKeys::kPushPushType, _pushType);
    store->setBoolForKey(PLKeys::kPushHasBeenViewed, _hasBeenViewed);
    store->setBoolForKey(PLKeys::kPushConfigIsReady, _pushConfigIsReady);
    store->setBoolForKey(PLKeys::kPushImageIsReady, _pushImageIsReady);
    store->setBoolForKey(PLKeys::kPushFetchPushDataImmediately, _fetchPushDataImmediately);
    store->setBoolForKey(PLKeys::kPushShowPushOnNextSceneChange, _showPushOnNextSceneChange);
    store->flush();
}

// Clears the stored copy as well, so the old offer does not return at the next start.
void PLPushNotification::resetPushSettings()
{
    _localAppId.clear();
    _pushType.clear();
    _hasBeenViewed = _pushConfigIsReady = _pushImageIsReady = false;
    _fetchPushDataImmediately = _showPushOnNextSceneChange = false;
    saveToDefaults();
}

bool PLPushNotification::shouldShow()
{
    if (_hasBeenViewed) return false;
    const bool launched = _pushType == kLaunchedType;
    const bool backgrounded = _pushType == kBackgroundedType;
    // The scene-change flag blocks this path: once it is set, the answer here is false until the
    // flag is cleared.
    if ((launched || backgrounded) && isReadyToBeShown() && !_showPushOnNextSceneChange) return true;
    // A background push without its picture is marked to wait, and so is an active one even when
    // ready. A launch push that is not ready is not marked; it gets false and can pass on a later
    // call.
    if (backgrounded || _pushType == kActiveType) {
        _showPushOnNextSceneChange = true;
        saveToDefaults();
    }
    return false;
}

void PLPushNotification::gotPushImageLoaded()
{
    _pushImageIsReady = true;
    saveToDefaults();
}
