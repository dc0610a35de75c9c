/*
 * Keeps a promotion document up to date, turns it into a scrolling screen of app items, and
 * handles that screen's touches, links and push offer. At start the stored or shipped document is
 * parsed into _sections and laid out; a downloaded one is checked, written under a temporary name,
 * renamed if it is newer, and then parsed and laid out again. The stealth document is stored the
 * same way but just has its pictures fetched until a push swaps it in for the regular one. Parsing
 * has to come before loadAppSections, which reads _sections and _mode. One container is reused for
 * each opening: show slides it in or out, and containerLeftScreen resets the state when its scene
 * goes.
 */
#include "promotion/PLCollect.h"

#include "app/PLConfigDefaults.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "app/Util.h"
#include "dialogs/PLParentalGate.h"
#include "dialogs/PLRateAppDialog.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/RefValues.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/Touch.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "platform/AnalyticX.h"
#include "platform/IOSWrapper.h"
#include "promotion/PLAdvertSystem.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLMenuAd.h"
#include "promotion/PLPushNotification.h"
#include "promotion/PLRequestManager.h"
#include "promotion/PLRoundRobin.h"
#include "promotion/PLSlide.h"
#include "promotion/PLSubscribe.h"

#include <tinyxml2.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

using namespace engine;

namespace {

// Holds the one reference made by sharedInstance until destroyInstance gives it back. Late answers
// compare themselves with this pointer to learn whether their system is still the current one.
PLCollect* gShared = nullptr;
// Kept apart from the singleton, so that an address can be set before start() reads it.
std::string& serverOverride()
{
    static std::string url;
    return url;
}

constexpr const char* kCheckKey = "PLCollect.checkForUpdatedConfig";
// After a close, taps on the buttons that open the screen wait this long.
constexpr const char* kRecentlyClosedKey = "PLCollect.recentlyClosed";
constexpr float kRecentlyClosedDelay = 0.5f;
constexpr const char* kPicturePrefix = "plcollect/main/";
constexpr const char* kButtonSound = "audio/UI_ButtonPush.mp3.wav";
// Lets gotUpdatedConfig find and drop a waiting retry before it queues another.
constexpr int kGotUpdatedRetryTag = 0x4C0FF;
constexpr int kContainerZ = 1301;
constexpr const char* kPushPicturePath = "plcollect/plcollect_bigad_%s.jpg";
// Marks the delayed opening of the push panel, so that hiding the panel within that second cancels
// it.
constexpr int kPushDialogActionTag = 0x50F5;

std::string main(const char* name) { return std::string(kPicturePrefix) + name; }

std::int64_t nowSeconds() { return engine::clock().nowMicros() / 1'000'000; }

// Replaces the first "%s" as plain text, so a percent sign in the value is not read as a format.
// The pattern "plcollect/plcollect_bigad_%s.jpg" with "abc" gives
// "plcollect/plcollect_bigad_abc.jpg"; a pattern without "%s" comes back unchanged.
std::string fillPath(const char* pattern, const std::string& value)
{
    std::string out = pattern;
    const std::size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

bool isHttpAddress(const std::string& url)
{
    // Searching backwards from position 0 tests the start of the string alone. The comparison is
    // case-sensitive, so an upper-case scheme is refused.
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Links a promoted item may open: web pages and the two store schemes.
bool isOpenableStoreLink(const std::string& url)
{
    return isHttpAddress(url) || url.rfind("market://", 0) == 0 || url.rfind("amzn://", 0) == 0;
}

UserDefault* store() { return UserDefault::getInstance(); }

// A stored timestamp, read with the document's rule (damaged text reads 0).
std::int32_t storedTimestamp(const char* key)
{
    const std::string text = store()->getStringForKey(key, "");
    return PLConfigReader::parseTimestamp(text.c_str()).value_or(0);
}

void playButtonSound() { AudioEngine::getInstance()->playEffect(kButtonSound); }

// The container tells its owner when its scene leaves the screen, so the
// screen never keeps taking touches over a scene that has gone.
class Container : public Layer {
public:
    static Container* create()
    {
        auto* c = new Container();
        c->init();
        c->autorelease();
        return c;
    }
    const char* getDescription() const override { return "PLCollectContainer"; }
    void onExit() override
    {
        Layer::onExit();
        // getInstanceIfExists is used because the container also leaves while PLCollect is being
        // destroyed. destroyInstance has cleared the shared pointer by then, so this neither
        // creates a new instance nor calls into the dying one.
        if (PLCollect* collect = PLCollect::getInstanceIfExists()) collect->containerLeftScreen();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Singleton and start

PLCollect* PLCollect::sharedInstance()
{
    if (!gShared) {
        gShared = new PLCollect();
        // start() runs after gShared is set, so code reached from it that asks for the shared
        // instance gets this one instead of creating a second.
        gShared->start();
    }
    return gShared;
}

PLCollect* PLCollect::getInstanceIfExists() { return gShared; }

void PLCollect::destroyInstance()
{
    if (!gShared) return;
    PLCollect* collect = gShared;
    // Cleared before the release, so callbacks fired by the teardown find no instance. The release
    // need not free the object at once: a document request in flight holds its own reference until
    // its callback is gone.
    gShared = nullptr;
    collect->release();
    PLRequestManager::clear();
}

// start() builds the document addresses once, so the override has to be set before the first
// sharedInstance() call to reach them.
void PLCollect::setServerBaseURLOverride(const std::string& url) { serverOverride() = url; }

// Returns either an empty string or an http(s) address ending in a slash, so a path can be
// appended directly. The override wins over the configured address.
std::string PLCollect::serverBaseURL()
{
    std::string base = serverOverride();
    if (base.empty()) base = PLConfigDefaults::sharedInstance()->getPromotionServerURL();
    if (base.empty()) return "";
    if (!isHttpAddress(base)) {
        log("PLCollect: the promotion server \"%s\" is not an http or https address; no downloads", base.c_str());
        return "";
    }
    if (base.back() != '/') base += '/';
    return base;
}

PLCollect::PLCollect() = default;

PLCollect::~PLCollect()
{
    // Observers, timers and the touch registration all call back into this object, so they are
    // taken away before the container and the model go. The director is asked for only if it
    // exists, since it may already have been destroyed at shutdown.
    NotificationCenter::getInstance()->removeAllObservers(this);
    if (Director* director = Director::getInstanceIfExists()) {
        director->getScheduler()->unscheduleAllForTarget(this);
        director->getTouchDispatcher()->removeDelegate(this);
    }
    if (_container) {
        // Actions queued on the container capture this as a plain pointer, so they have to stop
        // before the object is gone.
        _container->stopAllActions();
        _container->removeFromParentAndCleanup(true);
    }
    clearModel();
}

// The order of the steps matters: the addresses come first because downloads use them, the
// document is parsed before addScreen so that there are sections to lay out, and the repeating
// check is scheduled last.
void PLCollect::start()
{
    // Read once per instance. The flag picks the shipped document here and the app and default
    // addresses below, so a change to the setting takes effect with the next instance.
    _amazon = store()->getBoolForKey(PLKeys::kIsAmazonStore, false);
    _assetFileName = _amazon ? kAssetConfigAmazon : kAssetConfig;

    std::string appId = PLConfigDefaults::sharedInstance()->getStringForKey("APP_IDENTIFIER");
    if (appId.empty()) appId = IOSWrapper::sharedInstance()->getAppIdentifier()->getString();
    const std::string base = serverBaseURL();
    if (PLConfigReader::isSafeIdentifier(appId)) {
        _appSpecificConfigURL = base + fillPath(_amazon ? kAppConfigPathAmazon : kAppConfigPath, appId);
        _appSpecificStealthConfigURL =
            base + fillPath(_amazon ? kAppStealthConfigPathAmazon : kAppStealthConfigPath, appId);
    } else {
        // An identifier that cannot go into an address: only the defaults.
        log("PLCollect: the app identifier \"%s\" cannot form an address; using the default documents",
            appId.c_str());
        _appSpecificConfigURL = base + (_amazon ? kDefaultConfigUrlAmazon : kDefaultConfigUrl);
        _appSpecificStealthConfigURL = base + (_amazon ? kDefaultStealthConfigUrlAmazon : kDefaultStealthConfigUrl);
    }
    _configURL = _appSpecificConfigURL;
    _stealthConfigURL = _appSpecificStealthConfigURL;
    // Both documents begin at the app's own address. handleDocumentResponse moves to the default
    // one after a failure and returns to this one from time to time.
    _usingAppConfigUrl = true;
    _usingAppStealthConfigUrl = true;

    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();

    PLPushNotification* push = PLPushNotification::sharedInstance();
    // There is no container yet, so this first parse fills the model without laying anything out;
    // addScreen does that below.
    parseXmlConfig(false);
    NotificationCenter* events = NotificationCenter::getInstance();
    events->addObserver(this, PLEvents::kSubscribeComplete, [this](Ref*) { subscribeIsComplete(); });
    events->addObserver(this, PLEvents::kPLCollectSceneChange, [this](Ref*) { gotSceneChange(); });
    // An object of another type becomes null in the cast, and gotPushNotification then works with
    // the shared push.
    events->addObserver(this, PLEvents::kPushNotification,
                        [this](Ref* object) { gotPushNotification(dynamic_cast<PLPushNotification*>(object)); });
    if (push && push->getFetchPushDataImmediately()) {
        // Cleared and saved before the fetch begins, so that an app closed halfway does not repeat
        // it at the next start.
        push->setFetchPushDataImmediately(false);
        push->saveToDefaults();
        // The pushed app's banner, fetched ahead; the id goes into an
        // address, so only a plain identifier.
        const std::string& localId = push->getLocalAppId();
        if (PLConfigReader::isSafeIdentifier(localId) && !base.empty()) {
            // This item joins no section; it exists to get the banner picture fetched.
            PLAppItem* item = PLAppItem::create();
            item->setStealthMode(true);
            item->setImageUrl(base + fillPath(kPushPicturePath, localId));
            item->setNotifyObservers(true);
            item->downloadThumb();
        } else {
            log("PLCollect: the pushed app id \"%s\" cannot form an address; its picture is not fetched",
                localId.c_str());
        }
        // The regular document is not asked for in this branch. It follows with the next due
        // check, or from gotPushNotification when the push's app is not in the current document.
        downloadUpdatedStealthConfig();
        addScreen();
    } else {
        addScreen();
        downloadUpdatedStealthConfig();
        downloadUpdatedConfig();
    }
    // The timer fires every kUpdateCheckInterval, but checkForUpdatedConfig downloads only once
    // more than kDownloadInterval has passed since the last recorded check.
    director->getScheduler()->schedule([this](float) { checkForUpdatedConfig(); }, this, kUpdateCheckInterval,
                                       engine::REPEAT_FOREVER, 0, false, kCheckKey);
}

// ---------------------------------------------------------------------------
// Document

std::string PLCollect::writablePath(const std::string& name) const
{
    return FileUtils::getInstance()->getWritablePath() + name;
}

// A missing file and an empty one both give an empty string, which the callers take as "no
// document".
std::string PLCollect::readWritableFile(const std::string& name) const
{
    FileUtils* files = FileUtils::getInstance();
    const std::string path = writablePath(name);
    return files->isFileExist(path) ? files->getStringFromFile(path) : std::string();
}

bool PLCollect::parseAppItems(const tinyxml2::XMLElement* element, PLAppItem* item)
{
    return PLConfigReader::parseAppItems(element, item);
}

void PLCollect::setupPLAdvertSystemFromXML(const tinyxml2::XMLDocument& document)
{
    // Kept for the advert carousel, which reads them from here.
    _advertSettings = PLConfigReader::advertSettings(document);
    PLAdvertSystem::sharedInstance()->setupFromXML(_advertSettings.enabled, _advertSettings.showOnLaunchOnly,
                                                   _advertSettings.numTimesTillDisplay);
}

// Empties the standard lists before dropping the sections, so those items are let go even if
// somebody else still holds a section. The touched item and the chosen ad are forgotten too, so
// that no later touch or layout reaches into the old document.
void PLCollect::clearModel()
{
    for (auto& section : _sections) section->getAppItems().clear();
    _sections.clear();
    _slideSection = nullptr;
    _menuAdSection = nullptr;
    _bigAdSection = nullptr;
    _touchedItem = nullptr;
    _chosenBigAd = nullptr;
}

// Reads the stored document, or the shipped one where that is missing, damaged or older. It
// returns true when the model was rebuilt or, for stealth, when the pictures were asked for. Each
// false return comes before clearModel, so the current sections stay as they were and callers need
// no new layout.
bool PLCollect::parseXmlConfig(bool stealth)
{
    const std::int64_t now = nowSeconds();
    char nowText[32];
    std::snprintf(nowText, sizeof nowText, "%" PRId64, now);
    // Reading counts as an update check and puts off the next timed download. On the first call
    // the time is not written here but at the end, once a document has really been taken.
    if (_parsedOnce) {
        store()->setStringForKey(PLKeys::kLastUpdateCheckTime, nowText);
        store()->flush();
    }

    FileUtils* files = FileUtils::getInstance();
    const std::string assetPath = files->fullPathForFilename(_assetFileName);
    const std::string assetText = assetPath.empty() ? std::string() : files->getStringFromFile(assetPath);
    std::string text = readWritableFile(stealth ? kStealthConfig : kRemoteConfig);
    if (text.empty()) {
        // Without a stored stealth document there is nothing to do; just the regular path may
        // start from the shipped text.
        if (stealth) return false;
        text = assetText;
    }

    // chosen, root and tText point into these two documents, so both have to live until the
    // function ends.
    tinyxml2::XMLDocument first(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLDocument shipped(true, tinyxml2::PRESERVE_WHITESPACE);
    // A document without a readable timestamp counts as invalid. That is what allows timestampOf
    // to be dereferenced without a check further down.
    const bool firstValid = !text.empty() && PLConfigReader::parse(text, first) && PLConfigReader::timestampOf(first);
    const bool shippedValid =
        !assetText.empty() && PLConfigReader::parse(assetText, shipped) && PLConfigReader::timestampOf(shipped);
    const tinyxml2::XMLDocument* chosen = nullptr;
    if (firstValid && shippedValid) {
        // Equal timestamps favour the stored copy: 200 against a shipped 200 keeps the stored one,
        // while a stored 150 gives way to a shipped 200, as can happen after an app update.
        if (*PLConfigReader::timestampOf(first) < *PLConfigReader::timestampOf(shipped)) {
            log("USING LOCAL XML");
            chosen = &shipped;
        } else {
            chosen = &first;
        }
    } else if (firstValid) {
        chosen = &first;
    } else if (shippedValid && !stealth) {
        // A damaged writable copy: the shipped one stands in.
        if (!text.empty() && text != assetText) log("PLCollect: the stored promotion document is not valid; using the shipped one");
        chosen = &shipped;
    }
    if (!chosen) {
        log("PLCollect: no valid promotion document to read; the screens keep what they had");
        return false;
    }

    // Applied ahead of the timestamp check, so the advert settings take effect even when the parse
    // then stops as already up to date.
    setupPLAdvertSystemFromXML(*chosen);
    const tinyxml2::XMLElement* root = chosen->RootElement();
    const std::int32_t t = *PLConfigReader::timestampOf(*chosen);
    const char* tText = root->FirstChildElement("timestamp")->GetText();

    if (stealth) {
        // Unlike the regular branch this has no exception for the first parse, so a stealth
        // document is worked through once per timestamp. The value stored here is also what
        // timeStampNewerThanExistingConfig and replaceRemoteConfigWithStealthConfig compare with.
        if (storedTimestamp(PLKeys::kStealthConfigTimeStamp) >= t) {
            log("STEALTH CONFIG IS ALREADY UP TO DATE, ABORT");
            return false;
        }
        store()->setStringForKey(PLKeys::kStealthConfigTimeStamp, tText);
        store()->flush();
        PLConfigReader::Model model;
        PLConfigReader::readSections(root, true, model);
        // Each stealth item lives on in its own picture request.
        for (auto& item : model.stealthItems) item->downloadThumb();
        return true;
    }

    const std::int32_t current = storedTimestamp(PLKeys::kConfigTimeStamp);
    log("newTimeStamp long is %ld", static_cast<long>(t));
    log("currentTimeStamp long is %ld", static_cast<long>(current));
    if (current < t) {
        store()->setStringForKey(PLKeys::kConfigTimeStamp, tText);
        store()->flush();
    } else {
        log("CONFIG IS ALREADY UP TO DATE, ABORT");
        // On the first parse the model is still empty, so an unchanged document has to be read all
        // the same. With 200 stored, a document stamped 200 is read at start and refused from then
        // on.
        if (_parsedOnce) return false;
    }

    PLConfigReader::Model model;
    if (const tinyxml2::XMLElement* mode = root->FirstChildElement("mode"); mode && mode->GetText())
        model.mode = mode->GetText();
    // Nothing below this line refuses the document any more, so the old model can go.
    clearModel();
    _mode = model.mode;
    _paidLinksEnabled = false;
    PLConfigReader::readSections(root, false, model);
    _sections = std::move(model.sections);
    _slideSection = model.slideSection;
    _menuAdSection = model.menuAdSection;
    _bigAdSection = model.bigAdSection;

    if (_callPushResponseAgain) {
        // Reset before the call, because gotPushNotification runs parseXmlConfig again and would
        // find the flag still set.
        _callPushResponseAgain = false;
        gotPushNotification(nullptr);
    }
    // These three systems keep their own view of a section, so each is handed the new one. Where
    // the document lacks the section, nothing is sent.
    if (_slideSection) PLSlide::sharedInstance()->setUpdatedSlideSection(_slideSection.get());
    if (_menuAdSection) PLMenuAd::sharedInstance()->setUpdatedMenuAdSection(_menuAdSection.get());
    if (_bigAdSection) PLAdvertSystem::sharedInstance()->setUpdatedAdvertSection(_bigAdSection.get());
    _parsedOnce = true;
    store()->setStringForKey(PLKeys::kLastUpdateCheckTime, nowText);
    store()->flush();
    return true;
}

void PLCollect::checkForUpdatedConfig()
{
    const std::int64_t now = nowSeconds();
    const std::string lastText = store()->getStringForKey(PLKeys::kLastUpdateCheckTime, "");
    // Missing or unreadable text gives 0, a time so long past that a download is due.
    std::int64_t last = std::strtoll(lastText.c_str(), nullptr, 10);
    // A time in the future (a damaged value or a clock set back) must not
    // hold updates off until it is reached.
    if (last > now) last = 0;
    // The check time is written by parseXmlConfig and not here, so after a failed download the
    // next tick tries again.
    if (now - last > kDownloadInterval) {
        downloadUpdatedConfig();
        downloadUpdatedStealthConfig();
    }
    log("PLCollect: %zu picture requests in flight", PLRequestManager::sharedRequestList().size());
    log("currentTime %ld", static_cast<long>(now));
    log("lastUpdateCheckTime %ld", static_cast<long>(last));
    log("currentTime - lastUpdateCheckTime is %ld\n------\n", static_cast<long>(now - last));
}

// Serves both documents: the flag picks the address, the callback and the in-flight marker, so one
// regular and one stealth request can be out together but not two of a kind.
void PLCollect::sendDocumentRequest(bool stealth)
{
    bool& inFlight = stealth ? _stealthInFlight : _configInFlight;
    if (inFlight) return;   // the answer to the last one is still to come
    std::string url = stealth ? _stealthConfigURL : _configURL;
    if (!isHttpAddress(url)) {
        log("PLCollect: no promotion server address; the document is not downloaded");
        return;
    }
    if (!stealth) {
        // A number that defeats caches on the way; unsigned, so it wraps.
        const std::uint32_t r = engine::random() * 100000u;
        // The number is printed as signed and may be negative. A question mark, a sign, ten digits
        // and the terminator need 13 bytes, so the buffer has room to spare.
        char query[24];
        std::snprintf(query, sizeof query, "?%d", static_cast<std::int32_t>(r));
        url += query;
    } else {
        log("trying to download stealth config at %s", url.c_str());
    }
    HttpRequest* request = HttpRequest::create();
    request->setUrl(url);
    request->setTag(stealth ? "GET stealth" : "GET test1");
    // The callback holds a counted reference, so destroyInstance may run while the request is out.
    // The answer then still meets a live object, and handleDocumentResponse sees that it is no
    // longer the shared one.
    RefPtr<PLCollect> keepAlive(this);
    request->setResponseCallback([keepAlive, stealth](HttpClient* client, HttpResponse* response) {
        if (stealth) keepAlive->onHttpRequestCompletedForStealthConfig(client, response);
        else keepAlive->onHttpRequestCompleted(client, response);
    });
    // Set before sending: if the answer were delivered inside send(), setting it afterwards would
    // leave the flag up and block later requests.
    inFlight = true;
    HttpClient::getInstance()->send(request);
}

void PLCollect::downloadUpdatedConfig() { sendDocumentRequest(false); }
void PLCollect::downloadUpdatedStealthConfig() { sendDocumentRequest(true); }

void PLCollect::onHttpRequestCompleted(HttpClient*, HttpResponse* response) { handleDocumentResponse(response, false); }

void PLCollect::onHttpRequestCompletedForStealthConfig(HttpClient*, HttpResponse* response)
{
    handleDocumentResponse(response, true);
}

// Takes an answer through fallback, validity check, temporary file, timestamp comparison and
// rename, and then to the parser. Each refusal returns before the final name is touched, so a
// stored document is replaced only by a valid and newer one. The in-flight flag is lowered first
// because the fallback sends again from inside this function.
void PLCollect::handleDocumentResponse(HttpResponse* response, bool stealth)
{
    (stealth ? _stealthInFlight : _configInFlight) = false;
    if (gShared != this) return;   // answered after the system went away
    std::int32_t& count = stealth ? _stealthResponseCount : _configResponseCount;
    bool& usingApp = stealth ? _usingAppStealthConfigUrl : _usingAppConfigUrl;
    std::string& url = stealth ? _stealthConfigURL : _configURL;
    const std::string& appUrl = stealth ? _appSpecificStealthConfigURL : _appSpecificConfigURL;

    // Counted through unsigned, where wrapping is defined; a signed counter must not overflow.
    count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
    // Gives the app's own address another chance at each answer whose number divides by five. If
    // answer 1 fails, answers 2 to 4 concern the default address; a successful answer 5 leaves the
    // app's own address set for the next request, and a failed one falls straight back to the
    // default below.
    if (!usingApp && count % 5 == 0) {
        usingApp = true;
        url = appUrl;
    }
    const bool ok = response && response->isSucceed();
    // A failure while on the app's own address is retried at once on the default one. usingApp is
    // false from then on, so repeated failures end in the next block instead of looping.
    if (!ok && usingApp) {
        usingApp = false;
        const char* path = stealth ? (_amazon ? kDefaultStealthConfigUrlAmazon : kDefaultStealthConfigUrl)
                                   : (_amazon ? kDefaultConfigUrlAmazon : kDefaultConfigUrl);
        url = serverBaseURL() + path;
        sendDocumentRequest(stealth);
        return;
    }
    if (!ok) {
        log("PLCollect: the %s document download failed (%s); nothing written", stealth ? "stealth" : "regular",
            response ? HttpResponse::failureName(response->getFailure()) : "no response");
        return;
    }
    log("PLCOLLECT getConfigURL %s", url.c_str());
    const std::string body = response->getResponseDataString();
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!PLConfigReader::parse(body, doc) || !PLConfigReader::timestampOf(doc)) {
        log("PLCollect: the downloaded document is not a valid promotion document; nothing written");
        return;
    }
    const char* tmpName = stealth ? kStealthConfigTmp : kRemoteConfigTmp;
    const char* finalName = stealth ? kStealthConfig : kRemoteConfig;
    FileUtils* files = FileUtils::getInstance();
    const std::string tmpPath = writablePath(tmpName);
    // The body goes to a temporary name because timeStampNewerThanExistingConfig reads it back
    // from the writable folder, and because a stop at this point leaves the stored document whole.
    if (!files->writeFileAtomically(tmpPath, body)) {
        log("PLCollect: could not write %s", tmpName);
        return;
    }
    if (timeStampNewerThanExistingConfig(tmpName)) {
        if (!files->renameFile(tmpPath, writablePath(finalName))) {
            log("PLCollect: could not rename %s to %s", tmpName, finalName);
            files->removeFile(tmpPath);
            return;
        }
        trace("storage", std::string("stored ") + finalName + " timestamp " +
                             std::to_string(*PLConfigReader::timestampOf(doc)));
        // A stealth document just records its timestamp and fetches its pictures. A regular one
        // also changes the screen, so it goes through gotUpdatedConfig, which waits until the
        // screen has been built.
        if (stealth) parseXmlConfig(true);
        else gotUpdatedConfig();
    } else {
        log("PLCollect: the downloaded %s document (timestamp %ld) is not newer than the stored one; not kept",
            stealth ? "stealth" : "regular", static_cast<long>(*PLConfigReader::timestampOf(doc)));
        files->removeFile(tmpPath);
    }
}

// Compares the named file with the timestamp kept in the settings, not with the stored file. The
// key is chosen by the word "stealth" in the name, so the file names have to keep it. A missing or
// unreadable file, or one with an equal timestamp, counts as not newer.
bool PLCollect::timeStampNewerThanExistingConfig(const std::string& fileName)
{
    const char* key = fileName.find("stealth") != std::string::npos ? PLKeys::kStealthConfigTimeStamp
                                                                     : PLKeys::kConfigTimeStamp;
    const std::string text = readWritableFile(fileName);
    if (text.empty()) return false;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!PLConfigReader::parse(text, doc)) return false;
    const auto t = PLConfigReader::timestampOf(doc);
    return t && storedTimestamp(key) < *t;
}

void PLCollect::gotUpdatedConfig()
{
    // A retry that is already waiting goes first, otherwise repeated early calls would pile up
    // retries.
    if (_container) _container->stopActionByTag(kGotUpdatedRetryTag);
    if (!_screenBuilt) {
        // Rebuild once the screen exists.
        if (_container) {
            Action* retry = Sequence::create(
                {DelayTime::create(kRebuildRetryInterval), CallFunc::create([this] { gotUpdatedConfig(); })});
            retry->setTag(kGotUpdatedRetryTag);
            _container->runAction(retry);
        }
        return;
    }
    log("PLCOLLECT:: received updated config notifcation");
    // A false result means the model did not change, so the frames on screen still belong to the
    // current items and no layout is needed.
    if (parseXmlConfig(false)) {
        loadAppSections();
        reloadThumbs();
    }
}

// Puts the stored stealth document in place of the regular one when its recorded timestamp is
// later. The text is parsed again first, since the file may have been damaged since it was stored.
// kConfigTimeStamp is left alone on purpose of the next step: parseXmlConfig accepts the swapped
// document only while that value is older.
bool PLCollect::replaceRemoteConfigWithStealthConfig()
{
    if (storedTimestamp(PLKeys::kConfigTimeStamp) >= storedTimestamp(PLKeys::kStealthConfigTimeStamp)) return false;
    const std::string text = readWritableFile(kStealthConfig);
    if (text.empty()) return false;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!PLConfigReader::parse(text, doc) || !PLConfigReader::timestampOf(doc)) {
        log("PLCollect: the stealth document is not valid; not swapped");
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    if (!files->writeFileAtomically(writablePath(kRemoteConfig), text)) {
        // The stealth copy stays for another try.
        std::printf("Unable to open output file!\n");
        return false;
    }
    trace("storage", std::string("stored ") + kRemoteConfig + " timestamp " +
                         std::to_string(*PLConfigReader::timestampOf(doc)) + " from the stealth copy");
    // Removed only after the write succeeded, so there is a readable copy at each moment.
    files->removeFile(writablePath(kStealthConfig));
    trace("storage", std::string("removed ") + kStealthConfig);
    log("successfully swapped plcollectv2_remote_stealth.xml for plcollectv2_remote.xml");
    return true;
}

PLAppItem* PLCollect::getChosenBigAd() const { return _chosenBigAd.get(); }
void PLCollect::setChosenBigAd(PLAppItem* item) { _chosenBigAd = item; }

// ---------------------------------------------------------------------------
// Screen: fixed parts and layout

template <class Fn> void PLCollect::forEachItem(Fn fn) const
{
    for (const auto& section : _sections) {
        // These two sections are not laid out on this screen, so their items are left out of hit
        // tests, tinting and the removal of frames.
        if (section->getTitle() == "menu_ad" || section->getTitle() == "sliding_ad") continue;
        for (const auto& item : section->getAppItems()) fn(item.get());
        for (const auto& item : section->getAppPriorityItems()) fn(item.get());
    }
}

// Builds the container and its fixed parts once. Depth keeps them apart: the background lies at
// 1301, the scroll view at 1303, and the top border and push panel at 1304, so the list slides
// beneath the last two. The container stays hidden and without a parent until show gives it one.
void PLCollect::addScreen()
{
    const float w = _visibleSize.width, h = _visibleSize.height;
    Container* container = Container::create();
    container->ignoreAnchorPointForPosition(false);
    // With the anchor at the top centre, position (w / 2, 0) puts the container just below the
    // screen and (w / 2, h) makes it fill the screen. show moves it between the two.
    container->setAnchorPoint(Vec2(0.5f, 1));
    container->setContentSize(_visibleSize);
    container->setVisible(false);
    _container = container;

    _backdrop = LayerColor::create(Color4B(0, 0, 0, 0), w, h);
    container->addChild(_backdrop, kContainerZ);
    if (Sprite* background = Sprite::create(main("plmg_off_white_bg_pl.png"))) {
        background->setPosition(w / 2, h / 2);
        const Size s = background->getContentSize();
        // Pictures are stretched to the screen but not shrunk: 320 wide on a 640 screen gives a
        // scale of 2. The test for zero keeps an empty picture from causing a division by zero.
        if (s.width > 0 && s.width < w) background->setScaleX(w / s.width);
        if (s.height > 0 && s.height < h) background->setScaleY(h / s.height);
        container->addChild(background, kContainerZ);
    }

    _topBorder = Sprite::create(main("plmg_pl_top_border.png"));
    // An empty sprite stands in for a missing picture, because the touch code uses _topBorder
    // without a null check. The layout then sees a height of 0.
    if (!_topBorder) _topBorder = Sprite::create();
    const Size border = _topBorder->getContentSize();
    if (border.width > 0 && border.width < w) _topBorder->setScaleX(w / border.width);
    _topBorder->setAnchorPoint(Vec2(0, 1));
    _topBorder->setPosition(0, h);
    container->addChild(_topBorder, 1304);
    MenuItem* close = nullptr;
    if (Sprite* normal = Sprite::create(main("plmg_btn_close.png"))) {
        Sprite* pressed = Sprite::create(main("plmg_btn_close.png"));
        pressed->setColor(Color3B(100, 100, 100));
        close = MenuItemSprite::create(normal, pressed, [this](Ref* sender) { menuCloseCallback(sender); });
        close->setTag(kCloseButtonTag);
        close->setAnchorPoint(Vec2(1, 0.5f));
        // Placed in the border's space, which is widened: undo that for the button.
        const float sx = _topBorder->getScaleX();
        close->setScaleX(1 / sx);
        // The border's scale multiplies the position of its children: with w = 640 and sx = 2 the
        // x is 288, which shows at 576, nine tenths of the screen.
        close->setPosition(0.9f * w / sx, border.height / 2);
    }
    // Without the close picture the menu is empty rather than null, so touches can still be passed
    // to it.
    _closeMenu = close ? Menu::create({close}) : Menu::create();
    _closeMenu->setPosition(0, 0);
    _closeMenu->setTouchEnabled(false);   // the screen hands it its touches
    _topBorder->addChild(_closeMenu);

    // Needs _container, which takes the scroll view, and _topBorder, whose height is kept free at
    // the top of the list.
    loadAppSections();

    _pushPanel = Sprite::create(main("plcs_push_slide_up_blank.png"));
    if (_pushPanel) {
        const Size panel = _pushPanel->getContentSize();
        if (panel.width > 0 && panel.width < w) _pushPanel->setScaleX(w / panel.width);
        _pushPanel->setAnchorPoint(Vec2(0.5f, 1));
        // The panel hangs by its top edge at y = 0, so it waits just below the screen until
        // showPushNotificationDialog moves it up.
        _pushPanel->setPosition(w / 2, 0);
        _pushPanel->setVisible(false);
        _pushPanel->setName("pushPanel");
        container->addChild(_pushPanel, 1304);
        std::vector<MenuItem*> items;
        for (auto [picture, tag] : {std::pair{"plcs_push_slide_up_get.png", kGetItTag},
                                    std::pair{"plcs_push_slide_up_later.png", kMaybeLaterTag}}) {
            Sprite* normal = Sprite::create(main(picture));
            if (!normal) continue;
            Sprite* pressed = Sprite::create(main(picture));
            pressed->setColor(Color3B(100, 100, 100));
            MenuItem* item = MenuItemSprite::create(normal, pressed, [this](Ref* sender) { menuCloseCallback(sender); });
            item->setTag(tag);
            const bool getIt = tag == kGetItTag;
            item->setName(getIt ? "pushGetIt" : "pushLater");
            // The two asset sets stack the buttons in opposite order. With high-resolution assets
            // the get button sits at half the panel's height and the later button above it at
            // three quarters; otherwise the get button is the upper one.
            const float y = Util::kHighResAssets ? (getIt ? 0.5f : 0.75f) : (getIt ? 0.75f : 0.51f);
            item->setPosition(panel.width * 0.5f, panel.height * y);
            if (!getIt) item->setScale(0.85f);
            items.push_back(item);
        }
        _pushMenu = Menu::createWithArray(items);
        _pushMenu->setPosition(0, 0);
        _pushMenu->setTouchEnabled(false);
        _pushPanel->addChild(_pushMenu);
    }
}

// Null until loadAppSections has made the scroll view.
Node* PLCollect::getContentLayer() const { return _scrollView ? _scrollView->getContainer() : nullptr; }

// Returns a banner that is not yet attached, placed so that its top edge meets the lower edge of
// the border. In a content layer 2000 high with a border of 50, its top is at 1950. A missing
// picture gives an empty sprite instead of null.
Sprite* PLCollect::makeBanner(float contentHeight)
{
    Sprite* banner = Sprite::create(main("plmg_big_ad.jpg"));
    if (!banner) banner = Sprite::create();
    const float w = _visibleSize.width;
    const Size s = banner->getContentSize();
    if (s.width > 0 && s.width < w) banner->setScaleX(w / s.width);
    banner->setAnchorPoint(Vec2(0.5f, 1));
    const float top = _topBorder ? _topBorder->getContentSize().height : 0;
    banner->setPosition(w / 2, contentHeight - top);
    return banner;
}

// Lays out the sections from the top down, with cursor as the y of the next free place, and at the
// end fits the content's height to the space used. It may be called again at any time after the
// container exists: the old children are removed first, and the items are given new frames.
void PLCollect::loadAppSections()
{
    if (!_container) return;
    const float w = _visibleSize.width, h = _visibleSize.height;
    Node* content = getContentLayer();
    if (!_scrollView) {
        // Twenty screens is just a starting height, replaced at the end of this function. Later
        // layouts start from the height the previous one left.
        LayerColor* layer = LayerColor::create(Color4B(0, 0, 0, 0), w, 20 * h);
        layer->setTag(kContainerLayerTag);
        _scrollView = ScrollView::create(_visibleSize, layer);
        _scrollView->setPosition(0, 0);
        _scrollView->setDelegate(this);
        _scrollView->setDirection(ScrollView::Direction::Vertical);
        _container->addChild(_scrollView, 1303);
        // An offset of the view's height minus the content's shows the top of the list. With h =
        // 480 the layer is 9600 high and the offset is -9120.
        _scrollView->setContentOffset(Vec2(0, h - 20 * h));
        content = layer;
    } else {
        content->removeAllChildrenWithCleanup(true);
    }
    // Items of the old layout lose their frames with the children.
    forEachItem([](PLAppItem* item) { item->removeAppFrameSprite(); });
    if (_chosenBigAd) _chosenBigAd->removeAppFrameSprite();
    // These three still refer to items and nodes of the old layout.
    _chosenBigAd = nullptr;
    _touchedItem = nullptr;
    _mailingListButton = nullptr;

    const float H = content->getContentSize().height;
    const float cw = content->getContentSize().width;
    const float topBorder = _topBorder ? _topBorder->getContentSize().height : 0;
    // The banner's space is kept even without a "big_ad" section. Such a section swaps this sprite
    // for another of the same size, which is why its branch does not move cursor.
    Sprite* banner = makeBanner(H);
    content->addChild(banner, 0, kBigAdDefaultTag);
    float cursor = H - topBorder - banner->getContentSize().height;

    IOSWrapper* platform = IOSWrapper::sharedInstance();
    const std::string ownId = PLRoundRobin::ownAppIdentifier();
    // Hangs a button at the current cursor and leaves moving the cursor to the caller. A button
    // already carrying the tag is removed first, so a second section of the same kind replaces it
    // instead of doubling it.
    auto hangButton = [&](const std::string& picture, int tag) -> Sprite* {
        if (Node* old = content->getChildByTag(tag)) old->removeFromParentAndCleanup(true);
        Sprite* button = Sprite::create(main(picture.c_str()));
        if (!button) return nullptr;
        button->setAnchorPoint(Vec2(0.5f, 1));
        button->setPosition(cw / 2, cursor);
        content->addChild(button, 0, tag);
        return button;
    };
    auto firstItem = [](PLAppSection* section) -> PLAppItem* {
        if (!section->getAppItems().empty()) return section->getAppItems().front().get();
        if (!section->getAppPriorityItems().empty()) return section->getAppPriorityItems().front().get();
        return nullptr;
    };

    for (const auto& sectionRef : _sections) {
        PLAppSection* section = sectionRef.get();
        const PLAppSection::Items items = section->mergedItems();
        if (items.empty()) continue;
        const std::string& title = section->getTitle();
        if (title == "big_ad") {
            PLRoundRobin::Choice choice = PLRoundRobin::chooseBigAdForLayout(section, _bigAdCounter);
            if (Node* old = content->getChildByTag(kBigAdDefaultTag)) old->removeFromParentAndCleanup(true);
            banner = makeBanner(H);
            content->addChild(banner, 0, kBigAdDefaultTag);
            // The y is a distance down from the top of the screen to the banner's lower edge, not
            // a position; showPushNotificationDialog subtracts it from the screen height.
            _pushPanelTarget = Vec2(w / 2, banner->getContentSize().height + topBorder);
            if (choice.item) {
                _chosenIndex = choice.index;
                _chosenBigAd = choice.item;
                // The frame has to be set first, because downloadThumb places a picture that is
                // already available straight into it.
                choice.item->setAppFrameSprite(banner);
                choice.item->downloadThumb();
            }
        } else if (title == "suggest" || title == "mailing_list") {
            const bool mailing = title == "mailing_list";
            const bool complete = store()->getBoolForKey(PLKeys::kMailSignUpIsComplete, false);
            Sprite* button = hangButton(mailing ? (complete ? "plcollect_subscribe_complete.png" : "plcollect_subscribe.png")
                                                : "plcollect_suggest.png",
                                        mailing ? kMailingListTag : kSuggestTag);
            if (!button) continue;
            button->setName(mailing ? "mailingListButton" : "suggestButton");
            if (mailing) _mailingListButton = button;
            if (PLAppItem* item = firstItem(section)) {
                item->setAppFrameSprite(button);
                item->downloadThumb();
            }
            // Leaves a gap of a fifth of the button's height: a button 100 high moves the cursor
            // from 1000 to 880.
            cursor -= 1.2f * button->getContentSize().height;
        } else if (title == "sliding_ad" || title == "menu_ad") {
            continue;
        } else if (title == "feedback") {
            Sprite* probe = Sprite::create(main("plcollect_fb.png"));
            const float bh = probe ? probe->getContentSize().height : 0;
            const float bw = probe ? probe->getContentSize().width : 0;
            cursor -= 0.13f * bh;
            // Cut to whole pixels: a picture 93 wide gives 111.6 and so 111. The three buttons
            // then stand at cw / 2 - 111, cw / 2 and cw / 2 + 111.
            const float d = static_cast<float>(static_cast<int>(bw * 1.2f));
            int index = 0;
            for (const auto& item : items) {
                Sprite* button = Sprite::create(main("plcollect_fb.png"));
                if (!button) break;
                button->setAnchorPoint(Vec2(0.5f, 1));
                if (index < 3) button->setPosition(cw / 2 + (index - 1) * d, cursor);
                item->setAppFrameSprite(button);
                content->addChild(button);
                item->downloadThumb();
                ++index;
            }
            // Below the row, so a later section does not overlap it.
            cursor -= bh;
        } else {
            std::string color = section->getColor();
            // The colour word comes from the document and becomes part of a file name. It has to
            // pass isSafeColorWord and lead to an existing picture, otherwise the blue border is
            // used.
            std::string borderName = "plmg_more_plgames_border_" + color + ".png";
            if (!PLConfigReader::isSafeColorWord(color) || !FileUtils::getInstance()->isFileExist(main(borderName.c_str())))
                borderName = "plmg_more_plgames_border_blue.png";
            Sprite* border = Sprite::create(main(borderName.c_str()));
            if (!border) continue;
            const Size bs = border->getContentSize();
            if (bs.width > 0 && bs.width < w) border->setScaleX(w / bs.width);
            const Size headerSize(std::max(bs.width, w), bs.height);
            Layer* header = Layer::create();
            header->setContentSize(headerSize);
            header->setPosition(0, cursor - headerSize.height);
            border->setPosition(headerSize.width / 2, headerSize.height / 2);
            header->addChild(border);
            content->addChild(header);
            const float headerTop = cursor;
            cursor -= 1.1f * headerSize.height;
            // Holders hang from rowY by their top edge. For a header 40 high at cursor 1000, the
            // header covers 960 to 1000 and the first row starts at 900.
            float rowY = headerTop - 2.5f * headerSize.height;
            int column = 0, shown = 0, installed = 0;
            static constexpr float kColumns[3] = {0.19f, 0.5f, 0.81f};
            for (const auto& itemRef : items) {
                PLAppItem* item = itemRef.get();
                const std::string& localId = item->getLocalAppIdentifier();
                // Items skipped by these tests take no column, do not count towards the section's
                // item bound, and do not appear in the installed/shown figures of the title.
                if (item->getStealthMode()) continue;
                if (_mode == "prune" && platform->appIsInstalled(localId)) continue;
                if (!ownId.empty() && localId == ownId) continue;
                if (item->getAppTitle() == "big_ad" &&
                    (platform->appIsInstalled(item->getAppBundleID()) || platform->appIsInstalled(localId)))
                    continue;
                Sprite* holder = Sprite::create(main("plmg_blue_icon_holder.png"));
                if (!holder) break;
                holder->setAnchorPoint(Vec2(0.5f, 1));
                holder->setPosition(kColumns[column] * cw, rowY);
                holder->setTag(kIconHolderTag);
                const Size hs = holder->getContentSize();
                float badgeHeight = 0;
                for (auto [picture, tag, z] : {std::tuple{"plmg_game_gotit.png", PLAppItem::kInstalledBadgeTag, -1},
                                               std::tuple{"plmg_game_fan.png", PLAppItem::kFanBadgeTag, -2},
                                               std::tuple{"plmg_game_free.png", PLAppItem::kFreeBadgeTag, -2},
                                               std::tuple{"plmg_game_new_orange.png", PLAppItem::kNewBadgeTag, -2}}) {
                    Sprite* badge = Sprite::create(main(picture));
                    if (!badge) continue;
                    badge->setPosition(0.505f * hs.width, 0.65f * hs.height);
                    badge->setVisible(false);   // the item shows the one that applies
                    holder->addChild(badge, z, tag);
                    if (tag == PLAppItem::kInstalledBadgeTag) badgeHeight = badge->getContentSize().height;
                }
                // Carries the tag under which the item places its own picture, so it fills the
                // holder until that picture is there.
                if (Sprite* placeholder = Sprite::create(main("plmg_default_pl.jpg"))) {
                    placeholder->setPosition(0.5f * hs.width, 0.63f * hs.height);
                    holder->addChild(placeholder, 1, PLAppItem::kPictureTag);
                }
                Label* name = Label::create(item->getAppName(), "Arial-BoldMT", 11);
                if (name) {
                    name->setColor(Color3B(0, 0, 0));
                    name->setPosition(0.5f * hs.width, 0.16f * hs.height);
                    holder->addChild(name, 2);
                }
                content->addChild(holder);
                if (platform->appIsInstalled(localId)) ++installed;
                item->setAppFrameSprite(holder);
                item->downloadThumb();
                // Has to follow setAppFrameSprite, because the badges it switches on are children
                // of the frame.
                item->updateAppStatusImage();
                ++column;
                // A holder 100 high and a badge 20 high give a step of 80. The cursor is set from
                // rowY after each item, so a row with one or two items takes the same height as a
                // full one, while rowY itself moves on after the third.
                const float step = 0.7f * hs.height + 0.5f * badgeHeight;
                cursor = rowY - step;
                if (column == 3) {
                    rowY -= step;
                    column = 0;
                }
                ++shown;
                // A bound of 0 means no bound.
                if (section->getMaxItems() != 0 && shown >= section->getMaxItems()) break;
            }
            // The title waits for the loop because its counts are known only now: in "collection"
            // mode a section "Puzzle" with 2 of 6 shown apps installed reads "Puzzle (2/6)". A
            // title too long for the buffer is cut off.
            char text[512];
            if (_mode == "collection")
                std::snprintf(text, sizeof text, "%s (%d/%d)", title.c_str(), installed, shown);
            else
                std::snprintf(text, sizeof text, "%s", title.c_str());
            if (Label* label = Label::create(text, "Arial-BoldMT", 11)) {
                label->setAnchorPoint(Vec2(0, 0.5f));
                label->setPosition(0.11f * headerSize.width, 0.5f * headerSize.height);
                header->addChild(label, 1);
            }
        }
    }

    // Height used plus 0.8 of a screen as space below. With H = 9600, cursor = 8000 and h = 480
    // the new height is 1984 and change is -7616. Positions count from the bottom, so moving each
    // child by change keeps its distance from the top.
    const float newHeight = H - cursor + 0.8f * h;
    const float change = newHeight - H;
    for (Node* child : content->getChildren()) child->setPositionY(child->getPositionY() + change);
    content->setContentSize(Size(cw, newHeight));
    if (_previousContainerHeight > 0) {
        const Vec2 offset = _scrollView->getContentOffset();
        // Keeps the same part of the list in view. If the height grows from 2000 to 2300, an
        // offset of -500 becomes -800, and the content's top edge stays at 1500. The first layout
        // has no earlier height and leaves the offset alone.
        _scrollView->setContentOffset(Vec2(offset.x, offset.y + (_previousContainerHeight - newHeight)));
    }
    _previousContainerHeight = newHeight;
    // From now on gotUpdatedConfig may rebuild at once instead of queueing a retry.
    _screenBuilt = true;
    loadAllStealthModeItemsInBackground();
}

void PLCollect::loadAllStealthModeItemsInBackground()
{
    for (const auto& section : _sections) {
        for (const PLAppSection::Items* list : {&section->getAppItems(), &section->getAppPriorityItems()}) {
            for (const auto& item : *list) {
                // Big ads that were not chosen have no frame, but fetching their pictures now
                // means chooseNewBigAd can use them later. The test goes by the item's own title,
                // and without a chosen ad the other ones are left alone.
                const bool otherBigAd = item->getAppTitle() == "big_ad" && _chosenBigAd && item != _chosenBigAd;
                if (item->getStealthMode() || otherBigAd) item->downloadThumb();
            }
        }
    }
}

void PLCollect::reloadThumbs()
{
    for (const auto& section : _sections) {
        for (const PLAppSection::Items* list : {&section->getAppItems(), &section->getAppPriorityItems()}) {
            for (const auto& item : *list) {
                // An item that has its picture places it again, since its frame may be new; the
                // others start or await a download. Sections that forEachItem leaves out are
                // covered here too.
                if (item->getThumbLoaded()) item->reloadThumb(true);
                else item->downloadThumb();
                item->updateAppStatusImage();
            }
        }
    }
}

void PLCollect::chooseNewBigAd(const std::string& localId)
{
    PLAppSection* section = nullptr;
    for (const auto& s : _sections)
        if (s->getTitle() == "big_ad") {
            section = s.get();
            break;
        }
    // Without a big-ad section the banner stays as it is, and so it does further down when the
    // round robin offers nothing.
    if (!section) return;
    PLAppItem* chosen = nullptr;
    if (!localId.empty()) {
        // An app asked for by id (a push, an ad) is looked for in both lists:
        // the priority list alone would hide a pushed app that is not in it.
        for (const auto& item : section->mergedItems()) {
            if (item->getLocalAppIdentifier() != localId) continue;
            // A wanted app whose picture is not here yet is not shown: the round robin chooses
            // instead, while the download begun by this call goes on.
            if (item->downloadThumb()) chosen = item.get();
            break;
        }
    }
    if (!chosen) {
        PLRoundRobin::Choice choice = PLRoundRobin::chooseBigAdOnOpen(section);
        if (!choice.item) return;
        chosen = choice.item;
        _chosenIndex = choice.index;
    }
    // Holds the item while the old frame and banner are torn down and _chosenBigAd changes. It may
    // be the same item as before, which then loses its old frame here and gets the new one below.
    RefPtr<PLAppItem> keep(chosen);
    if (_chosenBigAd) _chosenBigAd->removeAppFrameSprite();
    Node* content = getContentLayer();
    if (!content) return;
    if (Node* old = content->getChildByTag(kBigAdDefaultTag)) old->removeFromParentAndCleanup(true);
    Sprite* banner = makeBanner(content->getContentSize().height);
    content->addChild(banner, 0, kBigAdDefaultTag);
    _chosenBigAd = chosen;
    chosen->setAppFrameSprite(banner);
    chosen->downloadThumb();
}

// The question has an effect: a matching item without its picture starts a download, so an answer
// of false can become true later.
bool PLCollect::bigAdExists(const std::string& localId)
{
    for (const auto& section : _sections) {
        if (section->getTitle() != "big_ad") continue;
        for (const auto& item : section->mergedItems())
            if (item->getLocalAppIdentifier() == localId && item->downloadThumb()) return true;
    }
    return false;
}

// Searches the sections in order, standard items before priority items, and returns the first
// match, so a repeated tag reaches just the first item. An unknown tag gives null.
PLAppItem* PLCollect::getAppItemWithTag(int tag) const
{
    for (const auto& section : _sections) {
        for (const auto& item : section->getAppItems())
            if (item->getTag() == tag) return item.get();
        for (const auto& item : section->getAppPriorityItems())
            if (item->getTag() == tag) return item.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Opening and closing

bool PLCollect::isVisible() const { return _container && _container->isVisible(); }

void PLCollect::setParentLayer(Node* layer)
{
    // Reset here as well, because removeFromParentLayer returns early when there is no parent and
    // would leave the flag up.
    _recentlyClosed = false;
    removeFromParentLayer();
    _parentLayer = layer;
    if (layer && _container) layer->addChild(_container, kContainerZ);
}

void PLCollect::removeFromParentLayer()
{
    if (!_parentLayer) return;
    if (Director* director = Director::getInstanceIfExists())
        director->getScheduler()->unschedule(kRecentlyClosedKey, this);
    _recentlyClosed = false;
    // Taken out without cleanup, since the same container is attached again at the next opening.
    if (_container) _container->removeFromParentAndCleanup(false);
    _parentLayer = nullptr;
    if (_container) _container->setVisible(false);
}

// Runs when the closing slide has ended. Unlike removeFromParentLayer it leaves the
// recently-closed timer alone: the slide takes 0.35 seconds and the hold 0.5, so taps stay blocked
// for the rest of it.
void PLCollect::hideSender(Node*)
{
    if (_container) _container->removeFromParentAndCleanup(false);
    _parentLayer = nullptr;
    if (_container) _container->setVisible(false);
}

void PLCollect::containerLeftScreen()
{
    // The scene went while the screen was up (or closing): stop taking its
    // touches and forget it.
    if (Director* director = Director::getInstanceIfExists()) director->getTouchDispatcher()->removeDelegate(this);
    // With _open still set, the next show would take its closing branch instead of opening the
    // screen.
    _open = false;
    _activeTouchId = -1;
    _touchedItem = nullptr;
    _buttonPressed = false;
    _parentLayer = nullptr;
    if (_container) _container->setVisible(false);
}

// Works as a switch: an open screen is closed, a closed one is opened. It does nothing within the
// half second after a close, without a container, or when no layer is given and no scene is
// running. bigAdLocalId matters for opening only.
void PLCollect::show(Layer* layer, bool immediate, const std::string& bigAdLocalId)
{
    trace("promotion", "PLCollect::show");
    log("PLCollect::show");
    if (_recentlyClosed || !_container) return;
    Director* director = Director::getInstance();
    const float w = _visibleSize.width, h = _visibleSize.height;
    Scene* running = director->getRunningScene();

    if (_open) {
        if (_parentLayer) _parentLayer->removeChildByTag(kScreenshotTag);
        // Undoes what opening did: the scene's first child was hidden while the screenshot stood
        // in for it.
        if (running && !running->getChildren().empty()) running->getChildren()[0]->setVisible(true);
        NotificationCenter::getInstance()->postNotification(PLEvents::kPLCollectWillHide);
        AnalyticX::firebaseLogEvent("PLCollectClosed");
        _container->stopAllActions();
        // The container slides a tenth of a screen past its hidden position, and hideSender then
        // detaches it.
        _container->runAction(Sequence::create({EaseExponentialOut::create(MoveTo::create(0.35f, Vec2(w / 2, -0.1f * h))),
                                                CallFunc::create([this] { hideSender(_container.get()); })}));
        // Touches are given up at once and not after the slide, so what lies beneath can be used
        // while the screen is still leaving.
        director->getTouchDispatcher()->removeDelegate(this);
        _open = false;
        _activeTouchId = -1;
        hidePushNotificationDialog();
        return;
    }

    Node* parent = layer;
    if (!parent) {
        parent = running;
        if (!parent) return;
    }
    // A container still hanging in the same parent stays where it is. If its closing slide is
    // still running, stopAllActions below also drops the pending hideSender, which would otherwise
    // hide the reopened screen.
    if (parent != _parentLayer || !_container->getParent()) setParentLayer(parent);

    NotificationCenter::getInstance()->postNotification(PLEvents::kPLCollectWillShow);
    if (!_screenshot) {
        _screenshot = RenderTexture::create(static_cast<int>(director->getWinSize().width),
                                            static_cast<int>(director->getWinSize().height));
    }
    // The picture has to be taken before the scene's first child is hidden below, as it takes that
    // child's place behind the screen. The render texture is kept between openings and detached
    // first, so that the old picture is not drawn into the new one.
    if (_screenshot) {
        _screenshot->removeFromParentAndCleanup(false);
        _screenshot->beginWithClear(0, 0, 0, 1);
        _screenshot->drawNode(parent);
        _screenshot->end();
        const Size win = director->getWinSize();
        _screenshot->setPosition(win.width / 2, win.height / 2);
        parent->addChild(_screenshot.get(), 0, kScreenshotTag);
    }
    if (running && !running->getChildren().empty()) running->getChildren()[0]->setVisible(false);

    AnalyticX::firebaseLogEvent("PLCollectShown");
    store()->setBoolForKey(PLKeys::kHasPressedPLCollect, true);
    chooseNewBigAd(bigAdLocalId);
    _container->stopAllActions();
    _container->setPosition(w / 2, 0);
    _container->setVisible(true);
    _backdrop->setVisible(true);
    reloadThumbs();

    Node* content = getContentLayer();
    const float contentHeight = content ? content->getContentSize().height : h;
    if (immediate) {
        store()->setBoolForKey(PLKeys::kDoneInitialScroll, true);
        store()->flush();
        _container->setPosition(w / 2, h);
        _scrollView->setContentOffset(Vec2(0, h - contentHeight));
    } else {
        // Starts part of the way down the list. With h = 480 and a content height of 2000 the
        // offset is 0.7 * (489.6 - 2000), about -1057; 0.2 seconds later doInitialScroll moves it
        // to -1520, the top.
        _scrollView->setContentOffset(Vec2(0, 0.7f * (1.02f * h - contentHeight)));
        _container->runAction(Sequence::create({DelayTime::create(0.2f), CallFunc::create([this] { doInitialScroll(); })}));
        _container->runAction(EaseExponentialOut::create(MoveTo::create(1.0f, Vec2(w / 2, h))));
    }
    // onTouchBegan refuses touches while _open is false, so the flag goes up together with the
    // registration.
    _open = true;
    _activeTouchId = -1;
    director->getTouchDispatcher()->addTargetedDelegate(this, kTouchPriority, true);
}

void PLCollect::doInitialScroll()
{
    store()->setBoolForKey(PLKeys::kDoneInitialScroll, true);
    store()->flush();
    Node* content = getContentLayer();
    if (!content || !_scrollView) return;
    // The height is read when the scroll begins, so a layout done during the delay is taken into
    // account.
    _scrollView->setContentOffsetInDurationSmooth(Vec2(0, _visibleSize.height - content->getContentSize().height), 1.7f);
}

void PLCollect::closeNow()
{
    // A timer of this object, not an action on the scene: a scene change
    // within the half second drops the scene's actions, and the screen
    // would never open again.
    if (Director* director = Director::getInstanceIfExists())
        director->getScheduler()->schedule([this](float) { _recentlyClosed = false; }, this, 0, 0,
                                           kRecentlyClosedDelay, false, kRecentlyClosedKey);
    playButtonSound();
    show(nullptr, false, "");
    // Raised after show, which returns at once while the flag is up and would then not close the
    // screen.
    _recentlyClosed = true;
}

// Shared by the close button and the two buttons of the push panel; the tag tells them apart.
// Other tags are treated as item tags.
void PLCollect::menuCloseCallback(Ref* sender)
{
    auto* item = dynamic_cast<MenuItem*>(sender);
    if (!item) return;
    if (item->getTag() == kCloseButtonTag) {
        closeNow();
        return;
    }
    if (item->getTag() == kGetItTag || item->getTag() == kMaybeLaterTag) {
        pushMenuPressed(sender);
        return;
    }
    buttonPressedWithTag(item->getTag());
}

// The id is the one given to the parental gate with setItemId, either an item's tag or kGetItTag,
// so the held-back press carries on from here.
void PLCollect::gotValidSwipe(int itemId) { buttonPressedWithTag(itemId); }

void PLCollect::openLink(const std::string& url) { openStoreLink(url); }

void PLCollect::openStoreLink(const std::string& url)
{
    if (!isOpenableStoreLink(url)) {
        log("PLCollect: \"%s\" is not a store or web address; not opened", url.c_str());
        return;
    }
    IOSWrapper::sharedInstance()->showURL(url);
}

// Acts on an item's press according to its title; titles not listed are taken as apps and go to
// openItem. kGetItTag is handled first because it stands for the chosen big ad and belongs to no
// item.
void PLCollect::buttonPressedWithTag(int tag)
{
    IOSWrapper* platform = IOSWrapper::sharedInstance();
    if (tag == kGetItTag) {
        hidePushNotificationDialog();
        if (_chosenBigAd) openLink(_chosenBigAd->getAppstoreUrl());
        return;
    }
    PLAppItem* item = getAppItemWithTag(tag);
    if (!item) {
        log("PLCollect: no item with tag %d", tag);
        return;
    }
    const std::string& localId = item->getLocalAppIdentifier();
    log("PLCollectItem_%s", localId.c_str());
    AnalyticX::firebaseLogEvent("PLCollectItem_" + localId);
    const std::string& title = item->getAppTitle();
    if (title == "feedback") {
        platform->showMailComposer("Game Feedback", "Hi Pellory!\n");
    } else if (title == "suggest_mail") {
        platform->showMailComposer("Game Suggestion", "Hi Pellory! My game suggestion is:\n");
    } else if (title == "facebook") {
        platform->showFacebookFanPage();
    } else if (title == "suggest_review" || title == "rate") {
        platform->suggestReviewPrompt();
    } else if (title == "subscribe") {
        if (_container) {
            PLSubscribe* signUp = PLSubscribe::create();
            signUp->setParentLayer(_container.get());
            signUp->show();
        }
    } else {
        openItem(item);
    }
}

void PLCollect::openItem(PLAppItem* item)
{
    IOSWrapper* platform = IOSWrapper::sharedInstance();
    const std::string& localId = item->getLocalAppIdentifier();
    const std::string paidId = item->getLocalAppIdentifierPaid();
    // Local ids go into an address: only plain identifiers.
    const bool safe = PLConfigReader::isSafeIdentifier(localId);
    if (safe && platform->appIsInstalled(localId)) {
        log("PLCollect_Open_%s", localId.c_str());
        AnalyticX::firebaseLogEvent("PLCollect_Open_" + localId);
        platform->showURL(localId + "://");
    } else if (safe && platform->appIsInstalled(paidId)) {
        platform->showURL(paidId + "://");
    } else {
        if (!safe && !localId.empty()) log("PLCollect: the local id \"%s\" is not an identifier; not opened", localId.c_str());
        openLink(item->getAppstoreUrl());
    }
}

// Changes the button on screen at once. The saved flag makes later layouts pick the finished
// picture and makes onTouchEnded ignore the subscribe item.
void PLCollect::subscribeIsComplete()
{
    if (_mailingListButton) _mailingListButton->setTexture(main("plcollect_subscribe_complete.png"));
    store()->setBoolForKey(PLKeys::kMailSignUpIsComplete, true);
    store()->flush();
}

// ---------------------------------------------------------------------------
// Touches

void PLCollect::scrollViewDidScroll(ScrollView*)
{
    if (!_container) return;
    // Each movement replaces the pending reset, so the flag falls 0.1 seconds after the last one.
    // onTouchEnded reads it to keep a finger lifted from a moving list from pressing an item.
    _scrolling = true;
    _container->stopActionByTag(kScrollingActionTag);
    Action* clear = Sequence::create({DelayTime::create(0.1f), CallFunc::create([this] { _scrolling = false; })});
    clear->setTag(kScrollingActionTag);
    _container->runAction(clear);
}

// Returns the first item, in the order of forEachItem, whose visible frame contains the point. A
// bounding box is in the space of the frame's parent, so the parent's transform takes it to world
// space. Items without a frame cannot be hit.
PLAppItem* PLCollect::itemAt(const Vec2& worldPoint) const
{
    PLAppItem* hit = nullptr;
    forEachItem([&](PLAppItem* item) {
        if (hit) return;
        Sprite* frame = item->getAppFrameSprite();
        if (!frame || !frame->getParent() || !frame->isVisible()) return;
        const Rect box = frame->getParent()->nodeToWorldTransform().applyToRect(frame->getBoundingBox());
        if (box.containsPoint(worldPoint)) hit = item;
    });
    return hit;
}

void PLCollect::tintItem(PLAppItem* item, const Color3B& color)
{
    if (Sprite* frame = item->getAppFrameSprite()) frame->setColor(color);
    // The picture is tinted only while it hangs in the item's current frame.
    if (Sprite* picture = item->getSprite(); picture && item->getAppFrameSprite() &&
                                            picture->getParent() == item->getAppFrameSprite())
        picture->setColor(color);
}

void PLCollect::unselectAllButtons()
{
    // White is the neutral tint. The items are reset together, so no frame stays grey whichever
    // one was touched.
    forEachItem([this](PLAppItem* item) { tintItem(item, Color3B(255, 255, 255)); });
    _buttonPressed = false;
}

bool PLCollect::onTouchBegan(Touch* touch)
{
    // Every finger is taken; the screen follows the first one down.
    if (!_open) return false;
    if (_activeTouchId != -1) return true;
    _activeTouchId = touch->getId();
    _touchedItem = nullptr;
    _closeMenuTouch = false;
    _pushMenuTouch = false;
    const Vec2 p = touch->getLocation();
    const Rect border = _topBorder->getParent()->nodeToWorldTransform().applyToRect(_topBorder->getBoundingBox());
    // The parts lying over the list are tested first, because the list runs on beneath them and a
    // tap there must not press a hidden item. The two menu flags remember who took the touch, so
    // that its moves and its end go to the same place.
    if (border.containsPoint(p)) {
        _closeMenuTouch = true;
        _closeMenu->onTouchBegan(touch);
        return true;
    }
    if (_pushPanel && _pushPanel->isVisible()) {
        const Rect panel = _pushPanel->getParent()->nodeToWorldTransform().applyToRect(_pushPanel->getBoundingBox());
        if (panel.containsPoint(p)) {
            _pushMenuTouch = true;
            _pushMenu->onTouchBegan(touch);
            return true;
        }
    }
    // Taken before the scroll view sees the touch, as the start for measuring the drag in
    // onTouchMoved.
    _scrollOffsetAtTouchStart = _scrollView->getContentOffset();
    _scrollView->onTouchBegan(touch);
    if (PLAppItem* item = itemAt(p)) {
        tintItem(item, Color3B(100, 100, 100));
        _touchedItem = item;
        _buttonPressed = true;
    }
    return true;
}

void PLCollect::onTouchMoved(Touch* touch)
{
    if (touch->getId() != _activeTouchId) return;
    if (_closeMenuTouch) {
        _closeMenu->onTouchMoved(touch);
        return;
    }
    if (_pushMenuTouch) {
        _pushMenu->onTouchMoved(touch);
        return;
    }
    _scrollView->onTouchMoved(touch);
    // Measures how far the list has moved, not the finger, so a slight wobble up to
    // kUnselectDistance keeps the item highlighted.
    if (_buttonPressed &&
        (_scrollView->getContentOffset() - _scrollOffsetAtTouchStart).length() > kUnselectDistance)
        unselectAllButtons();
}

void PLCollect::onTouchEnded(Touch* touch)
{
    if (touch->getId() != _activeTouchId) return;
    // Freed before the touch is passed on, since a menu callback can close the screen from inside
    // that call.
    _activeTouchId = -1;
    if (_closeMenuTouch) {
        _closeMenuTouch = false;
        _closeMenu->onTouchEnded(touch);
        return;
    }
    if (_pushMenuTouch) {
        _pushMenuTouch = false;
        _pushMenu->onTouchEnded(touch);
        return;
    }
    _scrollView->onTouchEnded(touch);
    _buttonPressed = false;
    PLAppItem* pressed = nullptr;
    PLAppItem* under = itemAt(touch->getLocation());
    unselectAllButtons();
    const bool subscribedAlready = under && under->getAppTitle() == "subscribe" &&
                                   store()->getBoolForKey(PLKeys::kMailSignUpIsComplete, false);
    // A press counts when the finger goes up over the item on which it went down and the list is
    // at rest. The subscribe item is dead once the sign-up is complete.
    if (under && under == _touchedItem && !_scrolling && !subscribedAlready) pressed = under;
    _touchedItem = nullptr;
    if (!pressed) return;
    playButtonSound();
    const std::string& title = pressed->getAppTitle();
    if (title == "rate") {
        PLRateAppDialog::show(true);
    } else if (title == "suggest_review") {
        IOSWrapper::sharedInstance()->suggestReviewPrompt();
    } else if (title == "subscribe" || title == "feedback" || title == "suggest_mail") {
        // Titles that lead to mail or the sign-up wait for the parental gate. It is given the
        // item's tag, and buttonPressedWithTag runs when that tag comes back through
        // gotValidSwipe.
        PLParentalGate* gate = PLParentalGate::sharedInstance();
        gate->setParentLayer(_container.get());
        gate->setDelegate(this);
        gate->setItemId(pressed->getTag());
        gate->show();
    } else {
        buttonPressedWithTag(pressed->getTag());
    }
}

void PLCollect::onTouchCancelled(Touch* touch)
{
    if (touch->getId() != _activeTouchId) return;
    _activeTouchId = -1;
    // A cancelled touch goes to whoever took it, so that their own state is reset too, but it does
    // not press an item.
    if (_closeMenuTouch) _closeMenu->onTouchCancelled(touch);
    else if (_pushMenuTouch) _pushMenu->onTouchCancelled(touch);
    else _scrollView->onTouchCancelled(touch);
    _closeMenuTouch = _pushMenuTouch = false;
    unselectAllButtons();
    _touchedItem = nullptr;
}

// ---------------------------------------------------------------------------
// Push offer

void PLCollect::setStoredPushNotification(PLPushNotification* push) { _storedPush = push; }

void PLCollect::receivedPushNotification() { log("Received push notification"); }

// Prepares a push offer: it swaps in a newer stealth document, parses, marks the push as ready
// where its app is among the big ads, lays out again if the model changed, and shows the offer if
// the push agrees. Null means the shared push. Calling it again is expected, as parseXmlConfig
// does so once a missing document has arrived.
void PLCollect::gotPushNotification(PLPushNotification* push)
{
    RefPtr<PLPushNotification> keep(push ? push : PLPushNotification::sharedInstance());
    push = keep.get();
    bool parsed;
    if (replaceRemoteConfigWithStealthConfig()) {
        parsed = parseXmlConfig(false);
        // Has to follow the parse: had the regular timestamp been raised first, parseXmlConfig
        // would have taken the swapped document as already up to date.
        store()->setStringForKey(PLKeys::kConfigTimeStamp, store()->getStringForKey(PLKeys::kStealthConfigTimeStamp, ""));
        store()->flush();
    } else {
        parsed = parseXmlConfig(false);
    }
    for (const auto& section : _sections) {
        if (section->getTitle() != "big_ad") continue;
        for (const auto& item : section->getAppItems()) {
            if (item->getLocalAppIdentifier() != push->getLocalAppId()) continue;
            push->setPushConfigIsReady(true);
            push->saveToDefaults();
            // True means the picture is here now. Otherwise the push stays without a ready image
            // while the item fetches it.
            if (item->downloadThumb()) {
                push->setPushImageIsReady(true);
                push->saveToDefaults();
            } else {
                item->setNotifyObservers(true);
                item->downloadThumb();
            }
            break;
        }
        break;
    }
    // An offer that cannot be shown yet is left for gotSceneChange to try again.
    if (!push->isReadyToBeShown()) {
        push->setShowPushOnNextSceneChange(true);
        push->saveToDefaults();
    }
    if (!push->getPushConfigIsReady()) {
        downloadUpdatedConfig();
        downloadUpdatedStealthConfig();
        // Makes parseXmlConfig call this function again after the next document it accepts, when
        // the push's app may be in it.
        _callPushResponseAgain = true;
    }
    // The layout comes before showPush, which looks for the pushed app in the new sections and
    // hangs its picture in the content layer.
    if (parsed) {
        loadAppSections();
        reloadThumbs();
    }
    if (push->shouldShow()) showPush(nullptr);
}

void PLCollect::gotSceneChange()
{
    PLPushNotification* push = PLPushNotification::sharedInstance();
    log("PLPushNotification has been viewed %d\nPLPushNotification::sharedInstance()->getShowPushOnNextSceneChange()  "
        "%d, PLPushNotification::sharedInstance()->isReadyToBeShown() %d",
        push->getHasBeenViewed() ? 1 : 0, push->getShowPushOnNextSceneChange() ? 1 : 0,
        push->isReadyToBeShown() ? 1 : 0);
    if (push->getHasBeenViewed()) return;
    // Both conditions are needed, so a push still waiting for its document or picture is left for
    // a later scene change.
    if (push->getShowPushOnNextSceneChange() && push->isReadyToBeShown()) showPush(nullptr);
}

void PLCollect::showPush(PLPushNotification* push)
{
    RefPtr<PLPushNotification> keep(push ? push : PLPushNotification::sharedInstance());
    push = keep.get();
    const std::string localId = push->getLocalAppId();
    if (localId.empty() || !_container) return;
    // On an open screen the banner is swapped, the list is scrolled to its top and the panel
    // appears at once. Otherwise the screen is opened first with the pushed app as its big ad.
    if (isVisible()) {
        chooseNewBigAd(localId);
        _container->runAction(Sequence::create({DelayTime::create(0.2f), CallFunc::create([this] { doInitialScroll(); })}));
        showPushNotificationDialog();
    } else {
        show(nullptr, false, localId);
        if (!isVisible()) return;   // no scene to show it on, or just closed
        // The wait of one second matches the slide of the opening screen, so the panel rises once
        // the screen is in place.
        Action* later = Sequence::create({DelayTime::create(1.0f), CallFunc::create([this] { showPushNotificationDialog(); })});
        later->setTag(kPushDialogActionTag);
        _container->runAction(later);
    }
    // Marked only now, so a push that could not be shown above is still due.
    push->setHasBeenViewed(true);
    push->saveToDefaults();
}

void PLCollect::showPushNotificationDialog()
{
    if (!_pushPanel) return;
    if (_pushMenu) {
        if (Node* getIt = _pushMenu->getChildByTag(kGetItTag)) {
            // Ends the pulse left from an earlier showing and keeps two from running together.
            getIt->stopAllActions();
            getIt->runAction(Sequence::create(
                {ScaleTo::create(0.3f, 1.0f),
                 RepeatForever::create(Sequence::create({ScaleTo::create(0.6f, 1.06f), ScaleTo::create(0.6f, 1.0f)}))}));
        }
    }
    const float w = _visibleSize.width, h = _visibleSize.height;
    float below = _pushPanelTarget.y;
    if (below <= 0) {
        // No big ad laid out: under the placeholder banner.
        const float top = _topBorder ? _topBorder->getContentSize().height : 0;
        Sprite* probe = Sprite::create(main("plmg_big_ad.jpg"));
        below = top + (probe ? probe->getContentSize().height : 0);
    }
    _pushPanel->stopAllActions();
    _pushPanel->setVisible(true);
    // The panel's top edge stops at the banner's lower edge: with h = 480, a border of 50 and a
    // banner of 200, that is 230.
    _pushPanel->runAction(EaseExponentialOut::create(MoveTo::create(1.0f, Vec2(w / 2, h - below))));
}

void PLCollect::hidePushNotificationDialog()
{
    if (_container) _container->stopActionByTag(kPushDialogActionTag);
    if (!_pushPanel) return;
    _pushPanel->stopAllActions();
    // Hide comes after the slide, because onTouchBegan hands touches to the panel for as long as
    // it is visible.
    _pushPanel->runAction(Sequence::create(
        {EaseExponentialIn::create(MoveTo::create(0.3f, Vec2(_visibleSize.width / 2, 0))), Hide::create()}));
}

void PLCollect::pushMenuPressed(Ref* sender)
{
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    if (item->getTag() == kMaybeLaterTag) {
        hidePushNotificationDialog();
        return;
    }
    // The store address comes from the chosen big ad, so without one the button does nothing.
    if (item->getTag() != kGetItTag || !_chosenBigAd) return;
    playButtonSound();
    // An adult decides about a store page offered by a push.
    PLParentalGate* gate = PLParentalGate::sharedInstance();
    gate->setParentLayer(_container.get());
    gate->setDelegate(this);
    // Comes back through gotValidSwipe to buttonPressedWithTag, which hides the panel and opens
    // the store address of the big ad chosen at that moment.
    gate->setItemId(kGetItTag);
    gate->show();
}
