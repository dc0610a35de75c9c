/*
 * Builds a hidden border of numbered picture items once, then grows it over the dimmed scene when
 * a dragged tool comes near an injury. Opening puts the scene in the tray's mode, and that mode is
 * the sole record of the tray being open. A choice acts on the injury kept as target, then starts
 * the border shrinking and sends the tool back. The border hangs in the scene and the menu in the
 * border, so both are held by plain pointers.
 */
#include "levels/mechanisms/ChoiceMenuTray.h"

#include "app/PLAudio.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "widgets/PLInstructionManager.h"

#include <cmath>
#include <cstdio>

using namespace engine;

namespace {
constexpr float kGrowTime = 0.6f;
constexpr float kGrowPeriod = 0.6f;
constexpr float kShrinkTime = 0.2f;
constexpr float kShrinkSpotTime = 0.4f;
constexpr float kDimTime = 0.3f;
constexpr std::uint8_t kDimOpacity = 150;

// Puts n into a picture name; a name longer than 255 characters is cut short.
std::string numbered(const std::string& format, int n)
{
    char name[256];
    std::snprintf(name, sizeof name, format.c_str(), n);
    return name;
}
} // namespace

ChoiceMenuTray::ChoiceMenuTray(TreatmentScene& scene, ChoiceMenuSpec setup) : TreatmentMechanism(scene), _spec(std::move(setup))
{
    const Size visible = _scene.visibleSize();
    _border = Sprite::create(_spec.border);
    // With no border there is no menu either, which is why open() tests _border alone before using
    // both.
    if (!_border) {
        log("ChoiceMenuTray: no border %s", _spec.border.c_str());
        return;
    }
    _border->setPosition(Vec2(visible.width / 2, visible.height / 2));
    _border->setVisible(false);
    _border->setScale(0);
    _border->setName("menu tray");
    _scene.addChild(_border, kBorderZ);

    const Size size = _border->getContentSize();
    std::vector<MenuItem*> items;
    float rowOffset = 0;
    for (int i = 1; i <= _spec.count; ++i) {
        MenuItem* item = PLUtil::createMenuItemWithImage(numbered(_spec.itemFormat, i),
                                                         [this](Ref* sender) { choose(dynamic_cast<MenuItem*>(sender)); });
        if (!item) continue;
        const int columns = _spec.columns > 0 ? _spec.columns : kColumns;
        // With four columns, item 6 gives (6 - 1) % 4 + 1 = 2; at columnStep 0.2 and no shift it
        // stands at 0.4 of the border width.
        const int column = (i - 1) % columns + 1;
        const Size itemSize = item->getContentSize();
        item->setPosition(Vec2(size.width * _spec.columnStep * static_cast<float>(column) - itemSize.width * _spec.columnShift,
                               size.height * _spec.top - rowOffset));
        item->setScale(_spec.itemScale);
        // The tag carries the item's number to choose(), which builds the chosen picture's name
        // from it.
        item->setTag(i);
        // The offset grows only after the row's last item is placed, so the next item starts the
        // lower row.
        if (column == columns) rowOffset += std::floor(_spec.rowStep * itemSize.height);
        items.push_back(item);
        _items.emplace_back(item);
    }
    _menu = Menu::createWithArray(items);
    _menu->setPosition(Vec2(0, 0));
    _menu->setEnabled(false);
    _border->addChild(_menu, 1, kMenuTag);
}

ChoiceMenuTray::~ChoiceMenuTray() = default;

void ChoiceMenuTray::open(Node* target)
{
    if (!_border) return;
    _target = target;
    _menu->setEnabled(true);
    // A shrink still running from close() would hide the border and could reset the mode; stopping
    // it cancels both.
    _border->stopAllActions();
    _border->setVisible(true);
    _menu->setVisible(true);
    _scene.setMode(_spec.mode);
    _border->runAction(EaseElasticOut::create(ScaleTo::create(kGrowTime, 1), kGrowPeriod));
    if (LayerColor* dark = _scene.getDarkLayer()) {
        dark->stopAllActions();
        dark->runAction(FadeTo::create(kDimTime, kDimOpacity));
    }
}

void ChoiceMenuTray::choose(MenuItem* item)
{
    if (!item || !isOpen()) return;
    PLAudio::sharedInstance()->playEffectNoCheck(_spec.chosenSound);
    _menu->setEnabled(false);
    const int chosen = item->getTag();
    _selected = numbered(_spec.choiceFormat, chosen);
    // Either path runs before the tray starts to close, and the closing and the tool's return
    // follow in both cases.
    if (_spec.onChosen) _spec.onChosen(chosen);
    else addNewPatch();
    close();
    _scene.returnToOrigin();
}

void ChoiceMenuTray::addNewPatch()
{
    if (_selected.empty() || !_target) return;
    Sprite* patch = Sprite::create(_selected);
    if (!patch) return;
    const Size size = _target->getContentSize();
    patch->setPosition(Vec2(size.width / 2, size.height / 2));
    // A remainder of 0 gives -5 degrees and 9 gives 4; the cast to int comes before the
    // subtraction so the angle can be negative.
    patch->setRotation(static_cast<float>(static_cast<int>(engine::random() % 10) - 5));
    patch->setScale(_spec.choiceScale);
    _target->addChild(patch);
    // The target may still be shrinking from the drop: it stays at full size.
    _target->stopAllActions();
    _target->setScale(1);
    _target->setOpacity(0);
}

void ChoiceMenuTray::close()
{
    if (!_border) return;
    // A quick choice can come while the border is still growing, and two running scale actions
    // would fight over its size.
    _border->stopAllActions();
    _border->runAction(Sequence::create({EaseIn::create(ScaleTo::create(kShrinkTime, 0), 1), Hide::create(),
                                         CallFunc::create([this] {
                                             // A tool still flying back keeps the scene busy
                                             // until it lands.
                                             if (isOpen()) _scene.resetMode();
                                         })}));
    if (LayerColor* dark = _scene.getDarkLayer()) {
        dark->stopAllActions();
        dark->runAction(FadeTo::create(kDimTime, 0));
    }
}

void ChoiceMenuTray::toolMoved(int tag, const Vec2&)
{
    if (_spec.injuryTag == 0 || tag != _spec.toolTag || isOpen()) return;
    Node* tool = _scene.getCurrentToolNode();
    SkeletonAnimation* skeleton = _scene.getSkeleton();
    if (!tool || !skeleton) return;
    // Nearness is measured from the tool's own position, not the finger's; a spot at exactly
    // `reach` does not open the tray.
    const Vec2 at = TreatmentScene::worldPositionOf(tool);
    for (Node* spot : skeleton->getChildren()) {
        if (spot->getTag() != _spec.injuryTag || at.distance(TreatmentScene::worldPositionOf(spot)) >= _spec.reach)
            continue;
        PLAudio::sharedInstance()->playEffectNoCheck(_spec.openSound);
        open(spot);
        spot->runAction(EaseIn::create(ScaleTo::create(kShrinkSpotTime, 0), 1));
        // The changed tag keeps this spot from matching again, and the return below takes one
        // injury per opening even when two lie within reach.
        spot->setTag(TreatmentScene::kUntreatedTag);
        if (_spec.hidesHint)
            if (PLInstructionManager* hint = _scene.getInstruction()) hint->hide();
        return;
    }
}

void ChoiceMenuTray::cleanup()
{
    _target.reset();
    _items.clear();
}
