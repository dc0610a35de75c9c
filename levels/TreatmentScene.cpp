/*
 * Runs one treatment level from a data sheet: initWithSheet() builds the scene, a diagnosis pop-up
 * opens play, and touches then pick tools from the tray and drag them over the patient. A touch is
 * offered to the mechanisms first, then to the level's mode hooks, and last to the shared tool
 * handling. _mode steers this: kModeBusy shuts the handling off while a tool flies back, and a
 * negative mode lets update() look for finished tasks. Once the tasks are done, doEndSequence()
 * celebrates, and the next button leads to the map. Teardown comes through doCleanup() or
 * cleanup(), with _cleanedUp as their shared guard.
 */
#include "levels/TreatmentScene.h"

#include "levels/Celebration.h"
#include "levels/LevelLeaving.h"
#include "levels/LevelSound.h"
#include "levels/PopUp.h"

#include "app/PLAudio.h"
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
#include "engine/base/Random.h"
#include "engine/director/Director.h"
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
#include "engine/skeleton/Bone.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/UserDefault.h"
#include "platform/AnalyticX.h"
#include "platform/PLAdMobWrapper.h"
#include "scenes/MenuClass.h"
#include "widgets/PLChecklist.h"
#include "widgets/PLInstructionManager.h"
#include "widgets/PLProgressTimer.h"
#include "widgets/PLSpineSprite.h"
#include "widgets/PLTray.h"

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

constexpr float kMusicVolume = 0.6f;
constexpr float kArrowFade = 0.6f;
// Counted from the start of the fade-in, since both actions run side by side: the arrow stands at
// full opacity for 1.9 - 0.6 = 1.3 s before it fades.
constexpr float kArrowShown = 1.9f;
constexpr float kNextButtonScale = 1.1f;
constexpr float kNextButtonPulse = 0.3f;
// Eye following: how far the eyes turn, how much.
constexpr float kEyeReachX = 165;
// A limit for downward looks alone; upwards the offset keeps growing with the height of the touch.
constexpr float kEyeReachDown = -180;
// Turns a distance on the screen into pupil travel: the 165 sideways limit gives 8.25 units, the
// 180 downward limit 9.
constexpr float kEyeDivisor = 20;

UserDefault* settings() { return UserDefault::getInstance(); }

} // namespace

TreatmentScene::TreatmentScene() = default;

TreatmentScene::~TreatmentScene()
{
    // The strong references are dropped ahead of the log line, so the message marks a point where
    // this layer has already let go of them.
    _settingsMenu.reset();
    _toolsLayer.reset();
    _boundSprites.clear();
    if (!_sheet.destructorMessage.empty()) log("%s", _sheet.destructorMessage.c_str());
}

Scene* TreatmentScene::wrapInScene(TreatmentScene* layer, int number)
{
    // Null passes through, so a level that failed to build gives no scene rather than an empty
    // one.
    if (!layer) return nullptr;
    Scene* scene = Scene::create();
    scene->setName("Level" + std::to_string(number));
    scene->addChild(layer);
    return scene;
}

// Set-up ---------------------------------------------------------------------------------

