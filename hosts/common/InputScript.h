#pragma once
// Scripted input for the hosts, one event a line (times in simulated
// seconds, points in design coordinates):
//   T tap X Y
//   T drag X1 Y1 X2 Y2 D        (D seconds from the first point to the second)
//   T swipe2down X Y            (two fingers side by side swiped down together,
//                                see TwoFingerSwipe; `pinch` is an older name)
//   T background
//   T foreground
//   T type TEXT
//   T push APPID                (a push for the promoted app arrives, as the
//                                platform's push receiver delivers one)
// Blank lines are skipped; a '#' at the start of a line or after a space
// or tab starts a comment that runs to the end of the line. Events are
// sorted by time; equal times keep their order. Times and durations are
// at most kMaxSimulatedSeconds, points at most kMaxCoordinate from 0.

#include "engine/base/Geometry.h"

#include <string>
#include <vector>

namespace host {

// Script times are sums of decimal seconds; this absorbs their rounding.
constexpr double kScriptTimeSlack = 1e-9;
// The longest simulated time a script, a drag or --seconds may name: a day,
// far beyond any run, and a frame count that fits an int.
constexpr double kMaxSimulatedSeconds = 86400;
// Points further out than this are no screen's; they also keep the
// conversion to the engine's floats defined.
constexpr double kMaxCoordinate = 1e6;

// The scripted two-finger swipe down: one definition for the parser and the player.
struct TwoFingerSwipe {
    static constexpr int kFingers = 2;
    static constexpr float kFingerGap = 40;    // points between the fingers
    static constexpr float kTravel = 120;      // points down
    static constexpr double kSeconds = 0.3;
};

struct InputEvent {
    enum class Kind { Tap, Drag, TwoFingerSwipe, Background, Foreground, Type, Push };
    double time = 0;
    Kind kind = Kind::Tap;
    engine::Vec2 from, to;
    double duration = 0;
    std::string text;
    int line = 0;
};

// The script verb of an event kind ("swipe2down" for the two-finger swipe).
const char* verbOf(InputEvent::Kind kind);

// On a malformed line returns false with "FILE:LINE: message" in error.
bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<InputEvent>& events,
                      std::string& error);
// Refuses a folder or an unreadable file with "PATH: message".
bool loadInputScript(const std::string& path, std::vector<InputEvent>& events, std::string& error);

} // namespace host
