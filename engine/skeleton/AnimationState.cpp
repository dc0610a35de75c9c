/*
 * Plays animations on numbered tracks, each with a current entry and a queue of followers, and
 * tells a listener what happens. update advances the entries and collects their events; apply then
 * poses the skeleton in ascending track order, so later tracks override earlier ones where both
 * key the same value. Events gather in _pending and are handed out by deliver once the tracks are
 * consistent, because a listener may change tracks itself. Finished entries wait in _finishing
 * until the next apply or update.
 */
#include "engine/skeleton/AnimationState.h"

#include "engine/base/Log.h"
#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {
constexpr double kDueEpsilon = 1e-6;

// A negative, zero, infinite or NaN scale freezes the entry, so its time never runs backwards.
double usableScale(float scale) { return std::isfinite(scale) && scale > 0 ? scale : 0.0; }
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : _data(std::move(data)) {}

AnimationState::~AnimationState() = default;

// Creates the tracks up to index on demand. Growing may move them, so callers finish with the
// pointer before deliver lets a listener add tracks.
AnimationState::Track* AnimationState::trackFor(int index, const char* operation)
{
    if (index < 0 || index >= kMaxTracks) {
        log("AnimationState: %s on track %d refused (tracks are 0 to %d)", operation, index, kMaxTracks - 1);
        return nullptr;
    }
    if (static_cast<std::size_t>(index) >= _tracks.size()) _tracks.resize(static_cast<std::size_t>(index) + 1);
    return &_tracks[static_cast<std::size_t>(index)];
}

const AnimationClip* AnimationState::clipFor(const std::string& name) const
{
    const AnimationClip* clip = _data ? _data->findAnimation(name) : nullptr;
    if (!clip) log("AnimationState: unknown animation \"%s\"", name.c_str());
    return clip;
}

std::shared_ptr<TrackEntry> AnimationState::makeEntry(const AnimationClip* clip, int track, bool loop)
{
    auto entry = std::make_shared<TrackEntry>();
    entry->_clip = clip;
    entry->_track = track;
    entry->_loop = loop;
    return entry;
}

void AnimationState::post(const std::shared_ptr<TrackEntry>& entry, AnimationEventType type, const AnimationEvent* event,
                          int loopCount)
{
    _pending.push_back(Pending{entry, type, event, loopCount});
}

void AnimationState::startEntry(const std::shared_ptr<TrackEntry>& entry)
{
    entry->_started = true;
    post(entry, AnimationEventType::Start);
}

TrackEntry* AnimationState::setAnimation(int track, const std::string& name, bool loop)
{
    // The name is checked before anything changes, so an unknown animation leaves the track
    // playing.
    const AnimationClip* clip = clipFor(name);
    if (!clip) return nullptr;
    Track* t = trackFor(track, "setAnimation");
    if (!t) return nullptr;
    t->queue.clear();
    // End is posted only for an entry that has had its Start; one still waiting for its delay,
    // like the dropped queue, goes silently.
    if (t->current && t->current->_started) post(t->current, AnimationEventType::End);
    std::shared_ptr<TrackEntry> entry = makeEntry(clip, track, loop);
    t->current = entry;
    startEntry(entry);
    deliver();
    return entry.get();
}

TrackEntry* AnimationState::addAnimation(int track, const std::string& name, bool loop, float delay)
{
    const AnimationClip* clip = clipFor(name);
    if (!clip) return nullptr;
    Track* t = trackFor(track, "addAnimation");
    if (!t) return nullptr;
    if (!std::isfinite(delay)) delay = 0;
    std::shared_ptr<TrackEntry> entry = makeEntry(clip, track, loop);
    std::shared_ptr<TrackEntry> last = t->queue.empty() ? t->current : t->queue.back();
    if (!last) {
        entry->_delay = std::max(delay, 0.0f);
        // The wait is a negative time that stepTrack counts up to 0: a delay of 0.5 begins at
        // -0.5. Without a delay the entry starts right here.
        entry->_time = -double(entry->_delay);
        t->current = entry;
        if (entry->_time >= 0) startEntry(entry);
    } else {
        // A delay of 0 or less counts back from the end of the previous animation: duration 2 with
        // -0.25 gives 1.75. The result is a time on that entry's own clock, which stepTrack
        // compares it with.
        if (delay <= 0) delay = std::max(0.0f, last->_clip->duration + delay);
        entry->_delay = delay;
        t->queue.push_back(entry);
    }
    deliver();
    return entry.get();
}

void AnimationState::clearTrack(int track)
{
    if (track < 0 || track >= kMaxTracks) {
        log("AnimationState: clearTrack on track %d refused (tracks are 0 to %d)", track, kMaxTracks - 1);
        return;
    }
    if (static_cast<std::size_t>(track) >= _tracks.size()) return;
    Track& t = _tracks[static_cast<std::size_t>(track)];
    t.queue.clear();
    std::shared_ptr<TrackEntry> current = std::move(t.current);
    t.current.reset();
    if (current && current->_started) post(current, AnimationEventType::End);
    deliver();
}

