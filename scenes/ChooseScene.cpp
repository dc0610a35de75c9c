/*
 * Builds the town map from which a child picks a patient, and drives a toy ambulance along the
 * road to the chosen level. init lays out scenery, road, ambulance and menus in that order,
 * because each step uses what the earlier ones made. A tap goes through menuCloseCallback to
 * moveAmbulanceTo, whose last action calls destinationReached; that stores the stop, cleans up and
 * fades to the level. The ambulance's node tag holds its road stop, and _moving blocks taps during
 * a drive. Progress, the last stop and the preview to show live in UserDefault, so the next visit
 * continues from there.
 */
#include "scenes/ChooseScene.h"

#include "app/PLAudio.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "app/PLUtil.h"
#include "dialogs/PLRateAppDialog.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/CardinalSplineTo.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/storage/UserDefault.h"
#include "levels/Level1.h"
#include "levels/Level2.h"
#include "levels/Level3.h"
#include "levels/Level4.h"
#include "levels/Level5.h"
#include "levels/Level6.h"
#include "levels/Level7.h"
#include "levels/Level8.h"
#include "platform/AnalyticX.h"
#include "platform/IOSWrapper.h"
#include "platform/PLAdMobWrapper.h"
#include "promotion/PLCollect.h"
#include "promotion/PLMenuAd.h"
#include "scenes/MenuClass.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace engine;

namespace {

constexpr const char* kSheet = "choose.plist";
constexpr const char* kThemeSong = "audio/kw_themesong.mp3";
constexpr const char* kButtonPush = "audio/UI_ButtonPush.mp3";
constexpr float kThemeVolume = 0.7f;
// Seconds between the start sound and the looping engine hum, so that the hum follows the start
// sound.
constexpr float kAmbulanceLoopDelay = 1.3f;
constexpr float kProblemDelay = 1.3f;
constexpr float kReviewPromptDelay = 0.25f;
// The visit count is tested before it is raised: a stored 0, 5 or 10 prompts, 1 to 4 do not.
constexpr int kReviewPromptEvery = 5;
// The stored progression must be above this value, so visits are counted and prompts appear from
// progression 4 on.
constexpr int kRateFromProgression = 3;
// Out of 255, so about 59 percent black. The intro's shade, the spotlight picture and the tiles
// around it all fade to this one value; the picture and its tiles must agree or the seams between
// them would show.
constexpr std::uint8_t kDimmedOpacity = 150;

// The road, as fractions of the background's content size.
constexpr Vec2 kRoad[ChooseScene::kPathPointCount] = {
    {0.52f, 0.16f}, {0.40f, 0.13f}, {0.27f, 0.14f}, {0.22f, 0.22f}, {0.30f, 0.27f}, {0.42f, 0.27f},
    {0.39f, 0.33f}, {0.52f, 0.37f}, {0.64f, 0.36f}, {0.75f, 0.40f}, {0.66f, 0.47f}, {0.53f, 0.51f},
    {0.41f, 0.57f}, {0.27f, 0.56f}, {0.18f, 0.61f}, {0.28f, 0.68f}, {0.43f, 0.67f}, {0.58f, 0.67f},
    {0.72f, 0.68f}, {0.86f, 0.71f}, {0.75f, 0.78f}, {0.65f, 0.72f}, {0.55f, 0.76f}, {0.42f, 0.75f},
};

// The two fish are mirror images: one jumps to the right, the other to
// the left. Each jump is a rise and a fall while the fish turns over.
struct FishJump {
    const char* picture;
    // The ambulance is a child of the background at z 1, so the first fish (3) jumps in front of
    // it and the second (0) behind it.
    int z;
    Vec2 home;                  // fraction of the background
    // Degrees, and seconds for the turn. The turn time equals riseTime + fallTime (0.75 + 0.4 =
    // 1.15 and 0.3 + 0.2 = 0.5), so the fish finishes turning just as it reaches the water.
    float fromAngle, toAngle, turnTime;
    // Relative moves, one after the other. The first fish goes up by (1, 2) and then by (0.5,
    // -1.5), so it lands 1.5 widths to the right and half a height above its start.
    Vec2 rise, fall;            // in fish widths and heights
    float riseTime, fallTime;
};

// Read with the same index as _fish, and that index also picks the splashes: fish i uses splashes
// 2i and 2i + 1. Changing the order here swaps the fish everywhere.
constexpr FishJump kFishJumps[2] = {
    {"kw_map_fish_1.png", 3, {0.09f, 0.41f}, -90, 90, 1.15f, {1, 2}, {0.5f, -1.5f}, 0.75f, 0.4f},
    {"kw_map_fish_2.png", 0, {0.90f, 0.49f}, 90, -90, 0.5f, {-1.2f, 1}, {-0.5f, -0.8f}, 0.3f, 0.2f},
};

// The trees a tap squashes; `squash` is the bounce's scale.
struct TreeEntry {
    const char* picture;
    Vec2 at;                    // fraction of the background
    float scale;
    float squash;
};

// The index ties an entry to _trees and _treeBouncing, so the three must keep the same length and
// order.
constexpr TreeEntry kTrees[2] = {
    {"kw_map_tree_1.png", {0.15f, 0.05f}, 1.0f, 1.0f},
    {"kw_map_tree_2.png", {0.94f, 0.495f}, 0.75f, 0.75f},
};

// The ambulance picture faces left; the road runs right and left by turns.
// Between the heights of two road points the road runs one way; above the
// last row's point it runs that row's way to the end.
struct RoadStretch {
    // Both ends are indexes into kRoad; only the heights of those points are compared, not their
    // x.
    int fromPoint;
    int toPoint;                // -1: no upper end
    // Going back along the road reverses this. Forward on a rightward stretch and backward on a
    // leftward one both mean driving right, which is why update simply compares the two flags for
    // equality.
    bool rightward;             // going forward along the road means going right
};

// The end points have rising heights (0.16, 0.22, 0.40, 0.61, 0.71 of the background), so at most
// one stretch matches any height. A road change that breaks this rise would make the first
// matching row win.
constexpr RoadStretch kRoadStretches[] = {
    {0, 3, false}, {3, 9, true}, {9, 14, false}, {14, 19, true}, {19, -1, false},
};

// One patient on the map. Button and preview positions are fractions of
// the visible size; the balloons' of the preview's content size.
struct LevelEntry {
    const char* button;
    Vec2 buttonAt;
    float buttonScale;
    // Index of the road point where the ambulance parks. Level 8's 24 lies one past the last entry
    // of kRoad (23); pathPoint clamps it to the last point, while the number stays distinct from
    // the other stops, which levelAtStop needs.
    int stop;
    const char* preview;
    // Level buttons use their level number, 1 to 8, as tag and share one callback with the
    // previews. The preview tags must therefore stay unique and outside that range, or
    // menuCloseCallback would take a preview for a level button.
    int previewTag;
    Vec2 previewAt;
    // Values below 0 or above 1 put a balloon outside the picture: 0.55, -0.075 on a preview of
    // 200 by 100 gives (110, -7.5), just under its lower edge.
    Vec2 bigBalloonAt;
    Vec2 smallBalloonAt;
};

constexpr Vec2 kBigBalloonLow{0.55f, -0.075f};
constexpr Vec2 kSmallBalloonLow{0.6f, -0.175f};

constexpr LevelEntry kLevels[ChooseScene::kLevelCount] = {
    {"kw_map_btn_1.png", {0.7f, 0.098f}, 0.9f, 0, "kw_map_preview_level_1.png", 874512, {0.65f, 0.28f},
     kBigBalloonLow, kSmallBalloonLow},
    {"kw_map_btn_2.png", {0.36f, 0.06f}, 0.9f, 2, "kw_map_preview_level_2.png", 879456, {0.3f, 0.26f},
     kBigBalloonLow, kSmallBalloonLow},
    {"kw_map_btn_3.png", {0.5f, 0.32f}, 0.85f, 6, "kw_map_preview_level_3.png", 984215, {0.41f, 0.5f},
     kBigBalloonLow, kSmallBalloonLow},
    {"kw_map_btn_4.png", {0.678f, 0.54f}, 0.9f, 10, "kw_map_preview_level_4.png", 751265, {0.595f, 0.71f},
     kBigBalloonLow, kSmallBalloonLow},
    {"kw_map_btn_5.png", {0.328f, 0.63f}, 0.9f, 12, "kw_map_preview_level_5.png", 562132, {0.275f, 0.8f},
     kBigBalloonLow, kSmallBalloonLow},
    {"kw_map_btn_6.png", {0.8f, 0.675f}, 0.9f, 16, "kw_map_preview_level_6.png", 841218, {0.56f, 0.75f},
     {1.0f, 0.35f}, {1.1f, 0.3f}},
    {"kw_map_btn_7.png", {0.9f, 0.825f}, 0.9f, 20, "kw_map_preview_level_7.png", 877412, {0.66f, 0.77f},
     {0.95f, 0.8f}, {1.05f, 0.85f}},
    {"kw_map_btn_8.png", {0.5f, 0.875f}, 0.9f, 24, "kw_map_preview_level_toystore.png", 541055, {0.7f, 0.9f},
     {0.05f, 0.2f}, {-0.05f, 0.15f}},
};

// The treatment scene of a level (null for a level that does not exist).
Scene* sceneForLevel(int level)
{
    // The scene is built at once by this call, so destinationReached asks for it only after its
    // own clean-up is done.
    if (level == 1) return Level1::scene();
    if (level == 2) return Level2::scene();
    if (level == 3) return Level3::scene();
    if (level == 4) return Level4::scene();
    if (level == 5) return Level5::scene();
    if (level == 6) return Level6::scene();
    if (level == 7) return Level7::scene();
    if (level == 8) return Level8::scene();
    log("ChooseScene: there is no level %d", level);
    return nullptr;
}

UserDefault* settings() { return UserDefault::getInstance(); }

// Turns a fraction into a point of the given size: (0.7, 0.24) of 1000 by 800 is (700, 192).
// Fractions outside 0 to 1 are not clamped; the balloons rely on that.
Vec2 fractionOf(const Size& size, const Vec2& fraction)
{
    return Vec2(size.width * fraction.x, size.height * fraction.y);
}

// Adds a picture (a file, else a frame of the loaded sheets) to parent;
// null (logged by the sprite) when there is no such picture.
Sprite* addPicture(Node* parent, const char* name, const Vec2& position, int z, bool standsOnBottom = false)
{
    Sprite* sprite = Sprite::create(name);
    if (!sprite) return nullptr;
    // With the anchor at the bottom middle, the position is where the picture touches the ground,
    // and scaling or squashing it leaves its foot in place.
    if (standsOnBottom) sprite->setAnchorPoint(Vec2(0.5f, 0));
    sprite->setPosition(position);
    parent->addChild(sprite, z);
    return sprite;
}

// Uniform in [low, high) from a 31-bit random integer.
float uniformBetween(float low, float high)
{
    const double r = static_cast<double>(engine::random() >> 1) / 2147483648.0;
    return low + (high - low) * static_cast<float>(r);
}

} // namespace

