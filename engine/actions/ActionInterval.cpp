/*
 * Turns elapsed time into changes of a node, and splits that time among the parts of combined
 * actions. After startWithTarget() has taken the node's present values, step(dt) adds to _elapsed
 * and passes the fraction reached to update(t), which writes to the node. Sequence, Spawn and
 * Repeat drive their parts through update(), so a part's own _elapsed stays at 0 there;
 * RepeatForever steps its inner action and reads that clock. These composites compare
 * runGeneration() around calls into parts, because a callback can stop them in mid-loop. A
 * fraction of exactly 1.0f makes the "to" actions write their exact end value.
 */
#include "engine/actions/ActionInterval.h"

#include "engine/base/Log.h"
#include "engine/nodes/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Autoreleases a freshly built action, or deletes it when its init failed.
template <typename T>
T* adopt(T* action, bool ok)
{
    if (!ok) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

// Parts of composites must exist and end.
bool acceptPart(const char* owner, const FiniteTimeAction* part)
{
    if (!part) {
        log("%s: null action given as a part", owner);
        return false;
    }
    // A RepeatForever reports the length of one round as its duration, so without this test it
    // would look like an ordinary finite part to the sums in the init methods.
    if (part->isForever()) {
        log("%s: the never-ending %s cannot be a part", owner, part->getDescription());
        return false;
    }
    return true;
}

// Clones every part (a failed clone is null and fails the composite).
std::vector<FiniteTimeAction*> cloneParts(const std::vector<RefPtr<FiniteTimeAction>>& parts)
{
    std::vector<FiniteTimeAction*> clones;
    clones.reserve(parts.size());
    for (const auto& part : parts) clones.push_back(part->clone());
    return clones;
}

// The end value is returned as it is because the formula can round away from it: from 1e8 to 1,
// the float difference rounds to -1e8 and the sum gives 0. A t outside 0..1 is not clamped and
// runs past the end points, which lets an ease overshoot.
float lerp(float from, float to, float t) { return t == 1.0f ? to : from + (to - from) * t; }

Vec2 lerp(const Vec2& from, const Vec2& to, float t)
{
    return t == 1.0f ? to : Vec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
}

std::uint8_t toByte(float value)
{
    // The clamp must come before the cast, which would wrap: 300 becomes 255 here but would become
    // 44, and -5 becomes 0 instead of 251. The bounds are long because lround() returns long.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

void applyScale(Node* node, float x, float y)
{
    if (x == y)
        node->setScale(x);
    else
        node->setScale(x, y);
}

} // namespace

// ActionInterval ---------------------------------------------------------------

bool ActionInterval::initWithDuration(float duration)
{
    // This cannot fail, which is why the init methods below ignore its result.
    setDuration(duration);
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    // Setting the clock back lets one object run many times, as Repeat and RepeatForever do with
    // their inner action.
    _elapsed = 0;
}

float ActionInterval::progress() const
{
    // The first test also keeps the division below away from a zero duration. The second uses the
    // same tolerance as isDone(), so the step that finishes an action passes exactly 1.0f to
    // update().
    if (_duration <= kTimeEpsilon || _elapsed >= _duration - kTimeEpsilon) return 1.0f;
    return static_cast<float>(std::max(0.0, _elapsed / _duration));
}

void ActionInterval::step(float dt)
{
    // _elapsed is not capped at the duration: RepeatForever reads the excess to carry it into the
    // next round.
    _elapsed += dt;
    update(progress());
}

// Keep this tolerance equal to the one in progress(), or an action could count as done without
// having had update(1.0f). An action of no length is done from the start.
bool ActionInterval::isDone() const { return _elapsed >= _duration - kTimeEpsilon; }

// Default for actions that cannot run backwards. The "to" actions keep it because they learn their
// start value only when they run, so there is no fixed value to return to.
ActionInterval* ActionInterval::reverse() const
{
    log("%s: reverse() is not supported", getDescription());
    return nullptr;
}

// Sequence -------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions)
{
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    auto* sequence = new Sequence();
    return adopt(sequence, sequence->init(actions));
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    return create({first, second});
}

// Builds the running end times that startOf() and advanceTo() read. Parts of 1, 0 and 2 seconds
// give ends of 1, 1 and 3 and a duration of 3. The sum is kept in double so that long lists gather
// less rounding error. An empty list is accepted and has duration 0.
bool Sequence::init(const std::vector<FiniteTimeAction*>& actions)
{
    double total = 0;
    _actions.clear();
    _ends.clear();
    for (FiniteTimeAction* part : actions) {
        if (!acceptPart("Sequence", part)) return false;
        _actions.emplace_back(part);
        total += part->getDuration();
        _ends.push_back(total);
    }
    setDuration(static_cast<float>(total));
    return true;
}

// Starts no part yet. advanceTo() starts each one when its turn comes, so that it reads the node
// as its predecessor left it.
void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

void Sequence::stop()
{
    // Only the part in progress needs stopping. After the last part _current equals the number of
    // parts, hence the range test before the index.
    if (_current < _actions.size() && _currentStarted) _actions[_current]->stop();
    ActionInterval::stop();
}

void Sequence::step(float dt)
{
    _elapsed += dt;
    double total = _ends.empty() ? 0.0 : _ends.back();
    // The float duration may round below the sum of the parts: once the
    // sequence counts as done, every part must have finished.
    advanceTo(ActionInterval::isDone() ? std::max(_elapsed, total) : _elapsed);
}

// Used when a parent or an ease drives the sequence; _elapsed plays no role here. With t at 1 the
// time is exactly the last end, so the remaining parts all finish.
void Sequence::update(float t) { advanceTo(t * (_ends.empty() ? 0.0 : _ends.back())); }

// Moves the sequence to a point in time, finishing and starting as many parts as lie on the way.
// With ends of 1, 1 and 3, going from 0.9 to 1.5 finishes the first part, starts and finishes the
// instant one, then starts the third and gives it (1.5 - 1) / 2 = 0.25.
void Sequence::advanceTo(double time)
{
    const unsigned int generation = runGeneration();
    const std::size_t count = _actions.size();

    // Eases that overshoot can drive a sequence backwards: go back to the
    // part that holds the time (it keeps the values it started from).
    while (_current > 0 && time < startOf(_current) - kTimeEpsilon) {
        if (_current < count && _currentStarted) _actions[_current]->stop();
        --_current;
        // Marking it as started keeps the loop below from calling startWithTarget() again, which
        // would take the node's present values as new start values.
        _currentStarted = true;
    }

    while (_current < count) {
        FiniteTimeAction* part = _actions[_current].get();
        const double start = startOf(_current);
        const double end = _ends[_current];
        if (!_currentStarted) {
            part->startWithTarget(_target);
            _currentStarted = true;
        }
        if (time >= end - kTimeEpsilon) {
            part->update(1.0f);
            // This must stand before _current moves on: once a callback has ended this run, the
            // position no longer belongs to this loop.
            if (runGeneration() != generation) return;   // a callback stopped us
            ++_current;
            _currentStarted = false;
            continue;
        }
        const double length = end - start;
        const double local = length > 0 ? (time - start) / length : 1.0;
        // The lower bound matters when an ease drives the time below 0: a first part that has a
        // length is then held at its start values.
        part->update(static_cast<float>(std::clamp(local, 0.0, 1.0)));
        return;
    }
}

Sequence* Sequence::clone() const
{
    std::vector<FiniteTimeAction*> parts = cloneParts(_actions);
    return create(parts);
}

// Fails as a whole if a single part cannot be reversed. Each enclosing composite logs its own
// line, so the log leads from the unsupported part outwards.
Sequence* Sequence::reverse() const
{
    std::vector<FiniteTimeAction*> parts;
    parts.reserve(_actions.size());
    for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
        FiniteTimeAction* reversed = (*it)->reverse();
        if (!reversed) {
            log("Sequence: cannot reverse because its %s cannot be reversed", (*it)->getDescription());
            return nullptr;
        }
        parts.push_back(reversed);
    }
    return create(parts);
}

