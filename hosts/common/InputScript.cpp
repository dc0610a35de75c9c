/*
 * Turns the text of an input script into a time-ordered list of events for the session to play.
 * Loading reads the whole file and passes it to the parser, which strips comments, reads a time
 * and a verb from each line and then checks the arguments that verb takes. The first malformed
 * line stops the parse with its file and line number, and the caller's list is replaced only when
 * the whole script is good.
 */
#include "hosts/common/InputScript.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {

namespace {

// Reads `count` numbers and requires nothing after them.
bool readNumbers(std::istringstream& in, double* out, int count)
{
    // The final read must fail: for "tap 10 20 30" two numbers are read, "30" is left over and the
    // line is refused.
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i])) return false;
    std::string rest;
    return !(in >> rest);
}

// Checked while the value is still a double, before point() narrows it to float.
bool isCoordinate(double v) { return std::fabs(v) <= kMaxCoordinate; }

engine::Vec2 point(double x, double y) { return engine::Vec2(static_cast<float>(x), static_cast<float>(y)); }

// The line without its comment: '#' at the start or after a blank.
std::string withoutComment(const std::string& line)
{
    // A '#' inside a word is kept, so "type a#1" types "a#1" while "type a #1" types just "a".
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

void trimRight(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
}

} // namespace

// Both spellings of the swipe come back as "swipe2down", since the event keeps the kind and not
// the word written. The result is a string literal, so callers need not copy or free it.
const char* verbOf(InputEvent::Kind kind)
{
    switch (kind) {
    case InputEvent::Kind::Tap: return "tap";
    case InputEvent::Kind::Drag: return "drag";
    case InputEvent::Kind::TwoFingerSwipe: return "swipe2down";
    case InputEvent::Kind::Background: return "background";
    case InputEvent::Kind::Foreground: return "foreground";
    case InputEvent::Kind::Type: return "type";
    case InputEvent::Kind::Push: return "push";
    }
    return "?";
}

bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<InputEvent>& events,
                      std::string& error)
{
    std::istringstream lines(text);
    std::string rawLine;
    int number = 0;
    // Collected apart from the caller's list, so an error halfway through leaves that list as it
    // was.
    std::vector<InputEvent> parsed;
    while (std::getline(lines, rawLine)) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the one an editor shows.
        ++number;
        std::string line = withoutComment(rawLine);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream in(line);
        InputEvent event;
        event.line = number;
        std::string verb;
        // Returns false itself, so each check can set the message and leave in one statement.
        auto fail = [&](const std::string& message) {
            error = fileName + ":" + std::to_string(number) + ": " + message;
            return false;
        };
        if (!(in >> event.time) || event.time < 0) return fail("expected a time in seconds first");
        if (event.time > kMaxSimulatedSeconds)
            return fail("a time is at most " + std::to_string(int(kMaxSimulatedSeconds)) + " seconds");
        if (!(in >> verb)) return fail("expected an event after the time");
        // Sized for drag, the verb with the most numbers.
        double n[5];
        if (verb == "tap") {
            if (!readNumbers(in, n, 2)) return fail("tap wants X Y");
            if (!isCoordinate(n[0]) || !isCoordinate(n[1])) return fail("tap: a point is off every screen");
            event.kind = InputEvent::Kind::Tap;
            event.from = event.to = point(n[0], n[1]);
        } else if (verb == "drag") {
            // A duration of 0 is accepted; the drag then jumps to its end point in the frame after
            // the finger goes down.
            if (!readNumbers(in, n, 5) || n[4] < 0) return fail("drag wants X1 Y1 X2 Y2 D (D >= 0)");
            if (!std::all_of(n, n + 4, isCoordinate)) return fail("drag: a point is off every screen");
            if (n[4] > kMaxSimulatedSeconds)
                return fail("drag: D is at most " + std::to_string(int(kMaxSimulatedSeconds)) + " seconds");
            event.kind = InputEvent::Kind::Drag;
            event.from = point(n[0], n[1]);
            event.to = point(n[2], n[3]);
            event.duration = n[4];
        } else if (verb == "swipe2down" || verb == "pinch") {
            if (!readNumbers(in, n, 2)) return fail(verb + " wants X Y");
            if (!isCoordinate(n[0]) || !isCoordinate(n[1])) return fail(verb + ": a point is off every screen");
            event.kind = InputEvent::Kind::TwoFingerSwipe;
            event.from = point(n[0], n[1]);
            // Down means a smaller y here: a swipe from (100, 500) ends at (100, 380). X Y is the
            // point midway between the two fingers, which the player spreads sideways.
            event.to = event.from - engine::Vec2(0, TwoFingerSwipe::kTravel);
            event.duration = TwoFingerSwipe::kSeconds;
        } else if (verb == "background" || verb == "foreground") {
            std::string rest;
            if (in >> rest) return fail(verb + " takes nothing after it");
            event.kind = verb == "background" ? InputEvent::Kind::Background : InputEvent::Kind::Foreground;
        } else if (verb == "type") {
            // Takes the rest of the line, inner spaces included. Only the one space separating it
            // from the verb is removed, so a second one is typed; trailing blanks and a carriage
            // return are dropped. Nothing after the verb gives an empty text.
            std::getline(in, event.text);
            if (!event.text.empty() && event.text[0] == ' ') event.text.erase(0, 1);
            trimRight(event.text);
            event.kind = InputEvent::Kind::Type;
        } else if (verb == "push") {
            std::string rest;
            if (!(in >> event.text) || (in >> rest)) return fail("push wants one APPID");
            event.kind = InputEvent::Kind::Push;
        } else {
            return fail("unknown event \"" + verb + "\"");
        }
        parsed.push_back(std::move(event));
    }
    // Lines may be written in any order, but the player walks the list once from front to back and
    // needs it sorted. The stable sort keeps lines with equal times in file order.
    std::stable_sort(parsed.begin(), parsed.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    events = std::move(parsed);
    return true;
}

bool loadInputScript(const std::string& path, std::vector<InputEvent>& events, std::string& error)
{
    std::error_code ec;
    // Checked first because opening a folder as a file can succeed on some systems and show the
    // problem only when it is read.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": a folder, not an input script";
        return false;
    }
    // Binary mode passes the bytes through unchanged; the parser copes with carriage returns
    // itself. An empty file is a valid script with no events.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the input script";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        error = path + ": cannot read the input script";
        return false;
    }
    return parseInputScript(buffer.str(), path, events, error);
}

} // namespace host
