/*
 * Steps timers, priority updates and cross-thread calls frame by frame and compares what ran, and
 * in which order, with fixed expectations. The timer and priority tests drive a local Scheduler by
 * hand, so its time moves only through update(). The parameterised test turns each TimerCase into
 * one schedule() call and counts the callbacks. The last test goes through the Director instead:
 * worker threads queue functions and one harness frame runs them.
 */
#include "engine/director/Director.h"
#include "engine/scheduler/Scheduler.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <thread>
#include <vector>

using namespace engine;
using testsupport::EngineTest;

namespace {
// repeat counts the runs after the first, so 2 means three calls and 0 means one; run is the
// simulated time in seconds.
struct TimerCase {
    const char* name;
    float interval;
    unsigned repeat;
    float delay;
    double run;
    int expectedCalls;
};

class TimerCountTest : public EngineTest, public ::testing::WithParamInterface<TimerCase> {};
}

TEST_P(TimerCountTest, FiresAsOftenAsIntervalRepeatAndDelaySay)
{
    const TimerCase& c = GetParam();
    Scheduler scheduler;
    int target = 0;
    int calls = 0;
    scheduler.schedule([&](float) { ++calls; }, &target, c.interval, c.repeat, c.delay, false, "t");
    // Rounded, not truncated: a product such as 0.9 * 60 may land just under 54 and lose a frame.
    long frames = std::lround(c.run * 60);
    for (long i = 0; i < frames; ++i) scheduler.update(1.0f / 60);
    EXPECT_EQ(calls, c.expectedCalls) << c.name;
}

// In the last case the calls fall at 0.5, 1.5 and 2.5 s, the third on the very last of 150 frames,
// so a timer one frame late fails here.
INSTANTIATE_TEST_SUITE_P(
    Timers, TimerCountTest,
    ::testing::Values(TimerCase{"every frame", 0, REPEAT_FOREVER, 0, 1.0, 60},
                      TimerCase{"every half second", 0.5f, REPEAT_FOREVER, 0, 2.0, 4},
                      TimerCase{"once after a delay", 0, 0, 1.0f, 3.0, 1},
                      TimerCase{"delay not reached", 0, 0, 1.0f, 0.9, 0},
                      TimerCase{"three runs in all", 0.25f, 2, 0, 5.0, 3},
                      TimerCase{"delay then interval", 1.0f, REPEAT_FOREVER, 0.5f, 2.5, 3}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest wants only letters, digits and underscores in these names; the cast keeps
        // negative chars out of isalnum, where they are undefined.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(SchedulerTest, CallbacksMayRemoveThemselvesAndOthersAndAddNewOnes)
{
    Scheduler scheduler;
    int a = 0, b = 0, c = 0;
    std::vector<char> order;
    scheduler.schedule([&](float) {
        order.push_back('a');
        scheduler.unschedule("b", &b);   // b must not run this frame any more
        scheduler.unschedule("a", &a);   // nor a again
        scheduler.schedule([&](float) { order.push_back('c'); }, &c, 0, REPEAT_FOREVER, 0, false, "c");
    }, &a, 0, REPEAT_FOREVER, 0, false, "a");
    scheduler.schedule([&](float) { order.push_back('b'); }, &b, 0, REPEAT_FOREVER, 0, false, "b");
    scheduler.update(1.0f / 60);
    // c was added during this update, so it first runs in the next one.
    EXPECT_EQ(order, (std::vector<char>{'a'}));
    scheduler.update(1.0f / 60);
    EXPECT_EQ(order, (std::vector<char>{'a', 'c'}));
}

TEST(SchedulerTest, UpdatesRunByPriorityAndPausedTargetsWait)
{
    Scheduler scheduler;
    int low = 0, high = 0, mid = 0;
    std::vector<int> order;
    scheduler.scheduleUpdate(&low, 5, false, [&](float) { order.push_back(5); });
    scheduler.scheduleUpdate(&high, -5, false, [&](float) { order.push_back(-5); });
    scheduler.scheduleUpdate(&mid, 0, false, [&](float) { order.push_back(0); });
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<int>{-5, 0, 5}));
    order.clear();
    scheduler.pauseTarget(&mid);
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<int>{-5, 5}));
    EXPECT_TRUE(scheduler.isTargetPaused(&mid));
}

TEST_F(EngineTest, FunctionsQueuedFromOtherThreadsRunOnTheMainThreadAtTheNextFrame)
{
    Director* director = Director::getInstance();
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> offMain{0};
    std::vector<int> seen;   // touched only on the main thread
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // t and i are copied because this loop is over by the time the function runs.
            for (int i = 0; i < 250; ++i)
                director->runOnMainThread([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                    seen.push_back(t * 1000 + i);
                });
        });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(seen.empty());
    h().frame();
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(offMain.load(), 0);
    // Each thread's functions keep their order.
    std::vector<int> last(4, -1);
    // v / 1000 is the thread and v % 1000 its sequence number: 2003 is thread 2, item 3. Starting
    // at -1 lets item 0 pass the strict comparison.
    for (int v : seen) {
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
}