// Spawn ---------------------------------------------------------------------------

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions)
{
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions)
{
    auto* spawn = new Spawn();
    return adopt(spawn, spawn->init(actions));
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    return create({first, second});
}

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions)
{
    float longest = 0;
    _actions.clear();
    for (FiniteTimeAction* part : actions) {
        if (!acceptPart("Spawn", part)) return false;
        _actions.emplace_back(part);
        longest = std::max(longest, part->getDuration());
    }
    // Kept the same size as _actions from here on, so that stop() can index it even before the
    // first start.
    _finished.assign(_actions.size(), false);
    setDuration(longest);
    return true;
}

// All parts start at once, so "to" parts take their start values at this moment, even those that
// end early.
void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    const unsigned int generation = runGeneration();
    _finished.assign(_actions.size(), false);
    for (auto& part : _actions) {
        part->startWithTarget(target);
        if (runGeneration() != generation) return;
    }
}

void Spawn::stop()
{
    for (std::size_t i = 0; i < _actions.size(); ++i)
        if (!_finished[i]) _actions[i]->stop();
    ActionInterval::stop();
}

void Spawn::step(float dt)
{
    _elapsed += dt;
    advanceTo(ActionInterval::isDone() ? std::max<double>(_elapsed, _duration) : _elapsed);
}

