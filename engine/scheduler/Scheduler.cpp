/*
 * Runs per-frame functions and timers for targets, which serve only as identities and are never
 * dereferenced here. Each update drains the main-thread queue, then walks copies of the update and
 * timer lists, whose entries are shared with the live lists so that flags set by a callback are
 * seen at once. Removal first sets a flag; purgeRemoved erases flagged entries once no update is
 * running. The mutex guards the queue alone, so everything else must stay on the thread that calls
 * update.
 */
#include "engine/scheduler/Scheduler.h"

#include <algorithm>

namespace engine {

struct Scheduler::UpdateEntry {
    const void* target;
    int priority;
    bool paused;
    bool removed = false;
    UpdateFunction fn;
};

// elapsed is the time not yet used up by a run; useDelay makes the first run wait for delay
// instead of interval.
struct Scheduler::Timer {
    const void* target;
    std::string key;
    UpdateFunction fn;
    float interval;
    unsigned int repeat;
    float delay;
    bool paused;
    bool removed = false;
    bool useDelay;
    double elapsed = 0;
    unsigned int timesRun = 0;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::scheduleUpdate(const void* target, int priority, bool paused, UpdateFunction fn)
{
    for (auto& entry : _updates)
        if (entry->target == target && !entry->removed) return;
    auto entry = std::make_shared<UpdateEntry>(UpdateEntry{target, priority, paused, false, std::move(fn)});
    // Stable by priority: equal priorities run in order of scheduling.
    auto it = std::upper_bound(_updates.begin(), _updates.end(), priority,
                               [](int p, const std::shared_ptr<UpdateEntry>& e) { return p < e->priority; });
    _updates.insert(it, std::move(entry));
}

void Scheduler::unscheduleUpdate(const void* target)
{
    // The flag stops the call even in the running update, whose copied list still holds the entry.
    for (auto& entry : _updates)
        if (entry->target == target) entry->removed = true;
    if (!_updating) purgeRemoved();
}

void Scheduler::schedule(UpdateFunction fn, const void* target, float interval, unsigned int repeat, float delay,
                         bool paused, const std::string& key)
{
    for (auto& timer : _timers) {
        if (timer->target == target && timer->key == key && !timer->removed) {
            // The run count and paused state stay too, so the paused argument matters only for a
            // new timer.
            timer->fn = std::move(fn);
            timer->interval = interval;
            timer->repeat = repeat;
            timer->delay = delay;
            return;
        }
    }
    auto timer = std::make_shared<Timer>();
    timer->target = target;
    timer->key = key;
    timer->fn = std::move(fn);
    timer->interval = interval;
    timer->repeat = repeat;
    timer->delay = delay;
    timer->paused = paused;
    timer->useDelay = delay > 0;
    _timers.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const void* target)
{
    for (auto& timer : _timers)
        if (timer->target == target && timer->key == key) timer->removed = true;
    if (!_updating) purgeRemoved();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const
{
    for (auto& timer : _timers)
        if (timer->target == target && timer->key == key && !timer->removed) return true;
    return false;
}

void Scheduler::unscheduleAllForTarget(const void* target)
{
    for (auto& entry : _updates)
        if (entry->target == target) entry->removed = true;
    for (auto& timer : _timers)
        if (timer->target == target) timer->removed = true;
    if (!_updating) purgeRemoved();
}

void Scheduler::unscheduleAll()
{
    for (auto& entry : _updates) entry->removed = true;
    for (auto& timer : _timers) timer->removed = true;
    if (!_updating) purgeRemoved();
}

void Scheduler::pauseTarget(const void* target)
{
    // Timers collect no time while paused and resume where they stopped. Entries created later for
    // this target follow their own paused argument.
    for (auto& entry : _updates)
        if (entry->target == target) entry->paused = true;
    for (auto& timer : _timers)
        if (timer->target == target) timer->paused = true;
}

void Scheduler::resumeTarget(const void* target)
{
    for (auto& entry : _updates)
        if (entry->target == target) entry->paused = false;
    for (auto& timer : _timers)
        if (timer->target == target) timer->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const
{
    // The first live entry decides, the update function before timers; a target with nothing
    // scheduled counts as not paused.
    for (auto& entry : _updates)
        if (entry->target == target && !entry->removed) return entry->paused;
    for (auto& timer : _timers)
        if (timer->target == target && !timer->removed) return timer->paused;
    return false;
}

void Scheduler::runOnMainThread(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(_queueMutex);
    _mainThreadQueue.push_back(std::move(fn));
}

void Scheduler::cancelPendingMainThreadFunctions()
{
    std::lock_guard<std::mutex> lock(_queueMutex);
    _mainThreadQueue.clear();
}

std::size_t Scheduler::pendingMainThreadFunctions() const
{
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _mainThreadQueue.size();
}

void Scheduler::runMainThreadQueue()
{
    std::vector<std::function<void()>> queue;
    {
        // The functions run without the lock, so they may call runOnMainThread themselves; what
        // they add waits for the next update. A cancel no longer reaches the batch taken here.
        std::lock_guard<std::mutex> lock(_queueMutex);
        queue.swap(_mainThreadQueue);
    }
    for (auto& fn : queue) fn();
}

void Scheduler::purgeRemoved()
{
    // remove_if keeps the order of the rest, so _updates stays sorted by priority.
    _updates.erase(std::remove_if(_updates.begin(), _updates.end(), [](const auto& e) { return e->removed; }),
                   _updates.end());
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [](const auto& t) { return t->removed; }),
                  _timers.end());
}

void Scheduler::update(float dt)
{
    runMainThreadQueue();
    // Scaled after the queue has run, so a time scale set by a queued function counts in this
    // frame.
    dt *= _timeScale;
    // A callback may call update again; restoring the old value leaves purging to the outermost
    // call.
    bool wasUpdating = _updating;
    _updating = true;

    // Entries added during this update start next frame: walk a snapshot.
    std::vector<std::shared_ptr<UpdateEntry>> updates(_updates);
    for (auto& entry : updates)
        if (!entry->removed && !entry->paused) entry->fn(dt);

    std::vector<std::shared_ptr<Timer>> timers(_timers);
    for (auto& timer : timers) {
        if (timer->removed || timer->paused) continue;
        timer->elapsed += dt;
        // Catch up when a frame spans several intervals; a removed or
        // finished timer stops at once.
        while (!timer->removed) {
            double due = timer->useDelay ? timer->delay : timer->interval;
            if (timer->elapsed + 1e-6 < due) break;
            // A delayed first run and every-frame timers receive all the time gathered; other runs
            // receive exactly the interval.
            float fired = static_cast<float>(timer->useDelay || timer->interval <= 0 ? timer->elapsed : due);
            // The rest carries over: interval 0.1 and a frame of 0.25 run twice with 0.1 and leave
            // 0.05. The tolerance above can let a run start slightly early, hence the floor at 0.
            timer->elapsed = timer->interval <= 0 && !timer->useDelay ? 0 : std::max(0.0, timer->elapsed - due);
            timer->useDelay = false;
            // timesRun is still the count before this run: with repeat 2 the runs see 0, 1 and 2,
            // and the third is the last.
            bool last = timer->repeat != REPEAT_FOREVER && timer->timesRun >= timer->repeat;
            ++timer->timesRun;
            if (last) timer->removed = true;
            UpdateFunction fn = timer->fn;   // the callback may reschedule or remove itself
            fn(fired);
            if (timer->interval <= 0) break;   // every-frame timers run once per update
        }
    }

    _updating = wasUpdating;
    if (!_updating) purgeRemoved();
}

} // namespace engine
