/*
 * Builds the cog with its two hidden side buttons on a scene's layer and runs what their taps lead
 * to. createMenu must come first: it places the cog, derives from it where mute and home rest when
 * out, and stores the pointers the later methods work with. Taps on the three buttons enter
 * through menuButtonPressed, which picks the action by tag. Open or closed is not stored but read
 * from where the mute button stands, while _animating blocks a second slide until the first one's
 * closing callback has run. The mute state lives in UserDefault, so it carries over from one
 * scene's menu to the next.
 */
#include "scenes/MenuClass.h"

#include "app/PLKeys.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/UserDefault.h"
#include "platform/PLAdMobWrapper.h"
#include "scenes/ChooseScene.h"
#include "scenes/IntroScene.h"

#include <cmath>

using namespace engine;

// Both flags outlive any one scene. With neither set, switching the music back on picks the radio
// theme.
bool MenuClass::_isEndScene = false;
bool MenuClass::_isChooseSceneOrIntroScene = false;

namespace {

constexpr const char* kButtonSound = "audio/UI_ButtonPush.mp3";
constexpr const char* kCogSound = "audio/Settings_Cog_Push.mp3";
constexpr const char* kEndMusic = "audio/kw_end_music_loop.mp3";
constexpr const char* kThemeSong = "audio/kw_themesong.mp3";
constexpr const char* kRadioTheme = "audio/kw_theme_music_loop_radio.mp3";
// Grey for the mute button while music is off; 100 of 255 leaves about 39% of the picture's
// brightness.
const Color3B kMutedTint(100, 100, 100);

// Out-position factors: the buttons rest side by side left of the cog.
constexpr float kMuteGapTreatment = 0.95f * 1.01f;
constexpr float kHomeGapTreatment = 0.63f * 1.175f;
constexpr float kMuteGapMap = 0.7125f * 1.01f;
constexpr float kHomeGapMap = 0.4725f * 1.175f;

void playOnce(const char* path) { AudioEngine::getInstance()->playEffect(path); }

} // namespace

MenuClass* MenuClass::create()
{
    auto* menu = new MenuClass();
    if (!menu->init()) {
        menu->release();
        return nullptr;
    }
    // The caller must retain the result to keep it; the buttons' callbacks hold a plain pointer to
    // this object, so it has to live as long as they can be tapped.
    menu->autorelease();
    return menu;
}

bool MenuClass::init() { return Sprite::init(); }

Layer* MenuClass::getCurrentLayer() const
{
    // Null once the layer is forgotten, before createMenu has succeeded, or when the cog menu has
    // no parent that is a Layer.
    if (_layerCleared || !_cogMenu) return nullptr;
    return dynamic_cast<Layer*>(_cogMenu->getParent());
}

bool MenuClass::layerIsMap(Layer* layer) const
{
    return layer && (layer->getTag() == kMapLayerTag || dynamic_cast<ChooseScene*>(layer));
}