void Spawn::update(float t) { advanceTo(static_cast<double>(t) * _duration); }

void Spawn::advanceTo(double time)
{
    const unsigned int generation = runGeneration();
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        FiniteTimeAction* part = _actions[i].get();
        const double length = part->getDuration();
        if (time >= length - kTimeEpsilon) {
            if (_finished[i]) continue;
            // Set before the update, so that a stop() called from the part's callback already sees
            // this part as finished.
            _finished[i] = true;
            part->update(1.0f);
        } else {
            // An ease can bring the time back below the part's end; clearing the flag lets the
            // part move again and later finish a second time.
            _finished[i] = false;
            // No upper bound is needed, since this branch is reached only while the time is below
            // the part's length.
            part->update(static_cast<float>(std::max(0.0, time / length)));
        }
        if (runGeneration() != generation) return;
    }
}

Spawn* Spawn::clone() const { return create(cloneParts(_actions)); }

Spawn* Spawn::reverse() const
{
    std::vector<FiniteTimeAction*> parts;
    parts.reserve(_actions.size());
    for (const auto& part : _actions) {
        FiniteTimeAction* reversed = part->reverse();
        if (!reversed) {
            log("Spawn: cannot reverse because its %s cannot be reversed", part->getDescription());
            return nullptr;
        }
        // Played backwards, a shorter part starts late and ends with the rest.
        const float gap = _duration - part->getDuration();
        // With parts of 1 and 3 seconds the gap is 2: the short part ran from 0 to 1 and now waits
        // 2 seconds and runs from 2 to 3. Parts as long as the spawn need no delay.
        if (gap > kTimeEpsilon) reversed = Sequence::create({DelayTime::create(gap), reversed});
        parts.push_back(reversed);
    }
    return create(parts);
}

// Repeat ----------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    auto* repeat = new Repeat();
    return adopt(repeat, repeat->init(action, times));
}

// A count of 0 is accepted: the duration and round length are then 0 and the inner action is never
// started.
bool Repeat::init(FiniteTimeAction* action, unsigned int times)
{
    if (!acceptPart("Repeat", action)) return false;
    _inner = action;
    _times = times;
    setDuration(action->getDuration() * static_cast<float>(times));
    _roundLength = times > 0 ? static_cast<double>(_duration) / times : 0.0;
    return true;
}

void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _completed = 0;
    // Starts the first round only; advanceTo() starts the later ones.
    if (_times > 0) _inner->startWithTarget(target);
}

void Repeat::stop()
{
    // A round is in progress exactly while _completed is below _times. This also covers a count of
    // 0, where nothing was started.
    if (_completed < _times) _inner->stop();
    ActionInterval::stop();
}

void Repeat::step(float dt)
{
    _elapsed += dt;
    advanceTo(ActionInterval::isDone() ? std::max<double>(_elapsed, _duration) : _elapsed);
}

void Repeat::update(float t) { advanceTo(static_cast<double>(t) * _duration); }

