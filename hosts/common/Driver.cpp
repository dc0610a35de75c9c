/*
 * Lets one client at a time run the game through JSON requests read from a socket. serve() queues
 * what arrives and works it off in order: handle() parses a line, dispatch() carries it out
 * against the session and the engine, and reply() sends the answer. A "step" is answered later, by
 * frameDone(), once its frames have run; until then further requests stay queued. open() must
 * succeed before anything can be served, and it also starts collecting trace lines, which other
 * threads may write, in a buffer under its own mutex. The driver remembers which fingers the
 * client holds down so that it can lift them when the client goes.
 */
#include "hosts/common/Driver.h"

#include "hosts/common/HostSession.h"
#include "hosts/common/NodeQuery.h"

#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/TreeDump.h"
#include "engine/storage/UserDefault.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <utility>

namespace host {

using nlohmann::json;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kMaxDragFingers = 5;

// Dumped without indent, so an answer stays on one line; line breaks inside strings are escaped.
std::string text(const json& value)
{
    // Texts from the game need not be valid UTF-8: replace, never throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json failure(const std::string& message) { return {{"ok", false}, {"error", message}}; }

// A request's fields, checked against what its command takes.
class Fields {
public:
    // The request is kept by reference and must outlive this object. The command's name is kept to
    // head the error text.
    Fields(const json& request, std::string command) : _request(request), _command(std::move(command)) {}

    // Refuses fields the command does not take.
    bool only(std::initializer_list<const char*> allowed)
    {
        for (auto it = _request.begin(); it != _request.end(); ++it) {
            if (it.key() == "cmd") continue;
            bool known = false;
            for (const char* name : allowed) known = known || it.key() == name;
            if (!known) return fail("unknown field \"" + it.key() + "\"");
        }
        return true;
    }

    // A field with no fallback is required; the fallback itself is not checked against the range.
    // `out` is written before the range check, so after a false return its value must not be used.
    bool number(const char* key, double low, double high, double& out, const double* fallback = nullptr)
    {
        auto it = _request.find(key);
        if (it == _request.end()) {
            if (fallback) {
                out = *fallback;
                return true;
            }
            return fail(std::string("needs \"") + key + "\"");
        }
        if (!it->is_number()) return fail(std::string("\"") + key + "\" wants a number");
        out = it->get<double>();
        // The test for finite numbers is needed besides the range: every comparison with NaN is
        // false, so NaN would pass both.
        if (!std::isfinite(out) || out < low || out > high)
            return fail(std::string("\"") + key + "\" must be from " + shortNumber(low) + " to " + shortNumber(high));
        return true;
    }

    bool whole(const char* key, long long low, long long high, long long& out, const long long* fallback = nullptr)
    {
        auto it = _request.find(key);
        if (it == _request.end()) {
            if (fallback) {
                out = *fallback;
                return true;
            }
            return fail(std::string("needs \"") + key + "\"");
        }
        // Asks for the JSON type, not the value: 2 is taken, 2.0 is refused.
        if (!it->is_number_integer()) return fail(std::string("\"") + key + "\" wants a whole number");
        // A value too large for long long has to be caught while still unsigned:
        // 18446744073709551615 would turn into -1 when read below. `high` must not be negative, or
        // the cast would make it huge.
        if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(high))
            return fail(std::string("\"") + key + "\" must be from " + std::to_string(low) + " to " + std::to_string(high));
        out = it->get<long long>();
        if (out < low || out > high)
            return fail(std::string("\"") + key + "\" must be from " + std::to_string(low) + " to " + std::to_string(high));
        return true;
    }

    bool string(const char* key, std::string& out, bool allowEmpty)
    {
        auto it = _request.find(key);
        if (it == _request.end()) return fail(std::string("needs \"") + key + "\"");
        if (!it->is_string()) return fail(std::string("\"") + key + "\" wants a string");
        out = it->get<std::string>();
        if (!allowEmpty && out.empty()) return fail(std::string("\"") + key + "\" is empty");
        return true;
    }

    // A point as [x, y] in design points.
    bool point(const char* key, engine::Vec2& out)
    {
        auto it = _request.find(key);
        if (it == _request.end()) return fail(std::string("needs \"") + key + "\"");
        if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
            return fail(std::string("\"") + key + "\" wants [x, y]");
        // Both numbers are checked as doubles before they are narrowed to float.
        return coordinates((*it)[0].get<double>(), (*it)[1].get<double>(), out);
    }

    // The point of "x" and "y".
    bool xy(engine::Vec2& out)
    {
        double x = 0, y = 0;
        if (!number("x", -kMaxCoordinate, kMaxCoordinate, x) || !number("y", -kMaxCoordinate, kMaxCoordinate, y))
            return false;
        out = engine::Vec2(static_cast<float>(x), static_cast<float>(y));
        return true;
    }

    // Returns false so that checks can be chained with || and end at the first that fails. The
    // first message is the one kept, headed by the command, as in: tap: needs "x".
    bool fail(const std::string& message)
    {
        if (_error.empty()) _error = _command + ": " + message;
        return false;
    }
    const std::string& error() const { return _error; }

private:
    static std::string shortNumber(double v)
    {
        char out[32];
        std::snprintf(out, sizeof out, "%g", v);
        return out;
    }

    bool coordinates(double x, double y, engine::Vec2& out)
    {
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kMaxCoordinate || std::fabs(y) > kMaxCoordinate)
            return fail("a point is off every screen");
        out = engine::Vec2(static_cast<float>(x), static_cast<float>(y));
        return true;
    }