bool TreatmentScene::initWithSheet(LevelSheet sheet)
{
    // The order of the steps matters: the tray must exist before the checklist and the buttons,
    // which read it, and the skeleton before the shadow and the pupils. A missing tray or patient
    // ends the set-up with false.
    if (!Layer::init()) return false;
    _sheet = std::move(sheet);
    setTag(kLayerTag);

    const SetUpSwitches& setUp = _sheet.setUp;
    // With the switch on, a player without the stored flag gets no request here, and the write of
    // that flag near the end of set-up is skipped too.
    if (!setUp.bannerOnlyWhenPlayedBefore || settings()->getBoolForKey(PLKeys::kHasPlayedBefore))
        PLAdMobWrapper::sharedInstance()->setWillShowBannerAd(true);
    AudioEngine* audio = AudioEngine::getInstance();
    const bool music = !settings()->getBoolForKey(PLKeys::kSoundDisabled);
    if (music) audio->playBackgroundMusic(kRadioTheme, true);
    // The volume is set even with sound disabled, unless the switch ties it to the music.
    if (music || !setUp.musicVolumeOnlyWithMusic) audio->setBackgroundMusicVolume(kMusicVolume);

    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    const float W = _visibleSize.width;
    const float H = _visibleSize.height;
    // Levels with storeOnlyNextLevel leave the intro flag as it is, while "NextLevel" is cleared
    // in either case. The flush asks for the values to be written out now rather than at some
    // later save.
    if (!setUp.storeOnlyNextLevel) settings()->setBoolForKey(PLKeys::kIntroSequenceDone, true);
    settings()->setBoolForKey(PLKeys::kNextLevel, false);
    settings()->flush();

    if (Sprite* background = Sprite::create(_sheet.background)) {
        background->setAnchorPoint(Vec2(0, 0));
        background->setPosition(Vec2(0, 0));
        const Size size = background->getContentSize();
        // Each axis is stretched separately and never shrunk: an image 768 high in a view 800 high
        // gets 800 / 768, about 1.04, while a larger image keeps its size and runs past the edge.
        // The test for a positive size keeps a zero out of the division.
        if (size.height > 0 && H > size.height) background->setScaleY(H / size.height);
        if (size.width > 0 && W > size.width) background->setScaleX(W / size.width);
        addChild(background);
    }
    loadSheets();

    _tray = PLTray::create(_sheet.trayIcons, static_cast<int>(_sheet.trayIcons.size()));
    if (!_tray) {
        log("TreatmentScene: level %d has no tray", _sheet.number);
        return false;
    }
    // Starts far to the left, for instance at (-752, 114) in a 1024 x 768 view. slideTrayIn()
    // later changes x and keeps this y, so the height chosen here is the one used in play.
    _tray->setPosition(Vec2(-W / 2 - 240, H / 2 - 270));
    _tray->setName("tray");
    addChild(_tray, kTrayZ);

    // Has to exist before addTools() runs in either of its two places, since the tool sprites
    // become children of this layer.
    _toolsLayer = Layer::create();
    _toolsLayer->setName("tools");
    addChild(_toolsLayer.get(), kToolsZ);

    _settingsMenu = MenuClass::create();
    if (_settingsMenu) {
        _settingsMenu->setTag(kSettingsMenuTag);
        _settingsMenu->createMenu(this, _visibleSize);
    }

    _skeleton = SkeletonAnimation::createWithFile(_sheet.skeletonFile, _sheet.atlasFile, _sheet.skeletonScale);
    if (!_skeleton) {
        log("TreatmentScene: level %d has no patient", _sheet.number);
        return false;
    }
    // The listener captures this layer, so dropLevelState() clears it at teardown; a skeleton that
    // outlived the layer would otherwise call into a dead object.
    _skeleton->setListener([this](SkeletonAnimation* s, const TrackEntry& entry, AnimationEventType type,
                                  const AnimationEvent* event, int loops) {
        animationStateEvent(s, entry, type, event, loops);
    });
    _skeleton->setPosition(Vec2(W / 2, H / 2) + _sheet.skeletonOffset);
    _skeleton->setName("patient");
    addChild(_skeleton, kSkeletonZ);
    // The two lists go on separate tracks, so they play together, while the names within one list
    // play one after another, each without looping. Idle animations later take over track 1.
    for (const std::string& name : _sheet.startTrack0) _skeleton->addAnimation(0, name, false);
    for (const std::string& name : _sheet.startTrack1) _skeleton->addAnimation(1, name, false);
    _canPlay = true;
    _currentIdleName = _sheet.startTrack0.empty() ? std::string() : _sheet.startTrack0.front();

    if (!_sheet.shadow.empty())
        if ((_shadow = Sprite::create(_sheet.shadow))) {
            _shadow->setPosition(_skeleton->getPosition());
            addChild(_shadow, kSkeletonZ - 1);
        }
    // The switch picks one of two moments for the tools and injuries. When addInjuries() runs
    // here, the progress bar, instruction, checklist and buttons do not exist yet, so work that
    // needs them belongs in addExtras(), which comes after both moments.
    if (setUp.toolsBeforeProgressBar) {
        addTools();
        addInjuries();
    }

    _progressBar = PLProgressTimer::create(kProgressFill, kProgressFrame, Vec2(W / 2 + 16, 15));
    if (_progressBar) {
        _progressBar->setName("progress");
        addChild(_progressBar, kProgressZ);
    }

    if ((_arrow = Sprite::create(kArrow))) {
        _arrow->setVisible(false);
        _arrow->setPosition(Vec2(W / 2, H / 2));
        _arrow->setName("arrow");
        addChild(_arrow, kArrowZ);
    }

    addPupils();

    _instruction = PLInstructionManager::create(_sheet.firstInstruction, Vec2(0.55f * W, 0.15f * H));
    if (_instruction) {
        const Size size = _instruction->getContentSize();
        // Replaces the place handed to create(), because this one depends on the size, which can
        // be read only once the object exists. A width of 300 in a view 1024 wide gives x = 1024 -
        // 156 = 868.
        _instruction->setPosition(Vec2(W - 0.52f * size.width, size.height));
        _instruction->setName("instruction");
        addChild(_instruction, kToolsZ - 1);
    }

    _checklist = PLChecklist::create(_tray, _sheet.trayIcons, static_cast<int>(_sheet.trayIcons.size()));
    if (_checklist) {
        _checklist->setPosition(Vec2(0, 0));
        _checklist->setDelegate(this);
        _checklist->setName("checklist");
        addChild(_checklist, kChecklistZ);
    }

    _checklistButton = PLUtil::createMenuItemWithImage(kChecklistButton, [this](Ref*) {
        if (_checklist && !_cleanedUp) _checklist->showChecklist();
    });
    _nextButton = PLUtil::createMenuItemWithImage(kNextButton, [this](Ref* sender) { menuCloseCallback(sender); });
    std::vector<MenuItem*> buttons;
    if (_checklistButton) {
        _checklistButton->setPosition(Vec2(_tray->getPositionX(), H / 2 + 192));
        _checklistButton->setName("checklist button");
        buttons.push_back(_checklistButton);
    }
    if (_nextButton) {
        // With the last tray button at y = 200 and a next button 100 high, the next button gets y
        // = 150. A tray without buttons makes last -1, and lastY then falls back to 0.
        const int last = _tray->getButtonCount() - 1;
        const float lastY = last >= 0 ? _tray->getButton(last)->getPositionY() : 0;
        _nextButton->setPosition(Vec2(W / 2, lastY - _nextButton->getContentSize().height / 2));
        // Scale 0 keeps the button out of sight until showNextButton() enlarges it. The tag below
        // is what menuCloseCallback() recognises it by.
        _nextButton->setScale(0);
        _nextButton->setTag(kNextButtonTag);
        _nextButton->setName("next");
        buttons.push_back(_nextButton);
    }
    Menu* buttonMenu = Menu::createWithArray(buttons);
    buttonMenu->setPosition(Vec2(0, 0));
    addChild(buttonMenu, kButtonsZ);
    _levelEnded = false;

    if ((_diagnosisPanel = Sprite::create(_sheet.diagnosis))) {
        _diagnosisPanel->setPosition(Vec2(W / 2, H / 2));
        // The growth needs a start at 0, and the touch code takes the pop-up as open only at a
        // scale of exactly 1.
        _diagnosisPanel->setScale(0);
        _diagnosisPanel->setVisible(false);
        _diagnosisPanel->setName("diagnosis");
        addChild(_diagnosisPanel, kDiagnosisZ);
    }
    // The heading sits on the panel's top edge and the continue button on its bottom edge: a panel
    // 400 high in a view 768 high puts them at y = 584 and y = 184. Without a panel both land in
    // the middle.
    const float panelHalf = _diagnosisPanel ? _diagnosisPanel->getContentSize().height / 2 : 0;
    if ((_diagnosisText = Sprite::create(kDiagnosisText))) {
        _diagnosisText->setPosition(Vec2(W / 2, H / 2 + panelHalf));
        _diagnosisText->setScale(0);
        _diagnosisText->setVisible(false);
        addChild(_diagnosisText, kDiagnosisZ);
    }
    _continueButton = PLUtil::createMenuItemWithImage(kContinueButton, [this](Ref*) { hideProblem(); });
    if (_continueButton) {
        _continueButton->setPosition(Vec2(W / 2, H / 2 - panelHalf));
        _continueButton->setScale(0);
        _continueButton->setName("continue");
        Menu* continueMenu = Menu::create({_continueButton});
        continueMenu->setPosition(Vec2(0, 0));
        addChild(continueMenu, kDiagnosisZ);
    }

    // The scene is dark from the start, although the pop-up itself waits for kCelebrationDelay;
    // hideProblem() lifts the layer. One step below the checklist in z, it does not dim the
    // checklist.
    _darkLayer = PopUp::createDarkLayer(_visibleSize);
    _darkLayer->setName("dark");
    addChild(_darkLayer, kChecklistZ - 1);

    if (!setUp.toolsBeforeProgressBar) {
        addTools();
        addInjuries();
    }
    addExtras();

    if (setUp.resetToolAtSetUp) resetTool();
    scheduleOnce([this](float) { showProblem(); }, kCelebrationDelay, "showProblem");

    // Observers are registered after the last return that reports a failure, so a level that could
    // not be built leaves none behind. Their callbacks capture this layer and must be gone before
    // it is.
    NotificationCenter* events = NotificationCenter::getInstance();
    if (setUp.parentalGate) {
        PLParentalGate::sharedInstance()->setParentLayer(this);
        events->addObserver(this, PLEvents::kSwipeValid, [this](Ref*) { gotValidSwipe(0); });
    }
    events->addObserver(this, PLEvents::kReplaceSceneCalled, [this](Ref*) { doCleanup(); });
    events->addObserver(this, PLEvents::kTextureCachePurged, [this](Ref*) { reloadTextures(); });
    events->addObserver(this, PLEvents::kWillEnterForeground, [this](Ref*) { reloadTextures(); });

    // Fingers arrive as a group in one call; onTouchesBegan() chooses the one to follow by its id.
    setTouchMode(TouchMode::AllAtOnce);
    setTouchEnabled(true);
    scheduleUpdate();

    if (!setUp.bannerOnlyWhenPlayedBefore) {
        settings()->setBoolForKey(PLKeys::kHasPlayedBefore, true);
        settings()->flush();
    }
    AnalyticX::firebaseLogEvent("Entered_Level_" + std::to_string(_sheet.number));
    PLAdMobWrapper::sharedInstance()->showBannerAd(PLAdMobWrapper::kBannerPositionTop);
    return true;
}