ChooseScene::ChooseScene() = default;

ChooseScene::~ChooseScene()
{
    // A map dropped before it ran never had its clean-up.
    NotificationCenter::getInstance()->removeAllObservers(this);
    _locks.clear();
    _path.clear();
    _settingsMenu.reset();
    log("Choose Scene deconstructor!!");
}

ChooseScene* ChooseScene::create() { return createWithInit<ChooseScene>(); }

// If the map's init fails, the caller still gets a scene, only an empty one, so the result does
// not tell whether the map was made.
Scene* ChooseScene::scene()
{
    Scene* scene = Scene::create();
    if (ChooseScene* layer = create()) scene->addChild(layer);
    return scene;
}

// Returns -1 for a level outside 1 to kLevelCount. No road stop is negative, so the value cannot
// be mistaken for a real one.
int ChooseScene::stopOfLevel(int level)
{
    if (level < 1 || level > kLevelCount) return -1;
    return kLevels[level - 1].stop;
}

// The reverse of stopOfLevel; 0 means that no level parks there, as at stop 5. The search takes
// the first match, so two levels sharing a stop would always open the lower one.
int ChooseScene::levelAtStop(int stop)
{
    for (int level = 1; level <= kLevelCount; ++level)
        if (kLevels[level - 1].stop == stop) return level;
    return 0;
}

// Returns 0 when the tag belongs to no preview. menuCloseCallback uses that as false and goes on
// to test for the maker button.
int ChooseScene::levelOfPreviewTag(int tag)
{
    for (int level = 1; level <= kLevelCount; ++level)
        if (kLevels[level - 1].previewTag == tag) return level;
    return 0;
}

// Null for a level out of range, and also when the button's picture could not be made, so callers
// must test the result.
MenuItem* ChooseScene::getLevelButton(int level) const
{
    return level >= 1 && level <= kLevelCount ? _levelButtons[level - 1] : nullptr;
}

MenuItem* ChooseScene::getPreview(int level) const
{
    return level >= 1 && level <= kLevelCount ? _previews[level - 1] : nullptr;
}

// Construction -------------------------------------------------------------------