    const json& _request;
    std::string _command;
    std::string _error;
};

// Calls itself for the items of maps and vectors, so nested settings keep their shape.
json valueToJson(const engine::Value& value)
{
    using Type = engine::Value::Type;
    switch (value.getType()) {
    case Type::Null: return nullptr;
    case Type::Bool: return value.asBool();
    case Type::Integer: return value.asInt();
    case Type::Double: return value.asDouble();
    case Type::String: return value.asString();
    case Type::Map: {
        json out = json::object();
        for (const auto& [key, item] : value.asValueMap()) out[key] = valueToJson(item);
        return out;
    }
    case Type::Vector: {
        json out = json::array();
        for (const engine::Value& item : value.asValueVector()) out.push_back(valueToJson(item));
        return out;
    }
    }
    return nullptr;
}

// Copies a node's own fields. Without this a matching parent would carry its whole subtree, and
// matches below it would appear again inside it.
json withoutChildren(const json& node)
{
    json out = json::object();
    for (auto it = node.begin(); it != node.end(); ++it)
        if (it.key() != "children") out[it.key()] = it.value();
    return out;
}

} // namespace

// Trace lines arrive from any thread; the client takes them from the main one.
struct Driver::TraceBuffer {
    // Guards `lines` and `dropped`, which the sink fills and the "trace" command empties. `print`
    // is set before the sink is installed and not changed afterwards.
    std::mutex mutex;
    std::deque<std::string> lines;
    // Lines pushed out since the last "trace" command, so the client can tell that its log has a
    // gap.
    std::size_t dropped = 0;
    bool print = false;   // --trace: the lines also go to stdout
};

Driver::Driver(HostSession& session) : _session(session), _trace(std::make_shared<TraceBuffer>()) {}

Driver::~Driver()
{
    // Lifts the client's fingers through _session, so the session has to outlive the driver.
    clientLeft();
    engine::setTraceSink(nullptr);
    engine::setTraceEnabled(_wasTracing);
}

bool Driver::open(int port, std::string& error)
{
    // Comes first, so a port that cannot be opened leaves the trace sink and the trace switch as
    // they were.
    if (!_socket.listen(port, error)) return false;
    // Must be read before tracing is switched on below, or the destructor would restore the wrong
    // state and every trace line would be printed.
    _wasTracing = engine::isTraceEnabled();
    _trace->print = _wasTracing;
    // The sink may be called from another thread while the driver goes away. With a weak pointer
    // such a call either finds the buffer gone and drops the line, or keeps the buffer alive until
    // it has finished.
    std::weak_ptr<TraceBuffer> weak = _trace;
    engine::setTraceSink([weak](const std::string& line) {
        std::shared_ptr<TraceBuffer> buffer = weak.lock();
        if (!buffer) return;
        std::lock_guard<std::mutex> lock(buffer->mutex);
        if (buffer->print) std::printf("%s\n", line.c_str());
        buffer->lines.push_back(line);
        // The new line is added before the oldest is removed, so the buffer holds at most the last
        // kMaxTraceLines lines whenever the mutex is free.
        if (buffer->lines.size() > kMaxTraceLines) {
            buffer->lines.pop_front();
            ++buffer->dropped;
        }
    });
    engine::setTraceEnabled(true);
    return true;
}