void AnimationState::clearTracks()
{
    for (Track& t : _tracks) {
        t.queue.clear();
        std::shared_ptr<TrackEntry> current = std::move(t.current);
        t.current.reset();
        if (current && current->_started) post(current, AnimationEventType::End);
    }
    // Delivered after the loop, so that a listener adding tracks cannot disturb the iteration.
    deliver();
}

TrackEntry* AnimationState::getCurrent(int track) const
{
    if (track < 0 || static_cast<std::size_t>(track) >= _tracks.size()) return nullptr;
    return _tracks[static_cast<std::size_t>(track)].current.get();
}

std::size_t AnimationState::getQueuedCount(int track) const
{
    if (track < 0 || static_cast<std::size_t>(track) >= _tracks.size()) return 0;
    return _tracks[static_cast<std::size_t>(track)].queue.size();
}

void AnimationState::update(float dt)
{
    double step = std::isfinite(dt) && dt > 0 ? dt : 0.0;
    // Final poses of the step before were applied by now (or never will be).
    _finishing.clear();
    // Listener calls are held until every track has stepped, so a listener
    // that changes tracks cannot disturb the loop.
    for (std::size_t i = 0; i < _tracks.size(); ++i) stepTrack(_tracks[i], step);
    deliver();
}

void AnimationState::stepTrack(Track& track, double dt)
{
    std::shared_ptr<TrackEntry> entry = track.current;
    if (!entry) return;
    entry->_time += dt * usableScale(entry->_timeScale);
    // Each pass handles one entry; a long step can run through several queued ones, each posting
    // its own events before the next takes over.
    while (true) {
        if (entry->_time < 0) return;   // still waiting for its delay
        if (!entry->_started) startEntry(entry);

        _scratch.clear();
        entry->_clip->collectEvents(entry->_eventTime, entry->_time, entry->_loop, _scratch);
        for (const AnimationEvent* event : _scratch) post(entry, AnimationEventType::Event, event);
        int loops = entry->_clip->loopsReached(entry->_time, entry->_loop);
        // One Complete per step, carrying the total: going from 1 loop to 4 posts a single one
        // with 4.
        if (loops > entry->_loops) {
            entry->_loops = loops;
            post(entry, AnimationEventType::Complete, nullptr, loops);
        }
        entry->_eventTime = entry->_time;
        bool finished = !entry->_loop && entry->_loops > 0;

        if (!track.queue.empty()) {
            std::shared_ptr<TrackEntry> next = track.queue.front();
            // A finished entry whose follower is not yet due stays current, holding its last pose,
            // and gets its End at the switch.
            if (entry->_time < double(next->_delay) - kDueEpsilon) return;
            track.queue.pop_front();
            post(entry, AnimationEventType::End);
            // An entry cut off before its end is not kept, so it shows no final pose.
            if (finished) _finishing.push_back(entry);
            // The time past the switch goes to the follower: at 2.1 with a delay of 2 it begins at
            // 0.1.
            next->_time = std::max(0.0, entry->_time - double(next->_delay));
            track.current = next;
            entry = next;
            continue;
        }
        if (finished) {
            post(entry, AnimationEventType::End);
            _finishing.push_back(entry);
            track.current.reset();
        }
        return;
    }
}

void AnimationState::apply(Skeleton& skeleton)
{
    for (std::size_t i = 0; i < _tracks.size(); ++i) {
        // An entry that ended in the last step still shows its final pose,
        // in its track's place among the others.
        for (const std::shared_ptr<TrackEntry>& entry : _finishing)
            if (entry->_track == static_cast<int>(i)) entry->_clip->apply(skeleton, entry->_appliedTime, entry->_time, false);
        TrackEntry* entry = _tracks[i].current.get();
        if (!entry || !entry->_started || entry->_time < 0) continue;
        entry->_clip->apply(skeleton, entry->_appliedTime, entry->_time, entry->_loop);
        // Kept apart from _eventTime, so after several updates without an apply the attachment
        // keys passed in all of them still count.
        entry->_appliedTime = entry->_time;
    }
    _finishing.clear();
}

void AnimationState::deliver()
{
    if (_delivering) return;
    _delivering = true;
    // A nested call from a listener returns above, and this loop picks up what it posted, since
    // the size is read anew each round; events thus stay in order.
    for (std::size_t i = 0; i < _pending.size(); ++i) {
        Pending pending = _pending[i];   // the list may grow while we call out
        if (_listener) {
            // The copy lets a listener replace _listener while it runs.
            Listener listener = _listener;
            listener(*pending.entry, pending.type, pending.event, pending.loopCount);
        }
    }
    _pending.clear();
    _delivering = false;
}

} // namespace engine
