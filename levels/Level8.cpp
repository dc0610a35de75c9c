/*
 * Runs the closing scene, where six mended toys stand on a stage between two balloons. init builds
 * everything and shows a closing panel; the continue button or a touch outside the panel dismisses
 * it through hideProblem, which starts the toys' happy animations and the celebration. The start
 * of a touch can pop balloons, and its end bursts particles and sets off an idle toy. The table
 * kToys drives the toys, its row index being shared by _toys and the node tags. Leaving goes
 * through doCleanup or, if that has not run, cleanup, and _cleanedUp keeps the work from being
 * done twice.
 */
#include "levels/Level8.h"

#include "app/PLAudio.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/Touch.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "levels/Celebration.h"
#include "levels/LevelLeaving.h"
#include "levels/LevelSound.h"
#include "levels/PopUp.h"
#include "platform/AnalyticX.h"
#include "platform/PLAdMobWrapper.h"
#include "scenes/MenuClass.h"

#include <utility>

using namespace engine;

namespace {

// Stored at the end of init, so reaching the finale is enough; the pop-up need not be closed.
constexpr int kFinishedProgression = 9;
constexpr float kToyScale = 0.215f;
constexpr Vec2 kStageOffset{0, -96};
// Balloons, as fractions of the background's size; the knot point that
// pops one, as fractions of the balloon's own.
constexpr float kLeftBalloonX = 0.125f;
constexpr float kRightBalloonX = 0.875f;
constexpr float kBalloonY = 0.575f;
constexpr Vec2 kBalloonKnot{0.5f, 0.82f};
constexpr float kBalloonBob = -5;
constexpr float kBalloonBobTime = 0.9f;
constexpr float kBalloonBobPause = 0.05f;
// A popped balloon waits below for 1 second and rises for 4, so it is home after 5.
constexpr float kBalloonRisePause = 1;
constexpr float kBalloonRiseTime = 4;
constexpr float kBalloonRisePeriod = 3;
// The rise of a popped balloon, stopped when it is popped again on its way up.
constexpr int kBalloonRiseTag = 7108;

// One possible answer to a tap. The sound may be left empty, but playRandomAnimation queues the
// animation in any case, so each entry has to name one that its skeleton has.
struct Reaction {
    SoundLine sound;   // empty: none
    const char* animation;
};

// One mended toy on the stage: where it stands (fractions of the stage),
// what it plays, and the attachments that show it mended ("" empties a slot).
struct Toy {
    const char* name;
    const char* skeleton;
    const char* atlas;
    Vec2 at;
    // Toys lower on the stage stand in front: the teddy at the top has 1, the middle pair 2 and
    // the three at the bottom 3.
    int z;
    // Queued once by addToys, while the scene is being built.
    const char* atSetUp;
    // Queued once by hideProblem, when the panel is dismissed.
    const char* happy;
    // Pairs of slot and attachment, applied by addToys. An empty list leaves the skeleton as it
    // was loaded.
    std::vector<std::pair<std::string, std::string>> mended;
    // playRandomAnimation picks with % 3, so this size and that number have to change together.
    Reaction reactions[3];
};

// A name with %d needs the number of its variants as count, as the teddy's idle line has 3; a name
// without one leaves count at 0.
SoundLine plain(const char* format, int count = 0, float delay = 0) { return SoundLine{format, count, delay, false}; }

// Tags 101 to 106, in the order a touch tries them.
const Toy kToys[Level8::kToyCount] = {
    {"teddy", "TeddyX.pl9", "TeddyX.atlas", {0.5f, 0.925f}, 1, "Sad to happy", "Fixed", {},
     {{plain("teddy/VO/kw_teddy_idle_%d.mp3", 3), "head turn slowed"},
      {plain("teddy/VO/kw_teddy_fixed_happy_hum.mp3"), "Fixed"},
      {{}, "reaction"}}},
    {"rag doll", "RagdollX.pl9", "RagdollX.atlas", {0.175f, 0.16f}, 3, "Sad to happy", "Fixed", {},
     {{plain("dolly/vo/dolly_idle_%d.mp3", 3), "head turn slowed"},
      {plain("dolly/vo/dolly_giggles.mp3"), "Fixed"},
      {{}, "reaction"}}},
    {"dinosaur", "DinoX.pl9", "DinoX.atlas", {0.825f, 0.18f}, 3, "Sad to happy", "Fixed slow", {},
     {{plain("dino/vo/zombie_scream_3_dino.mp3", 0, 0.5f), "Roar"},
      {plain("dino/vo/kw_dino_happy_end_dance.mp3"), "Fixed slow"},
      {plain("dino/kw_dino_stomp_1.mp3", 0, 1.1f), "leg movement"}}},
    {"robot", "RobX.pl9", "RobX.atlas", {0.7f, 0.6f}, 2, "From sad to happy", "Fixed", {},
     {{{}, "Electricity bulb fx"},
      {plain("robot/kw_robot_fixed_bleep_bloop.mp3"), "Fixed"},
      {{}, "From sad to happy"}}},
    {"fire engine", "FireBrigadeX.pl9", "FireBrigadeX.atlas", {0.3f, 0.65f}, 2, "Sad to happy", "toy fixed",
     {{"Back wheel", "Body parts/Back wheel"},
      {"Front wheel", "Body parts/Front wheel"},
      {"Front light right", "Front Light right/Front light right"},
      {"Front light left", "Front Light left/Front light left"},
      {"Back light", "Back Light/Back light"},
      {"Siren", "Siren/Siren"}},
     {{plain("fire_engine/kw_siren_isolated.mp3"), "siren and back light fixed"},
      {plain("fire_engine/kw_fire_beep.mp3"), "toy fixed"},
      {plain("fire_engine/kw_fire_beep_beep.mp3"), "back light fixed"}}},
    {"lens creature", "LennyX.pl9", "LennyX.atlas", {0.5f, 0.15f}, 3, "Sad to happy", "Happy dancing",
     {{"Focus wheel", "Body parts/Focus wheel"}, {"Cracked lens", ""}, {"Left leg", "Body parts/Left leg"}},
     {{plain("lensy/kw_lensy_blink_%d.mp3", 4, 0.2f), "Sad to happy"},
      {plain("lensy/vo/len_vo_%d.mp3", 3, 0.2f), "Fixed"},
      {plain("lensy/kw_lensy_replace_focus_wheel.mp3", 0, 1), "Happy dancing"}}},
};

UserDefault* settings() { return UserDefault::getInstance(); }

// Only the first finger counts. An empty list gives null, which both callers check.
const Touch* firstOf(const std::vector<Touch*>& touches) { return touches.empty() ? nullptr : touches.front(); }

} // namespace