void Driver::serve(Wait wait)
{
    static const std::string refusal = text(failure("another client is connected; one at a time"));
    // The socket is asked only when the queue is empty. Otherwise Wait::ForRequest could block for
    // new input while requests already read were still waiting.
    if (_pending.empty()) {
        std::vector<DriverSocket::Incoming> incoming;
        _socket.poll(wait == Wait::ForRequest ? -1 : 0, refusal, incoming);
        for (auto& item : incoming) _pending.push_back(std::move(item));
    }
    // Stops as soon as a frame is wanted and leaves the rest in the queue, so a "tree" sent right
    // after a "step" sees the game after those frames, not before. It stops likewise once the
    // session has finished.
    while (!_pending.empty() && !wantsFrame() && !_session.finished()) {
        DriverSocket::Incoming item = std::move(_pending.front());
        _pending.pop_front();
        switch (item.kind) {
        case DriverSocket::Incoming::Kind::Connected:
            engine::log("driver: a client connected");
            _served = item.client;
            break;
        case DriverSocket::Incoming::Kind::Disconnected:
            if (item.client != _served) break;   // already let go when a reply could not be sent
            engine::log("driver: the client left");
            clientLeft();
            break;
        case DriverSocket::Incoming::Kind::LineTooLong:
            if (item.client == _served) reply(text(failure("a request line is longer than 1 MiB; it was skipped")));
            break;
        case DriverSocket::Incoming::Kind::Line:
            // Lines of a client that has gone are answered to nobody.
            if (item.client != _served) break;
            // An empty answer means that the reply comes later, from frameDone().
            if (std::string answer = handle(item.text); !answer.empty()) reply(answer);
            break;
        }
    }
}

void Driver::reply(const std::string& line)
{
    // The socket drops a client it cannot write to.
    if (!_socket.send(line)) clientLeft();
}

// Also reached when a reply cannot be sent and when the driver is destroyed, so it must do no harm
// if nobody is connected: the set is then empty and the counters are merely zeroed again.
void Driver::clientLeft()
{
    // A finger left down by a client that went away would stay down for ever.
    _session.cancelGestures();
    for (int id : _fingersDown) _session.touchCancelled(id, engine::Vec2());
    _fingersDown.clear();
    // A step cut short is forgotten; otherwise frameDone() would count on and send its reply to
    // whoever connects next.
    _framesLeft = 0;
    _served = 0;
}

// Has to be called once after each frame. The call that brings the count to zero sends the step's
// reply: a step of 0.5 seconds is answered on the 30th. Frames that no step asked for are not
// counted.
void Driver::frameDone()
{
    if (_framesLeft <= 0) return;
    if (--_framesLeft == 0) reply(text({{"ok", true}, {"time", _session.time()}}));
}

std::string Driver::handle(const std::string& line)
{
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested below.
    json request = json::parse(line, nullptr, false);
    json answer;
    if (request.is_discarded())
        answer = failure("not a JSON object");
    else if (!request.is_object())
        answer = failure("a request is a JSON object");
    else {
        try {
            answer = dispatch(request);
        } catch (const json::exception& e) {
            // Checked fields should leave nothing to throw; should one, the game runs on.
            answer = failure(std::string("the request could not be handled: ") + e.what());
        }
    }
    // dispatch() returns null just for a step whose frames have yet to run; the empty string
    // passes that on to serve().
    if (answer.is_null()) return {};
    return text(answer);
}

