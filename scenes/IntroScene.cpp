/*
 * Builds the title screen: background, bouncing title and a menu of picture buttons, and leads
 * from there to the map. Buttons made by addButton share one callback that branches on the item's
 * tag, while the parents' button goes through the parental gate, which answers through
 * gotValidSwipe. Notifications reload the sprite sheet or rearrange the buttons when an
 * advertising panel slides up. Play runs doCleanup before the scene is replaced, and the
 * destructor covers layers that go away without it.
 */
#include "scenes/IntroScene.h"

#include "app/PLConfigDefaults.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "app/PLUtil.h"
#include "app/Util.h"
#include "dialogs/PLParentalGate.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/storage/UserDefault.h"
#include "platform/IOSWrapper.h"
#include "platform/PLAdMobWrapper.h"
#include "promotion/PLCollect.h"
#include "promotion/PLSlide.h"
#include "scenes/ChooseScene.h"
#include "scenes/MenuClass.h"

#include <vector>

#ifndef TOYTOWN_PRIVACY_URL
// Applies when the build has not defined the macro itself.
#define TOYTOWN_PRIVACY_URL ""
#endif

using namespace engine;

namespace {
constexpr const char* kSheet = "intro.plist";
constexpr const char* kButtonSound = "audio/UI_ButtonPush.mp3";
constexpr const char* kThemeSong = "audio/kw_themesong.mp3";
constexpr float kMusicVolume = 0.7f;

// Wraps a timed action so that it starts and ends slowly; the duration stays that of the wrapped
// action.
ActionInterval* eased(ActionInterval* action) { return EaseExponentialInOut::create(action); }
}

IntroScene* IntroScene::create() { return createWithInit<IntroScene>(); }

// If the layer cannot be created, the caller still gets a scene, just an empty one.
Scene* IntroScene::scene()
{
    Scene* scene = Scene::create();
    if (IntroScene* layer = create()) scene->addChild(layer);
    return scene;
}

const char* IntroScene::privacyPageURL() { return TOYTOWN_PRIVACY_URL; }

// Returns null when the picture gives no item, so callers must test the result. The item is not
// attached to anything here; init collects it into the menu. The tag decides what a tap does, so
// buttons with the same tag act alike.
MenuItem* IntroScene::addButton(const char* name, const char* picture, int tag, const Vec2& position, float scale)
{
    MenuItemImage* item =
        PLUtil::createMenuItemWithImage(picture, [this](Ref* sender) { menuCloseCallback(sender); });
    if (!item) return nullptr;
    item->setName(name);
    item->setTag(tag);
    item->setPosition(position);
    item->setScale(scale);
    return item;
}