// reloadTextures() calls this again during play, so it has to stay repeatable: it adds frames to
// the cache and creates no nodes.
void TreatmentScene::loadSheets()
{
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    for (const std::string& sheet : _sheet.sheets) frames->addSpriteFramesWithFile(sheet);
    if (Util::kHighResAssets)
        for (const std::string& sheet : _sheet.highResolutionSheets) frames->addSpriteFramesWithFile(sheet);
}

void TreatmentScene::addPupils()
{
    // followEyes() adds its offset to this stored rest position rather than to the current one, so
    // repeated moves do not pile up. A bone that is not found leaves a null pointer, and that eye
    // is then skipped.
    if (!_sheet.leftPupil.empty() && (_leftPupil = _skeleton->findBone(_sheet.leftPupil)))
        _leftPupilRest = _leftPupil->getPosition();
    if (!_sheet.rightPupil.empty() && (_rightPupil = _skeleton->findBone(_sheet.rightPupil)))
        _rightPupilRest = _rightPupil->getPosition();
}

void TreatmentScene::addTools()
{
    // The sheet gives the waiting place as fractions of the view: (1.5, 0.5) in 1024 x 768 becomes
    // (1536, 384).
    const Vec2 waitAt(_visibleSize.width * _sheet.toolsWaitAt.x, _visibleSize.height * _sheet.toolsWaitAt.y);
    int tag = 0;
    for (const ToolSprite& tool : _sheet.tools) {
        // Entries that are skipped count too, so a tag is the tool's place in the sheet, starting
        // at 1. If the second of three tools has no image, the sprites get tags 1 and 3.
        // pickFromTray() finds a tool by the tag of its tray button, so reordering the sheet
        // changes which tool a button brings.
        ++tag;
        if (tool.image.empty()) continue;
        Sprite* sprite = Sprite::create(tool.image);
        if (!sprite) continue;
        sprite->setAnchorPoint(tool.anchor);
        sprite->setRotation(tool.rotation);
        sprite->setPosition(waitAt);
        _toolsLayer->addChild(sprite, tool.z, tag);
    }
}

