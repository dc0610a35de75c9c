/*
 * Puts a banner for the next app below the bottom edge of a layer, raises it and opens the app
 * when it is tapped. setUpdatedSlideSection() prepares a hidden frame for each item; show()
 * attaches the layer, has chooseAdItem() hang one of those frames as _banner, and then either
 * calls slideAdUp() or leaves _hasAdReady set for a later call. The touch handlers work on the
 * same _banner and end in openSelected(), which reads _selectedAdItem. Without a section nothing
 * is chosen and touches have no effect.
 */
#include "promotion/PLSlide.h"

#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "platform/AnalyticX.h"
#include "promotion/PLAdvertSystem.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLCollect.h"
#include "promotion/PLRoundRobin.h"

using namespace engine;

namespace {
PLSlide* gSlide = nullptr;
constexpr const char* kButtonSound = "audio/UI_ButtonPush.mp3.wav";
const Color3B kPressedTint(100, 100, 100);
const Color3B kWhite(255, 255, 255);
}

PLSlide* PLSlide::sharedInstance()
{
    // The static pointer owns one reference, which destroyInstance() gives back. If creation fails
    // the pointer stays null, and the next call tries again.
    if (!gSlide) {
        gSlide = createWithInit<PLSlide>();
        if (gSlide) gSlide->retain();
    }
    return gSlide;
}

PLSlide* PLSlide::getInstanceIfExists() { return gSlide; }

void PLSlide::destroyInstance()
{
    if (!gSlide) return;
    PLSlide* slide = gSlide;
    // Cleared before the teardown, so getInstanceIfExists() already answers null while the slide
    // is being detached. The static's own reference keeps the object alive until the release at
    // the end.
    gSlide = nullptr;
    slide->stopAllActions();
    if (slide->getParent()) slide->removeFromParent();
    slide->release();
}

PLSlide::PLSlide() = default;
PLSlide::~PLSlide() = default;

bool PLSlide::init()
{
    if (!Layer::init()) return false;
    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    setContentSize(_visibleSize);
    setName("PLSlide");
    // Below the scene's menus and not swallowing: the scene keeps its touches.
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(0);
    setSwallowsTouches(false);
    setTouchEnabled(true);
    return true;
}

const PLAppSection::Items& PLSlide::choosePriorityArrayOrStandard(PLAppSection* section)
{
    return PLRoundRobin::choosePriorityArrayOrStandard(section);
}

void PLSlide::setUpdatedSlideSection(PLAppSection* section)
{
    _adCounter = 0;
    if (_section && _section.get() != section) choosePriorityArrayOrStandard(_section.get());
    _section = section;
    if (!section) return;
    _slideMode = section->getSlideMode();
    for (const auto& item : choosePriorityArrayOrStandard(section)) {
        Sprite* banner = Sprite::create(kBannerPicture);
        if (!banner) continue;
        const float width = banner->getContentSize().width;
        // Narrow placeholders are stretched to the screen width: 320 points on a 480 point screen
        // gives a scale of 1.5. Wider ones keep their size here and are shrunk in chooseAdItem().
        // The test for a width above 0 prevents a division by zero.
        if (width > 0 && width < _visibleSize.width) banner->setScale(_visibleSize.width / width);
        // The anchor is the middle of the top edge, so at y = 0 the whole banner hangs below the
        // layer's bottom edge.
        banner->setAnchorPoint(Vec2(0.5f, 1));
        banner->setPosition(_visibleSize.width / 2, 0);
        banner->setVisible(false);
        banner->setName("slideBanner");
        item->setAppFrameSprite(banner);
        item->downloadThumb();
    }
}

void PLSlide::setParentLayer(Node* layer)
{
    if (!layer) return;
    // Already on this layer: leaving it there avoids a needless detach and attach. Otherwise the
    // old parent has to go first, since a node can have only one.
    if (getParent() == layer) return;
    if (getParent()) removeFromParent();
    _parentLayer = layer;
    layer->addChild(this, kZOrder);
}

void PLSlide::removeFromParentLayer()
{
    if (getParent()) removeFromParent();
    _parentLayer = nullptr;
}

void PLSlide::hideSender(Node* node)
{
    if (node) node->setVisible(false);
}

void PLSlide::show(Layer* layer)
{
    log("PLSlide::show");
    trace("promotion", "PLSlide::show");
    if (PLCollect* collect = PLCollect::getInstanceIfExists(); collect && collect->isVisible()) return;
    Node* parent = layer;
    if (!parent) parent = Director::getInstance()->getRunningScene();
    if (!parent) return;
    setParentLayer(parent);
    // chooseAdItem() also returns true for an item that has no frame, so the banner needs its own
    // test.
    if (!chooseAdItem() || !_selectedAdItem || !_banner) return;
    // The frames belong to the items and are used again, so this one may still be moving or raised
    // from an earlier show. Stopping it and setting the position puts it back below the edge.
    _banner->stopAllActions();
    _banner->setVisible(true);
    _banner->setAnchorPoint(Vec2(0.5f, 1));
    _banner->setPosition(_visibleSize.width / 2, 0);
    PLAdvertSystem* carousel = PLAdvertSystem::getInstanceIfExists();
    // The banner is already in place at this point; slideAdUp() only has to move it.
    if (carousel && carousel->getIsShowing()) {
        _hasAdReady = true;
        return;
    }
    slideAdUp();
}