Level8::Level8() = default;

Level8::~Level8()
{
    // A finale built but never shown (its fade cut short) must not leave
    // the next scene's cog leading to the title.
    if (!_cleanedUp) MenuClass::_isEndScene = false;
    _settingsMenu.reset();
    log("level 8 deconstructor!!");
}

Level8* Level8::create() { return createWithInit<Level8>(); }

// Gives null when the layer can't be created, so a caller has to check before showing it.
Scene* Level8::scene()
{
    Level8* layer = create();
    if (!layer) return nullptr;
    Scene* scene = Scene::create();
    scene->setName("Level8");
    scene->addChild(layer);
    return scene;
}

// Set-up ---------------------------------------------------------------------------------

bool Level8::init()
{
    if (!Layer::init()) return false;
    setTag(kLayerTag);
    if (settings()->getBoolForKey(PLKeys::kHasPlayedBefore)) PLAdMobWrapper::sharedInstance()->setWillShowBannerAd(true);

    // Read before anything is built, since the helpers below place their pieces by _visibleSize.
    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    // Set before the settings menu is made, and cleared again in dropSceneState or, failing that,
    // in the destructor.
    MenuClass::_isEndScene = true;

    // The order matters: the balloons hang on the background and the toys on the stage, and their
    // helpers return without adding anything if that parent is missing.
    addBackground();
    addBalloons();
    if ((_stage = Sprite::create(kStage))) {
        _stage->setPosition(Vec2(_visibleSize.width / 2, _visibleSize.height / 2) + kStageOffset);
        _stage->setName("stage");
        addChild(_stage);
    }
    _settingsMenu = MenuClass::create();
    if (_settingsMenu) _settingsMenu->createMenu(this, _visibleSize);
    addToys();
    addClosingPopUp();
    // Has to follow addClosingPopUp, which makes the panel and the button that are grown here.
    showProblem();

    // The callback holds a bare pointer to this layer, so the observer must be gone before the
    // layer is. cleanup removes it when doCleanup has not run.
    NotificationCenter::getInstance()->addObserver(this, PLEvents::kReplaceSceneCalled, [this](Ref*) { doCleanup(); });

    settings()->setBoolForKey(PLKeys::kNextLevel, false);
    settings()->flush();
    setTouchMode(TouchMode::AllAtOnce);
    setTouchEnabled(true);
    settings()->setIntegerForKey(PLKeys::kProgression, kFinishedProgression);
    settings()->flush();
    return true;
}

