/*
 * Lays out a column of buttons and keeps each task's progress in the scene itself: a task counts
 * as done when the small star on its button is visible, with no separate flag. Buttons are looked
 * up through getButton(), whose range check lets the other methods take a bad index or task
 * number. Finishing a task shows its small star first and then starts the celebration, which
 * reuses one big star and one particle emitter made in init().
 */
#include "widgets/PLTray.h"

#include "app/PLAudio.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Sprite.h"

using namespace engine;

namespace {
constexpr float kPopStep = 0.1f;
constexpr float kFlyTime = 0.3f;
constexpr float kShrinkTime = 0.6f;
constexpr float kSpin = 1375;
} // namespace

PLTray::PLTray() = default;
PLTray::~PLTray() = default;

PLTray* PLTray::create(const std::vector<std::string>& images, int count)
{
    return createWithInit<PLTray>(images, count);
}

bool PLTray::init(const std::vector<std::string>& images, int count)
{
    if (!Layer::init()) return false;
    _visibleSize = Director::getInstance()->getVisibleSize();
    setContentSize(Size(kWidth, kHeight));
    setPosition(Vec2(0, 0));
    // Keeps the loop below inside images: a count of 5 with 3 names gives 3 buttons, and a
    // negative count gives none.
    const int n = std::max(0, std::min(count, static_cast<int>(images.size())));
    _images.assign(images.begin(), images.begin() + n);

    for (int i = 0; i < n; ++i) {
        Sprite* button = Sprite::create(_images[i]);
        if (!button) {
            log("PLTray: no picture %s for button %d", _images[i].c_str(), i + 1);
            return false;
        }
        const float sh = button->getContentSize().height;
        // For a picture 100 high, button 0 sits at 376 - 39 = 337 and button 1 at about 276. The
        // height term uses each picture's own size, so pictures of mixed heights are not evenly
        // spaced.
        button->setPosition(Vec2(0, kHeight - (kHeight / kStepDivisor * static_cast<float>(i) + 0.39f * sh)));
        addChild(button, kButtonZ, i + 1);
        if (Sprite* star = Sprite::create(kCompletionStar)) {
            const Size bs = button->getContentSize();
            star->setPosition(Vec2(0.95f * bs.width, 0.05f * bs.height));
            star->setVisible(false);
            button->addChild(star, kButtonZ, kCompletionStarTag);
        }
        _buttons.emplace_back(button);
    }

    // Only a resting place while the star is hidden; celebration() moves both star and emitter
    // before showing them.
    const Vec2 starHome(_visibleSize.width / 2 - kWidth, _visibleSize.height / 2 - kHeight);
    _bigStar = Sprite::create(kBigStar);
    if (_bigStar) {
        _bigStar->setPosition(starHome);
        _bigStar->setVisible(false);
        addChild(_bigStar, kButtonZ);
    }
    _sparkle = PLUtil::createSparkleExplosionEmitter();
    if (_sparkle) {
        _sparkle->setPosition(starHome);
        // Keeps the emitter quiet until celebration() restarts it with resetSystem().
        _sparkle->stopSystem();
        addChild(_sparkle, kButtonZ - 1);
    }
    return true;
}

Sprite* PLTray::getButton(int index) const
{
    if (index < 0 || index >= getButtonCount()) return nullptr;
    return _buttons[static_cast<std::size_t>(index)].get();
}

void PLTray::changeTexture(const std::string& frameName, int index)
{
    if (Sprite* button = getButton(index)) button->setSpriteFrame(frameName);
}

void PLTray::replaceTexture(int index)
{
    // _images and _buttons have equal length after init(), so an index that getButton() accepts is
    // valid for _images too.
    if (Sprite* button = getButton(index)) button->setSpriteFrame(_images[static_cast<std::size_t>(index)]);
}

void PLTray::taskComplete(int task)
{
    Sprite* button = getButton(task - 1);
    if (!button) {
        log("PLTray: there is no task %d", task);
        return;
    }
    // Shown before the animation starts, so isTaskComplete() is true at once. Calling again for a
    // finished task replays the celebration.
    if (Node* star = button->getChildByTag(kCompletionStarTag)) star->setVisible(true);
    celebration(task);
}

bool PLTray::isTaskComplete(int task) const
{
    Sprite* button = getButton(task - 1);
    if (!button) return false;
    Node* star = button->getChildByTag(kCompletionStarTag);
    return star && star->isVisible();
}

bool PLTray::isAllTasksComplete() const
{
    // A tray without buttons counts as complete, since the loop never runs.
    for (int task = 1; task <= getButtonCount(); ++task)
        if (!isTaskComplete(task)) return false;
    return true;
}

void PLTray::appear(const Vec2& point) { runAction(EaseIn::create(MoveTo::create(kAppearTime, point), 1)); }

void PLTray::celebration(int task)
{
    Sprite* button = getButton(task - 1);
    if (!button || !_bigStar) return;
    PLAudio::sharedInstance()->playEffectNoCheck(kCelebrationSound);

    const Vec2 middle(_visibleSize.width / 2, _visibleSize.height / 2);
    // A second celebration may begin while the first still runs; its leftover moves and scales
    // would fight the new ones. The resets below also undo the zero scale and the turn left by the
    // last run.
    _bigStar->stopAllActions();
    _bigStar->setPosition(middle);
    _bigStar->setScale(0);
    _bigStar->setRotation(0);
    _bigStar->setVisible(true);
    if (_sparkle) {
        _sparkle->setPosition(middle);
        _sparkle->resetSystem();
    }

    // The star lands on the button's small star: its world position read
    // back into the tray's space, where the big star moves.
    Vec2 target = middle;
    if (Node* small = button->getChildByTag(kCompletionStarTag))
        target = convertToNodeSpace(button->convertToWorldSpace(small->getPosition()));

    // Three sequences run side by side. This one pops for 0.3 s, waits 0.1 s and flies from 0.4 to
    // 0.7 s.
    _bigStar->runAction(Sequence::create({
        EaseIn::create(ScaleTo::create(kPopStep, 1.0f), 2),
        EaseIn::create(ScaleTo::create(kPopStep, 0.8f), 2),
        EaseIn::create(ScaleTo::create(kPopStep, 1.0f), 2),
        DelayTime::create(kPopStep),
        EaseExponentialInOut::create(MoveTo::create(kFlyTime, target)),
    }));
    // Starts as the last pop step ends, so two scale actions do not overlap. It shrinks the star
    // to nothing by 0.9 s, which hides it without setVisible(false).
    _bigStar->runAction(Sequence::create(
        {DelayTime::create(0.3f), EaseExponentialInOut::create(ScaleTo::create(kShrinkTime, 0))}));
    // Turns the star by 1375 degrees, nearly four full turns, between 0.3 and 0.6 s.
    _bigStar->runAction(Sequence::create(
        {DelayTime::create(0.3f), EaseExponentialInOut::create(RotateBy::create(kFlyTime, kSpin))}));
}