Sprite* TreatmentScene::getToolSprite(int tag) const
{
    // Null when there is no tools layer, no child has the tag, or the child is not a Sprite.
    return dynamic_cast<Sprite*>(_toolsLayer ? _toolsLayer->getChildByTag(tag) : nullptr);
}

// Small shared operations ------------------------------------------------------------------

void TreatmentScene::resetTool()
{
    _currentTool = nullptr;
    // -1 stands for no tray button. replaceButton() still needs the old index, so this must run
    // after it.
    _currentButtonIndex = -1;
}

void TreatmentScene::hideSprite(Node* sprite)
{
    if (sprite) sprite->setVisible(false);
}

void TreatmentScene::removeEmitter(ParticleSystem* system) { Celebration::removeEmitter(system); }

void TreatmentScene::reloadTextures()
{
    // While the background flag is set nothing is loaded. The foreground observer calls this
    // again, and the sheets load then if the flag has been cleared by that time.
    if (settings()->getBoolForKey(PLKeys::kAppInBackground)) {
        log("RELOAD TEXTURES CALLED BUT IN BACKGROUND!!");
        return;
    }
    loadSheets();
    log("RELOADING SPRITE CACHE AFTER PURGE CLEAN UP!!");
}

void TreatmentScene::gotValidSwipe(int itemId) { log("GOT VALID SWIPE - PARENTLAYER with ID %d", itemId); }

bool TreatmentScene::isToolParkedMode(int mode) const
{
    return std::find(_sheet.toolParkedModes.begin(), _sheet.toolParkedModes.end(), mode) !=
           _sheet.toolParkedModes.end();
}

void TreatmentScene::playSoundLine(const SoundLine& line) { LevelSound::play(line); }