bool IntroScene::init()
{
    if (!Layer::init()) return false;
    setName("intro");

    PLAdMobWrapper::sharedInstance()->hideBannerAd();
    AudioEngine::getInstance()->preloadEffect(kButtonSound);
    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);

    if (Sprite* background = Sprite::create("intro/kw_intro_new_blurred_bg.png")) {
        background->setPosition(W / 2, H / 2);
        PLUtil::scaleImageForAndroid(background);
        addChild(background);
    }

    _title = Sprite::create("kw_title_shadow.png");
    if (_title) {
        _title->setName("title");
        _title->setPosition(W / 2, 0.75f * H);
        _title->setScale(0.85f);
        // Other devices get a smaller title placed a little lower: at a height of 480 its centre
        // drops from 360 to 350.4.
        if (!Util::_isiPad && !Util::_isiPhone5) {
            _title->setScale(0.8f);
            _title->setPosition(W / 2, 0.73f * H);
        }
        addChild(_title);
        doTitleBounce();
    }

    // The pulse grows from 1.0 to 1.3 once, then swings between 1.1 and 1.3, one second each way.
    _playButton = addButton("play", "kw_intro_new_btn_play.png", kPlayTag, Vec2(W / 2, 0.4f * H), 1.0f);
    if (_playButton)
        _playButton->runAction(
            RepeatForever::create(Sequence::create({ScaleTo::create(1.0f, 1.3f), ScaleTo::create(1.0f, 1.1f)})));
    _moreButton = addButton("more", "kw_intro_new_btn_more.png", kMoreGamesTag, Vec2(0.8f * W, 0.11f * H), 0.85f);
    _bearButton = addButton("bear", "kw_intro_new_btn_bear.png", kMoreGamesTag, Vec2(0.2f * W, 0.11f * H), 0.85f);
    // With its anchor at the top left, position (0, H) fits the picture into the screen corner; a
    // centred anchor would push most of it off screen.
    _makerButton = addButton("maker", "ns/pl_intro_top_pellory.png", kMoreGamesTag, Vec2(0, H), 1.15f);
    if (_makerButton) _makerButton->setAnchorPoint(Vec2(0, 1));

    // This button has its own callback, so its tag never reaches menuCloseCallback; the same value
    // serves as the item id at the gate.
    _forParentsButton =
        PLUtil::createMenuItemWithImage("pl_forparents_intro.png", [this](Ref*) { forParentsButtonPressed(); });
    if (_forParentsButton) {
        _forParentsButton->setTag(kForParentsTag);
        _forParentsButton->setName("forParents");
        // Positions refer to the button's centre, so half its size plus 10 leaves a margin of 10:
        // a button 60 wide has its centre at W - 40.
        const Size size = _forParentsButton->getContentSize();
        _forParentsButton->setPosition(W - (size.width / 2 + 10), H - (size.height / 2 + 10));
    }

    // A missing picture loses its button, not the scene.
    std::vector<MenuItem*> items;
    for (MenuItem* item : {_playButton, _moreButton, _bearButton, _makerButton, _forParentsButton})
        if (item) items.push_back(item);
    _menu = Menu::createWithArray(items);
    // With the menu at the origin, the item positions computed above count from the layer's
    // corner.
    _menu->setPosition(0, 0);
    _menu->setName("menu");
    addChild(_menu, 0, kMenuTag);
    setTouchEnabled(true);

    PLParentalGate::sharedInstance()->setParentLayer(this);

    UserDefault* settings = UserDefault::getInstance();
    // Building this scene, even before it is shown, sends the map back to the first preview and
    // the ambulance to road point 0.
    settings->setIntegerForKey(PLKeys::kPreviewNumber, 1);
    settings->setIntegerForKey(PLKeys::kAmbulancePosition, 0);

    NotificationCenter* events = NotificationCenter::getInstance();
    // The handlers capture this, so they must be removed before the layer dies; doCleanup and the
    // destructor both do so.
    events->addObserver(this, PLEvents::kTextureCachePurged, [this](Ref*) { reloadTextures(); });
    events->addObserver(this, PLEvents::kWillEnterForeground, [this](Ref*) { reloadTextures(); });
    events->addObserver(this, PLEvents::kPLSlideWillShow, [this](Ref*) { receivedAdSlideUpNotification(); });
    return true;
}

IntroScene::~IntroScene()
{
    // Built in advance and dropped unseen, or torn down without doCleanup().
    NotificationCenter::getInstance()->removeAllObservers(this);
    // Looks the gate up without creating it during teardown, and clears the delegate only while it
    // is still this layer, so another scene's registration survives.
    PLParentalGate* gate = PLParentalGate::getInstanceIfExists();
    if (gate && gate->getDelegate() == static_cast<PLParentalGateDelegate*>(this)) gate->setDelegate(nullptr);
}

void IntroScene::onEnterTransitionDidFinish()
{
    Layer::onEnterTransitionDidFinish();
    NotificationCenter::getInstance()->postNotification(PLEvents::kPLCollectSceneChange);

    UserDefault* settings = UserDefault::getInstance();
    if (!settings->getBoolForKey(PLKeys::kSoundDisabled)) {
        AudioEngine* audio = AudioEngine::getInstance();
        // Back from the map the theme is still playing and carries on.
        if (!audio->isBackgroundMusicPlaying()) audio->playBackgroundMusic(kThemeSong, true);
        // Set even when the theme was already playing, so a volume changed elsewhere is put back.
        audio->setBackgroundMusicVolume(kMusicVolume);
    }
    MenuClass::_isChooseSceneOrIntroScene = true;

    // The count is read before it is advanced, so a stored 0, as on the first visit, shows no
    // slide.
    const int entered = settings->getIntegerForKey(PLKeys::kIntroSceneEnteredCount);
    if (entered != 0) PLSlide::sharedInstance()->show(this);
    if (_menu) _menu->setTouchEnabled(true);
    settings->setIntegerForKey(PLKeys::kIntroSceneEnteredCount, PLUtil::nextCount(entered));
}

