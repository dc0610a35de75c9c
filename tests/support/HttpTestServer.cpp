/*
 * Runs a small HTTP server over plain sockets: the accept thread gives each client its own thread,
 * which reads one request, records it and writes the answer chosen by route, then folder, then
 * 404. One mutex guards the routes, the folder, the received requests, the open sockets, the
 * connection list and the stopping flag. One condition variable wakes both tests that wait for
 * requests and answers that sleep through a delay. Socket reads and writes run outside the lock,
 * so one slow answer does not hold up the others. Stopping shuts the sockets down to wake blocked
 * calls, and only then joins the threads.
 */
#include "tests/support/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// Reading stops once this much has arrived without the blank line that ends the headers; such a
// request is neither recorded nor answered.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

bool sendAll(int fd, const char* data, std::size_t size)
{
    // send() may take only part of the data, so pointer and size move on by what was taken until
    // nothing is left.
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE and end
        // the test process; this way it is an ordinary error.
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool sendAll(int fd, const std::string& text) { return sendAll(fd, text.data(), text.size()); }

// Codes outside the list still get a well-formed status line, with the neutral word "Status".
const char* reason(int code)
{
    switch (code) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

std::string lower(std::string text)
{
    // tolower() is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    // '\r' is cut at the end because getline() splits at '\n' and leaves the '\r' of each line.
    // For a text of only "\r", `end` is npos and the length wraps round to 0, so the result is
    // empty.
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The head is left open, without its closing blank line: answer() still adds the length or the
// chunked header and then ends it.
std::string statusHead(int code, const std::string& contentType, const std::vector<std::string>& extra)
{
    std::string head = "HTTP/1.1 " + std::to_string(code) + " " + reason(code) + "\r\n";
    head += "Content-Type: " + contentType + "\r\nConnection: close\r\n";
    for (const std::string& line : extra) head += line + "\r\n";
    return head;
}

std::string contentTypeFor(const std::string& path)
{
    auto endsWith = [&](const char* suffix) {
        std::size_t n = std::strlen(suffix);
        // The size test comes first because the subtraction would wrap on a shorter path. Only the
        // path is lowered, so suffixes must be given in lower case; "/A.PNG" then matches ".png".
        return path.size() >= n && lower(path.substr(path.size() - n)) == suffix;
    };
    if (endsWith(".png")) return "image/png";
    if (endsWith(".jpg") || endsWith(".jpeg")) return "image/jpeg";
    if (endsWith(".xml") || endsWith(".plist")) return "application/xml";
    if (endsWith(".txt")) return "text/plain";
    return "application/octet-stream";
}

} // namespace

// Routes ------------------------------------------------------------------------

HttpTestServer::Route HttpTestServer::ok(std::string body, std::string contentType)
{
    Route route;
    route.body = std::move(body);
    route.contentType = std::move(contentType);
    return route;
}

HttpTestServer::Route HttpTestServer::status(int code, std::string body)
{
    Route route;
    route.status = code;
    route.body = std::move(body);
    return route;
}

HttpTestServer::Route HttpTestServer::slowStart(std::chrono::milliseconds delay, std::string body)
{
    Route route;
    route.mode = Mode::SlowStart;
    route.delay = delay;
    route.body = std::move(body);
    return route;
}

HttpTestServer::Route HttpTestServer::slowBody(std::chrono::milliseconds delay, std::string body)
{
    Route route;
    route.mode = Mode::SlowBody;
    route.delay = delay;
    route.body = std::move(body);
    return route;
}

HttpTestServer::Route HttpTestServer::truncated(std::string body, std::size_t missingBytes)
{
    Route route;
    route.mode = Mode::Truncated;
    route.body = std::move(body);
    // Here `size` holds the shortfall, not a total: a 10-byte body with 5 missing is announced as
    // 15 bytes.
    route.size = missingBytes;
    return route;
}

HttpTestServer::Route HttpTestServer::oversized(std::size_t bytes)
{
    Route route;
    route.mode = Mode::Oversized;
    route.size = bytes;
    return route;
}

HttpTestServer::Route HttpTestServer::oversizedChunked(std::size_t bytes)
{
    Route route;
    route.mode = Mode::OversizedChunked;
    route.size = bytes;
    return route;
}

HttpTestServer::Route HttpTestServer::closeWithoutAnswer()
{
    Route route;
    route.mode = Mode::CloseWithoutAnswer;
    return route;
}

HttpTestServer::Route HttpTestServer::redirect(const std::string& location, int code)
{
    Route route;
    route.status = code;
    route.body = "moved";
    route.extraHeaders.push_back("Location: " + location);
    return route;
}

std::string HttpTestServer::Received::header(const std::string& name) const
{
    std::string wanted = lower(name);
    // With repeated headers the first one received wins. An empty result can also mean a header
    // that was sent without a value.
    for (const auto& [key, value] : headers)
        if (lower(key) == wanted) return value;
    return "";
}

// Life --------------------------------------------------------------------------

HttpTestServer::HttpTestServer()
{
    // SOCK_CLOEXEC keeps programs started by a test from inheriting the socket and holding the
    // port open.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "HttpTestServer: socket: %s\n", std::strerror(errno));
        // `_listenFd` stays -1 and no thread starts, so running() is false and a later stop() has
        // nothing to join or close.
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;   // any free port
    socklen_t length = sizeof address;
    // getsockname() must come after bind(): it overwrites `address` with the port the system
    // picked in place of 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "HttpTestServer: bind/listen: %s\n", std::strerror(errno));
        ::close(fd);
        return;
    }
    // Set before the thread starts, because acceptLoop() reads `_listenFd` without taking the
    // lock.
    _listenFd = fd;
    _port = ntohs(address.sin_port);
    _acceptThread = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer() { stop(); }

void HttpTestServer::stop()
{
    std::list<Connection> connections;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Makes a second call harmless, such as the destructor's after a test has called stop()
        // itself.
        if (_stopping) return;
        _stopping = true;
        if (_listenFd >= 0) ::shutdown(_listenFd, SHUT_RDWR);   // wakes accept()
        // Only shut down here, not closed: serve() owns the closing of its descriptor and may
        // still be using the number.
        for (int fd : _openFds) ::shutdown(fd, SHUT_RDWR);      // wakes recv()/send()
    }
    // Ends the waits in sleepUnlessStopping(), whose condition is now true.
    _changed.notify_all();
    // The accept thread goes first, so that no connection can be added after the list is taken
    // below.
    if (_acceptThread.joinable()) _acceptThread.join();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The list is moved out so the joins run without the lock. serve() needs the lock to take
        // its socket off the list, so joining while holding it would deadlock.
        connections.swap(_connections);
    }
    for (Connection& connection : connections) connection.thread.join();
    // Closed only once the accept thread has ended, so accept4() is not called on a number the
    // system has handed out again.
    if (_listenFd >= 0) ::close(_listenFd);
    _listenFd = -1;
}

