/*
 * Shares the jobs of one batch between the calling thread and a pool that grows on demand and is
 * kept for later batches. run() publishes the batch under _mutex and raises _generation; whoever
 * holds the lock claims the next index in takeAndRun() and releases the lock only while the job
 * runs.
 */
#include "engine/render/BandWorkers.h"

namespace engine {

BandWorkers& BandWorkers::shared()
{
    static BandWorkers workers;
    return workers;
}

BandWorkers::~BandWorkers()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread& t : _threads) t.join();
}

// Runs the next job of the current batch, if any; called with the lock held.
bool BandWorkers::takeAndRun(std::unique_lock<std::mutex>& lock)
{
    // _job is null between batches, so a late worker finds nothing to take.
    if (!_job || _next >= _count) return false;
    const int index = _next++;
    const std::function<void(int)>* job = _job;
    ++_running;
    lock.unlock();
    (*job)(index);
    lock.lock();
    --_running;
    if (_next >= _count && _running == 0) _done.notify_all();
    return true;
}

void BandWorkers::work()
{
    std::unique_lock<std::mutex> lock(_mutex);
    unsigned long seen = _generation;
    for (;;) {
        // Comparing generations keeps a spurious wakeup from counting as a new batch.
        _wake.wait(lock, [&] { return _stopping || _generation != seen; });
        if (_stopping) return;
        seen = _generation;
        while (takeAndRun(lock)) {
        }
    }
}

void BandWorkers::run(int count, int threads, const std::function<void(int)>& job)
{
    if (count <= 0) return;
    if (threads <= 1 || count == 1) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    std::unique_lock<std::mutex> lock(_mutex);
    while (int(_threads.size()) < threads - 1) _threads.emplace_back([this] { work(); });
    _job = &job;
    _count = count;
    _next = 0;
    ++_generation;
    _wake.notify_all();
    while (takeAndRun(lock)) {
    }
    // Claimed jobs may still be running, and they use the caller's `job` by pointer.
    _done.wait(lock, [&] { return _next >= _count && _running == 0; });
    _job = nullptr;
}

} // namespace engine
