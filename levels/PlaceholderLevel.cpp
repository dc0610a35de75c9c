/*
 * Stands in for a level of any number with a title, a note and the settings menu, while keeping
 * the stored progress and the scene flow working. scene() checks the number through create(), and
 * init() then stores the entry values and builds the nodes. Two ways lead out: the continue button
 * records the level, cleans up and goes to the map, and the replace-scene notification runs the
 * clean-up alone. Both end in doCleanup(), whose flag tells cleanup() whether the ties are already
 * broken.
 */
#include "levels/PlaceholderLevel.h"

#include "app/PLAudio.h"
#include "app/PLEvents.h"
#include "app/PLKeys.h"
#include "app/PLUtil.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/UserDefault.h"
#include "levels/LevelLeaving.h"
#include "scenes/MenuClass.h"

using namespace engine;

namespace {

constexpr int kFinale = 8;
constexpr const char* kFont = "Arial-BoldMT";

const char* const kPatients[kFinale] = {"Teddy bear", "Rag doll", "Dinosaur",  "Robot",
                                         "Candy teddy", "Fire engine", "Lens creature", "Toy store"};

} // namespace

PlaceholderLevel::PlaceholderLevel() = default;

PlaceholderLevel::~PlaceholderLevel()
{
    _settingsMenu.reset();
    log("level %d placeholder deconstructor!!", _level);
}

PlaceholderLevel* PlaceholderLevel::create(int level)
{
    // Checked before anything is built, so init() can rely on a level from 1 to 8; scene() passes
    // the null on.
    if (level < 1 || level > kFinale) {
        log("PlaceholderLevel: there is no level %d", level);
        return nullptr;
    }
    return createWithInit<PlaceholderLevel>(level);
}

Scene* PlaceholderLevel::scene(int level)
{
    PlaceholderLevel* layer = create(level);
    if (!layer) return nullptr;
    Scene* scene = Scene::create();
    scene->setName("Level" + std::to_string(level));
    scene->addChild(layer);
    return scene;
}

std::string PlaceholderLevel::titleOf(int level)
{
    if (level < 1 || level > kFinale) return "";
    // Levels count from 1 and the table from 0: level 3 reads entry 2 and gives "Level 3:
    // Dinosaur".
    return "Level " + std::to_string(level) + ": " + kPatients[level - 1];
}

bool PlaceholderLevel::init(int level)
{
    if (!Layer::init()) return false;
    _level = level;
    setTag(kLayerTag);
    const Size visible = Director::getInstance()->getVisibleSize();
    UserDefault* settings = UserDefault::getInstance();

    // What a treatment scene records when it is built.
    if (!settings->getBoolForKey(PLKeys::kSoundDisabled))
        AudioEngine::getInstance()->playBackgroundMusic("audio/kw_theme_music_loop_radio.mp3", true);
    // Set even when the sound is disabled and no music was started.
    AudioEngine::getInstance()->setBackgroundMusicVolume(0.6f);
    if (level == 1) settings->setBoolForKey(PLKeys::kIntroSequenceDone, true);
    settings->setBoolForKey(PLKeys::kNextLevel, false);
    if (level == 1) settings->setBoolForKey(PLKeys::kHasPlayedBefore, true);
    // The finale gets no continue button, so recordFinished() never runs for it and its
    // progression has to be stored on entry.
    if (level == kFinale) settings->setIntegerForKey(PLKeys::kProgression, 9);
    settings->flush();

    addChild(LayerColor::create(Color4B(250, 236, 210, 255), visible.width, visible.height), -1);
    if (Label* title = Label::create(titleOf(level), kFont, 22)) {
        title->setColor(Color3B(120, 60, 40));
        title->setPosition(Vec2(visible.width / 2, visible.height * 0.6f));
        addChild(title, 1, kTitleLabelTag);
    }
    if (Label* note = Label::create("The treatment comes later", kFont, 13)) {
        note->setColor(Color3B(120, 60, 40));
        note->setPosition(Vec2(visible.width / 2, visible.height * 0.6f - 34));
        addChild(note, 1);
    }

    if (level < kFinale) {
        _nextButton = PLUtil::createMenuItemWithImage("Checklist/kw_btn_continue.png",
                                                      [this](Ref* sender) { menuCloseCallback(sender); });
        if (_nextButton) {
            _nextButton->setTag(kNextButtonTag);
            _nextButton->setPosition(Vec2(visible.width / 2, visible.height * 0.25f));
            Menu* menu = Menu::create({_nextButton});
            menu->setPosition(Vec2(0, 0));
            addChild(menu, 2, kNextMenuTag);
        }
    }

    // Covers exits that bypass the continue button; doCleanup() also removes this observer.
    NotificationCenter::getInstance()->addObserver(this, PLEvents::kReplaceSceneCalled,
                                                   [this](Ref*) { doCleanup(); });
    _settingsMenu = MenuClass::create();
    if (_settingsMenu) _settingsMenu->createMenu(this, visible);
    scheduleUpdate();
    return true;
}

// PLAudio is advanced from here each frame until the clean-up unschedules the update.
void PlaceholderLevel::update(float dt) { PLAudio::sharedInstance()->update(dt); }

void PlaceholderLevel::menuCloseCallback(Ref* sender)
{
    auto* node = dynamic_cast<Node*>(sender);
    // A null sender or one that is not a Node fails the cast and is ignored, as is any other tag.
    if (!node || node->getTag() != kNextButtonTag) return;
    PLAudio::sharedInstance()->playEffectNoCheck("UI_ButtonPush.mp3");
    goToNextScene();
}

void PlaceholderLevel::goToNextScene()
{
    // Recorded before doCleanup() so that its flush writes the new values; the map comes last
    // because the clean-up removes all running actions, which would include those of a transition
    // already under way.
    LevelLeaving::recordFinished(_level);
    doCleanup();
    LevelLeaving::toMap();
}

void PlaceholderLevel::doCleanup()
{
    LevelLeaving::cleanUp(*this, _settingsMenu.get());
    _cleanedUp = true;
}

void PlaceholderLevel::cleanup()
{
    // Reached without doCleanup() when the layer is torn down some other way; the menu and the
    // notification centre must still let go of it.
    if (!_cleanedUp) {
        if (_settingsMenu) _settingsMenu->clearCurrentLayer();
        NotificationCenter::getInstance()->removeAllObservers(this);
    }
    Layer::cleanup();
}
