/*
 * Runs a one-per-process pop-up layer that offers other apps behind a parental gate. addScreen()
 * builds the dimmer, the tray and its menu in a closed state, and show() then toggles them, so it
 * has to come after addScreen(). Whether the tray is open is held in the tray sprite itself: its
 * visibility says open or closed, and its scale says whether an animation is still under way. A
 * button's tag is its app id, which travels through the gate and comes back to pick the store
 * address. Touches land on the layer, which passes them to the menu by hand.
 */
#include "promotion/PLCollection.h"

#include "app/PLAudio.h"
#include "app/PLUtil.h"
#include "dialogs/PLParentalGate.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "platform/IOSWrapper.h"

using namespace engine;

// The maker's other apps (made-up ones, with made-up package names).
const PLCollection::App PLCollection::kApps[4] = {
    {6, "collection/collection_app_6.png", "com.example.bakerybuddies"},
    {7, "collection/collection_app_7.png", "com.example.moongarden"},
    {8, "collection/collection_app_8.png", "com.example.tinytrainyard"},
    {13, "collection/collection_app_13.png", "com.example.drumparade"},
};

namespace {
PLCollection* gTray = nullptr;
// Marks the badge among a button's children, so a later refresh finds it and doesn't add a second
// one.
constexpr int kInstalledBadgeTag = 4901;

// The three apps shown for a host, top to bottom.
struct Screen {
    int host;
    int apps[3];
};
// Each row leaves out its own host id: host 7 shows 8, 13 and 6. Every id listed must also be in
// kApps, because addScreen() uses the lookup result without a null check.
constexpr Screen kScreens[] = {{6, {8, 13, 7}}, {7, {8, 13, 6}}, {8, {13, 7, 6}}, {13, {8, 7, 6}}};
constexpr float kButtonHeights[3] = {0.79f, 0.51f, 0.23f};
}

const PLCollection::App* PLCollection::appForId(int id)
{
    for (const App& app : kApps)
        if (app.id == id) return &app;
    return nullptr;
}

PLCollection* PLCollection::sharedInstance()
{
    if (!gTray) {
        gTray = create();
        // This reference keeps the tray alive while it has no parent, so it can move between
        // layers; destroyInstance() gives it back. If create() fails, gTray stays null and the
        // next call tries again.
        if (gTray) gTray->retain();
    }
    return gTray;
}

PLCollection* PLCollection::getInstanceIfExists() { return gTray; }

void PLCollection::destroyInstance()
{
    if (!gTray) return;
    PLCollection* tray = gTray;
    // Cleared before the teardown, so that getInstanceIfExists() no longer hands out a tray that
    // is going away.
    gTray = nullptr;
    // The gate is released only if this tray is its delegate; another dialog's claim on it is left
    // alone. Without this the gate would keep a pointer to a dead object.
    if (PLParentalGate* gate = PLParentalGate::getInstanceIfExists())
        if (gate->getDelegate() == static_cast<PLParentalGateDelegate*>(tray)) gate->clearParentLayerAndDelegate();
    if (tray->getParent()) tray->removeFromParent();
    tray->release();
}

PLCollection* PLCollection::create() { return createWithInit<PLCollection>(); }

PLCollection::PLCollection() = default;
PLCollection::~PLCollection() = default;

bool PLCollection::init()
{
    if (!Layer::init()) return false;
    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(false);
    return true;
}

// The stored pointer is only trusted while it matches the real parent, so a tray detached by some
// other route reports null.
Layer* PLCollection::getParentLayer() const { return getParent() == _parentLayer ? _parentLayer : nullptr; }

void PLCollection::setParentLayer(Layer* layer)
{
    if (!layer) return;
    if (getParent()) removeFromParent();
    _parentLayer = layer;
    layer->addChild(this, kDimmerZ);
}

void PLCollection::removeFromParentLayer()
{
    if (!getParent()) return;
    removeFromParent();
    _parentLayer = nullptr;
    // Puts the tray back in its closed state without animation, so the next show() takes the
    // opening branch.
    if (_tray) {
        _tray->setScale(0);
        _tray->setVisible(false);
    }
    if (_dimmer) _dimmer->setVisible(false);
}

void PLCollection::clearScreen()
{
    if (_dimmer) _dimmer->removeFromParent();
    if (_tray) _tray->removeFromParent();
    _dimmer = nullptr;
    _tray = nullptr;
    _menu = nullptr;
}

void PLCollection::addScreen(int id)
{
    const Screen* screen = nullptr;
    for (const Screen& s : kScreens)
        if (s.host == id) screen = &s;
    if (!screen) {
        log("PLCollection::addScreen - %d is not one of the family's apps; nothing to offer", id);
        return;
    }
    Sprite* tray = Sprite::create(kTrayPicture);
    // The picture is loaded before clearScreen(), so if it fails the tray built earlier stays in
    // place.
    if (!tray) return;
    clearScreen();

    _dimmer = LayerColor::create(Color4B(0, 0, 0, 0), _visibleSize.width, _visibleSize.height);
    _dimmer->setName("dimmer");
    addChild(_dimmer, kDimmerZ);
    _tray = tray;
    _tray->setName("tray");
    _tray->setPosition(_visibleSize.width / 2, _visibleSize.height / 2);
    addChild(_tray, kTrayZ);

    const Size t = _tray->getContentSize();
    _menu = Menu::create();
    _menu->setName("menu");
    // The menu sits at the tray's origin and becomes its child, so the button positions below are
    // fractions of the tray's size and the buttons scale with it.
    _menu->setPosition(Vec2());
    _menu->setTouchEnabled(false);
    if (MenuItemImage* close = PLUtil::createMenuItemWithImage(kClosePicture, [this](Ref*) { show(); })) {
        close->setName("close");
        close->setPosition(0.93f * t.width, 0.965f * t.height);
        close->setScale(0.7f);
        _menu->addChild(close);
    }
    for (int i = 0; i < 3; ++i) {
        const App* app = appForId(screen->apps[i]);
        MenuItemImage* button =
            PLUtil::createMenuItemWithImage(app->picture, [this](Ref* item) { menuCloseCallback(item); });
        if (!button) continue;
        button->setTag(app->id);
        button->setName("app" + std::to_string(app->id));
        // The heights step down by 0.28 of the tray: for host 6, app 8 is at 0.79, app 13 at 0.51
        // and app 7 at 0.23.
        button->setPosition(0.5f * t.width, kButtonHeights[i] * t.height);
        _menu->addChild(button);
    }
    _tray->addChild(_menu);
    _tray->setScale(0);
    _tray->setVisible(false);
    refreshInstalledStates();
}

