#pragma once
// Per-frame updates and timers for any target (usually a node), plus the
// queue of functions handed to the main thread from other threads.
//
// Entries removed during an update (their own or others') are never called
// again; entries added during an update start in the next frame.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

inline constexpr unsigned int REPEAT_FOREVER = UINT_MAX - 1;

class Scheduler {
public:
    // Priority of the action manager's update: before every other update.
    static constexpr int PRIORITY_SYSTEM = INT_MIN;

    using UpdateFunction = std::function<void(float dt)>;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Advances everything by dt (scaled by the time scale): first the queued
    // main-thread functions, then updates by ascending priority, then timers.
    void update(float dt);
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

    // One per-frame update per target; a second call changes nothing.
    void scheduleUpdate(const void* target, int priority, bool paused, UpdateFunction fn);
    void unscheduleUpdate(const void* target);

    // Timer under (target, key); scheduling an existing key replaces its
    // interval, repeat and delay but keeps its elapsed time.
    // interval 0 runs every frame; repeat counts extra runs after the first.
    void schedule(UpdateFunction fn, const void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void unschedule(const std::string& key, const void* target);
    bool isScheduled(const std::string& key, const void* target) const;
    void unscheduleAllForTarget(const void* target);
    void unscheduleAll();

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    // Safe from any thread; runs fn on the main thread at the next update.
    void runOnMainThread(std::function<void()> fn);
    // Drops queued functions that have not run (shutdown).
    void cancelPendingMainThreadFunctions();
    std::size_t pendingMainThreadFunctions() const;

private:
    struct UpdateEntry;
    struct Timer;
    void runMainThreadQueue();
    void purgeRemoved();

    float _timeScale = 1.0f;
    std::vector<std::shared_ptr<UpdateEntry>> _updates;   // sorted by priority
    std::vector<std::shared_ptr<Timer>> _timers;          // in order of creation
    bool _updating = false;

    mutable std::mutex _queueMutex;
    std::vector<std::function<void()>> _mainThreadQueue;
};

} // namespace engine