Vec2 TreatmentScene::worldPositionOf(const Node* node)
{
    // A position is given in the parent's space, so the parent converts it; using the node's own
    // conversion would apply its transform on top. Null gives (0, 0), and a node without a parent
    // its plain position.
    if (!node) return Vec2();
    const Node* parent = node->getParent();
    return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

Vec2 TreatmentScene::skeletonToWorld(const Vec2& point) const
{
    return _skeleton ? _skeleton->convertToWorldSpace(point) : point;
}

void TreatmentScene::bindSprite(PLSpineSprite* sprite)
{
    if (!sprite) return;
    // A sprite listed twice would be updated twice a frame. The list holds a reference, so a bound
    // sprite stays alive until it is unbound or the level is destroyed.
    for (const auto& bound : _boundSprites)
        if (bound.get() == sprite) return;
    _boundSprites.emplace_back(sprite);
}

void TreatmentScene::unbindSprite(PLSpineSprite* sprite)
{
    // Gives up the reference taken by bindSprite(). That may have been the last one, so the caller
    // needs its own if it goes on using the sprite.
    _boundSprites.erase(std::remove_if(_boundSprites.begin(), _boundSprites.end(),
                                       [sprite](const RefPtr<PLSpineSprite>& s) { return s.get() == sprite; }),
                        _boundSprites.end());
}

bool TreatmentScene::skeletonHasTag(int tag) const
{
    if (!_skeleton) return false;
    for (Node* child : _skeleton->getChildren())
        if (child->getTag() == tag) return true;
    return false;
}

// Diagnosis pop-up ---------------------------------------------------------------------------

void TreatmentScene::showProblem()
{
    AudioEngine::getInstance()->setBackgroundMusicVolume(_sheet.diagnosisMusicVolume);
    // The panel takes 0.6 s and the other pieces 0.9 s, while hideProblem() tests the panel alone,
    // so the pop-up can be closed while the heading and the button are still settling.
    PopUp::grow(_diagnosisPanel, PopUp::kPanelGrow);
    PopUp::grow(_diagnosisText, PopUp::kPieceGrow);
    PopUp::grow(_continueButton, PopUp::kPieceGrow);
}

void TreatmentScene::hideProblem()
{
    // The elastic growth swings around 1 and rests there at its end, so this turns away taps while
    // the panel is still growing or already shrinking. Changing the panel's final scale means
    // changing this test and the one in touchBegan().
    if (!_diagnosisPanel || _diagnosisPanel->getScale() != 1) return;
    PLAudio::sharedInstance()->playEffectNoCheck(kButtonPush);
    for (Node* node : {static_cast<Node*>(_diagnosisPanel), static_cast<Node*>(_diagnosisText),
                       static_cast<Node*>(_continueButton)})
        PopUp::shrink(node);
    if (_sheet.trayInAfterDiagnosis) slideTrayIn();
    playOpening();
    // Two gates open for idle animations: _canPlayIdle says that a new one may start, _idleAllowed
    // that the timer may ask for one. Restarting the timer puts the first idle more than
    // kIdleInterval away.
    _canPlayIdle = true;
    _idleAllowed = true;
    _idleElapsed = 0;
    PopUp::lift(_darkLayer);
}

void TreatmentScene::slideTrayIn()
{
    // Tray and checklist button are sent to the same x, so they line up: a button 120 wide puts
    // both at 72. Each keeps its own y.
    const float buttonWidth = _checklistButton ? _checklistButton->getContentSize().width : 0;
    _tray->appear(Vec2(0.6f * buttonWidth, _tray->getPositionY()));
    if (_checklistButton)
        _checklistButton->runAction(EaseIn::create(
            MoveTo::create(kReturnTime, Vec2(0.6f * buttonWidth, _checklistButton->getPositionY())), 1));
}

void TreatmentScene::playOpening()
{
    // Added to the queue rather than set, so start animations still on track 0 play out first.
    if (!_sheet.openingAnimation.empty()) queueAnimation(_sheet.openingAnimation);
    playSoundLine(_sheet.openingVoice);
    if (_sheet.openingSetsIdleName) _currentIdleName = _sheet.openingAnimation;
}

// Tools ----------------------------------------------------------------------------------------

Vec2 TreatmentScene::trayPointOf(int buttonIndex) const
{
    Sprite* button = _tray->getButton(buttonIndex);
    // The button's y is relative to the tray, so the tray's position is added below. A tray at
    // (72, 114) with a button at y = 300 and 80 high gives (72, 374). With no button the result is
    // the tray's own position.
    const float y = button ? button->getPositionY() - button->getContentSize().height / 2 : 0;
    return _tray->getPosition() + Vec2(0, y);
}

void TreatmentScene::getCurrentTool(int tag)
{
    Sprite* tool = getToolSprite(tag);
    if (!tool) return;
    setCurrentTool(tool, _currentButtonIndex);
    // A move or scaling left on the tool would go on overwriting the position and scale set next.
    tool->stopAllActions();
    tool->setPosition(trayPointOf(_currentButtonIndex));
    tool->setScale(1);
    tool->setVisible(true);
}

void TreatmentScene::setCurrentTool(Node* tool, int buttonIndex)
{
    _currentTool = tool;
    _currentButtonIndex = buttonIndex;
}

void TreatmentScene::returnToOrigin()
{
    // Touches find this mode and turn back early until the last step of the return calls
    // resetMode().
    _mode = kModeBusy;
    if (_currentTool) {
        Node* tool = _currentTool;
        // The move and the shrinking run side by side for the same time. The second action also
        // does the bookkeeping: the tray button gets its picture back at the start, while the
        // index is still valid, and tool and mode are reset once the tool has shrunk to nothing.
        // The target point is worked out now, so clearing the index later does not affect the
        // flight.
        tool->runAction(EaseExponentialInOut::create(MoveTo::create(kReturnTime, trayPointOf(_currentButtonIndex))));
        tool->runAction(Sequence::create({
            CallFunc::create([this] { replaceButton(); }),
            EaseExponentialInOut::create(ScaleTo::create(kReturnTime, 0)),
            CallFunc::create([this] {
                resetTool();
                resetMode();
            }),
        }));
    } else {
        // Nothing flies back: the return is over at once.
        replaceButton();
        resetTool();
        resetMode();
    }
    // pickFromTray() turned idles off; with all tasks complete they stay off for the end sequence.
    if (!_tray->isAllTasksComplete()) _idleAllowed = true;
}

void TreatmentScene::replaceButton() { _tray->replaceTexture(_currentButtonIndex); }

void TreatmentScene::pickFromTray(const Vec2& p)
{
    // The button boxes are in the tray's space and p is a touch location, so each box is carried
    // over to world space before the test.
    const AffineTransform toWorld = _tray->nodeToWorldTransform();
    for (int k = 0; k < _tray->getButtonCount(); ++k) {
        Sprite* button = _tray->getButton(k);
        if (!PLUtil::rectContainsPoint(p, toWorld.applyToRect(button->getBoundingBox()))) continue;
        PLAudio::sharedInstance()->playEffectNoCheck(kTrayClick);
        _tray->changeTexture(kBlankButton, k);
        // Must be stored before getCurrentTool(), which reads it to place the tool. It also tells
        // replaceButton() later which blanked button to restore.
        _currentButtonIndex = k;
        const int tag = button->getTag();
        getCurrentTool(tag);
        _idleAllowed = false;
        if (_sheet.pickSetsBlinkIdle) _currentIdleName = _sheet.idle.blink;
        if (_progressBar) _progressBar->setPercentage(0);
        // Mechanisms hear of the pick after the tool is placed and the bar is back at 0, so what
        // they set here is not overwritten by those steps.
        for (auto& mechanism : _mechanisms) mechanism->toolPicked(tag);
        showToolHint(tag);
    }
}

// Touches ----------------------------------------------------------------------------------------

void TreatmentScene::onTouchesBegan(const std::vector<Touch*>& touches)
{
    // One finger is followed at a time, and -1 means none. If finger 0 holds a tool, a second
    // finger is ignored until finger 0 lifts or is cancelled.
    if (_cleanedUp || touches.empty() || _finger != -1) return;
    _finger = touches.front()->getId();
    touchBegan(touches.front()->getLocation());
}

namespace {
const Touch* followed(const std::vector<Touch*>& touches, int finger)
{
    for (const Touch* touch : touches)
        if (touch->getId() == finger) return touch;
    return nullptr;
}
} // namespace

void TreatmentScene::onTouchesMoved(const std::vector<Touch*>& touches)
{
    if (_cleanedUp) return;
    if (const Touch* touch = followed(touches, _finger)) touchMoved(touch->getLocation());
}

void TreatmentScene::onTouchesEnded(const std::vector<Touch*>& touches)
{
    if (_cleanedUp) return;
    const Touch* touch = followed(touches, _finger);
    if (!touch) return;
    // Freed before the release is handled, so a new touch can be followed whatever touchEnded()
    // does.
    _finger = -1;
    touchEnded(touch->getLocation());
}

// A cancelled touch takes the path of a lifted finger, so a tool in hand can fly back instead of
// being left where it was.
void TreatmentScene::onTouchesCancelled(const std::vector<Touch*>& touches) { onTouchesEnded(touches); }

void TreatmentScene::touchBegan(const Vec2& p)
{
    // Closing the pop-ups comes before the busy test, so it works while a tool is flying back. The
    // tap is not used up by it and goes on to the steps below.
    if (_checklist && _checklist->getCard()->isVisible() &&
        !PLUtil::rectContainsPoint(p, _checklist->getCard()->getBoundingBox()))
        _checklist->hideChecklist();
    if (_diagnosisPanel && _diagnosisPanel->isVisible() && _diagnosisPanel->getScale() == 1 &&
        !PLUtil::rectContainsPoint(p, _diagnosisPanel->getBoundingBox()))
        hideProblem();
    if (_sheet.tapHidesInstruction && _instruction && PLUtil::rectContainsPoint(p, _instruction->getBoundingBox()))
        _instruction->hide();

    if (_mode == kModeBusy) return;
    // The first taker wins: true from a mechanism or from the mode hook ends the handling. The
    // tray comes last, and in modes below 1 only, so a level that is in the middle of a step
    // cannot pick another tool there.
    for (auto& mechanism : _mechanisms)
        if (mechanism->touchBegan(p)) return;
    if (modeTouchBegan(p)) return;
    if (_mode < 1) pickFromTray(p);
}

void TreatmentScene::touchMoved(const Vec2& p)
{
    // The eyes and anyTouchMoved() get the point before the busy test, so the patient keeps
    // watching the finger while a tool returns.
    followEyes(p);
    anyTouchMoved(p);
    if (_mode == kModeBusy) return;
    for (auto& mechanism : _mechanisms)
        if (mechanism->touchMoved(p)) return;
    if (modeTouchMoved(p)) return;
    if (!_currentTool) return;
    if (!isToolParkedMode(_mode)) _currentTool->setPosition(p);
    // Read before the loop because a mechanism may drop the current tool in toolMoved(); the null
    // test after the loop is there for the same reason. In a parked mode the tool stays put, yet
    // the moves are still reported.
    const int tag = _currentTool->getTag();
    for (auto& mechanism : _mechanisms) mechanism->toolMoved(tag, p);
    if (_currentTool) toolMoved(tag, p);
}

void TreatmentScene::touchEnded(const Vec2& p)
{
    if (_mode == kModeBusy) return;
    for (auto& mechanism : _mechanisms)
        if (mechanism->touchEnded(p)) return;
    if (modeTouchEnded(p)) return;
    // The mode is tested again because the hooks above may have changed it even while returning
    // false. Without this, a return they had started would be started a second time.
    if (_mode == kModeBusy || isToolParkedMode(_mode) || !_currentTool) return;
    if (_instruction) _instruction->hide();
    const int tag = _currentTool->getTag();
    // The mechanisms hear of the release first, then the level; the return comes last because it
    // switches the mode to busy and goes on to clear the tool.
    for (auto& mechanism : _mechanisms) mechanism->toolReleased(tag);
    toolReleased(tag);
    returnToOrigin();
}

// Animations -------------------------------------------------------------------------------------

void TreatmentScene::playAnimation(const std::string& name)
{
    // The permission is used up by the call: further calls do nothing until _canPlay is set again.
    // playAnimationNoWait() neither asks for it nor clears it.
    if (!_canPlay) return;
    _canPlay = false;
    _skeleton->setAnimation(0, name, false);
}

void TreatmentScene::playAnimationNoWait(const std::string& name) { _skeleton->setAnimation(0, name, false); }

// Waits behind what track 0 already holds, whereas playAnimationNoWait() replaces it.
// completeTask() uses both, so the happy reaction starts at once and the sad return follows it.
void TreatmentScene::queueAnimation(const std::string& name) { _skeleton->addAnimation(0, name, false); }

void TreatmentScene::playIdleAnimation()
{
    if (!_canPlayIdle) return;
    // An End event from the skeleton, on whichever track, opens this gate again.
    _canPlayIdle = false;
    const IdleNames& idle = _sheet.idle;
    // The current name is compared over its own length with each candidate.
    auto startsAs = [this](const std::string& candidate) {
        // True when the candidate begins with the current name. A current "sigh" would match both
        // "sigh" and "sigh_loop", while "sigh_loop" would match just the latter; an empty current
        // name matches nothing.
        return !_currentIdleName.empty() && candidate.compare(0, _currentIdleName.size(), _currentIdleName) == 0;
    };
    std::string choice;
    if (startsAs(idle.sigh) || startsAs(idle.sighLoop)) {
        // Once sighing, the patient either goes on with the loop or leaves through the outro, at
        // even odds on each turn. From other states the head turn, the blink and the sigh are
        // equally likely.
        choice = (engine::random() & 1) ? idle.sighOutro : idle.sighLoop;
    } else {
        switch (engine::random() % 3) {
        case 0: choice = idle.headTurn; break;
        case 1: choice = idle.blink; break;
        default: choice = idle.sigh; break;
        }
    }
    // Track 1 lets the idle play over whatever track 0 is doing.
    _skeleton->setAnimation(1, choice, false);
    _currentIdleName = choice;
}

void TreatmentScene::animationStateEvent(SkeletonAnimation*, const TrackEntry& entry, AnimationEventType type,
                                         const AnimationEvent*, int loopCount)
{
    if (_cleanedUp) return;
    switch (type) {
    case AnimationEventType::Start: onAnimationStarted(entry.getAnimationName()); break;
    case AnimationEventType::End: _canPlayIdle = true; break;
    case AnimationEventType::Complete:
        log("level %d: %s complete (%d)", _sheet.number, entry.getAnimationName().c_str(), loopCount);
        break;
    case AnimationEventType::Event: log("level %d: event in %s", _sheet.number, entry.getAnimationName().c_str()); break;
    }
}

void TreatmentScene::onAnimationStarted(const std::string& name)
{
    // The search does not stop at a match, so an animation listed twice starts both sounds.
    for (const AnimationVoice& voice : _sheet.animationVoices)
        if (voice.animation == name) playSoundLine(voice.sound);
}

void TreatmentScene::followEyes(const Vec2& p)
{
    if (!_leftPupil && !_rightPupil) return;
    const Vec2 reference(_skeleton->getPositionX(), _visibleSize.height / 2 + _sheet.eyeReferenceAbove);
    const float dx = std::clamp(p.x - reference.x, -kEyeReachX, kEyeReachX);
    const float dy = std::max(p.y - reference.y, kEyeReachDown);
    // When the bone's axes do not follow the screen, up on the screen is the bone's +x and right
    // is its -y. A touch 100 to the right and 40 above the reference gives (5, 2) in the first
    // case and (2, -5) in the second.
    const Vec2 offset = _sheet.pupilAxesFollowScreen ? Vec2(dx / kEyeDivisor, dy / kEyeDivisor)
                                                     : Vec2(dy / kEyeDivisor, -dx / kEyeDivisor);
    if (_leftPupil) _leftPupil->setPosition(_leftPupilRest + offset);
    if (_rightPupil) _rightPupil->setPosition(_rightPupilRest + offset);
}

// Hints ---------------------------------------------------------------------------------------------

void TreatmentScene::appearArrow(const Vec2& p)
{
    if (!_arrow) return;
    // An earlier hint may still have its delay and fade-out pending, which would hide the arrow
    // soon after it is shown again.
    _arrow->stopAllActions();
    _arrow->setOpacity(0);
    _arrow->setVisible(true);
    _arrow->runAction(FadeIn::create(kArrowFade));
    _arrow->setPosition(p);
}

void TreatmentScene::disappearArrow()
{
    if (!_arrow) return;
    _arrow->setFlippedX(false);
    _arrow->setFlippedY(false);
    _arrow->runAction(Sequence::create({FadeOut::create(kArrowFade), Hide::create()}));
}

void TreatmentScene::pointArrowAt(const Vec2& worldPoint)
{
    // Must come before the timed fade is added, since appearArrow() stops the arrow's actions and
    // would cancel it.
    appearArrow(worldPoint);
    if (_arrow)
        _arrow->runAction(
            Sequence::create({DelayTime::create(kArrowShown), CallFunc::create([this] { disappearArrow(); })}));
}

void TreatmentScene::pointArrowAtEach(int tag, const Vec2& fraction)
{
    if (!_skeleton) return;
    for (Node* injury : _skeleton->getChildren()) {
        if (injury->getTag() != tag) continue;
        const Size size = injury->getContentSize();
        // The fraction is taken of the injury's own size and added in the skeleton's space: (0.5,
        // 0) on an injury 80 wide moves the point by 40 before it is converted to world space.
        pointArrowAt(skeletonToWorld(injury->getPosition() + Vec2(fraction.x * size.width, fraction.y * size.height)));
    }
}

void TreatmentScene::showInstruction(const std::string& image)
{
    // While an instruction is on show, a new one is dropped, not kept for later.
    if (!_instruction || _instruction->isShown()) return;
    _instruction->change(image);
    _instruction->appear();
}

// Bursts and celebrations -------------------------------------------------------------------

void TreatmentScene::burst(const Vec2& point, float life, bool withSound)
{
    Celebration::burst(*this, point, life, withSound);
}

void TreatmentScene::doParticleExplosion(const Vec2& point) { burst(point, 1.2f, true); }

void TreatmentScene::doParticleExplosionShort(const Vec2& point)
{
    // The level's own sound is played here, so burst() is told to play none; an empty name leaves
    // the burst silent.
    if (!_sheet.shortBurstSound.empty()) AudioEngine::getInstance()->playEffect(_sheet.shortBurstSound);
    burst(point, 0, false);
}

void TreatmentScene::doChecklistCelebration()
{
    PLAudio::sharedInstance()->playEffectNoCheck(kBurstSound);
    if (!_checklistButton) return;
    doParticleExplosionShort(_checklistButton->getPosition());
    // With no offset the button hops three times, 15 high, and lands where it stood.
    _checklistButton->runAction(JumpBy::create(1.2f, Vec2(0, 0), 15, 3));
}

void TreatmentScene::doCelebrationSequence() { Celebration::nextBurst(*this, _visibleSize, _celebrationCount); }

void TreatmentScene::startCelebration()
{
    _celebrationCount = 0;
    doCelebrationSequence();
}

void TreatmentScene::completeTask(int task) { completeTask(task, _sheet.happyReaction, _sheet.sadReturn); }

void TreatmentScene::completeTask(int task, const std::string& happy, const std::string& sad)
{
    // Marked at once, so checkTasks() finds the task complete in the next frame and does not
    // repeat all this. The checklist's celebration alone is delayed.
    _tray->taskComplete(task);
    runAction(Sequence::create(
        {DelayTime::create(kCelebrationDelay), CallFunc::create([this] { doChecklistCelebration(); })}));
    if (!happy.empty()) playAnimationNoWait(happy);
    if (!sad.empty()) queueAnimation(sad);
}

void TreatmentScene::checkTasks()
{
    // A task counts as done when no direct child of the skeleton carries the injury's tag any
    // more. Injuries must therefore be added under the skeleton with that tag before the first
    // check; a tag that no child has completes its task at once.
    for (const TaggedTask& tagged : _sheet.taggedTasks)
        if (!_tray->isTaskComplete(tagged.task) && !skeletonHasTag(tagged.injuryTag)) completeTask(tagged.task);
}

// The end -------------------------------------------------------------------------------------------

void TreatmentScene::doEndSequence()
{
    _idleAllowed = false;
    playEndAnimations();
    startCelebration();
    // This only starts the wait; the lines after it run straight away, so the level counts as
    // ended before the checklist appears.
    runAction(Sequence::create({DelayTime::create(_sheet.endDelay), CallFunc::create([this] {
                                    playEndChecklistEffect();
                                    if (_checklist) _checklist->showChecklist();
                                })}));
    _levelEnded = true;
    // Finishing level 3 passes on 4.
    if (_sheet.progressionAtEnd) LevelLeaving::raiseProgression(_sheet.number + 1);
    if (!_sheet.nextAfterChecklist) showNextButton();
}

void TreatmentScene::playEndChecklistEffect() { PLAudio::sharedInstance()->playEffect(kEndChecklistSound); }

void TreatmentScene::checklistButtonPressed(int)
{
    // Levels with nextAfterChecklist get their next button from here, once the level has ended;
    // the others got it in doEndSequence().
    if (_levelEnded && _sheet.nextAfterChecklist) showNextButton();
}

void TreatmentScene::showNextButton()
{
    if (!_nextButton) return;
    _nextButton->setScale(kNextButtonScale);
    PLUtil::pulseNodeAtSpeed(_nextButton, kNextButtonPulse);
}

void TreatmentScene::menuCloseCallback(Ref* sender)
{
    auto* node = dynamic_cast<Node*>(sender);
    if (!node || _cleanedUp) return;
    if (node->getTag() == kNextButtonTag) goToNextScene();
}

void TreatmentScene::goToNextScene()
{
    // The result is recorded first, the level is then torn down, and the map comes last. If
    // "kReplaceSceneCalled" arrives on the way, the guard in doCleanup() turns that further call
    // into nothing.
    LevelLeaving::recordFinished(_sheet.number);
    doCleanup();
    LevelLeaving::toMap();
}

void TreatmentScene::doCleanup()
{
    if (_cleanedUp) return;
    LevelLeaving::cleanUp(*this, _settingsMenu.get());
    dropLevelState();
    _cleanedUp = true;
}

void TreatmentScene::dropLevelState()
{
    // Cleared first, so changes that the mechanisms or cleanupLevel() make to the skeleton do not
    // come back as animation events.
    if (_skeleton) _skeleton->setListener(nullptr);
    for (auto& mechanism : _mechanisms) mechanism->cleanup();
    cleanupLevel();
    // Asking for an existing instance avoids creating a gate just to detach from it. The parent is
    // compared so that a gate already handed to another layer is left alone.
    if (PLParentalGate* gate = PLParentalGate::getInstanceIfExists())
        if (gate->getParentLayer() == this) gate->removeFromParentLayer();
}

void TreatmentScene::cleanup()
{
    // Catches a layer that is removed without doCleanup(). After doCleanup() this block is
    // skipped, so the mechanisms and the level are not cleaned up twice.
    if (!_cleanedUp) {
        if (_settingsMenu) _settingsMenu->clearCurrentLayer();
        NotificationCenter::getInstance()->removeAllObservers(this);
        dropLevelState();
        _cleanedUp = true;
    }
    Layer::cleanup();
}

// Each frame --------------------------------------------------------------------------------------

void TreatmentScene::update(float dt)
{
    if (_cleanedUp) return;
    PLAudio::sharedInstance()->update(dt);
    _idleElapsed += dt;
    if (_idleElapsed > kIdleInterval) {
        // Restarted even when idles are not allowed, so allowing them again does not release one
        // that was saved up; the next comes when the running interval ends.
        _idleElapsed = 0;
        if (_idleAllowed) playIdleAnimation();
    }
    // The list is walked directly, so updatePosition() must not lead to bindSprite() or
    // unbindSprite(), which would change it under the loop.
    for (const auto& sprite : _boundSprites) sprite->updatePosition();
    for (auto& mechanism : _mechanisms) mechanism->update(dt);
    updateMode(dt);
    // A step in progress, with a mode of 0 or more, puts off the task check. _cleanedUp is tested
    // again because a mechanism or the mode hook may have left the level during this same frame.
    if (_mode >= 0 || _cleanedUp) return;
    checkTasks();
    if (_sheet.endWhenAllTasksDone && _tray->isAllTasksComplete() && !_levelEnded) {
        // The tasks stay complete in later frames, so this flag is what keeps the end from
        // starting again.
        _levelEnded = true;
        doEndSequence();
    }
}