void PLCollection::refreshInstalledStates()
{
    if (!_menu) return;
    for (Node* child : _menu->getChildren()) {
        const App* app = appForId(child->getTag());
        // The close button is given no app id as its tag, so the lookup passes over it.
        if (!app) continue;
        const bool installed = IOSWrapper::sharedInstance()->appIsInstalled(app->packageName);
        Node* badge = child->getChildByTag(kInstalledBadgeTag);
        if (installed && !badge) {
            badge = Sprite::create(kInstalledPicture);
            if (!badge) continue;
            badge->setName("installed");
            const Size size = child->getContentSize();
            badge->setPosition(size.width * 0.88f, size.height * 0.8f);
            child->addChild(badge, 1, kInstalledBadgeTag);
        } else if (!installed && badge) {
            badge->removeFromParent();
        }
    }
}

bool PLCollection::isOpen() const { return _tray && _tray->isVisible(); }

void PLCollection::setTouchesOn(bool on)
{
    setTouchEnabled(on);
    if (_menu) _menu->setTouchEnabled(on);
    // A touch in progress is forgotten, so its later move, end or cancel no longer reaches the
    // menu.
    if (!on) _tracking = false;
}

void PLCollection::show()
{
    if (!_tray) {
        log("PLCollection::show - nothing built yet (addScreen first)");
        return;
    }
    if (!_tray->isVisible()) {
        setTouchesOn(true);
        PLAudio::sharedInstance()->playEffectNoCheck(kOpenSound);
        refreshInstalledStates();
        _dimmer->setVisible(true);
        _tray->setVisible(true);
        // The dimmer's closing fade lasts 0.2 s but the tray is hidden after 0.15 s. A reopening
        // in between would otherwise have the old fade to 0 running against the new one.
        _tray->stopAllActions();
        _dimmer->stopAllActions();
        _tray->setScale(0);
        _tray->setOpacity(255);
        _tray->runAction(EaseElasticOut::create(ScaleTo::create(0.4f, 1.0f), 1.0f));
        _dimmer->runAction(FadeTo::create(0.2f, kDimmerOpacity));
        PLParentalGate::sharedInstance()->setParentLayerAndDelegate(this);
        return;
    }
    // Closing waits for the opening to have finished.
    if (_tray->getScale() != 1.0f) return;
    setTouchesOn(false);
    // Moving the scale off 1 at once makes a further show() during the closing return at the check
    // above, as the tray is still visible until hideSender() runs.
    _tray->setScale(0.99f);
    _tray->runAction(
        Sequence::create({ScaleTo::create(0.15f, 0), CallFuncN::create([this](Node* node) { hideSender(node); })}));
    _dimmer->runAction(FadeTo::create(0.2f, 0));
    PLParentalGate::sharedInstance()->clearParentLayerAndDelegate();
}

void PLCollection::menuCloseCallback(Ref* item)
{
    // Runs for the app buttons, not for the close button, which calls show() directly. The tag is
    // handed to the gate as the item id.
    auto* node = dynamic_cast<Node*>(item);
    if (!node || !appForId(node->getTag())) return;
    // A store page is for a parent: the gate asks first.
    PLParentalGate* gate = PLParentalGate::sharedInstance();
    gate->setDelegate(this);
    gate->setItemId(node->getTag());
    gate->show();
}

void PLCollection::gotValidSwipe(int tag) { buttonPressedWithTag(tag); }

void PLCollection::buttonPressedWithTag(int tag)
{
    const App* app = appForId(tag);
    if (!app) return;
    // Kept in a member because the page opens only after the delay, when launchGooglePlay() reads
    // it.
    _storeAddress = std::string(kStorePrefix) + app->packageName;
    scheduleOnce([this](float) { launchGooglePlay(); }, kStoreDelay, "PLCollection.store");
}

void PLCollection::launchGooglePlay() { IOSWrapper::sharedInstance()->showURL(_storeAddress); }

void PLCollection::hideSender(Node* node)
{
    // Last step of the closing sequence: hiding the tray is what makes isOpen() false and lets
    // show() open it again.
    if (node) node->setVisible(false);
}

bool PLCollection::onTouchBegan(Touch* touch)
{
    // Remembers whether the menu accepted this touch. The layer claims the touch either way, so
    // taps beside the buttons don't reach what lies behind.
    _tracking = _menu && _menu->onTouchBegan(touch);
    return true;
}

void PLCollection::onTouchMoved(Touch* touch)
{
    if (_tracking) _menu->onTouchMoved(touch);
}

void PLCollection::onTouchEnded(Touch* touch)
{
    if (!_tracking) return;
    _tracking = false;
    _menu->onTouchEnded(touch);
}

void PLCollection::onTouchCancelled(Touch* touch)
{
    if (!_tracking) return;
    _tracking = false;
    _menu->onTouchCancelled(touch);
}