bool ChooseScene::init()
{
    if (!Layer::init()) return false;
    setTag(kLayerTag);
    setName("map");
    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    UserDefault* store = settings();

    PLAdMobWrapper::sharedInstance()->hideBannerAd();

    // Music: coming from a level the theme starts over whatever plays;
    // coming from the title it keeps playing.
    if (!store->getBoolForKey(PLKeys::kSoundDisabled)) {
        AudioEngine* audio = AudioEngine::getInstance();
        if (!MenuClass::_isChooseSceneOrIntroScene || !audio->isBackgroundMusicPlaying()) {
            audio->playBackgroundMusic(kThemeSong, true);
            audio->setBackgroundMusicVolume(kThemeVolume);
        }
    }
    // Set even when the sound is off. doCleanup sets it back to false when the map is left for a
    // level, which is how the next init tells a return from a level from an arrival from the
    // title.
    MenuClass::_isChooseSceneOrIntroScene = true;

    // Must come before the pictures are made: the grey locks are looked up by frame name, and
    // addPicture also falls back on loaded frames.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);
    NotificationCenter* events = NotificationCenter::getInstance();
    events->addObserver(this, PLEvents::kTextureCachePurged, [this](Ref*) { reloadTextures(); });
    events->addObserver(this, PLEvents::kWillEnterForeground, [this](Ref*) { reloadTextures(); });

    // The hand that points at the first patient on the first visit.
    _hand = Sprite::create("kw_map_tutorial_hand.png");
    if (_hand) {
        _hand->setFlipX(true);
        _hand->setRotation(-135);
        _hand->setAnchorPoint(Vec2(0.45f, 1));
        _hand->setVisible(false);
        _hand->setName("tutorialHand");
        addChild(_hand, kHandZ);
    }

    buildScenery();
    initPath();

    // The ambulance stands where it last stopped.
    int position = store->getIntegerForKey(PLKeys::kAmbulancePosition);
    // kPathPointCount itself is accepted although it is one past the last index, because it is
    // level 8's stop. Anything beyond it, or below 0, restarts the ambulance at stop 0.
    if (position < 0 || position > kPathPointCount) {
        log("ChooseScene: stored ambulance position %d is off the road; starting at 0", position);
        position = 0;
    }
    _ambulance = Sprite::create("kw_map_character_toy_ambulance.png");
    if (_ambulance && _background) {
        _ambulance->setScale(0.8f);
        _ambulance->setPosition(pathPoint(position));
        _ambulance->setName("ambulance");
        // The third argument is the tag, which from here on is the ambulance's current stop.
        // menuCloseCallback, moveAmbulanceTo and destinationReached read it, so the tag must not
        // be used for anything else.
        _background->addChild(_ambulance, 1, position);
    } else {
        log("ChooseScene: no ambulance on the map");
        // Also reached when the picture exists but there is no background to carry it. The drive,
        // the per-frame update and the intro's shake all test this pointer, so the map then works
        // without an ambulance.
        _ambulance = nullptr;
    }

    buildLevelMenus();

    // The preview to show, and the drive on from a finished level (which
    // sets the direction itself).
    _forward = true;
    // 0 stands for a number that was never set and is replaced by 1, so a first visit shows the
    // first patient's preview.
    int preview = store->getIntegerForKey(PLKeys::kPreviewNumber);
    if (preview == 0) {
        store->setIntegerForKey(PLKeys::kPreviewNumber, 1);
        preview = 1;
    }
    if (MenuItem* item = getPreview(preview))
        showPreview(item);
    else
        log("ChooseScene: no preview %d to show", preview);
    // With a preview number of 3 and the next-level flag set, the ambulance sets off for stop 6
    // without a tap, and destinationReached then opens level 3. Level 1 is left out, since no
    // finished level leads to it.
    if (store->getBoolForKey(PLKeys::kNextLevel) && preview >= 2 && preview <= kLevelCount)
        moveAmbulanceTo(stopOfLevel(preview));

    setTouchEnabled(true);
    // The interval is drawn once for each visit, so a fish keeps a steady rhythm of 3 to 5
    // seconds. Even the shortest is longer than the longest jump (1.15 s), so a jump is over, and
    // the fish back home, before its next one starts.
    schedule([this](float) { fish1Jump(); }, uniformBetween(3, 5), "fish1Jump");
    schedule([this](float) { fish2Jump(); }, uniformBetween(3, 5), "fish2Jump");
    scheduleUpdate();

    events->addObserver(this, PLEvents::kReplaceSceneCalled, [this](Ref*) { doCleanup(); });
    _settingsMenu = MenuClass::create();
    if (_settingsMenu) _settingsMenu->createMenu(this, _visibleSize);

    if (!store->getBoolForKey(PLKeys::kIntroSequenceDone) && store->getIntegerForKey(PLKeys::kProgression) <= 1) {
        // The map's menus stay off while the problem panel is up; hideProblem turns them on again.
        setMenusTouchEnabled(false);
        initIntroSequence();
        scheduleOnce([this](float) { showProblem(); }, kProblemDelay, "showProblem");
    }
    return true;
}

// Loads a particle file and halves its speeds, gravity and sizes, together with the speed's
// variance. Lifetimes and emission rates are kept, so the effect has the same timing in half the
// space. Returns null if the file gives no system, and callers then leave the effect out.
ParticleSystem* ChooseScene::loadParticles(const std::string& file)
{
    ParticleSystem* system = ParticleSystem::create(file);
    if (!system) return nullptr;
    // The files are drawn for a larger screen: the map shows them at half.
    system->setSpeed(system->getSpeed() / 2);
    system->setSpeedVar(system->getSpeedVar() / 2);
    system->setGravity(system->getGravity() / 2);
    system->setStartSize(system->getStartSize() / 2);
    // A negative end size is a marker and not a length, so it is passed on unhalved.
    if (system->getEndSize() >= 0) system->setEndSize(system->getEndSize() / 2);
    return system;
}