void MenuClass::createMenu(Layer* layer, const Size& visibleSize)
{
    if (!layer) {
        log("MenuClass::createMenu - no layer to put the settings menu on");
        return;
    }
    if (_cogMenu) {
        log("MenuClass::createMenu - already built");
        return;
    }
    const float W = visibleSize.width;
    const float H = visibleSize.height;
    _onMap = layerIsMap(layer);

    auto pressed = [this](Ref* sender) { menuButtonPressed(sender); };
    MenuItemImage* cog = PLUtil::createMenuItemWithImage("kw_btn_cog.png", pressed);
    MenuItemImage* mute = PLUtil::createMenuItemWithImage("kw_choose_btn_mute.png", pressed);
    MenuItemImage* home = PLUtil::createMenuItemWithImage("kw_choose_btn_home.png", pressed);
    // Checked before anything is added or stored in _cogMenu, so a missing picture leaves the
    // layer unchanged and the "already built" test does not stop a later call.
    if (!cog || !mute || !home) {
        log("MenuClass::createMenu - a settings button picture is missing; no settings menu");
        return;
    }

    cog->setTag(kCogTag);
    cog->setName("cog");
    // Lowered by the banner's height so the cog clears an ad at the top; the map replaces this
    // position below and leaves the banner out.
    cog->setPosition(0.9f * W, 0.925f * H - static_cast<float>(PLAdMobWrapper::getBannerHeight()));
    Menu* cogMenu = Menu::create({cog});
    cogMenu->setPosition(0, 0);
    cogMenu->setName("cogMenu");
    layer->addChild(cogMenu, kCogMenuZ, kCogMenuTag);
    _cogMenu = cogMenu;

    mute->setScale(0.6f);
    home->setScale(0.6f);
    if (UserDefault::getInstance()->getBoolForKey(PLKeys::kSoundDisabled)) mute->setColor(kMutedTint);
    Menu* side = Menu::create({mute, home});
    _sideMenu = side;

    // Has to run before the out positions are worked out, since they start from the cog's final
    // position. On a 320 x 568 map the cog lands at (296, 539.6).
    if (_onMap) {
        cog->setScale(0.75f);
        mute->setScale(0.45f);
        home->setScale(0.45f);
        cog->setPosition(0.925f * W, 0.95f * H);
        cogMenu->setHandlerPriority(kMapMenuPriority);
        side->setHandlerPriority(kMapMenuPriority);
    }

    mute->setTag(kMuteTag);
    mute->setName("mute");
    home->setTag(kHomeTag);
    home->setName("home");
    // With one anchor for all three, giving mute and home the cog's position stacks them exactly
    // on it.
    mute->setAnchorPoint(cog->getAnchorPoint());
    home->setAnchorPoint(cog->getAnchorPoint());
    side->setPosition(0, 0);
    side->setName("sideMenu");
    // One level below the cog, so the buttons slide out from behind it and back.
    layer->addChild(side, kCogMenuZ - 1, kSideMenuTag);

    const float cogWidth = cog->getContentSize().width;
    const float muteWidth = mute->getContentSize().width;
    const float a = _onMap ? kMuteGapMap : kMuteGapTreatment;
    const float b = _onMap ? kHomeGapMap : kHomeGapTreatment;
    // Example off the map, 320 wide, with cog and mute both 100 wide: the cog is at x 288, mute
    // goes to 288 - 95.95 = 192.05 and home to 192.05 - 74.025 = 118.025.
    _muteOutPosition = cog->getPosition() - Vec2(cogWidth * a, 0);
    _homeOutPosition = _muteOutPosition - Vec2(muteWidth * b, 0);

    mute->setPosition(cog->getPosition());
    home->setPosition(cog->getPosition());
    mute->setVisible(false);
    home->setVisible(false);
    _cogButton = cog;
    _muteButton = mute;
    _homeButton = home;
    _animating = false;
}

void MenuClass::menuButtonPressed(Ref* sender)
{
    auto* item = dynamic_cast<MenuItem*>(sender);
    if (!item) return;
    switch (item->getTag()) {
    case kCogTag:
        if (_isEndScene)
            goToTitleFromFinale();
        else
            toggleSlideOutMenu();
        break;
    case kMuteTag:
        toggleMute();
        break;
    case kHomeTag:
        goHome();
        break;
    default:
        break;
    }
}