void PLSlide::slideAdUp()
{
    _hasAdReady = false;
    if (!_banner || !_banner->getParent()) return;
    // Because the anchor is at the top, the target height is the drawn height of the banner: 100
    // points at scale 1.5 rises to y = 150, which leaves its lower edge at y = 0.
    const float top = _banner->getContentSize().height * _banner->getScaleY();
    _banner->stopAllActions();
    _banner->runAction(
        EaseExponentialInOut::create(MoveTo::create(kRiseDuration, Vec2(getContentSize().width / 2, top))));
    NotificationCenter::getInstance()->postNotification(PLEvents::kPLSlideWillShow);
}

bool PLSlide::chooseAdItem()
{
    if (!_section) return false;
    // Takes away the previous banner and icon, so repeated shows do not pile up children. _banner
    // is cleared with them and stays null if no item is chosen below.
    removeAllChildrenWithCleanup(true);
    _banner = nullptr;
    for (const auto& item : choosePriorityArrayOrStandard(_section.get()))
        if (Sprite* frame = item->getAppFrameSprite()) frame->setVisible(false);
    const PLRoundRobin::Choice choice = PLRoundRobin::chooseSlideAd(_section.get());
    _slideMode = _section->getSlideMode();
    _adCounter = UserDefault::getInstance()->getIntegerForKey(PLKeys::kSlideAdCounter, 0);
    if (!choice.item) return false;
    _selectedAdItem = choice.item;
    _selectedAdIndex = static_cast<int>(choice.index);
    Sprite* frame = choice.item->getAppFrameSprite();
    if (frame) {
        // A frame may still hang on another node, and it must be detached before it can be added
        // here.
        if (frame->getParent()) frame->removeFromParent();
        frame->setVisible(true);
        const float width = frame->getContentSize().width * frame->getScaleX();
        // Shrinks in proportion to the width as drawn: a 400 point frame at scale 1.5 covers 600,
        // so on a 480 point screen the scale becomes 1.5 * 480 / 600 = 1.2. Frames that fit are
        // left as they are.
        if (width > _visibleSize.width && width > 0) frame->setScale(frame->getScale() * _visibleSize.width / width);
        addChild(frame);
        _banner = frame;
    }
    // The icon is optional: if its picture does not load, the banner is shown without it.
    if (Sprite* icon = Sprite::create(kIconPicture)) {
        icon->setName("slideIcon");
        icon->setPosition(20, 15);
        addChild(icon);
    }
    return true;
}

void PLSlide::adButtonPressed()
{
    log("adbuttonpressed was pressed, with selected item %s",
        _selectedAdItem ? _selectedAdItem->getImageUrl().c_str() : "(none)");
}

bool PLSlide::onBanner(Touch* touch) const
{
    if (!_banner || !_banner->getParent() || !_banner->isVisible()) return false;
    // The bounding box is in the parent's coordinates and the touch in world coordinates, so the
    // box is converted before the two are compared. That keeps the test right while the banner is
    // moving.
    const Rect box = _banner->getParent()->nodeToWorldTransform().applyToRect(_banner->getBoundingBox());
    return box.containsPoint(touch->getLocation());
}

void PLSlide::tintBanner(const Color3B& color)
{
    if (!_banner) return;
    _banner->setColor(color);
    for (Node* child : _banner->getChildren()) child->setColor(color);
}

bool PLSlide::onTouchBegan(Touch* touch)
{
    if (!_section) return true;
    // Forgets a press left over from a touch that was lifted off the banner.
    _pressed = false;
    if (onBanner(touch)) {
        _pressed = true;
        tintBanner(kPressedTint);
    }
    return true;
}

void PLSlide::onTouchMoved(Touch* touch)
{
    if (!_section) return;
    // Only the tint goes; _pressed stays set. A finger that slides off, comes back and lifts on
    // the banner still opens the app.
    if (!onBanner(touch)) tintBanner(kWhite);
}

void PLSlide::onTouchEnded(Touch* touch)
{
    if (!_section) return;
    tintBanner(kWhite);
    // Both ends of the touch must be on the banner: a finger that went down elsewhere and slid
    // onto it opens nothing.
    if (!_pressed || !onBanner(touch)) return;
    _pressed = false;
    AudioEngine::getInstance()->playEffect(kButtonSound);
    openSelected();
}

void PLSlide::openSelected()
{
    PLAppItem* item = _selectedAdItem.get();
    if (!item) return;
    // Holds the item for the rest of the method, so it and the localId reference stay valid even
    // if the selection changes during the calls below.
    RefPtr<PLAppItem> keep(item);
    if (item->getOpenMode() == "plcollect") {
        PLCollect* collect = PLCollect::sharedInstance();
        const std::string& localId = item->getLocalAppIdentifier();
        // The id is handed over only when it is set and the screen has a big ad for it.
        collect->show(nullptr, false, !localId.empty() && collect->bigAdExists(localId) ? localId : "");
        return;
    }
    log("PLSlide_openURL_%s", item->getAppName().c_str());
    AnalyticX::firebaseLogEvent("PLSlide_openURL_" + item->getAppName());
    PLCollect::openStoreLink(item->getAppstoreUrl());
}

// The id is ignored; what opens is the item selected at that moment.
void PLSlide::gotValidSwipe(int) { openSelected(); }