// Fills the layer and the background. Most of the town hangs on the background and is placed in
// fractions of its content size, so it moves and scales with it. Without a background the method
// stops early and the members for the town's parts stay unset, which is why later code tests each
// of them.
void ChooseScene::buildScenery()
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;

    if (Sprite* sky = addPicture(this, "kw_map_sky.png", Vec2(0.5f * W, 0.75f * H), 0))
        PLUtil::scaleImageForAndroid(sky);
    if (Sprite* sun = addPicture(this, "kw_map_sun_spinning.png", Vec2(0.25f * W, 0.75f * H), 0))
        sun->runAction(RepeatForever::create(EaseIn::create(RotateBy::create(5, 20), 1)));
    if (Sprite* clouds = addPicture(this, "kw_map_clouds.png", Vec2(0.5f * W, 0.9f * H), 0)) clouds->setScale(1.1f);
    _background = addPicture(this, "kw_bg.png", _visibleOrigin + Vec2(W / 2, H / 2), 0);
    if (!_background) {
        log("ChooseScene: no background; the town is left out");
        return;
    }
    // Scaled before the town is added, so that the world position worked out for the smoke below
    // already contains the scale.
    PLUtil::scaleImageForAndroid(_background);
    _background->setName("background");
    Sprite* bg = _background;
    const Size bgSize = bg->getContentSize();
    auto at = [&bgSize](float x, float y) { return fractionOf(bgSize, Vec2(x, y)); };

    addPicture(bg, "kw_map_bridge_rail.png", at(0.545f, 0.4875f), 2);
    addPicture(bg, "kw_map_bridge.png", at(0.545f, 0.4875f), 0);

    _factory = addPicture(bg, "kw_map_factory.png", at(0.7f, 0.24f), 0);
    if (_factory) {
        _factory->setTag(kFactoryTag);
        _factory->setName("factory");
        const Size factorySize = _factory->getContentSize();
        Sprite* chimney = addPicture(_factory, "kw_map_factory_chimney.png",
                                     fractionOf(factorySize, Vec2(0.675f, 0.25f)), -1, true);
        if (chimney) {
            chimney->runAction(PLUtil::createShrinkGrowEffectAtSpeed(1.2f));
            if (ParticleSystem* smoke = loadParticles("Particles/smokeParticle.plist")) {
                const Size c = chimney->getContentSize();
                // The smoke hangs on the layer, not on the chimney, so it does not pulse with it.
                // Its place therefore goes from the chimney's space to world space and on to the
                // layer's; the chimney must already be attached for that chain to be complete.
                const Vec2 world = chimney->convertToWorldSpace(fractionOf(c, Vec2(0.53f, 0.96f)));
                smoke->setPosition(convertToNodeSpace(world));
                smoke->setPosVar(Vec2(0.1f * c.width, 0));
                smoke->setBlendAdditive(true);
                addChild(smoke, 5);
            }
        }
    }

    _toyStoreMiddle = addPicture(bg, "kw_map_toy_store_middle.png", at(0.275f, 0.702f), 1, true);
    if (_toyStoreMiddle) {
        _toyStoreMiddle->setTag(kToyStoreTag);
        _toyStoreMiddle->setName("toyStoreMiddle");
        _toyStoreMiddle->runAction(PLUtil::createShrinkGrowEffectAtSpeed(1.1f));
        const Size m = _toyStoreMiddle->getContentSize();
        _confetti1 = loadParticles("Particles/confettiExplosionParticle.plist");
        if (_confetti1) {
            _confetti1->setPosition(fractionOf(m, Vec2(0.935f, 0.61f)));
            _confetti1->setName("confetti1");
            _toyStoreMiddle->addChild(_confetti1);
        }
        _confetti2 = loadParticles("Particles/confettiExplosionParticle.plist");
        if (_confetti2) {
            // The second cannon sits at the left edge of the store and gets its own angle; the
            // first keeps the angle from the file.
            _confetti2->setAngle(130);
            _confetti2->setPosition(fractionOf(m, Vec2(0.06f, 0.68f)));
            _confetti2->setName("confetti2");
            _toyStoreMiddle->addChild(_confetti2);
        }
    }
    addPicture(bg, "kw_map_toy_store_back.png", at(0.275f, 0.702f), 0, true);
    addPicture(bg, "kw_map_toy_store_front.png", at(0.275f, 0.702f), 1, true);

    for (std::size_t i = 0; i < _trees.size(); ++i) {
        const TreeEntry& tree = kTrees[i];
        _trees[i] = addPicture(bg, tree.picture, at(tree.at.x, tree.at.y), 2, true);
        if (!_trees[i]) continue;
        _trees[i]->setScale(tree.scale);
        _trees[i]->setName("tree" + std::to_string(i + 1));
    }
    addPicture(bg, "kw_map_candy_store.png", at(0.175f, 0.557f), 2);
    addPicture(bg, "kw_map_pothole_nosign.png", at(0.32f, 0.32f), 0);

    for (std::size_t i = 0; i < _fish.size(); ++i) {
        const FishJump& jump = kFishJumps[i];
        _fish[i] = addPicture(bg, jump.picture, at(jump.home.x, jump.home.y), jump.z, true);
        if (!_fish[i]) continue;
        _fish[i]->setRotation(jump.fromAngle);
        _fish[i]->setVisible(false);
        _fish[i]->setName("fish" + std::to_string(i + 1));
    }
    for (std::size_t i = 0; i < _splashes.size(); ++i) {
        ParticleSystem* splash = loadParticles("Particles/splashParticle.plist");
        if (!splash) continue;
        // Quiet until a fish jumps.
        splash->stopSystem();
        splash->setVisible(false);
        splash->setName("splash" + std::to_string(i + 1));
        bg->addChild(splash, 3);
        _splashes[i] = splash;
    }

    if (Sprite* station = addPicture(bg, "kw_map_fire_station.png", at(0.624f, 0.663f), 3)) {
        if (ParticleSystem* water = loadParticles("Particles/waterHoseParticle.plist")) {
            water->setPosition(fractionOf(station->getContentSize(), Vec2(0.02f, 0.67f)));
            station->addChild(water);
        }
    }
    _hydrant = addPicture(bg, "kw_map_fire_station_hydrant.png", at(0.49f, 0.595f), 3, true);
    if (_hydrant) {
        _hydrant->setTag(kHydrantTag);
        _hydrant->setName("hydrant");
    }

    if (Sprite* mist = addPicture(bg, "kw_map_mist_left.png", at(0.8f, 0.76f), 2))
        mist->runAction(PLUtil::createSmoothEaseLeftAndRightEffect());
    if (Sprite* mist = addPicture(bg, "kw_map_mist_left.png", at(0.95f, 0.75f), 2)) {
        mist->setFlipX(true);
        mist->runAction(PLUtil::createSmoothEaseRightAndLeftEffect());
    }
}

// Turns the road's fractions into points in the background's space, the space in which the
// ambulance moves. It must run after buildScenery, which sets the background, and before the
// ambulance is placed.
void ChooseScene::initPath()
{
    _path.clear();
    const Size bgSize = _background ? _background->getContentSize() : _visibleSize;
    for (const Vec2& point : kRoad) _path.push_back(fractionOf(bgSize, point));
}

// Makes one menu of level buttons and one of previews, all answering to menuCloseCallback. An item
// whose picture cannot be made is skipped and leaves its array slot empty, so the slot index
// always stays level - 1. Both menus are kept as members so that setMenusTouchEnabled can switch
// them together.
void ChooseScene::buildLevelMenus()
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    const int progression = settings()->getIntegerForKey(PLKeys::kProgression);
    auto callback = [this](Ref* sender) { menuCloseCallback(sender); };

    std::vector<MenuItem*> buttons;
    for (int level = 1; level <= kLevelCount; ++level) {
        const LevelEntry& entry = kLevels[level - 1];
        MenuItem* button = PLUtil::createMenuItemWithImage(entry.button, callback);
        if (!button) continue;
        button->setTag(level);
        button->setName("level" + std::to_string(level));
        button->setScale(entry.buttonScale);
        button->setPosition(Vec2(entry.buttonAt.x * W, entry.buttonAt.y * H));
        // A level is locked until the progression reaches its number. With progression 3, level 3
        // passes (3 <= 2 is false) and levels 4 to 8 get the grey picture; level 1 is never
        // locked. The lock is only a cover: the button can still be tapped, and menuCloseCallback
        // decides what that does.
        if (level >= 2 && progression <= level - 1) {
            char name[64];
            std::snprintf(name, sizeof name, "kw_map_btn_%d_grey.png", level);
            if (Sprite* lock = Sprite::createWithSpriteFrameName(name)) {
                const Size size = button->getContentSize();
                lock->setPosition(Vec2(size.width / 2, size.height / 2));
                lock->setName("lock");
                button->addChild(lock);
                _locks.push_back(lock);
            }
        }
        _levelButtons[level - 1] = button;
        buttons.push_back(button);
    }
    if (MenuItem* maker = PLUtil::createMenuItemWithImage("ns/pl_intro_top_pellory.png", callback)) {
        maker->setAnchorPoint(Vec2(0, 1));
        maker->setTag(kMakerButtonTag);
        maker->setName("maker");
        maker->setPosition(Vec2(0, H));
        buttons.push_back(maker);
    }
    _levelMenu = Menu::createWithArray(buttons);
    // At the origin, an item's position inside the menu is also its position on the map.
    // showLevelPointer and addSpotlight use item positions that way, so moving either menu would
    // shift the hand or the light.
    _levelMenu->setPosition(Vec2(0, 0));
    _levelMenu->setHandlerPriority(kLevelMenuPriority);
    _levelMenu->setName("levels");
    addChild(_levelMenu, 1, kLevelMenuTag);

    // The menu ad's item is not placed on the map: asking for it advances
    // the ad's rotation and starts its picture's download.
    PLMenuAd::sharedInstance()->getMenuItem();
    if (UserDefault::getInstance()->getBoolForKey(PLKeys::kIntroSequenceDone)) PLMenuAd::sharedInstance()->getMenuItem();

    std::vector<MenuItem*> previews;
    for (int level = 1; level <= kLevelCount; ++level) {
        const LevelEntry& entry = kLevels[level - 1];
        MenuItem* preview = PLUtil::createMenuItemWithImage(entry.preview, callback);
        if (!preview) continue;
        preview->setTag(entry.previewTag);
        preview->setName("preview" + std::to_string(level));
        const Vec2 home(entry.previewAt.x * W, entry.previewAt.y * H);
        preview->setPosition(home);
        preview->setVisible(false);
        // Starts invisible and fully transparent, because showPreview makes it visible first and
        // then fades it in.
        preview->setOpacity(0);
        const Size size = preview->getContentSize();
        if (Sprite* big = Sprite::create("kw_map_preview_level_bubble_big.png")) {
            big->setPosition(fractionOf(size, entry.bigBalloonAt));
            big->setScale(0);
            big->setName("bigBalloon");
            preview->addChild(big, 0, kBigBalloonTag);
        }
        if (Sprite* small = Sprite::create("kw_map_preview_bubble_small.png")) {
            small->setPosition(fractionOf(size, entry.smallBalloonAt));
            small->setScale(0);
            small->setName("smallBalloon");
            preview->addChild(small, 0, kSmallBalloonTag);
        }
        _previews[level - 1] = preview;
        // Kept apart from the item's own position, which changes while the preview bobs;
        // hidePreview puts the item back here.
        _previewHome[level - 1] = home;
        previews.push_back(preview);
    }
    _previewMenu = Menu::createWithArray(previews);
    _previewMenu->setPosition(Vec2(0, 0));
    _previewMenu->setName("previews");
    addChild(_previewMenu, 1, kPreviewMenuTag);
}