void Level8::addBackground()
{
    if (!(_background = Sprite::create(kBackground))) return;
    _background->setPosition(Vec2(_visibleSize.width / 2, _visibleSize.height / 2));
    const Size size = _background->getContentSize();
    // Stretches but never shrinks, each axis by itself: a picture 480 high on a screen 600 high
    // gets a y scale of 1.25, while a larger picture keeps its size. The balloons are children and
    // stretch with it.
    if (size.height > 0 && _visibleSize.height > size.height) _background->setScaleY(_visibleSize.height / size.height);
    if (size.width > 0 && _visibleSize.width > size.width) _background->setScaleX(_visibleSize.width / size.width);
    addChild(_background);
}

void Level8::addBalloons()
{
    if (!_background) return;
    // The unscaled size, because the balloons are placed in the background's own space. With a
    // width of 1000 they stand at 125 and 875, equally far from the edges.
    const Size area = _background->getContentSize();
    struct Place {
        const char* picture;
        const char* name;
        float x;
    };
    const Place places[2] = {{"kw_bg_balloon.png", "balloon left", kLeftBalloonX},
                             {"kw_bg_balloon_flipped.png", "balloon right", kRightBalloonX}};
    for (int i = 0; i < 2; ++i) {
        Sprite* balloon = Sprite::create(places[i].picture);
        if (!balloon) continue;
        balloon->setPosition(Vec2(area.width * places[i].x, area.height * kBalloonY));
        balloon->setName(places[i].name);
        _background->addChild(balloon);
        _balloons[i] = balloon;
    }
    if (_balloons[0]) _balloons[0]->runAction(PLUtil::createTitleEaseUpAndDownEffect());
    if (_balloons[1]) {
        // The way back is the same move reversed, so the balloon does not drift as the rounds
        // repeat. One round lasts 1.9 seconds: two pauses of 0.05 and two moves of 0.9.
        ActionInterval* down = EaseSineIn::create(MoveBy::create(kBalloonBobTime, Vec2(0, kBalloonBob)));
        _balloons[1]->runAction(RepeatForever::create(Sequence::create(
            {DelayTime::create(kBalloonBobPause), down, DelayTime::create(kBalloonBobPause), down->reverse()})));
    }
}

