#pragma once
// The automation driver's connection: a TCP listener on 127.0.0.1 only
// (never another interface), one client at a time, lines of text both ways.
//
// A second client is answered with one refusal line and closed; the first
// keeps its connection. A line longer than kMaxLineBytes is not kept: the
// reader reports it once and skips to its end. No thread: the owner polls.

#include <string>
#include <vector>

namespace host {

class DriverSocket {
public:
    static constexpr std::size_t kMaxLineBytes = 1 << 20;

    struct Incoming {
        enum class Kind { Line, LineTooLong, Connected, Disconnected };
        Kind kind;
        std::string text;   // the line, without its '\n' (and '\r')
        unsigned long client = 0;   // which connection it came from (see currentClient)
    };

    DriverSocket() = default;
    ~DriverSocket();
    DriverSocket(const DriverSocket&) = delete;
    DriverSocket& operator=(const DriverSocket&) = delete;

    // Listens on 127.0.0.1:port (0: a free port the system picks).
    bool listen(int port, std::string& error);
    int port() const { return _port; }
    bool hasClient() const { return _client >= 0; }
    // The number of the connection served now (each accepted one gets the
    // next number); 0 when there is none. Lines of a connection that has
    // gone are for nobody.
    unsigned long currentClient() const { return _client >= 0 ? _clientNumber : 0; }

    // Waits up to timeoutMs (-1: until something arrives, 0: only looks)
    // for a client, its lines or its leaving; appends what happened.
    // `refusal` is the line a second client gets.
    void poll(int timeoutMs, const std::string& refusal, std::vector<Incoming>& out);
    // Sends one line (a '\n' is added). False, with the client dropped,
    // when it is gone or has not read for kSendTimeoutMs.
    bool send(const std::string& line);
    void dropClient();

private:
    static constexpr int kSendTimeoutMs = 10000;
    void acceptOne(const std::string& refusal, std::vector<Incoming>& out);
    void readClient(std::vector<Incoming>& out);

    int _listener = -1;
    int _client = -1;
    int _port = 0;
    unsigned long _clientNumber = 0;
    std::string _buffer;
    bool _skippingLongLine = false;
};

} // namespace host