// The road -------------------------------------------------------------------------

Vec2 ChooseScene::pathPoint(int index) const
{
    if (_path.empty()) return Vec2();
    if (index < 0) index = 0;
    if (index > kPathPointCount - 1) index = kPathPointCount - 1;
    return _path[static_cast<std::size_t>(index)];
}

// Adds up the straight distances between neighbouring points, in either direction. The drive
// itself follows a curve through those points, so this is an approximation used for timing. Equal
// stops give 0, and the step from 23 to 24 adds nothing because both are the same point.
float ChooseScene::driveLength(int from, int to) const
{
    const int step = to >= from ? 1 : -1;
    float length = 0;
    for (int i = from; i != to; i += step) length += pathPoint(i).distance(pathPoint(i + step));
    return length;
}

// Time at constant speed, but at least kMinimumDriveTime, so that a very short drive can still be
// seen.
float ChooseScene::driveDuration(float length)
{
    const float duration = length / kAmbulanceSpeed;
    return duration < kMinimumDriveTime ? kMinimumDriveTime : duration;
}

// Entry, per frame ------------------------------------------------------------------

void ChooseScene::onEnterTransitionDidFinish()
{
    Layer::onEnterTransitionDidFinish();
    AnalyticX::firebaseLogEvent(std::string("Entered") + "_" + "ChooseScene");
    NotificationCenter::getInstance()->postNotification(PLEvents::kPLCollectSceneChange);

    UserDefault* store = settings();
    // Visits below this progression are not counted at all, so the rhythm of the prompts starts
    // once it is passed.
    if (store->getIntegerForKey(PLKeys::kProgression) > kRateFromProgression) {
        const int count = store->getIntegerForKey(PLKeys::kChooseSceneCounter);
        store->setIntegerForKey(PLKeys::kChooseSceneCounter, PLUtil::nextCount(count));
        store->flush();
        // No prompt on a visit that came with the next-level flag, because the ambulance may then
        // be driving off to another scene.
        if (count % kReviewPromptEvery == 0 && !store->getBoolForKey(PLKeys::kNextLevel))
            scheduleOnce([this](float) { showReviewPrompt(); }, kReviewPromptDelay, "showReviewPrompt");
    }
}

// Keeps the shared audio helper running, then sets depth and facing from the ambulance's height,
// so both follow the drive without the drive knowing of them.
void ChooseScene::update(float dt)
{
    PLAudio::sharedInstance()->update(dt);
    if (!_ambulance || !_background) return;
    const float y = _ambulance->getPositionY();

    // What is nearer the bottom of the screen hides the ambulance.
    if (_factory) _background->reorderChild(_factory, y > _factory->getPositionY() ? 2 : 0);
    if (_hydrant) _background->reorderChild(_hydrant, y > _hydrant->getPositionY() ? 3 : 0);

    // Exactly on a stretch's end the facing is left as it is.
    for (const RoadStretch& stretch : kRoadStretches) {
        // At or below the first point's height no stretch matches, as at road point 1 (0.13
        // against 0.16), so the facing set by moveAmbulanceTo stays. Both comparisons are strict,
        // so a height equal to a stretch's end belongs to neither neighbour.
        const bool above = pathPoint(stretch.fromPoint).y < y;
        const bool below = stretch.toPoint < 0 || y < pathPoint(stretch.toPoint).y;
        if (above && below) {
            _ambulance->setFlipX(_forward == stretch.rightward);
            return;
        }
    }
}

// The drive ---------------------------------------------------------------------------

void ChooseScene::setMenusTouchEnabled(bool enabled)
{
    if (_levelMenu) _levelMenu->setTouchEnabled(enabled);
    if (_previewMenu) _previewMenu->setTouchEnabled(enabled);
}

// Drives from the stop in the ambulance's tag to the given one, through every road point between,
// and ends in destinationReached. Taps are blocked twice meanwhile: the menus are switched off and
// _moving makes menuCloseCallback return. The stop must be one that exists: the loop below ends
// only on reaching it.
void ChooseScene::moveAmbulanceTo(int stop)
{
    if (!_ambulance) return;
    PLAudio* audio = PLAudio::sharedInstance();
    audio->playEffectNoCheck("kw_map_ambulance_start.mp3");
    // On the map's own clock: a drive that starts while the map fades in
    // must still get its engine hum.
    runAction(Sequence::create({DelayTime::create(kAmbulanceLoopDelay), CallFunc::create([] {
                                    PLAudio::sharedInstance()->playEffectLooped("kw_map_ambulance_loop.wav");
                                })}));
    _moving = true;
    setMenusTouchEnabled(false);

    const int from = _ambulance->getTag();
    const int step = stop >= from ? 1 : -1;
    std::vector<Vec2> points;
    // Both ends are included: from 2 to 6 gives points 2, 3, 4, 5, 6, and from 6 to 2 the same in
    // reverse.
    for (int i = from;; i += step) {
        points.push_back(pathPoint(i));
        if (i == stop) break;
    }
    const float duration = driveDuration(driveLength(from, stop));
    _ambulance->runAction(Sequence::create({CardinalSplineTo::create(duration, points, kDriveTension),
                                            DelayTime::create(kArrivalPause),
                                            CallFunc::create([this] { destinationReached(); })}));
    _forward = stop >= from;
    // The picture faces left, so this is only a first guess for the start; update corrects it as
    // soon as the height falls within a stretch.
    _ambulance->setFlipX(!_forward);
    // Holds the destination already while driving. The stored position is written only on arrival,
    // so a drive that is broken off starts from the old stop on the next visit.
    _ambulance->setTag(stop);
}