void Level8::addToys()
{
    if (!_stage) return;
    const Size stage = _stage->getContentSize();
    for (int i = 0; i < kToyCount; ++i) {
        const Toy& row = kToys[i];
        SkeletonAnimation* toy = SkeletonAnimation::createWithFile(row.skeleton, row.atlas, kToyScale);
        // A toy that can't be loaded leaves a gap instead of moving the others up, so row, tag and
        // _toys index still agree for the rest.
        if (!toy) {
            log("Level8: no %s on the stage", row.name);
            continue;
        }
        toy->setPosition(Vec2(row.at.x * stage.width, row.at.y * stage.height));
        toy->setName(row.name);
        // The tag carries the row index; playRandomAnimation gets it back by subtracting
        // kFirstToyTag.
        _stage->addChild(toy, row.z, kFirstToyTag + i);
        for (const auto& [slot, attachment] : row.mended) toy->setAttachment(slot, attachment);
        // The listener captures this layer, so dropSceneState takes it off before the scene is
        // torn down.
        toy->setListener([this](SkeletonAnimation*, const TrackEntry& entry, AnimationEventType type,
                                const AnimationEvent* event, int loops) { animationStateEvent(entry, type, event, loops); });
        toy->addAnimation(0, row.atSetUp, false);
        _toys[i] = toy;
    }
}

void Level8::addClosingPopUp()
{
    const Vec2 centre(_visibleSize.width / 2, _visibleSize.height / 2);
    if ((_panel = Sprite::create(kPanel))) {
        _panel->setPosition(centre);
        // Starts hidden and at no size; showProblem grows it. hideProblem wants a scale of exactly
        // 1, so the panel can't be dismissed in this state.
        _panel->setScale(0);
        _panel->setVisible(false);
        _panel->setName("diagnosis");
        addChild(_panel, kPanelZ);
    }
    // Puts the button on the panel's lower edge: a panel 400 high places it 200 below the middle
    // of the screen. With no panel it stands in the middle.
    const float panelHalf = _panel ? _panel->getContentSize().height / 2 : 0;
    _continueButton = PLUtil::createMenuItemWithImage(kContinueButton, [this](Ref*) { hideProblem(); });
    if (_continueButton) {
        _continueButton->setPosition(centre - Vec2(0, panelHalf));
        _continueButton->setScale(0);
        _continueButton->setName("continue");
        Menu* menu = Menu::create({_continueButton});
        // With the menu at (0, 0), the button's position is counted from the same corner as the
        // panel's.
        menu->setPosition(Vec2(0, 0));
        addChild(menu, kPanelZ);
    }
    // Added last but one layer lower, so it lies behind the panel and the button.
    if ((_darkLayer = PopUp::createDarkLayer(_visibleSize))) {
        _darkLayer->setName("dark");
        addChild(_darkLayer, kPanelZ - 1);
    }
}

void Level8::onEnterTransitionDidFinish()
{
    Layer::onEnterTransitionDidFinish();
    // The scene can be left before its transition ends; then no event is logged and no banner
    // shown.
    if (_cleanedUp) return;
    AnalyticX::firebaseLogEvent("Entered_Level_8");
    PLAdMobWrapper::sharedInstance()->showBannerAd(PLAdMobWrapper::kBannerPositionTop);
}

// The closing pop-up -------------------------------------------------------------------------

void Level8::showProblem()
{
    AudioEngine* audio = AudioEngine::getInstance();
    // The tracks are swapped only if music is running, so a game with its music off stays silent.
    // doCleanup makes the same test before it brings the theme song back.
    if (audio->isBackgroundMusicPlaying()) {
        audio->stopBackgroundMusic();
        audio->playBackgroundMusic(kEndMusic, true);
    }
    PopUp::grow(_panel, PopUp::kPanelGrow);
    PopUp::grow(_continueButton, PopUp::kPieceGrow);
}

