#pragma once
// A small HTTPS responder on 127.0.0.1 for the client's certificate checks:
// a fresh self-signed certificate (made in memory at start) naming either
// the address 127.0.0.1 or some other host name, written to a PEM file a
// client can trust. Every request gets "200 secure", or a redirect when one
// is set.

#include <atomic>
#include <string>
#include <thread>

struct ssl_ctx_st;

class TlsTestServer {
public:
    // `subjectAltName` in OpenSSL's form: "IP:127.0.0.1" or "DNS:other.test".
    TlsTestServer(const std::string& subjectAltName, const std::string& certificateFile);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool running() const { return _listenFd >= 0; }
    std::string url(const std::string& path) const;
    // Requests answered over a completed handshake.
    int answered() const { return _answered.load(); }
    // Connections accepted, whether or not the handshake succeeded.
    int connections() const { return _connections.load(); }
    // Answers every later request with "302 Found" to `location`; set before
    // the first request.
    void redirectTo(const std::string& location) { _redirect = location; }

private:
    void serve();

    ssl_ctx_st* _context = nullptr;
    int _listenFd = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _answered{0};
    std::atomic<int> _connections{0};
    std::string _redirect;
    std::thread _thread;
};
