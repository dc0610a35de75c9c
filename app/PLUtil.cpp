/*
 * Offers helpers for menu items, repeating motions, hit tests, picture stretching and counters,
 * plus one stopwatch. The actions are returned without being started; the caller runs them on a
 * node, except in pulseNodeAtSpeed(), which starts its own. The stopwatch is a single start time
 * for the whole process: startTimer() overwrites it and the other timer calls only read it, so a
 * second start anywhere moves the origin for every reader.
 */
#include "app/PLUtil.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Sprite.h"

#include <ctime>
#include <limits>

using namespace engine;

namespace {
std::int64_t gTimerStart = 0;

// Eased move, a short rest, then the eased move reversed; forever.
Action* easedThereAndBack(ActionInterval* easedMove)
{
    // The return trip is derived from the outward one, so each cycle ends where it began and the
    // node does not drift. The rest comes only at the far end: a 0.9 s move gives a cycle of 0.9 +
    // 0.05 + 0.9 = 1.85 s.
    ActionInterval* back = easedMove->reverse();
    return RepeatForever::create(Sequence::create({easedMove, DelayTime::create(0.05f), back}));
}
}

MenuItemImage* PLUtil::createMenuItemWithImage(const std::string& image, MenuItem::Callback callback)
{
    Sprite* normal = Sprite::create(image);
    Sprite* pressed = Sprite::create(image);
    if (!normal || !pressed) {
        log("PLUtil::createMenuItemWithImage - no picture %s", image.c_str());
        return nullptr;
    }
    // The same picture serves both states; the tint darkens the pressed one to about a quarter, 64
    // of 255.
    pressed->setColor(Color3B(64, 64, 64));
    auto* item = new MenuItemImage();
    if (!item->initWithImages(normal, pressed, nullptr, std::move(callback))) {
        // The reference from new is still held here, so a failed item is released by hand. A good
        // one goes to the autorelease pool, and the caller must add or retain it to keep it.
        item->release();
        return nullptr;
    }
    item->autorelease();
    return item;
}

Action* PLUtil::createTitleEaseUpAndDownEffect()
{
    return easedThereAndBack(EaseSineIn::create(MoveBy::create(0.9f, Vec2(0, -7))));
}

Action* PLUtil::createSubtleSmoothEaseUpAndDownEffect()
{
    return easedThereAndBack(EaseSineInOut::create(MoveBy::create(0.9f, Vec2(0, -2))));
}

Action* PLUtil::createSmoothEaseLeftAndRightEffect()
{
    return easedThereAndBack(EaseSineInOut::create(MoveBy::create(2.0f, Vec2(-20, 0))));
}

Action* PLUtil::createSmoothEaseRightAndLeftEffect()
{
    return easedThereAndBack(EaseSineInOut::create(MoveBy::create(2.0f, Vec2(20, 0))));
}

Action* PLUtil::createShrinkGrowEffectAtSpeed(float t)
{
    // These scales are absolute, so a node shown at another size is pulled to 1.0;
    // pulseNodeAtSpeed() works from the node's own scale instead.
    return RepeatForever::create(Sequence::create({ScaleTo::create(t, 1.0f), ScaleTo::create(t, 0.96f)}));
}

ActionInterval* PLUtil::createSquashBounceOutEffect(float s)
{
    // s is the scale the node ends at: with s = 1 it shrinks to 0.9, rests, and springs back to 1
    // after 0.65 s in all.
    return Sequence::create({ScaleTo::create(0.3f, s - 0.1f), DelayTime::create(0.05f),
                             EaseElasticOut::create(ScaleTo::create(0.3f, s))});
}

void PLUtil::pulseNodeAtSpeed(Node* node, float t)
{
    if (!node) return;
    // This ends every action on the node, not just an earlier pulse. The dip is a tenth of the
    // scale found at the call: 0.8 swings between 0.8 and 0.72.
    node->stopAllActions();
    const float s = node->getScale();
    node->runAction(ScaleTo::create(0.3f, s));
    node->runAction(RepeatForever::create(Sequence::create({ScaleTo::create(t, s), ScaleTo::create(t, s - 0.1f * s)})));
}

bool PLUtil::rectContainsPoint(const Vec2& point, const Rect& rect)
{
    // The low edges belong to the rectangle and the high edges do not, so a point on the border of
    // two adjoining rectangles hits just one, and an empty rectangle contains nothing.
    return point.x >= rect.getMinX() && point.x < rect.getMaxX() && point.y >= rect.getMinY() &&
           point.y < rect.getMaxY();
}

void PLUtil::scaleImageForAndroid(Sprite* sprite)
{
    if (!sprite) return;
    const Size window = Director::getInstance()->getVisibleSize();
    const Size content = sprite->getContentSize();
    // Each axis is judged alone: an 800 x 1000 picture in a 1000 x 900 window gets an x scale of
    // 1.25 and keeps its y scale. The zero checks guard the divisions.
    if (content.height > 0 && window.height > content.height) sprite->setScaleY(window.height / content.height);
    if (content.width > 0 && window.width > content.width) sprite->setScaleX(window.width / content.width);
}

ParticleSystem* PLUtil::createSparkleExplosionEmitter()
{
    ParticleSystem* sparkle = ParticleSystem::createWithPreset(ParticlePreset::Explosion);
    if (!sparkle) return nullptr;
    sparkle->setTexture("stars-grayscale.png");
    sparkle->setLife(0.2f);
    sparkle->setBlendAdditive(true);
    sparkle->setSpeed(160);
    return sparkle;
}

void PLUtil::startTimer() { gTimerStart = engine::clock().nowMicros(); }

std::int64_t PLUtil::stopTimer()
{
    const std::int64_t micros = engine::clock().nowMicros() - gTimerStart;
    // The fraction is cut off, not rounded: 1999 microseconds give 1 ms. The timer keeps running
    // and can be read again.
    return static_cast<std::int64_t>(static_cast<double>(micros) * 0.001);
}

void PLUtil::logTimer(const std::string& label)
{
    const std::int64_t micros = engine::clock().nowMicros() - gTimerStart;
    const long long millis = static_cast<long long>(static_cast<double>(micros) * 0.001);
    // Taken from the truncated milliseconds, so 1,234,567 microseconds are logged as 1.234000
    // seconds; only the microsecond figure is exact.
    const double seconds = static_cast<double>(millis) / 1000.0;
    if (label.empty())
        log("PLUtil::logTimer  -  %f seconds, %lld milliseconds, or %lld microsends elappsed since startTimer called",
            seconds, millis, static_cast<long long>(micros));
    else
        log("%s  -  %f seconds,  %lld milliseconds, or %lld microsends elapsed since startTimer called",
            label.c_str(), seconds, millis, static_cast<long long>(micros));
}

std::int64_t PLUtil::getCurrentUnixTimeStamp()
{
    const std::time_t now = static_cast<std::time_t>(engine::clock().nowMicros() / 1'000'000);
    std::tm calendar{};
    gmtime_r(&now, &calendar);
    return static_cast<std::int64_t>(std::mktime(&calendar));
}

int PLUtil::randomInt(int a, int b)
{
    // The process generator, so a seeded run (--seed) draws the same numbers.
    return engine::randomInt(a, b);
}

// Stays at the largest int once there, because adding 1 would overflow, which is undefined for
// signed integers.
int PLUtil::nextCount(int count) { return count < std::numeric_limits<int>::max() ? count + 1 : count; }
