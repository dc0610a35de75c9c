#include "hosts/common/InputScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace host {

namespace {
bool readNumbers(std::istringstream& in, double* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i])) return false;
    std::string rest;
    return !(in >> rest);
}
}

bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<InputEvent>& events,
                      std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::vector<InputEvent> parsed;
    while (std::getline(lines, line)) {
        ++number;
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        InputEvent event;
        event.line = number;
        std::string verb;
        auto fail = [&](const std::string& message) {
            error = fileName + ":" + std::to_string(number) + ": " + message;
            return false;
        };
        if (!(in >> event.time) || event.time < 0) return fail("expected a time in seconds first");
        if (!(in >> verb)) return fail("expected an event after the time");
        double n[5];
        if (verb == "tap") {
            if (!readNumbers(in, n, 2)) return fail("tap wants X Y");
            event.kind = InputEvent::Kind::Tap;
            event.from = event.to = engine::Vec2(float(n[0]), float(n[1]));
        } else if (verb == "drag") {
            if (!readNumbers(in, n, 5) || n[4] < 0) return fail("drag wants X1 Y1 X2 Y2 D (D >= 0)");
            event.kind = InputEvent::Kind::Drag;
            event.from = engine::Vec2(float(n[0]), float(n[1]));
            event.to = engine::Vec2(float(n[2]), float(n[3]));
            event.duration = n[4];
        } else if (verb == "pinch") {
            if (!readNumbers(in, n, 2)) return fail("pinch wants X Y");
            event.kind = InputEvent::Kind::TwoFingerSwipe;
            event.from = engine::Vec2(float(n[0]), float(n[1]));
            event.to = event.from - engine::Vec2(0, 120);
            event.duration = 0.3;
        } else if (verb == "background" || verb == "foreground") {
            std::string rest;
            if (in >> rest) return fail(verb + " takes nothing after it");
            event.kind = verb == "background" ? InputEvent::Kind::Background : InputEvent::Kind::Foreground;
        } else if (verb == "type") {
            std::getline(in, event.text);
            if (!event.text.empty() && event.text[0] == ' ') event.text.erase(0, 1);
            while (!event.text.empty() && event.text.back() == '\r') event.text.pop_back();
            event.kind = InputEvent::Kind::Type;
        } else {
            return fail("unknown event \"" + verb + "\"");
        }
        parsed.push_back(std::move(event));
    }
    std::stable_sort(parsed.begin(), parsed.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    events = std::move(parsed);
    return true;
}

bool loadInputScript(const std::string& path, std::vector<InputEvent>& events, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the input script";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parseInputScript(buffer.str(), path, events, error);
}

} // namespace host
