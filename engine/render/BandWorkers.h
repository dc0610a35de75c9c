#pragma once
// A few threads that draw the horizontal bands of one frame at once. The
// caller's thread takes a share too and returns when every band is done.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class BandWorkers {
public:
    // The process's workers, started the first time they are needed.
    static BandWorkers& shared();
    ~BandWorkers();

    // job(i) for every i in [0, count), on up to `threads` threads
    // including the caller's.
    void run(int count, int threads, const std::function<void(int)>& job);

private:
    void work();
    bool takeAndRun(std::unique_lock<std::mutex>& lock);

    std::mutex _mutex;
    std::condition_variable _wake, _done;
    std::vector<std::thread> _threads;
    const std::function<void(int)>* _job = nullptr;
    int _count = 0, _next = 0, _running = 0;
    unsigned long _generation = 0;
    bool _stopping = false;
};

} // namespace engine