std::string HttpTestServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void HttpTestServer::serveFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _folder = folder;
    // Request paths bring their own leading slash: folder "/data/" becomes "/data", and "/a.png"
    // is read from "/data/a.png".
    if (!_folder.empty() && _folder.back() == '/') _folder.pop_back();
}

void HttpTestServer::setRoute(const std::string& path, Route route)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Replaces an earlier route for the same path. An answer already under way keeps the copy it
    // took.
    _routes[path] = std::move(route);
}

int HttpTestServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<int>(_received.size());
}

int HttpTestServer::requestCount(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Compares paths without the query, so "/a?x=1" counts towards "/a".
    return static_cast<int>(std::count_if(_received.begin(), _received.end(),
                                          [&](const Received& r) { return r.path == path; }));
}

std::vector<HttpTestServer::Received> HttpTestServer::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _received;
}

bool HttpTestServer::waitForRequests(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // `count` is the total since the server started, not the number of new requests, so the call
    // returns at once if enough have already come.
    return _changed.wait_for(lock, limit, [&] { return static_cast<int>(_received.size()) >= count; });
}

bool HttpTestServer::sleepUnlessStopping(std::chrono::milliseconds delay)
{
    std::unique_lock<std::mutex> lock(_mutex);
    // wait_for() returns the condition's value, so the result is true after a full delay and false
    // when stopping. A wake-up caused by an arriving request finds the condition false and sleeps
    // on for the time left.
    return !_changed.wait_for(lock, delay, [&] { return _stopping; });
}

// Serving -------------------------------------------------------------------------

void HttpTestServer::acceptLoop()
{
    for (;;) {
        int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A signal, or a client that gave up before it was accepted, concerns one call only
            // and must not end the loop.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;   // shut down
        }
        std::lock_guard<std::mutex> lock(_mutex);
        // accept4() may have returned just before stop() set the flag. This socket was not in
        // `_openFds` when stop() went through it, so nothing else would wake or close it.
        if (_stopping) {
            ::close(fd);
            return;
        }
        // Threads of answered connections are joined as new ones come, so
        // a long run does not pile them up.
        for (auto it = _connections.begin(); it != _connections.end();) {
            // The flag is set after serve() has returned, so the thread no longer needs the lock
            // held here and the join is short.
            if (it->done->load()) {
                it->thread.join();
                it = _connections.erase(it);
            } else {
                ++it;
            }
        }
        // Listed before its thread starts, so stop() can reach the socket from its first read on.
        _openFds.push_back(fd);
        // Shared by the list entry and the thread's lambda, so the flag lives as long as either of
        // them.
        auto done = std::make_shared<std::atomic<bool>>(false);
        _connections.push_back(Connection{std::thread([this, fd, done] {
                                              serve(fd);
                                              *done = true;
                                          }),
                                          done});
    }
}