void Repeat::advanceTo(double time)
{
    const unsigned int generation = runGeneration();
    // Handled apart because the code further down divides by the round length.
    if (_roundLength <= kTimeEpsilon) {
        // Rounds of no length all happen as soon as the repeat is reached.
        while (_completed < _times) {
            // The first round was already started by startWithTarget().
            if (_completed > 0) _inner->startWithTarget(_target);
            _inner->update(1.0f);
            if (runGeneration() != generation) return;
            ++_completed;
        }
        return;
    }
    while (_completed < _times && time >= (_completed + 1) * _roundLength - kTimeEpsilon) {
        _inner->update(1.0f);
        if (runGeneration() != generation) return;
        ++_completed;
        if (_completed < _times) {
            _inner->stop();
            // The next round starts where this one ended ("to" parts start
            // from the values it left).
            _inner->startWithTarget(_target);
        }
    }
    if (_completed < _times) {
        const double local = (time - _completed * _roundLength) / _roundLength;
        // Finished rounds are not undone when an ease moves the time back. With two rounds of 0.5
        // done, time 0.8 gives -0.4, and the clamp holds the third round at its start.
        _inner->update(static_cast<float>(std::clamp(local, 0.0, 1.0)));
    }
}

Repeat* Repeat::clone() const
{
    FiniteTimeAction* inner = _inner->clone();
    return inner ? create(inner, _times) : nullptr;
}

Repeat* Repeat::reverse() const
{
    FiniteTimeAction* inner = _inner->reverse();
    if (!inner) {
        log("Repeat: cannot reverse because its %s cannot be reversed", _inner->getDescription());
        return nullptr;
    }
    return create(inner, _times);
}

// RepeatForever ------------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    auto* repeat = new RepeatForever();
    return adopt(repeat, repeat->init(action));
}

// Takes an ActionInterval because step() needs getElapsed() to find the time left over from a
// round. The duration set here is that of one round; isDone() never looks at it.
bool RepeatForever::init(ActionInterval* action)
{
    if (!acceptPart("RepeatForever", action)) return false;
    _inner = action;
    setDuration(action->getDuration());
    return true;
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop()
{
    _inner->stop();
    ActionInterval::stop();
}

// Runs the inner action on its own clock and restarts it when a round ends. With a round of 1
// second at 0.9, a dt of 2.4 brings it to 3.3; the leftover 2.3 is cut to 0.3, and the new round
// begins there.
void RepeatForever::step(float dt)
{
    const unsigned int generation = runGeneration();
    _elapsed += dt;
    _inner->step(dt);
    // Without this test, an inner action stopped by its own callback could be started again below.
    if (runGeneration() != generation) return;
    const double length = _inner->getDuration();
    // At most a round end and the start of the next (which may itself be
    // an instant part) per frame.
    for (int rounds = 0; rounds < 2 && _inner->isDone(); ++rounds) {
        // Must be read before startWithTarget(), which sets the inner clock back to 0. It can be
        // slightly negative, because isDone() accepts a time just short of the end.
        double leftover = _inner->getElapsed() - length;
        _inner->stop();
        _inner->startWithTarget(_target);
        // Leaving here also keeps a length of 0 away from fmod(), which would return NaN.
        if (length <= kTimeEpsilon) return;   // a round of no length runs once a frame
        if (leftover >= length) leftover = std::fmod(leftover, length);
        // Step even by 0: a callback at the start of the round fires in
        // the update in which the previous round ended.
        _inner->step(static_cast<float>(std::max(0.0, leftover)));
        if (runGeneration() != generation) return;
    }
}

RepeatForever* RepeatForever::clone() const
{
    ActionInterval* inner = _inner->clone();
    return inner ? create(inner) : nullptr;
}

RepeatForever* RepeatForever::reverse() const
{
    ActionInterval* inner = _inner->reverse();
    if (!inner) {
        log("RepeatForever: cannot reverse because its %s cannot be reversed", _inner->getDescription());
        return nullptr;
    }
    return create(inner);
}

// DelayTime --------------------------------------------------------------------------

DelayTime* DelayTime::create(float duration)
{
    auto* delay = new DelayTime();
    return adopt(delay, delay->initWithDuration(duration));
}

DelayTime* DelayTime::clone() const { return create(_duration); }
// A wait is the same in both directions, so pauses do not keep a sequence from being reversed.
DelayTime* DelayTime::reverse() const { return create(_duration); }

// MoveBy / MoveTo ------------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta)
{
    auto* move = new MoveBy();
    return adopt(move, move->init(duration, delta));
}

bool MoveBy::init(float duration, const Vec2& delta)
{
    initWithDuration(duration);
    _delta = delta;
    return true;
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Both begin equal to the node's position, so the first update sees no outside movement unless
    // something moves the node in between.
    _start = _previous = target->getPosition();
}

void MoveBy::update(float t)
{
    if (!_target) return;
    // Whatever moved the node since our last update moves our path too.
    const Vec2& current = _target->getPosition();
    // Example with a delta of 100 from 0: at t = 0.5 we set 50, and another action then moves the
    // node to 60. At t = 0.6 the difference of 10 is added to _start, and the node goes to 10 + 60
    // = 70.
    _start += current - _previous;
    Vec2 position = t == 1.0f ? _start + _delta : _start + _delta * t;
    _target->setPosition(position);
    _previous = position;
}

MoveBy* MoveBy::clone() const { return create(_duration, _delta); }
MoveBy* MoveBy::reverse() const { return create(_duration, -_delta); }

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    auto* move = new MoveTo();
    return adopt(move, move->init(duration, position));
}

