#pragma once
// Scripted input for the hosts, one event a line (times in simulated
// seconds, points in design coordinates):
//   T tap X Y
//   T drag X1 Y1 X2 Y2 D        (D seconds from the first point to the second)
//   T pinch X Y                 (two fingers, 40 points apart, swiped down 120 points over 0.3 s)
//   T background
//   T foreground
//   T type TEXT
// Blank lines and lines starting with '#' are skipped. Events are sorted
// by time; equal times keep their order.

#include "engine/base/Geometry.h"

#include <string>
#include <vector>

namespace host {

struct InputEvent {
    enum class Kind { Tap, Drag, TwoFingerSwipe, Background, Foreground, Type };
    double time = 0;
    Kind kind = Kind::Tap;
    engine::Vec2 from, to;
    double duration = 0;
    std::string text;
    int line = 0;
};

// On a malformed line returns false with "FILE:LINE: message" in error.
bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<InputEvent>& events,
                      std::string& error);
bool loadInputScript(const std::string& path, std::vector<InputEvent>& events, std::string& error);

} // namespace host
