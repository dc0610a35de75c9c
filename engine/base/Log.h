#pragma once
// The engine's debug log and the run trace.
//
// log(): printf-style debug line to stderr (and to an optional sink that
// tests install to read what was logged). Log lines are not an interface.
//
// trace(): one line per notable event (scene change, posted event, analytics
// event, Java call, sound), printed only when tracing is on (--trace),
// prefixed with the simulated time of the director.

#include <functional>
#include <string>

namespace engine {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

using LogSink = std::function<void(const std::string& line)>;
// Replaces the sink; returns the previous one. An empty sink restores
// printing to stderr.
LogSink setLogSink(LogSink sink);
// When false, lines go to the sink only (tests keep their output quiet).
void setLogToStderr(bool enabled);

void setTraceEnabled(bool enabled);
bool isTraceEnabled();
// Where trace lines go (default: stdout).
void setTraceSink(LogSink sink);
// category: "scene", "event", "analytics", "java", "sound", "input", ...
void trace(const std::string& category, const std::string& text);
// Clock used for the time prefix of trace lines (seconds).
void setTraceTimeSource(std::function<double()> source);

} // namespace engine
