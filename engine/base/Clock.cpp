/*
 * Supplies the process-wide clock through a replaceable pointer that falls back to the system
 * clock.
 */
#include "engine/base/Clock.h"

#include <chrono>

namespace engine {

std::int64_t RealClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(std::int64_t startMicros) : _now(startMicros) {}

void ManualClock::advanceSeconds(double seconds)
{
    // Rounds to the nearest microsecond, where the cast alone would cut off the fraction: 1/60 s
    // adds 16667, not 16666.
    _now += static_cast<std::int64_t>(seconds * 1e6 + (seconds >= 0 ? 0.5 : -0.5));
}

namespace {
RealClock gRealClock;
Clock* gClock = &gRealClock;
}

Clock& clock() { return *gClock; }
void setClock(Clock* c) { gClock = c ? c : &gRealClock; }

} // namespace engine