void MenuClass::toggleSlideOutMenu()
{
    if (!_cogButton || !_muteButton || !_homeButton) return;
    // Played before the state is looked at, so a tap during a slide still clicks.
    playOnce(kCogSound);
    if (_sideMenu && _cogMenu && _sideMenu->getParent())
        _sideMenu->getParent()->reorderChild(_sideMenu.get(), _cogMenu->getZOrder() - 1);

    // Whole units are compared so that small float differences do not matter: 192.05 counts as 192
    // on both sides. Position alone is not enough, because the elastic slide swings through its
    // target before settling; _animating rules those moments out.
    const float muteX = std::floor(_muteButton->getPositionX());
    const Vec2 cogPosition = _cogButton->getPosition();
    if (muteX == std::floor(cogPosition.x) && !_animating) {
        _animating = true;
        _muteButton->setVisible(true);
        _homeButton->setVisible(true);
        _muteButton->setEnabled(false);
        _homeButton->setEnabled(false);
        _muteButton->runAction(
            EaseElasticOut::create(MoveTo::create(kOpenDuration, _muteOutPosition), kOpenElasticPeriod));
        // Both slides last equally long, so one callback, on home, ends the move for both buttons.
        _homeButton->runAction(Sequence::create(
            {EaseElasticOut::create(MoveTo::create(kOpenDuration, _homeOutPosition), kOpenElasticPeriod),
             CallFunc::create([this] { toggleComplete(); })}));
    } else if (muteX == std::floor(_muteOutPosition.x) && !_animating) {
        _animating = true;
        _muteButton->setEnabled(false);
        _homeButton->setEnabled(false);
        _muteButton->runAction(EaseExponentialOut::create(MoveTo::create(kCloseDuration, cogPosition)));
        // Hiding waits for the end of the slide; by then mute is back at the cog's x, which the
        // next tap reads as closed.
        _homeButton->runAction(Sequence::create({EaseExponentialOut::create(MoveTo::create(kCloseDuration, cogPosition)),
                                                 CallFunc::create([this] { hideCogMenu(); })}));
    }
    // Otherwise the buttons are mid-slide: the tap changes nothing.
}

void MenuClass::toggleComplete()
{
    _animating = false;
    if (_muteButton) _muteButton->setEnabled(true);
    if (_homeButton) _homeButton->setEnabled(true);
}

void MenuClass::hideCogMenu()
{
    if (_muteButton) _muteButton->setVisible(false);
    if (_homeButton) _homeButton->setVisible(false);
    // Clears _animating as well; without that the cog would never open the menu again.
    toggleComplete();
}

void MenuClass::toggleMute()
{
    UserDefault* settings = UserDefault::getInstance();
    AudioEngine* audio = AudioEngine::getInstance();
    // The stored value is the state before this tap: true means music is off and is now to come
    // back.
    if (settings->getBoolForKey(PLKeys::kSoundDisabled)) {
        // The finale flag wins when both are set.
        const char* music = _isEndScene ? kEndMusic : (_isChooseSceneOrIntroScene ? kThemeSong : kRadioTheme);
        audio->playBackgroundMusic(music, true);
        if (_muteButton) _muteButton->setColor(Color3B::WHITE);
        settings->setBoolForKey(PLKeys::kSoundDisabled, false);
    } else {
        audio->stopBackgroundMusic();
        if (_muteButton) _muteButton->setColor(kMutedTint);
        settings->setBoolForKey(PLKeys::kSoundDisabled, true);
    }
    // Written out at once, so the choice does not depend on a later save.
    settings->flush();
}

// _onMap, fixed in createMenu, still gives the right answer after clearCurrentLayer, when
// getCurrentLayer returns null.
void MenuClass::goHome()
{
    playOnce(kButtonSound);
    // Decided before the event below starts the scene's clean-up.
    const bool fromMap = _onMap || layerIsMap(getCurrentLayer());
    PLAdMobWrapper::sharedInstance()->showInterstitialAd();
    NotificationCenter::getInstance()->postNotification(kReplaceSceneCalled);
    Scene* next = fromMap ? IntroScene::scene() : ChooseScene::scene();
    Director::getInstance()->replaceScene(TransitionFade::create(0.5f, next, Color3B::WHITE));
}

void MenuClass::goToTitleFromFinale()
{
    playOnce(kButtonSound);
    // Posted before IntroScene::scene() builds the next scene, so the event concerns only what
    // existed before it.
    NotificationCenter::getInstance()->postNotification(kReplaceSceneCalled);
    PLAdMobWrapper::sharedInstance()->showInterstitialAd();
    Director::getInstance()->replaceScene(TransitionFade::create(0.5f, IntroScene::scene(), Color3B::WHITE));
}