void IntroScene::menuCloseCallback(Ref* sender)
{
    auto* item = dynamic_cast<MenuItem*>(sender);
    if (!item) return;
    switch (item->getTag()) {
    case kPlayTag:
        AudioEngine::getInstance()->playEffect(kButtonSound);
        // Observers go first, so no notification moves or reloads this layer during the fade. The
        // menu is then disabled so that a second tap cannot start another transition.
        doCleanup();
        if (_menu) _menu->setTouchEnabled(false);
        Director::getInstance()->replaceScene(TransitionFade::create(0.5f, ChooseScene::scene(), Color3B::WHITE));
        break;
    case kMoreGamesTag:
        AudioEngine::getInstance()->playEffect(kButtonSound);
        PLCollect::sharedInstance()->show(nullptr, false, "");
        break;
    default:
        break;
    }
}

void IntroScene::forParentsButtonPressed()
{
    PLParentalGate* gate = PLParentalGate::sharedInstance();
    // Drops whatever layer and delegate the gate held before; the delegate and item id must be in
    // place before it shows.
    gate->clearParentLayerAndDelegate();
    gate->setParentLayerAndDelegate(this);
    gate->setItemId(kForParentsTag);
    gate->show();
}

void IntroScene::gotValidSwipe(int itemId)
{
    // Results for other item ids are ignored.
    if (itemId != kForParentsTag) return;
    IOSWrapper::sharedInstance()->showURL(PLConfigDefaults::sharedInstance()->getPrivacyPolicyURL());
}

// Lines up bear, play and more at 0.4 of the height: for a width of 320 their centres land at
// 51.2, 160 and 268.8. Play keeps pulsing, since the move leaves its scale alone.
void IntroScene::receivedAdSlideUpNotification()
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    if (_playButton) _playButton->runAction(eased(MoveTo::create(kSlideUpDuration, Vec2(0.5f * W, 0.4f * H))));
    if (_bearButton) _bearButton->runAction(eased(MoveTo::create(kSlideUpDuration, Vec2(0.16f * W, 0.4f * H))));
    if (_moreButton) _moreButton->runAction(eased(MoveTo::create(kSlideUpDuration, Vec2(0.84f * W, 0.4f * H))));

    if (_title) {
        // The running bounce would compete with the new scale and move. Stopping everything also
        // cancels a restart still pending from an earlier slide; the bounce resumes once the move
        // ends.
        _title->stopAllActions();
        _title->runAction(eased(ScaleTo::create(kSlideUpDuration, 0.8f)));
        _title->runAction(Sequence::create({eased(MoveTo::create(kSlideUpDuration, Vec2(0.5f * W, 0.73f * H))),
                                            CallFunc::create([this] { doTitleBounce(); })}));
    }

    // A width of exactly 320 takes 0.7, anything wider 0.75.
    const float lowerScale = W > 320 ? 0.75f : 0.7f;
    if (_bearButton) _bearButton->runAction(eased(ScaleTo::create(kSlideUpDuration, lowerScale)));
    if (_moreButton) _moreButton->runAction(eased(ScaleTo::create(kSlideUpDuration, lowerScale)));
}

void IntroScene::reloadTextures()
{
    // Nothing is loaded while the stored flag says the app is in the background.
    if (UserDefault::getInstance()->getBoolForKey(PLKeys::kAppInBackground)) {
        log("RELOAD TEXTURES CALLED BUT IN BACKGROUND!!");
        return;
    }
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);
    log("RELOADING SPRITE CACHE AFTER PURGE CLEAN UP!!");
}

void IntroScene::doTitleBounce()
{
    // Does not stop a bounce already running, so callers must do that first.
    if (_title) _title->runAction(PLUtil::createTitleEaseUpAndDownEffect());
}

void IntroScene::doCleanup()
{
    log("IntroScene :: DOCLEANUP");
    NotificationCenter::getInstance()->removeAllObservers(this);
    IOSWrapper::sharedInstance()->clearDelegate();
}
