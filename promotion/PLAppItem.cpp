/*
 * Gets the picture of one promoted app and shows it, with a status badge, inside the app's frame
 * sprite. downloadThumb() derives a file name from the picture's address, looks for that file, and
 * otherwise sends a request or waits for one already under way for the same address. A finished
 * request is checked, stored in the writable folder and announced by a notification, which makes
 * waiting items look again. reloadThumb() turns the file into a sprite once there is a frame to
 * hold it. The list of addresses in flight is shared between items, so each address added must be
 * removed when its request ends.
 */
#include "promotion/PLAppItem.h"

#include "app/PLEvents.h"
#include "app/Util.h"
#include "engine/base/Log.h"
#include "engine/events/NotificationCenter.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "platform/IOSWrapper.h"
#include "promotion/PLRequestManager.h"

#include <algorithm>
#include <cctype>

using engine::FileUtils;

namespace {

constexpr std::size_t kMaxFileNameLength = 120;

// Only the text is lowered, so the suffix must be given in lower case.
bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    // Without this check the start of the comparison would lie before the beginning of the text.
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char s, char t) { return std::tolower(static_cast<unsigned char>(t)) == s; });
}

// The address without its query and fragment.
std::size_t pathEnd(const std::string& url) { return std::min(url.find('?'), url.find('#')); }

// Asset folders searched for a picture, in order; the writable folder last.
constexpr const char* kPictureFolders[] = {"plcollect/",  "plcollect/plslide/",    "plcollect/plmenuad/", "",
                                           "plcollect/main/", "plcollect/plmenuad/kw/"};

} // namespace

// The new item is autoreleased, so a caller that wants to keep it has to hold a reference.
PLAppItem* PLAppItem::create()
{
    auto* item = new PLAppItem();
    item->autorelease();
    return item;
}

// The observer's callback holds a plain pointer to this item, so it must be removed before the
// item is gone.
PLAppItem::~PLAppItem()
{
    engine::NotificationCenter::getInstance()->removeAllObservers(this);
    removeAppFrameSprite();
    engine::log("PLAppItem:: dealloc deallocating plappitem notifyObservers %d", _notifyObservers ? 1 : 0);
}

void PLAppItem::setAppIcon(engine::Sprite* icon) { _appIcon = icon; }
void PLAppItem::setAppFrameSprite(engine::Sprite* frame) { _frameSprite = frame; }

// An empty identifier stays empty and does not become just "Paid"; "examplebakery" gives
// "examplebakeryPaid".
std::string PLAppItem::getLocalAppIdentifierPaid() const
{
    return _localAppIdentifier.empty() ? std::string() : _localAppIdentifier + "Paid";
}

// Decides by the title, not by the picture's size. reloadThumb() uses the answer to choose how the
// picture sits in the frame.
bool PLAppItem::isFullFramePicture() const
{
    static const char* kinds[] = {"big_ad",         "facebook",     "rate",       "feedback", "suggest_review",
                                  "suggest_mail",   "sliding_ad",   "menu_ad",    "subscribe"};
    return std::any_of(std::begin(kinds), std::end(kinds), [this](const char* k) { return _appTitle == k; });
}

// Turns an address into a plain file name, or an empty string when it is not acceptable:
// "pics/a.png?v=2" gives "a.png", while "pics/my%20cat.png" is refused for its percent sign. The
// result is appended to the writable path, so it must never contain a separator.
std::string PLAppItem::cacheFileNameForUrl(const std::string& url)
{
    const std::string path = url.substr(0, pathEnd(url));
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The leading dot rules out "..", hidden files and a bare ".png". An address that ends in a
    // slash gives an empty name.
    if (name.empty() || name.size() > kMaxFileNameLength || name[0] == '.') return "";
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return "";
    if (!endsWithNoCase(name, ".png") && !endsWithNoCase(name, ".jpg") && !endsWithNoCase(name, ".jpeg")) return "";
    return name;
}

// Puts "-sd" before the extension and keeps the query: "pics/a.png?v=2" becomes
// "pics/a-sd.png?v=2". An address whose last part has no extension comes back unchanged.
std::string PLAppItem::lowResolutionUrl(const std::string& url)
{
    const std::size_t end = pathEnd(url);
    const std::size_t slash = url.find_last_of("/\\", end == std::string::npos ? std::string::npos : end - 1);
    const std::size_t segment = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = url.rfind('.', end == std::string::npos ? std::string::npos : end - 1);
    // A dot in a folder name, as in "v1.2/icon", is not an extension. The last test covers an
    // address that begins with its query, where end - 1 wraps around and the search runs over the
    // whole text.
    if (dot == std::string::npos || dot <= segment || (end != std::string::npos && dot >= end)) return url;
    return url.substr(0, dot) + "-sd" + url.substr(dot);
}