// Ends a drive, and is also called directly when the child taps the level where the ambulance
// already stands. It reads the stop from the tag, saves it and opens the level that parks there.
void ChooseScene::destinationReached()
{
    PLAudio* audio = PLAudio::sharedInstance();
    audio->stopCurrentLoopEffect();
    audio->playEffectNoCheck("kw_map_ambulance_stop.mp3");
    const int stop = _ambulance ? _ambulance->getTag() : 0;
    settings()->setIntegerForKey(PLKeys::kAmbulancePosition, stop);
    _moving = false;
    setMenusTouchEnabled(true);

    // Must come before the level's scene and the fade are made: doCleanup empties the director's
    // action manager, which would also throw away actions the new scene had just started. It also
    // drops an engine hum still waiting for its delay after a short drive.
    doCleanup();

    const int level = levelAtStop(stop);
    if (level == 0) return;
    if (Scene* next = sceneForLevel(level))
        Director::getInstance()->replaceScene(TransitionFade::create(kLevelFadeTime, next, Color3B::BLACK));
}

// Buttons --------------------------------------------------------------------------------

void ChooseScene::menuCloseCallback(Ref* sender)
{
    if (_moving) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    const int tag = node->getTag();
    // Without an ambulance this is -1, which matches no level's stop, so such a map never opens a
    // level through the standing-there case.
    const int at = _ambulance ? _ambulance->getTag() : -1;
    const int progression = settings()->getIntegerForKey(PLKeys::kProgression);

    if (tag >= 1 && tag <= kLevelCount) {
        const int level = tag;
        AudioEngine::getInstance()->playEffect(kButtonPush);
        if (at == stopOfLevel(level)) {
            destinationReached();
        } else {
            // The button drives only to the newest level. With progression 3, button 3 drives,
            // while button 2 just toggles its preview, and tapping that preview then drives (3 >=
            // 2). Button 5 shows its preview too, but a tap on it goes nowhere.
            const bool reachable = level == 1 ? progression <= 1 : progression == level;
            if (reachable) moveAmbulanceTo(stopOfLevel(level));
            // Saved even if no drive starts, so the preview last asked for is the one shown on the
            // next visit.
            settings()->setIntegerForKey(PLKeys::kPreviewNumber, level);
            if (MenuItem* preview = getPreview(level)) {
                if (preview->isVisible()) {
                    hidePreview(preview);
                } else {
                    // The others are hidden first, so that only one preview stays up.
                    hideVisiblePreviews();
                    showPreview(preview);
                }
            }
        }
    } else if (const int level = levelOfPreviewTag(tag)) {
        if (at == stopOfLevel(level)) {
            destinationReached();
        } else if (level == 1 ? progression >= 1 : progression >= level) {
            AudioEngine::getInstance()->playEffect(kButtonPush);
            moveAmbulanceTo(stopOfLevel(level));
        }
    } else if (tag == kMakerButtonTag) {
        PLCollect::sharedInstance()->show(nullptr, false, "");
    }
    bounceSender(node);
}

// Shrinks the tapped item by 0.2 and springs it back: a button at 0.9 goes to 0.7 and returns to
// 0.9. One flag and one rest scale serve all items, so a new bounce waits for the running one;
// otherwise a second tap would take the shrunken scale as the size to return to.
void ChooseScene::bounceSender(Node* sender)
{
    if (_buttonBouncing) return;
    _buttonBouncing = true;
    _bounceRestScale = sender->getScale();
    const float scale = _bounceRestScale;
    Action* bounce = Sequence::create({ScaleTo::create(0.1f, scale - 0.2f),
                                       EaseElasticOut::create(ScaleTo::create(0.2f, scale), 0.5f),
                                       CallFunc::create([this] { _buttonBouncing = false; })});
    // The tag lets cutBounceShort find this action among the others running on the item.
    bounce->setTag(kBounceActionTag);
    sender->runAction(bounce);
}

// Ends a running bounce as if it had finished: the scale goes back to rest and the guard is freed.
// It does nothing for an item that is not bouncing, so another item's bounce and its saved scale
// are left alone.
void ChooseScene::cutBounceShort(Node* node)
{
    // Stopping the bounce also stops the step that clears the guard.
    if (!node->getActionByTag(kBounceActionTag)) return;
    node->stopActionByTag(kBounceActionTag);
    node->setScale(_bounceRestScale);
    _buttonBouncing = false;
}

// Previews ----------------------------------------------------------------------------------

void ChooseScene::showPreview(MenuItem* item)
{
    if (!item) return;
    item->setVisible(true);
    Node* big = item->getChildByTag(kBigBalloonTag);
    Node* small = item->getChildByTag(kSmallBalloonTag);
    if (big) big->setScale(0);
    if (small) {
        small->setScale(0);
        small->runAction(EaseElasticOut::create(ScaleTo::create(0.1f, 1), 0.6f));
    }
    if (big)
        big->runAction(Sequence::create(
            {DelayTime::create(0.1f), EaseElasticOut::create(ScaleTo::create(0.1f, 1), 0.6f)}));
    item->runAction(Sequence::create({DelayTime::create(0.1f), FadeIn::create(0.15f), ScaleTo::create(0.1f, 1)}));
    item->runAction(PLUtil::createSubtleSmoothEaseUpAndDownEffect());
}

void ChooseScene::hidePreview(MenuItem* item)
{
    if (!item) return;
    // Has to come before stopAllActions, which would remove the bounce without freeing its guard,
    // and no item would bounce any more until the map's clean-up.
    cutBounceShort(item);
    item->stopAllActions();
    if (Node* big = item->getChildByTag(kBigBalloonTag)) big->stopAllActions();
    if (Node* small = item->getChildByTag(kSmallBalloonTag)) small->stopAllActions();
    // Back where it belongs, so a stopped bob does not shift it for the next show.
    Vec2 home = item->getPosition();
    for (int level = 1; level <= kLevelCount; ++level)
        if (_previews[level - 1] == item) home = _previewHome[level - 1];
    // The item stays visible during the 0.15 s fade, so a tap on its level button in that time
    // hides it again and does not show it. It is moved home only once hidden, so the jump is not
    // seen.
    item->runAction(Sequence::create({FadeTo::create(0.15f, 0), Hide::create(), Place::create(home)}));
}

void ChooseScene::hideVisiblePreviews()
{
    for (MenuItem* preview : _previews)
        if (preview && preview->isVisible()) hidePreview(preview);
}

// Scenery taps -------------------------------------------------------------------------------

