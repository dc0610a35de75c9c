/*
 * Runs the menu ad as one process-wide layer. A section of promoted apps is handed in and gives
 * each listed item a hidden banner; later calls ask PLRoundRobin for the next item and turn it
 * into a button, a bare sprite or a rising banner. The selection (item, index, banner) is shared
 * state: the choice writes it, and presses and swipes read it when they happen. The section must
 * be set before anything is asked for, since without one the choice returns null.
 */
#include "promotion/PLMenuAd.h"

#include "app/PLKeys.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "platform/AnalyticX.h"
#include "platform/IOSWrapper.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLCollect.h"
#include "promotion/PLRoundRobin.h"

using namespace engine;

namespace {
// Holds one reference of its own, taken in sharedInstance() and given back in destroyInstance().
PLMenuAd* gMenuAd = nullptr;
constexpr const char* kButtonSound = "audio/UI_ButtonPush.mp3.wav";
}

// Made on first use. If creation fails the pointer stays null, so callers can get null and the
// next call tries again.
PLMenuAd* PLMenuAd::sharedInstance()
{
    if (!gMenuAd) {
        gMenuAd = createWithInit<PLMenuAd>();
        if (gMenuAd) gMenuAd->retain();
    }
    return gMenuAd;
}

PLMenuAd* PLMenuAd::getInstanceIfExists() { return gMenuAd; }

// The global is cleared before the teardown, so getInstanceIfExists() already answers null while
// the layer leaves its parent. The release comes last because the calls before it still use the
// object.
void PLMenuAd::destroyInstance()
{
    if (!gMenuAd) return;
    PLMenuAd* ad = gMenuAd;
    gMenuAd = nullptr;
    ad->stopAllActions();
    if (ad->getParent()) ad->removeFromParent();
    ad->release();
}

PLMenuAd::PLMenuAd() = default;
PLMenuAd::~PLMenuAd() = default;

bool PLMenuAd::init()
{
    if (!Layer::init()) return false;
    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    setContentSize(_visibleSize);
    setName("PLMenuAd");
    return true;
}

// Forwards to the rule that PLRoundRobin::chooseMenuAd also uses, so an index from the choice
// refers to the same list here.
const PLAppSection::Items& PLMenuAd::choosePriorityArrayOrStandard(PLAppSection* section)
{
    return PLRoundRobin::choosePriorityArrayOrStandard(section);
}

// A null section is stored too, which turns the ad off. Only the in-memory counter goes to 0; the
// stored one is untouched, and chooseAdItem() reads it back, so the rotation goes on across
// section updates.
void PLMenuAd::setUpdatedMenuAdSection(PLAppSection* section)
{
    _adCounter = 0;
    _section = section;
    if (!section) return;
    _menuAdMode = section->getMenuAdMode();
    for (const auto& item : choosePriorityArrayOrStandard(section)) {
        Sprite* banner = Sprite::create(kBannerPicture);
        if (!banner) continue;
        // With the anchor at the top centre and y at 0, the whole banner hangs just below the
        // layer's bottom edge, where show() starts its rise.
        banner->setAnchorPoint(Vec2(0.5f, 1));
        banner->setPosition(_visibleSize.width / 2, 0);
        banner->setVisible(false);
        banner->setName("menuAdBanner");
        addChild(banner, kBannerZ, PLAppItem::kPictureTag);
        item->setAppFrameSprite(banner);
        item->downloadThumb();
    }
}

// Each call uses up a turn of the rotation, because the choice counts up and saves its counter.
// With 4 items and a stored counter of 5, the look starts at index 1; if that item is accepted, 6
// is stored and index 1 is selected.
PLAppItem* PLMenuAd::chooseAdItem()
{
    if (!_section) return nullptr;
    // Clears the layer first, so no earlier banner stays in it; show() must therefore add the
    // chosen one again.
    removeAllChildrenWithCleanup(true);
    _banner = nullptr;
    for (const auto& item : choosePriorityArrayOrStandard(_section.get()))
        if (Sprite* frame = item->getAppFrameSprite()) frame->setVisible(false);
    const PLRoundRobin::Choice choice = PLRoundRobin::chooseMenuAd(_section.get());
    // Mode and counter are read again after the choice, which may have switched "single" to
    // "cycle" and has saved a new counter.
    _menuAdMode = _section->getMenuAdMode();
    _adCounter = UserDefault::getInstance()->getIntegerForKey(PLKeys::kMenuAdCounter, 0);
    // An empty list ends here with the previous item and index still selected.
    if (!choice.item) return nullptr;
    _selectedAdItem = choice.item;
    _selectedAdIndex = static_cast<int>(choice.index);
    if (Sprite* frame = choice.item->getAppFrameSprite()) {
        frame->setVisible(true);
        _banner = frame;
    }
    return choice.item;
}