// Bundled pictures come before a downloaded one of the same name, and the first folder with a
// match wins. Empty means the picture is nowhere on the device.
std::string PLAppItem::findPicture(const std::string& fileName)
{
    if (fileName.empty()) return "";
    FileUtils* files = FileUtils::getInstance();
    for (const char* folder : kPictureFolders) {
        std::string full = files->fullPathForFilename(std::string(folder) + fileName);
        if (!full.empty()) return full;
    }
    const std::string cached = files->getWritablePath() + fileName;
    return files->isFileExist(cached) ? cached : "";
}

// True means the picture can be used now. False covers a missing or refused address as well as a
// picture still on its way, so a caller has to ask again later.
bool PLAppItem::downloadThumb()
{
    if (_imageUrl.empty()) return false;
    const std::string name = cacheFileNameForUrl(_imageUrl);
    if (name.empty()) {
        engine::log("PLAppItem: the picture address \"%s\" of \"%s\" names no picture file; not fetched",
                    _imageUrl.c_str(), _appName.c_str());
        return false;
    }
    setFileName(name);
    if (!findPicture(name).empty()) {
        reloadThumb(false);
        // A cached copy that did not decode was removed: fetch it again.
        if (!findPicture(name).empty()) return true;
    }

    std::string address = _imageUrl;
    if (!Util::kHighResAssets && _imageUrl.find("-sd") == std::string::npos) {
        address = lowResolutionUrl(_imageUrl);
        setImageUrl(address);
    }
    if (PLRequestManager::sharedRequestListContainsURL(address)) {
        // downloadThumb() may be called many times during one request; the flag keeps the item
        // from registering more than once.
        if (!_observing) {
            _observing = true;
            engine::NotificationCenter::getInstance()->addObserver(this, PLEvents::kGotMissingAppItemImage,
                                                                   [this](engine::Ref*) { scheduledCheck(); });
        }
        return false;
    }
    // Listed before sending, so that other items with this address wait and do not send a second
    // request.
    PLRequestManager::sharedRequestListAddURL(address);
    engine::HttpRequest* request = engine::HttpRequest::create();
    request->setUrl(address);
    request->setTag(name);
    // The callback can come after everyone else has let go of the item, so it holds a reference
    // until the request is finished.
    engine::RefPtr<PLAppItem> keepAlive(this);
    request->setResponseCallback([keepAlive](engine::HttpClient* client, engine::HttpResponse* response) {
        keepAlive->onHttpRequestCompleted(client, response);
    });
    engine::HttpClient::getInstance()->send(request);
    return false;
}

// The notification does not say which picture arrived, so an item may be woken for another one. It
// stops observing first; downloadThumb() registers it again if its address is still in flight, or
// sends a new request if the earlier one failed.
void PLAppItem::scheduledCheck()
{
    engine::NotificationCenter::getInstance()->removeAllObservers(this);
    _observing = false;
    downloadThumb();
}

void PLAppItem::onHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response)
{
    engine::HttpRequest* request = response ? response->getHttpRequest() : nullptr;
    const std::string address = request ? request->getUrl() : std::string();
    engine::log("PLAppItem: got onHttpRequestCompleted for url %s", address.c_str());
    // The address leaves the list before the notification at the end; otherwise a waiting item
    // would find it still listed and go on waiting.
    PLRequestManager::sharedRequestListRemoveURL(address);

    // The name the picture is kept under: the item's, as it was when the
    // request went out (the tag), checked again.
    const std::string name = request ? cacheFileNameForUrl(request->getTag()) : std::string();
    bool stored = false;
    if (response && response->isSucceed() && !name.empty()) {
        const std::vector<char>& body = response->getResponseData();
        engine::Image image;
        // The byte limit is tested before decoding and the side limits after it. The decoded image
        // serves only as a check; the bytes are stored as received.
        if (body.empty() || body.size() > kMaxPictureBytes) {
            engine::log("PLAppItem: the picture from %s has %zu bytes; not kept", address.c_str(), body.size());
        } else if (!image.initWithBytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()) ||
                   image.getWidth() > kMaxPictureSide || image.getHeight() > kMaxPictureSide) {
            engine::log("PLAppItem: the body from %s is not a picture we can show; not kept", address.c_str());
        } else {
            FileUtils* files = FileUtils::getInstance();
            const std::string path = files->getWritablePath() + name;
            stored = files->writeFileAtomically(path, std::string(body.begin(), body.end()));
            // A picture decoded from an older file under this name is stale.
            if (stored) {
                engine::TextureCache::getInstance()->removeTextureForKey(path);
                engine::trace("storage", "stored picture " + name + " " + std::to_string(body.size()) + " bytes");
            }
            if (!stored) engine::log("PLAppItem: could not store the picture %s", name.c_str());
        }
    } else if (response && !response->isSucceed()) {
        engine::log("PLAppItem: the picture request %s failed (%s)", address.c_str(),
                    engine::HttpResponse::failureName(response->getFailure()));
    }
    if (stored) {
        reloadThumb(false);
        // The flag is cleared before posting, so one request for notice gives one notification. A
        // failed download leaves it set for the next success.
        if (_notifyObservers) {
            _notifyObservers = false;
            engine::NotificationCenter::getInstance()->postNotification(PLEvents::kGotPushImage);
        }
    }
    // After the file is in place, so that items waiting for the same picture find it.
    engine::NotificationCenter::getInstance()->postNotification(PLEvents::kGotMissingAppItemImage);
}

