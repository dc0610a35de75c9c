#pragma once
// Plays animations of one skeleton on numbered tracks. Each track has a
// current entry and a queue; higher tracks are applied after lower ones,
// so where two animations key the same bone the higher track wins.
// Animations switch at once (no cross-fading).
//
// Listener events and their order (fixed; tests hold it):
// - setAnimation(t, name): End of the track's current entry (if it had
//   started), then Start of the new one. Entries queued on the track are
//   dropped without events.
// - addAnimation(t, name, loop, delay): queues the entry after the last one
//   on the track. It starts `delay` seconds after the entry before it
//   started; a delay of 0 or less means when that entry's animation ends
//   (its duration plus the delay). On an empty track it starts after
//   max(delay, 0) seconds: at once (Start fires inside the call) for 0.
// - clearTrack(t) / clearTracks(): End of each current entry; queues dropped.
// - update(dt): tracks in ascending order; on each track, for the current
//   entry: Event for every user event passed (in time order, a loop's end
//   before the next loop's start), then Complete when the end was reached
//   (loopCount: how many times so far; a looping entry that wraps several
//   times in one step reports once, with the total, and the events of the
//   loops in between are skipped), then, when the next
//   queued entry is due, End of this one and Start of the next, which goes
//   on with the leftover time in the same step (its own events follow). A
//   non-looping entry with nothing queued ends (End) in the step it
//   completes and leaves the track empty; its last pose is still applied.
// An unknown animation name or a track index outside [0, kMaxTracks) is
// logged and ignored (the call returns null and changes nothing).
//
// The events of a step are delivered once every track has stepped, in the
// order above. Events caused by calls made from inside the listener are
// delivered after the current call returns, in order. The state must
// outlive its listener calls (the skeleton node keeps itself alive while
// it delivers them).

#include "engine/skeleton/AnimationClip.h"
#include "engine/skeleton/SkeletonData.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Skeleton;

enum class AnimationEventType { Start, End, Complete, Event };

class TrackEntry {
public:
    int getTrackIndex() const { return _track; }
    const AnimationClip& getAnimation() const { return *_clip; }
    const std::string& getAnimationName() const { return _clip->name; }
    bool getLoop() const { return _loop; }
    void setLoop(bool loop) { _loop = loop; }
    // Seconds since the entry started (not wrapped); negative while it waits.
    double getTime() const { return _time; }
    float getDelay() const { return _delay; }
    float getDuration() const { return _clip->duration; }
    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float scale) { _timeScale = scale; }
    // True once Start was delivered (false while waiting for its delay).
    bool hasStarted() const { return _started; }
    int getCompletedLoops() const { return _loops; }

private:
    friend class AnimationState;
    const AnimationClip* _clip = nullptr;
    int _track = 0;
    bool _loop = false;
    bool _started = false;
    float _delay = 0;
    float _timeScale = 1;
    double _time = 0;
    double _eventTime = -1;    // time at the last update (-1: none yet)
    double _appliedTime = -1;  // time at the last application (-1: none yet)
    int _loops = 0;            // completions delivered
};

class AnimationState {
public:
    static constexpr int kMaxTracks = 32;

    using Listener = std::function<void(const TrackEntry& entry, AnimationEventType type, const AnimationEvent* event,
                                        int loopCount)>;

    explicit AnimationState(std::shared_ptr<const SkeletonData> data);
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;
    ~AnimationState();

    void setListener(Listener listener) { _listener = std::move(listener); }

    // The returned entry stays valid while it is current or queued.
    TrackEntry* setAnimation(int track, const std::string& name, bool loop);
    TrackEntry* addAnimation(int track, const std::string& name, bool loop, float delay);
    void clearTrack(int track);
    void clearTracks();
    // The track's current entry (also one waiting for its delay), or null.
    TrackEntry* getCurrent(int track) const;
    // Entries queued behind the current one.
    std::size_t getQueuedCount(int track) const;

    // Advances every track by dt seconds (times each entry's time scale)
    // and delivers the events of the step.
    void update(float dt);
    // Poses the skeleton from every current entry.
    void apply(Skeleton& skeleton);

private:
    struct Track {
        std::shared_ptr<TrackEntry> current;
        std::deque<std::shared_ptr<TrackEntry>> queue;
    };
    struct Pending {
        std::shared_ptr<TrackEntry> entry;
        AnimationEventType type;
        const AnimationEvent* event;
        int loopCount;
    };

    Track* trackFor(int index, const char* operation);
    const AnimationClip* clipFor(const std::string& name) const;
    std::shared_ptr<TrackEntry> makeEntry(const AnimationClip* clip, int track, bool loop);
    void post(const std::shared_ptr<TrackEntry>& entry, AnimationEventType type, const AnimationEvent* event = nullptr,
              int loopCount = 0);
    void startEntry(const std::shared_ptr<TrackEntry>& entry);
    void stepTrack(Track& track, double dt);
    void deliver();

    std::shared_ptr<const SkeletonData> _data;
    std::vector<Track> _tracks;
    std::vector<std::shared_ptr<TrackEntry>> _finishing;  // ended this step, last pose not yet applied
    std::vector<Pending> _pending;
    std::vector<const AnimationEvent*> _scratch;
    bool _delivering = false;
    Listener _listener;
};

} // namespace engine