bool MoveTo::init(float duration, const Vec2& position)
{
    initWithDuration(duration);
    _end = position;
    return true;
}

void MoveTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

// Writes a point on a fixed path, so movement added by other actions is overwritten, unlike in
// MoveBy.
void MoveTo::update(float t)
{
    if (_target) _target->setPosition(lerp(_start, _end, t));
}

MoveTo* MoveTo::clone() const { return create(_duration, _end); }

// ScaleTo / ScaleBy ------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    auto* scale = new ScaleTo();
    return adopt(scale, scale->init(duration, scaleX, scaleY));
}

bool ScaleTo::init(float duration, float scaleX, float scaleY)
{
    initWithDuration(duration);
    _endX = scaleX;
    _endY = scaleY;
    return true;
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t)
{
    if (_target) applyScale(_target, lerp(_startX, _endX, t), lerp(_startY, _endY, t));
}

ScaleTo* ScaleTo::clone() const { return create(_duration, _endX, _endY); }

ScaleBy* ScaleBy::create(float duration, float factor) { return create(duration, factor, factor); }

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY)
{
    auto* scale = new ScaleBy();
    // This stores the factors as end values only for the time being; startWithTarget() replaces
    // them once the node's scale is known.
    scale->init(duration, factorX, factorY);
    scale->_factorX = factorX;
    scale->_factorY = factorY;
    return adopt(scale, true);
}

void ScaleBy::startWithTarget(Node* target)
{
    // The base call must come first because it fills in the start scale. A node at 2 with factor
    // 1.5 ends at 3; in a Repeat the next round starts from 3 and ends at 4.5.
    ScaleTo::startWithTarget(target);
    _endX = _startX * _factorX;
    _endY = _startY * _factorY;
}

ScaleBy* ScaleBy::clone() const { return create(_duration, _factorX, _factorY); }

ScaleBy* ScaleBy::reverse() const
{
    // A zero on either axis refuses the whole action, since the inverse factor would need a
    // division by 0. A factor of 4 is reversed by 0.25.
    if (_factorX == 0 || _factorY == 0) {
        log("ScaleBy: a scale by 0 cannot be reversed");
        return nullptr;
    }
    return create(_duration, 1.0f / _factorX, 1.0f / _factorY);
}

// RotateTo / RotateBy ------------------------------------------------------------------------

RotateTo* RotateTo::create(float duration, float degrees)
{
    auto* rotate = new RotateTo();
    return adopt(rotate, rotate->init(duration, degrees));
}

bool RotateTo::init(float duration, float degrees)
{
    initWithDuration(duration);
    _end = degrees;
    return true;
}