// Works from the stored selection, not from the return value of chooseAdItem(). Null means there
// is nothing to offer yet, and the caller can ask again later, which moves the rotation on.
MenuItem* PLMenuAd::getMenuItem()
{
    chooseAdItem();
    PLAppItem* item = _selectedAdItem.get();
    if (!item || !item->downloadThumb() || !item->getAppFrameSprite()) return nullptr;
    Sprite* frame = item->getAppFrameSprite();
    // The app's picture is a child of the banner: the tagged child is preferred, and the first
    // child stands in when no child has the tag. Without a sprite that has a frame there is no
    // button.
    Node* child = frame->getChildByTag(PLAppItem::kPictureTag);
    if (!child && !frame->getChildren().empty()) child = frame->getChildren()[0];
    auto* picture = dynamic_cast<Sprite*>(child);
    if (!picture || !picture->getSpriteFrame()) return nullptr;
    // Two pictures of their own: a node has one parent.
    Sprite* normal = Sprite::createWithSpriteFrame(picture->getSpriteFrame());
    Sprite* pressed = Sprite::createWithSpriteFrame(picture->getSpriteFrame());
    if (!normal || !pressed) return nullptr;
    pressed->setColor(Color3B(64, 64, 64));
    // The callback holds this layer without a reference, so the button must not be pressed after
    // destroyInstance(). It opens the item selected at the time of the press, which a later choice
    // may have changed since the button was made.
    MenuItemSprite* button = MenuItemSprite::create(normal, pressed, [this](Ref* sender) { menuAdPressed(sender); });
    button->setName("menuAdButton");
    return button;
}

// The item must not be null; menuAdPressed() checks that before calling.
void PLMenuAd::open(PLAppItem* item)
{
    log("PLMenuAd_openURL_%s", item->getAppName().c_str());
    AnalyticX::firebaseLogEvent("PLMenuAd_openURL_" + item->getAppName());
    PLCollect::openStoreLink(item->getAppstoreUrl());
}

void PLMenuAd::menuAdPressed(Ref*)
{
    // A reference of its own keeps the item alive even if the calls below replace the selection.
    RefPtr<PLAppItem> item = _selectedAdItem;
    if (!item) return;
    const std::string& localId = item->getLocalAppIdentifier();
    if (item->getOpenMode() == "plcollect" && !localId.empty() && PLCollect::sharedInstance()->bigAdExists(localId)) {
        AudioEngine::getInstance()->playEffect(kButtonSound);
        PLCollect::sharedInstance()->show(nullptr, false, localId);
        return;
    }
    open(item.get());
}

// Ignores the id and goes straight to the store page, without the open-mode test that
// menuAdPressed() makes.
void PLMenuAd::gotValidSwipe(int)
{
    RefPtr<PLAppItem> item = _selectedAdItem;
    if (!item) return;
    log("PLMenuAd_%s", item->getAppName().c_str());
    AnalyticX::firebaseLogEvent("PLMenuAd_" + item->getAppName());
    log("got valid swipe on URL %s", item->getAppstoreUrl().c_str());
    PLCollect::openStoreLink(item->getAppstoreUrl());
}

// Leaves the old parent first, since a node can have only one. The reference held by the global
// pointer keeps the layer alive between the two parents.
void PLMenuAd::setParentLayer(Node* layer)
{
    if (!layer || getParent() == layer) return;
    if (getParent()) removeFromParent();
    _parentLayer = layer;
    layer->addChild(this, 0);
}

void PLMenuAd::removeFromParentLayer()
{
    if (getParent()) removeFromParent();
    _parentLayer = nullptr;
}

void PLMenuAd::hideSender(Node* node)
{
    if (node) node->setVisible(false);
}

// The order matters: the layer joins the running scene, then the choice empties the layer, and
// only then is the banner put back and moved.
void PLMenuAd::show()
{
    Scene* running = Director::getInstance()->getRunningScene();
    if (!running) return;
    setParentLayer(running);
    chooseAdItem();
    if (!_selectedAdItem || !_banner) return;
    // The choice cleared this layer: the banner comes back to rise in it.
    if (_banner->getParent() != this) {
        if (_banner->getParent()) _banner->removeFromParent();
        addChild(_banner.get(), kBannerZ, PLAppItem::kPictureTag);
    }
    _banner->setVisible(true);
    _banner->setAnchorPoint(Vec2(0.5f, 1));
    _banner->setPosition(_visibleSize.width / 2, 0);
    // The anchor is the top edge, so the rise ends when y equals the scaled height. A banner 200
    // high at scale 0.5 moves from y 0 to y 100 and then fills 0 to 100, resting on the bottom
    // edge.
    const float top = _banner->getContentSize().height * _banner->getScaleY();
    _banner->runAction(EaseExponentialInOut::create(MoveTo::create(kRiseDuration, Vec2(getContentSize().width / 2, top))));
}

// The index picks the sprite, but the call still advances the rotation, and it gives null unless
// the selected item's picture is ready. An index out of range or an installed app also gives null.
Sprite* PLMenuAd::getSpriteAdAtIndex(int index)
{
    chooseAdItem();
    if (!_selectedAdItem || !_selectedAdItem->downloadThumb() || !_section) return nullptr;
    const PLAppSection::Items& list = choosePriorityArrayOrStandard(_section.get());
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    PLAppItem* item = list[static_cast<std::size_t>(index)].get();
    if (IOSWrapper::sharedInstance()->appIsInstalled(item->getAppBundleID())) return nullptr;
    return item->getSprite();
}

Sprite* PLMenuAd::getSprite()
{
    chooseAdItem();
    if (!_section) return nullptr;
    const PLAppSection::Items& list = choosePriorityArrayOrStandard(_section.get());
    // The index may be left from an earlier, longer list when the choice found nothing, so it is
    // checked against the current list.
    if (_selectedAdIndex < 0 || static_cast<std::size_t>(_selectedAdIndex) >= list.size()) return nullptr;
    _selectedAdItem = list[static_cast<std::size_t>(_selectedAdIndex)];
    Sprite* sprite = _selectedAdItem->getSprite();
    if (!sprite) return nullptr;
    if (Sprite* icon = Sprite::create(kIconPicture)) {
        icon->setPosition(35, 15);
        sprite->addChild(icon);
    }
    return sprite;
}