// Loads the picture and places it in the frame, at most once unless forced. Without a frame it
// still decodes an uncached file in the writable folder, which is how downloadThumb() discovers a
// damaged one.
void PLAppItem::reloadThumb(bool force)
{
    if (force) _thumbLoaded = false;
    if (_thumbLoaded || _fileName.empty() || _stealthMode || _appTitle == "subscribe") return;

    FileUtils* files = FileUtils::getInstance();
    engine::Sprite* picture = nullptr;
    const std::string cached = files->getWritablePath() + _fileName;
    // The writable copy is tried before the bundled folders, the reverse of findPicture().
    if (files->isFileExist(cached)) {
        engine::TextureCache* textures = engine::TextureCache::getInstance();
        engine::Texture2D* texture = textures->getTextureForKey(cached);
        if (!texture) {
            engine::Image image;
            if (image.initWithFile(cached) && image.getWidth() <= kMaxPictureSide &&
                image.getHeight() <= kMaxPictureSide) {
                texture = engine::Texture2D::createWithImage(image);
                // Kept under the full path, so items showing the same file share one texture and
                // need no second decoding.
                if (texture) textures->addTexture(cached, texture);
            }
        }
        if (texture) {
            picture = engine::Sprite::createWithTexture(texture);
        } else {
            // Damaged by an earlier run or another program: drop it, so the
            // next look fetches it again.
            engine::log("PLAppItem: the cached picture %s does not decode; removed", _fileName.c_str());
            files->removeFile(cached);
            return;
        }
    } else {
        std::string full = findPicture(_fileName);
        if (!full.empty()) picture = engine::Sprite::create(full);
    }
    // _thumbLoaded stays false here, so a later call can still place the picture once a frame has
    // been set.
    if (!picture || !_frameSprite) return;
    // Takes away the earlier picture, so a forced reload replaces it and does not stack a second
    // one on top.
    _frameSprite->removeChildByTag(kPictureTag);
    _frameSprite->addChild(picture, 1, kPictureTag);
    _sprite = picture;
    const engine::Size frame = _frameSprite->getContentSize();
    // Full-frame kinds hide the frame's own image and centre the picture. Others sit above the
    // middle: in a frame 200 high the picture's centre is at 126.
    if (isFullFramePicture()) {
        _frameSprite->setOpacity(0);
        picture->setPosition(frame.width * 0.5f, frame.height * 0.5f);
    } else {
        picture->setPosition(frame.width * 0.5f, frame.height * 0.63f);
    }
    _thumbLoaded = true;
}

// Hides all four badges and then shows at most one. Being installed outranks the status, so an
// installed app marked "new" gets the installed badge. An empty status returns before the
// installed check and leaves the badges untouched.
void PLAppItem::updateAppStatusImage()
{
    if (!_frameSprite || _appStatus.empty()) return;
    for (int tag : {kInstalledBadgeTag, kFanBadgeTag, kFreeBadgeTag, kNewBadgeTag})
        if (engine::Node* badge = _frameSprite->getChildByTag(tag)) badge->setVisible(false);
    int shown = 0;
    if (IOSWrapper::sharedInstance()->appIsInstalled(_appBundleID)) shown = kInstalledBadgeTag;
    else if (_appStatus == "fan") shown = kFanBadgeTag;
    else if (_appStatus == "free") shown = kFreeBadgeTag;
    else if (_appStatus == "new") shown = kNewBadgeTag;
    // A status outside the known ones shows no badge.
    if (shown == 0) return;
    if (engine::Node* badge = _frameSprite->getChildByTag(shown)) badge->setVisible(true);
}

// The picture is a child of the frame, so both pointers are cleared together. Resetting
// _thumbLoaded lets a new frame receive the picture, and the early return makes a repeated call
// harmless.
void PLAppItem::removeAppFrameSprite()
{
    if (!_frameSprite) return;
    _thumbLoaded = false;
    _frameSprite->removeAllChildrenWithCleanup(true);
    _frameSprite->removeFromParentAndCleanup(true);
    _frameSprite = nullptr;
    _sprite = nullptr;
}