void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
    // Whole turns are dropped and the rest is brought within -180..180. From 350 to 10 the
    // difference is -340, which becomes +20, so the node turns on through 360 instead of going
    // back. A difference of exactly 180 or -180 keeps its sign.
    double diff = std::fmod(static_cast<double>(_end) - _start, 360.0);
    if (diff > 180) diff -= 360;
    if (diff < -180) diff += 360;
    _diff = static_cast<float>(diff);
}

void RotateTo::update(float t)
{
    // The last update sets the requested angle itself, which may differ from _start + _diff by
    // whole turns: 10 rather than 370 in the example above.
    if (_target) _target->setRotation(t == 1.0f ? _end : _start + _diff * t);
}

RotateTo* RotateTo::clone() const { return create(_duration, _end); }

RotateBy* RotateBy::create(float duration, float degrees)
{
    auto* rotate = new RotateBy();
    return adopt(rotate, rotate->init(duration, degrees));
}

bool RotateBy::init(float duration, float degrees)
{
    initWithDuration(duration);
    _angle = degrees;
    return true;
}

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

void RotateBy::update(float t)
{
    // The angle is not shortened, so 720 makes two full turns. Each update counts from _start, so
    // other rotations made meanwhile are overwritten.
    if (_target) _target->setRotation(_start + _angle * t);
}

RotateBy* RotateBy::clone() const { return create(_duration, _angle); }
RotateBy* RotateBy::reverse() const { return create(_duration, -_angle); }

// Fades ---------------------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, std::uint8_t opacity)
{
    auto* fade = new FadeTo();
    return adopt(fade, fade->init(duration, opacity));
}

bool FadeTo::init(float duration, std::uint8_t opacity)
{
    initWithDuration(duration);
    _to = opacity;
    return true;
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}

void FadeTo::update(float t)
{
    if (!_target) return;
    // From 255 to 0 at t = 0.25 this gives 191.25, stored as 191. An ease that overshoots to t =
    // 1.1 gives -25.5, which toByte() holds at 0.
    _target->setOpacity(t == 1.0f ? _to : toByte(_from + (static_cast<float>(_to) - _from) * t));
}

FadeTo* FadeTo::clone() const { return create(_duration, _to); }

// Fades from whatever opacity the node has at the start, not from 0, so a node that is already
// opaque shows no change.
FadeIn* FadeIn::create(float duration)
{
    auto* fade = new FadeIn();
    return adopt(fade, fade->init(duration, 255));
}

FadeIn* FadeIn::clone() const { return create(_duration); }
// Possible although FadeTo has no reverse, because the end value is fixed: the result goes to 0,
// not to the opacity this fade started from.
FadeTo* FadeIn::reverse() const { return FadeOut::create(_duration); }

FadeOut* FadeOut::create(float duration)
{
    auto* fade = new FadeOut();
    return adopt(fade, fade->init(duration, 0));
}

FadeOut* FadeOut::clone() const { return create(_duration); }
FadeTo* FadeOut::reverse() const { return FadeIn::create(_duration); }

// Tints ----------------------------------------------------------------------------------------

TintTo* TintTo::create(float duration, const Color3B& color)
{
    auto* tint = new TintTo();
    return adopt(tint, tint->init(duration, color));
}

TintTo* TintTo::create(float duration, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return create(duration, Color3B(r, g, b));
}

bool TintTo::init(float duration, const Color3B& color)
{
    initWithDuration(duration);
    _to = color;
    return true;
}

void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

void TintTo::update(float t)
{
    if (!_target) return;
    if (t == 1.0f) {
        _target->setColor(_to);
        return;
    }
    // Each channel moves on its own; from 200 to 100 at t = 0.25 gives 175.
    auto channel = [t](std::uint8_t from, std::uint8_t to) {
        return toByte(from + (static_cast<float>(to) - from) * t);
    };
    _target->setColor(Color3B(channel(_from.r, _to.r), channel(_from.g, _to.g), channel(_from.b, _to.b)));
}

TintTo* TintTo::clone() const { return create(_duration, _to); }