void ChooseScene::onTouchesEnded(const std::vector<Touch*>& touches)
{
    if (!_background) return;
    for (Touch* touch : touches) {
        // The trees and the toy store are children of the background, so their bounding boxes are
        // in its space and the touch has to be converted to it.
        const Vec2 p = _background->convertTouchToNodeSpace(touch);
        // A tap that sets a tree bouncing is used up there and does not also fire the confetti.
        if (bounceTreeAt(p)) continue;
        if (_toyStoreMiddle && PLUtil::rectContainsPoint(p, _toyStoreMiddle->getBoundingBox()))
            fireConfettiCannons();
    }
}

// Returns true only if this tap started a bounce. A tree's flag is cleared by the last step of its
// own action, so repeated taps cannot stack squashes on one another.
bool ChooseScene::bounceTreeAt(const Vec2& point)
{
    for (std::size_t i = 0; i < _trees.size(); ++i) {
        Sprite* tree = _trees[i];
        if (!tree || !PLUtil::rectContainsPoint(point, tree->getBoundingBox())) continue;
        // A tree that is already bouncing lets the tap fall through.
        if (_treeBouncing[i]) continue;
        _treeBouncing[i] = true;
        tree->runAction(Sequence::create({PLUtil::createSquashBounceOutEffect(kTrees[i].squash),
                                          CallFunc::create([this, i] { _treeBouncing[i] = false; })}));
        return true;
    }
    return false;
}

// Restarts both particle systems from the beginning, so a tap during a burst starts a new one.
void ChooseScene::fireConfettiCannons()
{
    if (_confetti1) _confetti1->resetSystem();
    if (_confetti2) _confetti2->resetSystem();
}

// Fish ------------------------------------------------------------------------------------------

void ChooseScene::fish1Jump() { jumpFish(0); }
void ChooseScene::fish1JumpDone() { fishJumpDone(0); }
void ChooseScene::fish2Jump() { jumpFish(1); }
void ChooseScene::fish2JumpDone() { fishJumpDone(1); }

// Each fish has two splashes: one where it leaves the water, one where it
// falls back in.
void ChooseScene::jumpFish(std::size_t which)
{
    PLAudio::sharedInstance()->playEffectNoCheck("splash_1.mp3");
    Sprite* fish = _fish[which];
    if (!fish) return;
    const FishJump& jump = kFishJumps[which];
    const Size size = fish->getContentSize();
    const Vec2 start = fish->getPosition();
    if (ParticleSystem* splash = _splashes[2 * which]) {
        // Half the fish's size to the left of and below its foot point. The position is taken
        // before the jump starts, while the fish is still at home.
        splash->setPosition(start - Vec2(size.width / 2, size.height / 2));
        splash->setVisible(true);
        splash->resetSystem();
    }
    // Clears the last jump's actions before the angle is reset; the moves below are relative, so
    // they count from wherever the fish is now.
    fish->stopAllActions();
    fish->setRotation(jump.fromAngle);
    fish->setVisible(true);
    fish->runAction(RotateTo::create(jump.turnTime, jump.toAngle));
    const Vec2 rise(jump.rise.x * size.width, jump.rise.y * size.height);
    const Vec2 fall(jump.fall.x * size.width, jump.fall.y * size.height);
    fish->runAction(Sequence::create({EaseExponentialOut::create(MoveBy::create(jump.riseTime, rise)),
                                      EaseExponentialIn::create(MoveBy::create(jump.fallTime, fall)),
                                      CallFunc::create([this, which] { fishJumpDone(which); })}));
}

// Runs as the last step of a jump: it splashes where the fish came down, then hides it and returns
// it home. That return matters because each jump uses relative moves; without it the first fish
// would drift 1.5 widths to the right every time.
void ChooseScene::fishJumpDone(std::size_t which)
{
    PLAudio::sharedInstance()->playEffectNoCheck("splash_2.mp3");
    Sprite* fish = _fish[which];
    if (!fish || !_background) return;
    const Size size = fish->getContentSize();
    const Vec2 p = fish->getPosition();
    if (ParticleSystem* splash = _splashes[2 * which + 1]) {
        splash->setPosition(Vec2(p.x + size.width / 2, p.y - size.height / 2));
        splash->setVisible(true);
        splash->resetSystem();
    }
    fish->setVisible(false);
    fish->setPosition(fractionOf(_background->getContentSize(), kFishJumps[which].home));
}

// First visit ------------------------------------------------------------------------------------

void ChooseScene::initIntroSequence()
{
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    _introOpening = Sprite::create("Checklist/kw_diagnosis_opening.png");
    const float openingHeight = _introOpening ? _introOpening->getContentSize().height : 0;
    if (_introOpening) {
        _introOpening->setPosition(Vec2(W / 2, H / 2));
        _introOpening->setScale(0);
        _introOpening->setVisible(false);
        _introOpening->setName("introOpening");
        addChild(_introOpening, kIntroZ);
    }
    _introText = Sprite::create("Checklist/kw_diagnosis_text.png");
    if (_introText) {
        _introText->setPosition(Vec2(W / 2, H / 2 + openingHeight / 2));
        _introText->setScale(0);
        _introText->setVisible(false);
        _introText->setName("introText");
        addChild(_introText, kIntroZ + 1);
    }
    _introContinue = PLUtil::createMenuItemWithImage("Checklist/kw_btn_continue.png", [this](Ref*) { hideProblem(); });
    if (_introContinue) {
        _introContinue->setPosition(Vec2(W / 2, H / 2 - openingHeight / 2));
        _introContinue->setScale(0);
        _introContinue->setName("introContinue");
        Menu* menu = Menu::create({_introContinue});
        menu->setPosition(Vec2(0, 0));
        addChild(menu, kIntroZ + 1);
    }
    _introShade = LayerColor::create(Color4B(0, 0, 0, 0), W, H);
    _introShade->setPosition(Vec2(0, 0));
    _introShade->setName("introShade");
    addChild(_introShade, kIntroZ - 1);
}

// The panel takes 0.6 s to spring in, the text and button 0.9 s. Each part is handled on its own,
// so one that could not be made is skipped.
void ChooseScene::showProblem()
{
    if (_introShade) _introShade->runAction(FadeTo::create(0.3f, kDimmedOpacity));
    auto popIn = [](Node* node, float duration) {
        if (!node) return;
        node->setVisible(true);
        node->runAction(EaseElasticOut::create(ScaleTo::create(duration, 1), 0.6f));
    };
    popIn(_introOpening, 0.6f);
    popIn(_introText, 0.9f);
    popIn(_introContinue, 0.9f);
}

