#pragma once
// Wall-clock time as the game reads it. The real clock follows the system;
// the manual clock moves only when told (tests and the headless host).

#include <cstdint>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since the Unix epoch.
    virtual std::int64_t nowMicros() const = 0;
};

class RealClock : public Clock {
public:
    std::int64_t nowMicros() const override;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(std::int64_t startMicros = 1'700'000'000'000'000);
    std::int64_t nowMicros() const override { return _now; }
    void advanceSeconds(double seconds);
    void advanceMicros(std::int64_t micros) { _now += micros; }
    void setMicros(std::int64_t micros) { _now = micros; }

private:
    std::int64_t _now;
};

// The process clock (a RealClock unless replaced). The caller keeps
// ownership of a clock it installs; passing null restores the real clock.
Clock& clock();
void setClock(Clock* clock);

} // namespace engine