TintBy* TintBy::create(float duration, std::int16_t dr, std::int16_t dg, std::int16_t db)
{
    auto* tint = new TintBy();
    return adopt(tint, tint->init(duration, dr, dg, db));
}

// The changes are signed and wider than a byte, so a channel can go the whole way from 255 to 0 or
// back.
bool TintBy::init(float duration, std::int16_t dr, std::int16_t dg, std::int16_t db)
{
    initWithDuration(duration);
    _dr = dr;
    _dg = dg;
    _db = db;
    return true;
}

void TintBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

void TintBy::update(float t)
{
    if (!_target) return;
    // Counted from the start colour each time, so the limit at one update does not affect the
    // next. A channel at 200 with a change of 100 shows 250 halfway and 255 at the end.
    auto channel = [t](std::uint8_t from, std::int16_t delta) { return toByte(from + delta * t); };
    _target->setColor(Color3B(channel(_from.r, _dr), channel(_from.g, _dg), channel(_from.b, _db)));
}

TintBy* TintBy::clone() const { return create(_duration, _dr, _dg, _db); }

TintBy* TintBy::reverse() const
{
    // Unary minus turns the 16-bit values into int, hence the casts back.
    return create(_duration, static_cast<std::int16_t>(-_dr), static_cast<std::int16_t>(-_dg),
                  static_cast<std::int16_t>(-_db));
}

// Jumps ----------------------------------------------------------------------------------------

namespace {
// Height above the straight path at fraction t: `jumps` parabolic hops.
float hopHeight(float t, float height, unsigned int jumps)
{
    if (jumps == 0) return 0;
    // The fraction within the current hop. With 2 jumps, t = 0.25 gives 0.5, the top of the first
    // hop, and t = 0.5 gives 0, the landing between the two.
    float phase = std::fmod(t * static_cast<float>(jumps), 1.0f);
    // The factor 4 makes the peak equal to height, since 0.5 * 0.5 is a quarter; both ends of a
    // hop give 0.
    return height * 4 * phase * (1 - phase);
}
}

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, unsigned int jumps)
{
    auto* jump = new JumpBy();
    return adopt(jump, jump->init(duration, delta, height, jumps));
}

bool JumpBy::init(float duration, const Vec2& delta, float height, unsigned int jumps)
{
    initWithDuration(duration);
    _delta = delta;
    _height = height;
    _jumps = jumps;
    return true;
}

void JumpBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _start = _previous = target->getPosition();
}

void JumpBy::update(float t)
{
    if (!_target) return;
    const Vec2& current = _target->getPosition();
    // Takes in outside movement in the same way as MoveBy::update().
    _start += current - _previous;
    Vec2 position = t == 1.0f ? _start + _delta
                              : _start + Vec2(_delta.x * t, _delta.y * t + hopHeight(t, _height, _jumps));
    _target->setPosition(position);
    // Includes the hop height, so that our own hop is not taken for outside movement in the next
    // update.
    _previous = position;
}

JumpBy* JumpBy::clone() const { return create(_duration, _delta, _height, _jumps); }
// Only the way is negated; the height keeps its sign, so the node still hops upwards on the way
// back.
JumpBy* JumpBy::reverse() const { return create(_duration, -_delta, _height, _jumps); }

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, unsigned int jumps)
{
    auto* jump = new JumpTo();
    return adopt(jump, jump->init(duration, position, height, jumps));
}

bool JumpTo::init(float duration, const Vec2& position, float height, unsigned int jumps)
{
    initWithDuration(duration);
    _end = position;
    _height = height;
    _jumps = jumps;
    return true;
}

void JumpTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void JumpTo::update(float t)
{
    if (!_target) return;
    if (t == 1.0f) {
        _target->setPosition(_end);
        return;
    }
    Vec2 straight = lerp(_start, _end, t);
    // The hop is added to y only, on top of the straight line, and other moves of the node are
    // overwritten as in MoveTo.
    _target->setPosition(Vec2(straight.x, straight.y + hopHeight(t, _height, _jumps)));
}

JumpTo* JumpTo::clone() const { return create(_duration, _end, _height, _jumps); }

} // namespace engine