// Each command checks all its fields before it touches the game, so a refused request changes
// nothing. Failures come back as answers with "ok" false, and null means that the answer follows
// later.
json Driver::dispatch(const json& request)
{
    auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) return failure("a request names its command in \"cmd\"");
    const std::string command = cmd->get<std::string>();
    Fields f(request, command);
    engine::Director* director = engine::Director::getInstance();
    json ok = {{"ok", true}};

    if (command == "step") {
        double seconds = 0;
        if (!f.only({"seconds"}) || !f.number("seconds", 0, kMaxStepSeconds, seconds)) return failure(f.error());
        // Rounded to the nearest frame: 0.5 seconds give 30 frames and 0.01 give 1, while 0.008
        // give 0.48, hence none, and are answered at once with the time unchanged.
        _framesLeft = std::lround(seconds / kFrameSeconds);
        if (_framesLeft > 0) return nullptr;   // the reply follows the frames
        ok["time"] = _session.time();
        return ok;
    }
    if (command == "tree") {
        if (!f.only({})) return failure(f.error());
        ok["tree"] = engine::describeTree(director->getRunningScene());
        return ok;
    }
    if (command == "find") {
        NodeQuery query;
        std::string error;
        // The fields here belong to the query, so nodeQueryFrom checks them in place of Fields;
        // "cmd" is named as the one to pass over.
        if (!nodeQueryFrom(request, {"cmd"}, query, error)) return failure("find: " + error);
        json nodes = json::array();
        // Kept in a variable because findNodes returns pointers to nodes inside it; they must stay
        // valid until the loop has copied them.
        const json tree = engine::describeTree(director->getRunningScene());
        for (const json* node : findNodes(tree, query)) nodes.push_back(withoutChildren(*node));
        ok["nodes"] = std::move(nodes);
        return ok;
    }
    if (command == "touch") {
        std::string phase;
        long long id = 0;
        engine::Vec2 p;
        if (!f.only({"phase", "id", "x", "y"}) || !f.string("phase", phase, false) ||
            !f.whole("id", 0, kMaxClientFinger, id) || !f.xy(p))
            return failure(f.error());
        // Refused before the set of fingers is touched, so a dropped "began" does not leave its
        // finger marked as down.
        if (_session.inBackground()) return failure("touch: the game is in the background; touches are dropped");
        const int finger = static_cast<int>(id);
        // The set decides which phases are allowed. After "began" for finger 3 a second "began" is
        // refused, "moved" keeps it down, and "ended" or "cancelled" frees the number for a new
        // "began".
        const bool down = _fingersDown.count(finger) != 0;
        if (phase == "began") {
            if (down) return failure("touch: finger " + std::to_string(finger) + " is already down");
            _session.touchBegan(finger, p);
            _fingersDown.insert(finger);
        } else if (phase == "moved" || phase == "ended" || phase == "cancelled") {
            if (!down) return failure("touch: finger " + std::to_string(finger) + " is not down");
            if (phase == "moved") {
                _session.touchMoved(finger, p);
            } else {
                if (phase == "ended")
                    _session.touchEnded(finger, p);
                else
                    _session.touchCancelled(finger, p);
                _fingersDown.erase(finger);
            }
        } else {
            return failure("touch: \"phase\" is one of began, moved, ended, cancelled");
        }
        return ok;
    }
    if (command == "tap") {
        engine::Vec2 p;
        if (!f.only({"x", "y"}) || !f.xy(p)) return failure(f.error());
        // A tap is a gesture that starts and ends at the same point and takes no time.
        if (!_session.playGesture(p, p, 0)) return failure("tap: the game is in the background; touches are dropped");
        return ok;
    }
    if (command == "drag") {
        engine::Vec2 from, to;
        double seconds = 0;
        long long fingers = 0;
        // The fallback that makes "fingers" optional; "from", "to" and "seconds" have to be given.
        const long long oneFinger = 1;
        if (!f.only({"from", "to", "seconds", "fingers"}) || !f.point("from", from) || !f.point("to", to) ||
            !f.number("seconds", 0, kMaxStepSeconds, seconds) ||
            !f.whole("fingers", 1, kMaxDragFingers, fingers, &oneFinger))
            return failure(f.error());
        if (!_session.playGesture(from, to, seconds, static_cast<int>(fingers)))
            return failure("drag: the game is in the background; touches are dropped");
        return ok;
    }
    if (command == "background" || command == "foreground") {
        if (!f.only({})) return failure(f.error());
        // Fingers go with the foreground, as the dispatcher cancels them.
        if (command == "background") {
            _session.enterBackground();
            // Without this the set would still list fingers that are no longer down, and a "began"
            // with the same number would be refused after the return.
            _fingersDown.clear();
        } else {
            _session.enterForeground();
        }
        // Read back from the session, so the client learns the state the game is really in.
        ok["background"] = _session.inBackground();
        return ok;
    }
    if (command == "type") {
        std::string typed;
        // An empty text is accepted here, unlike the path of a screenshot or the phase of a touch.
        if (!f.only({"text"}) || !f.string("text", typed, true)) return failure(f.error());
        _session.typeText(typed);
        return ok;
    }
    if (command == "scene") {
        if (!f.only({})) return failure(f.error());
        const engine::Scene* scene = director->getRunningScene();
        ok["scene"] = sceneLabel(scene);
        // Without a running scene this is false; the pointer is not followed.
        ok["transition"] = scene && scene->isTransition();
        ok["pending"] = director->hasPendingScene();
        ok["time"] = _session.time();
        ok["background"] = _session.inBackground();
        return ok;
    }
    if (command == "settings") {
        if (!f.only({})) return failure(f.error());
        json values = json::object();
        for (const auto& [key, value] : engine::UserDefault::getInstance()->values()) values[key] = valueToJson(value);
        ok["settings"] = std::move(values);
        return ok;
    }
    if (command == "trace") {
        if (!f.only({})) return failure(f.error());
        // Held from the copy to the clearing. If it were let go in between, a line arriving then
        // would be wiped without having been sent or counted as dropped.
        std::lock_guard<std::mutex> lock(_trace->mutex);
        json lines = json::array();
        for (const std::string& line : _trace->lines) lines.push_back(line);
        ok["lines"] = std::move(lines);
        ok["dropped"] = _trace->dropped;
        _trace->lines.clear();
        _trace->dropped = 0;
        return ok;
    }
    if (command == "screenshot") {
        std::string path;
        if (!f.only({"path"}) || !f.string("path", path, false)) return failure(f.error());
        // The writer is a hook that may be unset; that is reported like a failed write.
        if (!_session.screenshotWriter || !_session.screenshotWriter(path))
            return failure("screenshot: could not write " + path);
        return ok;
    }
    if (command == "quit") {
        if (!f.only({})) return failure(f.error());
        // The answer still goes out: serve() sends it after this returns, and its loop looks at
        // finished() before it takes the next request.
        _session.quit(0);
        return ok;
    }
    return failure("unknown command \"" + command + "\"");
}

} // namespace host