void ChooseScene::hideProblem()
{
    // Only once the panel has fully popped in.
    if (!_introOpening || _introOpening->getScale() != 1.0f) return;
    PLAudio* audio = PLAudio::sharedInstance();
    audio->playEffectNoCheck("UI_ButtonPush.mp3");
    audio->playEffectNoCheckWithDelay("kw_map_ambulance_start.mp3", 0.2f);
    audio->playEffectNoCheckWithDelay("kw_map_ambulance_stop.mp3", 1.0f);

    if (_ambulance) {
        const float d = 0.1f;
        // The four moves add up to zero, so after six rounds of 0.4 s (2.4 s in all) the ambulance
        // is back exactly where it stood.
        auto* shake = Sequence::create({MoveBy::create(d, Vec2(1.2f, 0)), MoveBy::create(d, Vec2(-1.2f, 0)),
                                        MoveBy::create(d, Vec2(-1.2f, 0)), MoveBy::create(d, Vec2(1.2f, 0))});
        _ambulance->runAction(Repeat::create(shake, 6));
    }
    auto popOut = [](Node* node) {
        if (!node) return;
        node->runAction(Sequence::create({EaseIn::create(ScaleTo::create(0.2f, 0), 1), Hide::create()}));
    };
    popOut(_introOpening);
    popOut(_introText);
    popOut(_introContinue);
    if (_introShade) _introShade->runAction(FadeTo::create(0.3f, 0));
    // Waits until the panel, which needs 0.2 s, is gone and the shade has cleared, so the two
    // darkenings do not overlap.
    scheduleOnce([this](float) { addSpotlight(); }, 1.0f, "addSpotlight");
    showLevelPointer(1);
    setMenusTouchEnabled(true);
}

// Darkens the map except for a light near the first patient's preview. The light's picture is the
// middle cell of a grid whose other cells are plain black tiles fading in alongside it. It runs at
// most once, since an existing spotlight makes it return.
void ChooseScene::addSpotlight()
{
    if (_spotlight) return;
    Sprite* light = Sprite::create("kw_map_spotlight.png");
    if (!light) return;
    light->setScale(1.5f);
    light->setOpacity(0);
    light->runAction(FadeTo::create(1.5f, kDimmedOpacity));

    _spotlight = Node::create();
    _spotlight->setName("spotlight");
    _spotlight->addChild(light);
    const Size lightSize = light->getContentSize();
    // Side of one grid cell: the picture's width after scaling, 300 for a picture 200 wide. It is
    // used for the height as well, so the tiles meet the picture without gaps only if it is
    // square.
    const float s = lightSize.width * light->getScale();
    const MenuItem* preview = getPreview(1);
    const Vec2 target = preview ? preview->getPosition() : Vec2(_visibleSize.width / 2, _visibleSize.height / 2);
    // Subtracting the negative x moves the light right and the positive y moves it down: with a
    // 200 by 200 picture and a target of (300, 400) it stands at (310, 350).
    const Vec2 at = target - Vec2(-0.05f * lightSize.width, 0.25f * lightSize.height);
    _spotlight->setPosition(at);

    // Black tiles of the spotlight's size all around it, far enough to
    // cover the window from wherever the spotlight stands.
    if (s > 0) {
        const float reach = std::max(_visibleSize.width, _visibleSize.height) +
                            std::max(std::fabs(at.x), std::fabs(at.y));
        // With a screen of 1000 by 700, the light at (310, 350) and cells of 300, the reach is
        // 1000 + 350 = 1350, or 4.5 cells. Rounded up and with one to spare n is 6, which gives 13
        // by 13 cells less the middle one, 168 tiles.
        const int n = static_cast<int>(std::ceil(reach / s)) + 1;
        for (int i = -n; i <= n; ++i) {
            for (int j = -n; j <= n; ++j) {
                if (i == 0 && j == 0) continue;
                LayerColor* tile = LayerColor::create(Color4B(0, 0, 0, 0), s, s);
                // Placed by the lower left corner, while the light is centred on the origin; hence
                // the half cell. Tile (1, 0) starts at x = 150, just where a light 300 wide ends.
                tile->setPosition(Vec2(i * s - s / 2, j * s - s / 2));
                tile->runAction(FadeTo::create(1.5f, kDimmedOpacity));
                _spotlight->addChild(tile);
            }
        }
    }
    addChild(_spotlight, kSpotlightZ);
}

// Makes the hand press on a level's button again and again. Nothing happens when the hand or the
// button is missing.
void ChooseScene::showLevelPointer(int level)
{
    MenuItem* button = getLevelButton(level);
    if (!_hand || !button) return;
    const Size hand = _hand->getContentSize();
    const Vec2 p = button->getPosition();
    _hand->stopAllActions();
    _hand->setOpacity(0);
    _hand->setVisible(true);
    // The hand is turned by -135 degrees, so its height serves as the sideways distance and its
    // width as the upward one. The push below is exactly the reverse of this offset and brings the
    // hand's anchor onto the button's position.
    _hand->setPosition(Vec2(p.x + hand.height / 2, p.y + hand.width * 0.55f));
    const Vec2 push(-hand.height / 2, -0.55f * hand.width);
    auto* press = Sequence::create({EaseSineInOut::create(MoveBy::create(0.5f, push)),
                                    EaseSineInOut::create(MoveBy::create(0.5f, -push))});
    // One round lasts 10 s: 1 fading in, 3 presses of 1 s, 1 fading out and 5 of rest. Each press
    // returns to its start, so the rounds do not drift.
    _hand->runAction(RepeatForever::create(Sequence::create(
        {FadeIn::create(1), Repeat::create(press, 3), FadeOut::create(1), DelayTime::create(5)})));
}

// Services -----------------------------------------------------------------------------------------

void ChooseScene::reloadTextures()
{
    if (settings()->getBoolForKey(PLKeys::kAppInBackground)) {
        log("RELOAD TEXTURES CALLED BUT IN BACKGROUND!!");
        return;
    }
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);
    log("RELOADING SPRITE CACHE AFTER PURGE CLEAN UP!!");
}

void ChooseScene::showReviewPrompt()
{
    PLRateAppDialog::show(false, PLRateAppDialog::kDefaultTitle, PLRateAppDialog::kDefaultMessage,
                          PLRateAppDialog::kDefaultRateMessage, PLRateAppDialog::kDefaultLaterMessage,
                          PLRateAppDialog::kDefaultDeclineMessage);
}

// Takes the map out of service before another scene comes in. It is called on arrival at a level
// and when a scene replacement is announced, and it ends by removing its own observers, so a later
// announcement does not run it again. Timers, updates and touches stop here, so the map does
// nothing more on its own afterwards.
void ChooseScene::doCleanup()
{
    MenuClass::_isChooseSceneOrIntroScene = false;
    PLAudio::sharedInstance()->stopCurrentLoopEffect();
    IOSWrapper* services = IOSWrapper::sharedInstance();
    services->hideProgressHUD();
    services->clearDelegate();
    Director* director = Director::getInstance();
    // Clears the director's whole action manager, not only this map's actions. Anything the next
    // scene needs to animate must therefore be started after this call.
    director->getActionManager()->removeAllActions();
    // The step that would clear this flag was just removed with the other actions, so it is reset
    // by hand.
    _buttonBouncing = false;
    unscheduleAllCallbacks();
    unscheduleUpdate();
    director->getTouchDispatcher()->removeDelegate(this);
    if (_settingsMenu) _settingsMenu->clearCurrentLayer();
    NotificationCenter::getInstance()->removeAllObservers(this);
    _cleanedUp = true;
}

// Covers a map that is removed without doCleanup having run. It only detaches the settings menu
// and the observers, and leaves the sound, the music flag and the shared action manager alone,
// since another scene may be using them by then.
void ChooseScene::cleanup()
{
    if (!_cleanedUp) {
        if (_settingsMenu) _settingsMenu->clearCurrentLayer();
        NotificationCenter::getInstance()->removeAllObservers(this);
    }
    Layer::cleanup();
}
