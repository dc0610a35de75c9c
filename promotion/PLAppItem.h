#pragma once
// One promoted app (or service button) from the promotion document.
//
// Besides its fields an item owns what shows it: the screen that lists it
// hands it a frame sprite, and the item finds its picture and places it
// inside (tag 435345), and shows the one badge that applies. A picture is
// looked up first among the assets and the writable folder (where
// downloaded pictures are cached for good); a missing one is downloaded
// once per address at a time (PLRequestManager), checked that it decodes
// within the size limits, and cached under a name derived from its
// address.
//
// Addresses come from downloaded documents, so the cache name is checked:
// it is the last path segment (query and fragment dropped), made only of
// letters, digits, '.', '_' and '-', not starting with '.', ending in
// ".png", ".jpg" or ".jpeg"; any other address is not cached and not
// fetched. So no download can land outside the writable folder or over the
// promotion documents or the stored settings.

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

#include <cstddef>
#include <string>

namespace engine {
class HttpClient;
class HttpResponse;
class Sprite;
} // namespace engine

class PLAppItem : public engine::Ref {
public:
    // Tags inside the frame sprite.
    static constexpr int kPictureTag = 435345;
    static constexpr int kInstalledBadgeTag = 889;
    static constexpr int kFanBadgeTag = 8767;
    static constexpr int kFreeBadgeTag = 878892;
    static constexpr int kNewBadgeTag = 3241;
    // Downloaded pictures larger than this, or wider or taller than
    // kMaxPictureSide pixels, are not cached.
    static constexpr std::size_t kMaxPictureBytes = 8u << 20;
    static constexpr int kMaxPictureSide = 2048;

    static PLAppItem* create();

    virtual bool getThumbLoaded() const { return _thumbLoaded; }
    virtual void setThumbLoaded(bool loaded) { _thumbLoaded = loaded; }
    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual bool getNotifyObservers() const { return _notifyObservers; }
    virtual void setNotifyObservers(bool notify) { _notifyObservers = notify; }
    virtual const std::string& getFileName() const { return _fileName; }
    virtual void setFileName(const std::string& name) { _fileName = name; }
    virtual const std::string& getAppstoreUrl() const { return _appstoreUrl; }
    virtual void setAppstoreUrl(const std::string& url) { _appstoreUrl = url; }
    virtual const std::string& getAppstoreUrlPaid() const { return _appstoreUrlPaid; }
    virtual void setAppstoreUrlPaid(const std::string& url) { _appstoreUrlPaid = url; }
    virtual engine::Sprite* getAppIcon() const { return _appIcon.get(); }
    virtual void setAppIcon(engine::Sprite* icon);
    virtual engine::Sprite* getAppFrameSprite() const { return _frameSprite.get(); }
    virtual void setAppFrameSprite(engine::Sprite* frame);
    virtual bool getEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    virtual const std::string& getAppName() const { return _appName; }
    virtual void setAppName(const std::string& name) { _appName = name; }
    virtual const std::string& getImageUrl() const { return _imageUrl; }
    virtual void setImageUrl(const std::string& url) { _imageUrl = url; }
    virtual const std::string& getLocalAppIdentifier() const { return _localAppIdentifier; }
    virtual void setLocalAppIdentifier(const std::string& id) { _localAppIdentifier = id; }
    virtual const std::string& getAppId() const { return _appId; }
    virtual void setAppId(const std::string& id) { _appId = id; }
    virtual const std::string& getAppBundleID() const { return _appBundleID; }
    virtual void setAppBundleID(const std::string& id) { _appBundleID = id; }
    virtual const std::string& getAppTitle() const { return _appTitle; }
    virtual void setAppTitle(const std::string& title) { _appTitle = title; }
    virtual const std::string& getOpenMode() const { return _openMode; }
    virtual void setOpenMode(const std::string& mode) { _openMode = mode; }
    virtual const std::string& getAppStatus() const { return _appStatus; }
    virtual void setAppStatus(const std::string& status) { _appStatus = status; }
    virtual bool getAppIsPriority() const { return _appIsPriority; }
    virtual void setAppIsPriority(bool priority) { _appIsPriority = priority; }
    virtual bool getStealthMode() const { return _stealthMode; }
    virtual void setStealthMode(bool stealth) { _stealthMode = stealth; }
    // The picture node last placed into the frame sprite (not owned).
    virtual engine::Sprite* getSprite() const { return _sprite; }

    // True when the picture is available now (and placed); false when a
    // download was started or is awaited, or the address cannot be used.
    bool downloadThumb();
    // Places the picture into the frame sprite; force places it again.
    void reloadThumb(bool force);
    // Shows the one badge that applies (installed, fan, free, new).
    void updateAppStatusImage();
    void removeAppFrameSprite();
    // "GOT_MISSING_PLAPPITEM_IMAGE": another item's request for a picture
    // ended; look again.
    void scheduledCheck();
    void onHttpRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    // The local identifier of the paid edition ("" without a local id).
    std::string getLocalAppIdentifierPaid() const;
    // Kinds whose picture fills the frame (service buttons, banners).
    bool isFullFramePicture() const;

    // The cache name for a picture address, "" when it cannot be one.
    static std::string cacheFileNameForUrl(const std::string& url);
    // The low-resolution address: "-sd" before the extension of the last
    // path segment (a query or fragment stays after it). An address whose
    // last segment has no extension is returned unchanged.
    static std::string lowResolutionUrl(const std::string& url);
    // Where a picture named `fileName` is found ("" when nowhere).
    static std::string findPicture(const std::string& fileName);

protected:
    PLAppItem() = default;
    ~PLAppItem() override;

private:
    bool _thumbLoaded = false;
    int _tag = 0;
    bool _notifyObservers = false;
    std::string _fileName;
    std::string _appstoreUrl;
    std::string _appstoreUrlPaid;
    engine::RefPtr<engine::Sprite> _appIcon;
    engine::RefPtr<engine::Sprite> _frameSprite;
    bool _enabled = false;
    std::string _appName;
    std::string _imageUrl;
    std::string _localAppIdentifier;
    std::string _appId;
    std::string _appBundleID;
    std::string _appTitle;
    std::string _openMode;
    std::string _appStatus;
    bool _appIsPriority = false;
    bool _stealthMode = false;
    engine::Sprite* _sprite = nullptr;
    bool _observing = false;
};
