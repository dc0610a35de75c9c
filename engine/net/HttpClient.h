#pragma once
// HTTP(S) transfers off the main thread.
//
// send() queues a request; a worker thread owned by the client runs the
// transfers (a few at once) and every request gets exactly one response,
// delivered to its callback on the main thread through the director's
// main-thread queue, at a frame after send() returned. A stuck or slow
// server therefore never holds up a frame; the connect and total time-outs
// bound how long a transfer may take.
//
// Rules the client enforces:
// - only http:// and https:// addresses (also for redirects, and an https
//   address is never redirected to http); anything else fails at once with
//   a logged error and is still delivered once;
// - a header line holding CR or LF fails the request at once (logged);
// - TLS peer and host name are always verified;
// - every option that carries one of these rules is checked: a library that
//   refuses one fails the transfer (logged) instead of running without it;
// - a body larger than the maximum size stops the transfer and fails;
// - nothing is written to disk (no cookie jar, no cache, no files); the
//   body is kept in memory for the callback to store where it wants;
// - proxies from the environment are ignored.
//
// Threads: create, use and destroy a client on the main thread. Destroying
// it (or destroyInstance()) drops every response not yet delivered and
// stops the worker at once, aborting transfers in flight; destroy clients
// before Director::resetInstance(), since the worker hands responses to the
// director.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/base/RefPtr.h"

namespace engine {

class HttpRequest;

class HttpClient {
public:
    // The client the game shares; created on first use.
    static HttpClient* getInstance();
    // Shuts the shared client down (pending deliveries are dropped).
    static void destroyInstance();

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Queues the request (the client retains it until its response has been
    // delivered). A null request is logged and ignored.
    void send(HttpRequest* request);

    // Settings apply to requests sent after the change.
    void setConnectTimeout(double seconds);
    double getConnectTimeout() const { return _connectTimeout; }
    // Upper bound for one whole transfer, connect included.
    void setTotalTimeout(double seconds);
    double getTotalTimeout() const { return _totalTimeout; }
    // The largest body accepted, in bytes; 0 means the default (16 MiB), never
    // "no body" nor "no limit".
    static constexpr std::size_t kDefaultMaxBodySize = 16 * 1024 * 1024;
    void setMaxBodySize(std::size_t bytes) { _maxBodySize = bytes; }
    std::size_t getMaxBodySize() const { return _maxBodySize == 0 ? kDefaultMaxBodySize : _maxBodySize; }
    // A PEM file of trusted certificates used instead of the system's store
    // (a platform without one ships its own bundle). Empty: the system store.
    void setCaFile(const std::string& path) { _caFile = path; }
    const std::string& getCaFile() const { return _caFile; }
    // Transfers the worker runs side by side (at least 1).
    void setMaxConcurrentTransfers(int count);

    // Requests sent whose response has not been delivered yet.
    std::size_t getPendingCount() const { return _pending.size(); }
    // Of those, the ones sent less than `seconds` ago (steady clock).
    std::size_t getPendingCountYoungerThan(double seconds) const;

private:
    struct Shared;
    struct Result;
    void startWorker();
    void deliver(Result& result);
    void post(Result result);

    double _connectTimeout = 15;
    double _totalTimeout = 60;
    std::size_t _maxBodySize = kDefaultMaxBodySize;
    std::string _caFile;

    std::shared_ptr<Shared> _shared;
    std::thread _worker;
    std::uint64_t _nextId = 1;
    struct Pending {
        RefPtr<HttpRequest> request;
        std::chrono::steady_clock::time_point sent;
    };
    std::unordered_map<std::uint64_t, Pending> _pending;   // main thread only
};

} // namespace engine
