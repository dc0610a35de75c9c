/*
 * Formats debug and trace lines and passes each to an installed sink or a standard stream. The
 * sinks, the stderr switch and the trace clock share one mutex. Both writers copy what they need
 * under the lock and call it after unlocking, so a sink or clock can install another sink without
 * deadlock.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {

namespace {
std::mutex gLogMutex;
LogSink gLogSink;
bool gLogToStderr = true;
std::atomic<bool> gTraceEnabled{false};
LogSink gTraceSink;
std::function<double()> gTraceTime;
}

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so the first pass gets a copy and args stays fresh for the real
    // formatting.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);

    LogSink sink;
    bool toStderr;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        sink = gLogSink;
        // Without a sink the line still goes to stderr, even after setLogToStderr(false).
        toStderr = gLogToStderr || !sink;
    }
    if (toStderr) std::fprintf(stderr, "%s\n", line.c_str());
    if (sink) sink(line);
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    LogSink old = std::move(gLogSink);
    gLogSink = std::move(sink);
    return old;
}

void setLogToStderr(bool enabled)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogToStderr = enabled;
}

void setTraceEnabled(bool enabled) { gTraceEnabled = enabled; }
bool isTraceEnabled() { return gTraceEnabled; }

void setTraceSink(LogSink sink)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gTraceSink = std::move(sink);
}

void setTraceTimeSource(std::function<double()> source)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gTraceTime = std::move(source);
}

void trace(const std::string& category, const std::string& text)
{
    if (!gTraceEnabled) return;
    LogSink sink;
    std::function<double()> time;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        sink = gTraceSink;
        time = gTraceTime;
    }
    char prefix[32];
    // Right-aligns seconds in nine columns: 12.5 gives three spaces and then 12.500. Without a
    // clock the prefix shows 0.000.
    std::snprintf(prefix, sizeof prefix, "%9.3f ", time ? time() : 0.0);
    std::string line = prefix + category + " " + text;
    if (sink)
        sink(line);
    else
        std::printf("%s\n", line.c_str());
}

} // namespace engine
