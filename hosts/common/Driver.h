#pragma once
// The automation driver (--driver PORT): a client on 127.0.0.1 reads the
// node tree, sends touches, steps time and reads the stored settings and
// the trace, one JSON object a line each way (docs/driver.md lists every
// request). Every request gets exactly one reply, in order:
// {"ok":true,...} or {"ok":false,"error":"..."}. A line that is not JSON,
// an unknown request or field, a wrong type or a value out of range is an
// error reply; the game runs on.
//
// Time: `step` runs whole 1/60 s frames and replies when they have run. The
// headless host runs frames only for a step (lock-step: a run is the same
// for the same seed and requests); the window runs in real time and the
// reply waits for the frames. Requests after a step wait for its reply.
//
// A client that leaves lifts the fingers it had down (as cancelled); the
// next client starts afresh. While the game is in the background touches
// are refused, as a device delivers none.

#include "hosts/common/DriverSocket.h"

#include <nlohmann/json_fwd.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace host {

class HostSession;

class Driver {
public:
    // Trace lines kept for the `trace` request; older ones are dropped (and counted).
    static constexpr std::size_t kMaxTraceLines = 20000;
    // The longest single step, in seconds: a request that would hold the
    // game for longer is refused rather than hanging the client.
    static constexpr double kMaxStepSeconds = 3600;
    // Fingers a client may name itself; gesture fingers use higher ids.
    static constexpr int kMaxClientFinger = 999;

    explicit Driver(HostSession& session);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    bool open(int port, std::string& error);
    int port() const { return _socket.port(); }

    enum class Wait { No, ForRequest };
    // Handles what the client sent, up to the next step (which then wants
    // frames). Wait::ForRequest blocks until there is something to handle.
    void serve(Wait wait);
    // True while a step has frames left to run.
    bool wantsFrame() const { return _framesLeft > 0; }
    // Called by the session after each frame: counts down the step and
    // replies when it is done.
    void frameDone();

    // One request line in, one reply line out (the protocol without the
    // socket; a step only sets the frames it wants and replies later).
    // Empty when the reply waits for frames.
    std::string handle(const std::string& line);

private:
    struct TraceBuffer;
    nlohmann::json dispatch(const nlohmann::json& request);
    void clientLeft();
    void reply(const std::string& line);

    HostSession& _session;
    DriverSocket _socket;
    std::deque<DriverSocket::Incoming> _pending;
    std::shared_ptr<TraceBuffer> _trace;
    std::set<int> _fingersDown;   // client fingers from `touch`
    unsigned long _served = 0;    // the connection whose requests are handled
    long _framesLeft = 0;
    bool _wasTracing = false;
};

} // namespace host