void Level8::hideProblem()
{
    // Both the continue button and touchBegan lead here, so _dismissed lets only the first call
    // through and the celebration starts once. A panel whose scale is not exactly 1 ignores the
    // call.
    if (_cleanedUp || _dismissed || !_panel || _panel->getScale() != 1) return;
    _dismissed = true;
    PLAudio* audio = PLAudio::sharedInstance();
    audio->playEffectNoCheck(kButtonPush);
    PopUp::shrink(_panel);
    PopUp::shrink(_continueButton);
    PopUp::lift(_darkLayer);
    // Added to the queue of track 0, so it follows the set-up animation if that is still playing.
    for (int i = 0; i < kToyCount; ++i)
        if (_toys[i]) _toys[i]->addAnimation(0, kToys[i].happy, false);
    startCelebration();
    audio->playEffectNoCheck(kApplause);
}

// Touches --------------------------------------------------------------------------------------

void Level8::onTouchesBegan(const std::vector<Touch*>& touches)
{
    if (const Touch* touch = firstOf(touches); touch && !_cleanedUp) touchBegan(touch->getLocation());
}

void Level8::onTouchesEnded(const std::vector<Touch*>& touches)
{
    if (const Touch* touch = firstOf(touches); touch && !_cleanedUp) touchEnded(touch->getLocation());
}

void Level8::onTouchesCancelled(const std::vector<Touch*>&) {}

void Level8::touchBegan(const Vec2& p)
{
    // A touch inside the panel does nothing here and is left to the continue button.
    if (_panel && _panel->isVisible() && _panel->getScale() == 1 &&
        !PLUtil::rectContainsPoint(p, _panel->getBoundingBox()))
        hideProblem();
    // The same touch goes on to the balloons, so one that dismisses the panel can also pop a
    // balloon, and balloons can be popped while the panel is up.
    for (Sprite* balloon : _balloons) {
        if (!balloon) continue;
        const Size size = balloon->getContentSize();
        // Worked out in the balloon's own space and then converted, so it follows the bobbing and
        // the background's stretch. On a balloon of 100 by 200 the point is (50, 164).
        const Vec2 knot = balloon->convertToWorldSpace(Vec2(size.width * kBalloonKnot.x, size.height * kBalloonKnot.y));
        if (p.distance(knot) < kBalloonReach) balloonPopSequence(balloon);
    }
}

void Level8::touchEnded(const Vec2& p)
{
    // Comes first, so the burst appears wherever the finger lifts, on a toy or not.
    doParticleExplosionShort(p);
    if (!_stage) return;
    // A toy's bounding box is in the space of its parent, the stage, so the point has to be
    // converted before the test.
    const Vec2 onStage = _stage->convertToNodeSpace(p);
    for (SkeletonAnimation* toy : _toys) {
        // A toy with an animation on track 0 is passed over, so where two boxes overlap the touch
        // can reach the next one in the table. Only one toy answers a touch.
        if (!toy || !toy->getBoundingBox().containsPoint(onStage) || toy->getCurrent(0)) continue;
        playRandomAnimation(toy);
        return;
    }
}

// Balloons and toys ----------------------------------------------------------------------------

void Level8::balloonPopSequence(Sprite* balloon)
{
    if (!balloon || !_background) return;
    PLAudio::sharedInstance()->playEffectNoCheck(kBalloonPop);
    // Popped again on its way up: it starts again from below rather than
    // being pulled by two rises at once.
    balloon->stopActionByTag(kBalloonRiseTag);
    const float x = balloon->getPositionX();
    balloon->setVisible(false);
    // Half its height below the background's lower edge: a balloon 200 high, placed by its middle,
    // starts at -100 and is just out of the picture. The x is kept, since the balloons only move
    // up and down.
    balloon->setPosition(Vec2(x, -0.5f * balloon->getContentSize().height));
    balloon->setVisible(true);
    const Vec2 home(x, _background->getContentSize().height * kBalloonY);
    Action* rise = Sequence::create({DelayTime::create(kBalloonRisePause),
                                     EaseElasticOut::create(MoveTo::create(kBalloonRiseTime, home), kBalloonRisePeriod)});
    // Only the action with this tag is stopped by the next pop; the right balloon's bobbing has no
    // such tag and runs on.
    rise->setTag(kBalloonRiseTag);
    balloon->runAction(rise);
}

