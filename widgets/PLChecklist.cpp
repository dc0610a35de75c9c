/*
 * Builds the card, its rows and the dimming layer once in init(), all unseen, and afterwards only
 * animates them. init() fails without the card, so showChecklist() and hideChecklist() use the
 * card and dimming layer unchecked; the title, buttons, row pictures, boxes and ticks may be null
 * and are tested first. Title, rows and buttons are descendants of the card and scale with it. The
 * tray is asked for finished tasks at every showing.
 */
#include "widgets/PLChecklist.h"

#include "app/PLAudio.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "platform/PLAdMobWrapper.h"
#include "widgets/PLChecklistDelegate.h"
#include "widgets/PLTray.h"

using namespace engine;

namespace {
constexpr float kElasticPeriod = 0.6f;
constexpr float kCardGrow = 0.6f;
constexpr float kTitleGrow = 0.9f;
constexpr float kShrink = 0.2f;
constexpr float kDimTime = 0.3f;
// Rows lie 1.05 / 6.16, about 0.17, of the card height apart, so row 4 starts some 0.68 of the
// height below row 0.
constexpr float kRowStepDivisor = 6.16f;
} // namespace

PLChecklist::PLChecklist() = default;
PLChecklist::~PLChecklist() = default;

PLChecklist* PLChecklist::create(PLTray* tray, const std::vector<std::string>& images, int count)
{
    return createWithInit<PLChecklist>(tray, images, count);
}

bool PLChecklist::init(PLTray* tray, const std::vector<std::string>& images, int count)
{
    if (!Layer::init()) return false;
    const Size window = Director::getInstance()->getWinSize();
    setContentSize(window);
    setPosition(Vec2(0, 0));
    _tray = tray;
    // Clamped so that begin() + _count stays inside the list: 5 with three images gives 3, and -1
    // gives 0.
    _count = std::max(0, std::min(count, static_cast<int>(images.size())));
    _images.assign(images.begin(), images.begin() + _count);

    _dim = LayerColor::create(Color4B(0, 0, 0, 255), window.width, window.height);
    _dim->setAnchorPoint(Vec2(0, 0));
    _dim->ignoreAnchorPointForPosition(true);
    _dim->setPosition(Vec2(0, 0));
    _dim->setOpacity(0);
    addChild(_dim, 0);

    _card = Sprite::create(kCard);
    if (!_card) {
        log("PLChecklist: no card picture");
        return false;
    }
    const float banner = static_cast<float>(PLAdMobWrapper::getBannerHeight());
    _card->setPosition(Vec2(window.width / 2, window.height / 2 - banner));
    _card->setScale(0);
    _card->setVisible(false);
    addChild(_card, 1);
    const Size card = _card->getContentSize();

    // Shared by both buttons, so either one closes the card through the same path as a direct
    // call.
    auto hide = [this](Ref*) { hideChecklist(); };
    _continue = PLUtil::createMenuItemWithImage(kContinue, hide);
    _close = PLUtil::createMenuItemWithImage(kClose, hide);
    std::vector<MenuItem*> items;
    if (_continue) {
        _continue->setPosition(Vec2(0.5f * card.width, 0.05f * card.height));
        items.push_back(_continue);
    }
    if (_close) {
        const Size cs = _close->getContentSize();
        _close->setPosition(Vec2(card.width - cs.width / 2, card.height - cs.height / 2));
        items.push_back(_close);
    }
    Menu* menu = Menu::createWithArray(items);
    // With the menu at the card's origin, the button positions above are plain card coordinates.
    menu->setPosition(Vec2(0, 0));
    _card->addChild(menu, 2);

    for (int i = 0; i < _count; ++i) {
        Sprite* row = Sprite::create(_images[static_cast<std::size_t>(i)]);
        const float rh = row ? row->getContentSize().height : 0;
        // For a card 616 high and pictures 100 high, row 0 lies at 585.2 - 39 = 546.2 and row 1 at
        // 585.2 - (105 + 39) = 441.2. A missing picture counts as height 0, which lifts that row's
        // box by the 0.39 share.
        const float y = 0.95f * card.height -
                        (card.height / kRowStepDivisor * (static_cast<float>(i) * 1.05f) + 0.39f * rh);
        if (row) {
            row->setPosition(Vec2(0.35f * card.width, y));
            _card->addChild(row, 1);
        }
        Sprite* box = Sprite::create(kBox);
        Sprite* tick = Sprite::create(kTick);
        if (box) {
            box->setPosition(Vec2(0.65f * card.width, y));
            _card->addChild(box, 1);
        }
        if (tick) {
            // Inside a box the tick is centred in the box's own coordinates; without one it goes
            // straight on the card, where the box would have been.
            tick->setPosition(box ? Vec2(box->getContentSize().width / 2, box->getContentSize().height / 2)
                                  : Vec2(0.65f * card.width, y));
            tick->setVisible(false);
            (box ? static_cast<Node*>(box) : _card)->addChild(tick, 1);
        }
        // Stored even when null, so that index i still belongs to row i and later ticks don't
        // shift.
        _ticks.emplace_back(tick);
    }

    _title = Sprite::create(kTitle);
    if (_title) {
        _title->setPosition(Vec2(0.5f * card.width, 1.04f * card.height));
        _title->setScale(0);
        _title->setVisible(false);
        _card->addChild(_title, 10);
    }
    return true;
}

Sprite* PLChecklist::getTick(int index) const
{
    // Tested before the cast, since a negative index would turn into a huge unsigned one.
    if (index < 0 || index >= static_cast<int>(_ticks.size())) return nullptr;
    return _ticks[static_cast<std::size_t>(index)].get();
}

void PLChecklist::showChecklist()
{
    PLAudio::sharedInstance()->playEffect(kPopupSound);
    _card->setVisible(true);
    for (int task = 1; task <= _count; ++task)
        if (_tray && _tray->isTaskComplete(task))
            if (Sprite* tick = getTick(task - 1)) tick->setVisible(true);

    // A hide still running ends in Hide, which would blank the reopened card, so it has to be
    // stopped before the growth starts.
    _card->stopAllActions();
    _card->runAction(EaseElasticOut::create(ScaleTo::create(kCardGrow, 1), kElasticPeriod));
    if (_title) {
        _title->stopAllActions();
        _title->setVisible(true);
        _title->runAction(EaseElasticOut::create(ScaleTo::create(kTitleGrow, 1), kElasticPeriod));
    }
    _dim->stopAllActions();
    _dim->runAction(FadeTo::create(kDimTime, kDimOpacity));
}

void PLChecklist::hideChecklist()
{
    if (_delegate) _delegate->checklistButtonPressed(0);
    _card->stopAllActions();
    // Hide comes last so that the shrink is seen; showChecklist() must therefore make the card
    // visible again, and the title likewise.
    _card->runAction(Sequence::create({EaseIn::create(ScaleTo::create(kShrink, 0), 1), Hide::create()}));
    if (_title) {
        _title->stopAllActions();
        _title->runAction(Sequence::create({EaseIn::create(ScaleTo::create(kShrink, 0), 1), Hide::create()}));
    }
    _dim->stopAllActions();
    _dim->runAction(FadeTo::create(kDimTime, 0));
}
