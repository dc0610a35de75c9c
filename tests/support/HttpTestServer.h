#pragma once
// A real HTTP/1.1 server on 127.0.0.1 for tests: a free port chosen by the
// system, its own accept thread, one thread per connection, one request per
// connection ("Connection: close").
//
// It serves files from a folder and answers configured routes, each in a
// mode that plays one way a server can let a client down: slow (before the
// answer or in the middle of the body), an error status, a body cut short
// of its Content-Length, a body larger than the client accepts (with or
// without a length), or a connection closed without an answer. It counts
// and keeps every request it received. stop() (or the destructor) ends
// pending delays at once and joins every thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HttpTestServer {
public:
    enum class Mode {
        Normal,            // status + body
        SlowStart,         // waits `delay` before answering at all
        SlowBody,          // headers and half the body, waits `delay`, then the rest
        Truncated,         // announces body + `size` more bytes, sends body, closes
        Oversized,         // Content-Length `size`, then `size` bytes
        OversizedChunked,  // chunked, no length, `size` bytes in all
        CloseWithoutAnswer,
    };

    struct Route {
        Mode mode = Mode::Normal;
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        std::chrono::milliseconds delay{0};
        std::size_t size = 0;
        std::vector<std::string> extraHeaders;   // whole lines, "Name: value"
    };
    static Route ok(std::string body, std::string contentType = "text/plain");
    static Route status(int code, std::string body = "error");
    static Route slowStart(std::chrono::milliseconds delay, std::string body = "late");
    static Route slowBody(std::chrono::milliseconds delay, std::string body);
    static Route truncated(std::string body, std::size_t missingBytes);
    static Route oversized(std::size_t bytes);
    static Route oversizedChunked(std::size_t bytes);
    static Route closeWithoutAnswer();
    static Route redirect(const std::string& location, int code = 302);

    struct Received {
        std::string method;
        std::string target;   // as sent, query included
        std::string path;     // without the query
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // First header with this name (case-insensitive), "" when absent.
        std::string header(const std::string& name) const;
    };

    // Starts at once; check running() (a failure to bind is also logged).
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool running() const { return _listenFd >= 0; }
    int port() const { return _port; }
    // "http://127.0.0.1:<port>" + path (path starts with '/').
    std::string url(const std::string& path) const;

    // GET of a path without a route serves the file under `folder`
    // ("/a/b.png" -> folder/a/b.png); paths with ".." get 404.
    void serveFolder(const std::string& folder);
    void setRoute(const std::string& path, Route route);

    int requestCount() const;
    int requestCount(const std::string& path) const;
    std::vector<Received> requests() const;
    // Waits until `count` requests have arrived; false after `limit`.
    bool waitForRequests(int count, std::chrono::milliseconds limit) const;

    void stop();

private:
    void acceptLoop();
    void serve(int fd);
    void answer(int fd, const Received& request);
    bool sleepUnlessStopping(std::chrono::milliseconds delay);

    int _listenFd = -1;
    int _port = 0;
    std::thread _acceptThread;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    bool _stopping = false;
    std::string _folder;
    std::map<std::string, Route> _routes;
    std::vector<Received> _received;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Connection> _connections;
    std::vector<int> _openFds;
};

} // namespace testsupport