void Level8::playRandomAnimation(SkeletonAnimation* toy)
{
    if (!toy) return;
    // Tag 103 gives index 2, the dinosaur. A tag outside the table's range is refused before it
    // can index kToys.
    const int index = toy->getTag() - kFirstToyTag;
    if (index < 0 || index >= kToyCount) return;
    const Reaction& reaction = kToys[index].reactions[engine::random() % 3];
    LevelSound::play(reaction.sound);
    // Not looped: a looping animation would hold track 0, and touchEnded would pass this toy over
    // from then on.
    toy->addAnimation(0, reaction.animation, false);
}

// Only writes to the log; no step of the scene waits for these events.
void Level8::animationStateEvent(const TrackEntry& entry, AnimationEventType type, const AnimationEvent* event,
                                 int loopCount)
{
    const int track = entry.getTrackIndex();
    const char* name = entry.getAnimationName().c_str();
    switch (type) {
    case AnimationEventType::Start: log("%d start: %s", track, name); break;
    case AnimationEventType::End: log("%d end: %s", track, name); break;
    case AnimationEventType::Complete: log("%d complete: %s, %d", track, name, loopCount); break;
    case AnimationEventType::Event:
        if (event)
            log("%d event: %s, %s: %d, %f, %s", track, name, event->name.c_str(), event->intValue,
                static_cast<double>(event->floatValue), event->stringValue.c_str());
        break;
    }
}

// Shared pieces --------------------------------------------------------------------------------

void Level8::doParticleExplosion(const Vec2& point) { Celebration::explosion(*this, point); }

void Level8::doParticleExplosionShort(const Vec2& point)
{
    AudioEngine::getInstance()->playEffect(kChime, false, 1, 0, 1);
    Celebration::explosionShort(*this, point);
}

void Level8::doCelebrationSequence() { Celebration::nextBurst(*this, _visibleSize, _celebrationCount); }

void Level8::startCelebration()
{
    // Back to 0 before the first burst, because doCelebrationSequence hands the count on to
    // nextBurst.
    _celebrationCount = 0;
    doCelebrationSequence();
}

void Level8::hideSprite(Node* sprite)
{
    if (sprite) sprite->setVisible(false);
}

void Level8::removeEmitter(ParticleSystem* system) { Celebration::removeEmitter(system); }

void Level8::menuCloseCallback(Ref* sender)
{
    // No button of the finale leads anywhere: the cog is the settings menu's.
    if (auto* node = dynamic_cast<Node*>(sender)) static_cast<void>(node->getTag());
}

// Leaving --------------------------------------------------------------------------------------

void Level8::doCleanup()
{
    if (_cleanedUp) return;
    // The listeners come off before the clean-up below, so no toy can call into this layer while
    // it runs.
    dropSceneState();
    AudioEngine* audio = AudioEngine::getInstance();
    if (audio->isBackgroundMusicPlaying()) {
        audio->stopBackgroundMusic();
        audio->playBackgroundMusic(kThemeSong, true);
    }
    LevelLeaving::cleanUp(*this, _settingsMenu.get());
    _cleanedUp = true;
}

void Level8::dropSceneState()
{
    // Shared by both ways of leaving, doCleanup and cleanup.
    MenuClass::_isEndScene = false;
    for (SkeletonAnimation* toy : _toys)
        if (toy) toy->setListener(nullptr);
}

void Level8::cleanup()
{
    // The way out when doCleanup has not run, for instance if no replace event came. It detaches
    // the menu, the observer and the toys but leaves the music alone. After doCleanup only the
    // base class's part remains.
    if (!_cleanedUp) {
        if (_settingsMenu) _settingsMenu->clearCurrentLayer();
        NotificationCenter::getInstance()->removeAllObservers(this);
        dropSceneState();
        _cleanedUp = true;
    }
    Layer::cleanup();
}