void HttpTestServer::serve(int fd)
{
    std::string data;
    std::size_t headerEnd = std::string::npos;
    char buffer[16 * 1024];
    while (headerEnd == std::string::npos && data.size() < kMaxHeaderBytes) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
        // Searches all the data again, since the four bytes of the blank line may be split between
        // two reads.
        headerEnd = data.find("\r\n\r\n");
    }

    Received request;
    bool parsed = false;
    if (headerEnd != std::string::npos) {
        std::istringstream lines(data.substr(0, headerEnd));
        std::string line;
        std::getline(lines, line);
        std::istringstream first(trim(line));
        std::string version;
        first >> request.method >> request.target >> version;
        // Without a '?' find() gives npos and the whole target is kept; "/a.png?v=2" becomes
        // "/a.png".
        request.path = request.target.substr(0, request.target.find('?'));
        std::size_t contentLength = 0;
        while (std::getline(lines, line)) {
            std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = trim(line.substr(0, colon));
            std::string value = trim(line.substr(colon + 1));
            // A value that is not a number gives 0, and then no further body is waited for.
            if (lower(name) == "content-length") contentLength = std::strtoul(value.c_str(), nullptr, 10);
            request.headers.emplace_back(name, value);
        }
        // The read that completed the headers may already have brought some of the body; the loop
        // fetches only the rest.
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < contentLength) {
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            request.body.append(buffer, static_cast<std::size_t>(got));
        }
        parsed = !request.method.empty() && !request.target.empty();
    }

    if (parsed) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // Recorded before it is answered, so a test that has its answer will find the request
            // in the list.
            _received.push_back(request);
        }
        _changed.notify_all();
        answer(fd, request);
    }

    ::shutdown(fd, SHUT_WR);
    // Unlisting and closing happen under one lock. Otherwise stop() could shut down a number that
    // already belongs to another socket.
    std::lock_guard<std::mutex> lock(_mutex);
    _openFds.erase(std::remove(_openFds.begin(), _openFds.end(), fd), _openFds.end());
    ::close(fd);
}

void HttpTestServer::answer(int fd, const Received& request)
{
    Route route;
    bool routed = false;
    std::string folder;
    {
        // Route and folder are copied, so the lock is free during delays, file reads and sends,
        // and tests can change routes meanwhile.
        std::lock_guard<std::mutex> lock(_mutex);
        auto found = _routes.find(request.path);
        if (found != _routes.end()) {
            route = found->second;
            routed = true;
        }
        folder = _folder;
    }

    // A route answers whatever the method and wins over a file of the same path; files are served
    // for GET only.
    if (!routed) {
        route = status(404, "not found");
        // Two dots anywhere give the 404, even inside a file name such as "/a..b".
        bool safe = request.path.find("..") == std::string::npos && !request.path.empty() && request.path[0] == '/';
        if (!folder.empty() && safe && request.method == "GET") {
            std::ifstream file(folder + request.path, std::ios::binary);
            if (file) {
                std::ostringstream contents;
                contents << file.rdbuf();
                route = ok(contents.str(), contentTypeFor(request.path));
            }
        }
    }

    const std::string& body = route.body;
    std::string head = statusHead(route.status, route.contentType, route.extraHeaders);
    switch (route.mode) {
    case Mode::Normal:
        sendAll(fd, head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return;
    case Mode::SlowStart:
        // When the server stops during the delay, the client gets a closed connection and no
        // answer.
        if (!sleepUnlessStopping(route.delay)) return;
        sendAll(fd, head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return;
    case Mode::SlowBody: {
        // Rounds down: a 5-byte body goes out as 2 bytes, the pause, then 3 bytes.
        std::size_t half = body.size() / 2;
        if (!sendAll(fd, head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, half)))
            return;
        if (!sleepUnlessStopping(route.delay)) return;
        sendAll(fd, body.substr(half));
        return;
    }
    case Mode::Truncated:
        sendAll(fd, head + "Content-Length: " + std::to_string(body.size() + route.size) + "\r\n\r\n" + body);
        return;
    case Mode::Oversized: {
        if (!sendAll(fd, head + "Content-Length: " + std::to_string(route.size) + "\r\n\r\n")) return;
        std::string block(64 * 1024, 'x');
        for (std::size_t sent = 0; sent < route.size;) {
            // The last block is cut to fit: 100000 bytes go out as 65536 and then 34464.
            std::size_t n = std::min(block.size(), route.size - sent);
            if (!sendAll(fd, block.data(), n)) return;   // the client gave up
            sent += n;
        }
        return;
    }
    case Mode::OversizedChunked: {
        if (!sendAll(fd, head + "Transfer-Encoding: chunked\r\n\r\n")) return;
        std::string block(16 * 1024, 'y');
        for (std::size_t sent = 0; sent < route.size;) {
            std::size_t n = std::min(block.size(), route.size - sent);
            char size[32];
            // Each chunk starts with its length in hexadecimal: 20000 bytes go out as chunks
            // headed "4000" (16384) and "e20" (3616).
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            if (!sendAll(fd, size) || !sendAll(fd, block.data(), n) || !sendAll(fd, "\r\n")) return;
            sent += n;
        }
        // The chunk of length 0 marks a complete body; without it the client would take the answer
        // as cut short.
        sendAll(fd, "0\r\n\r\n");
        return;
    }
    case Mode::CloseWithoutAnswer:
        // Nothing is sent; serve() closes the socket right after.
        return;
    }
}

} // namespace testsupport
