/*
 * Carries lines of text between the owner and one TCP client at a time on the loopback address.
 * After a successful listen, the owner calls poll, which waits on both sockets, lets readClient
 * cut the received bytes into lines and acceptOne take newcomers, and appends what happened to the
 * owner's list in order. An unfinished line stays in the buffer between polls. A client lost while
 * reading is reported as an event, but one lost in send shows only in its false result.
 */
#include "hosts/common/DriverSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {
// What one poll reads at most, so a client that never stops sending
// cannot keep the game from its frames.
constexpr std::size_t kMaxReadPerPoll = 4 * DriverSocket::kMaxLineBytes;
}

DriverSocket::~DriverSocket()
{
    dropClient();
    if (_listener >= 0) ::close(_listener);
}

bool DriverSocket::listen(int port, std::string& error)
{
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_listener < 0) {
        error = std::string("driver: no socket (") + std::strerror(errno) + ")";
        return false;
    }
    // Lets a restarted host take the same port while old connections on it are still in TIME_WAIT.
    int yes = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listener, 4) != 0) {
        error = "driver: cannot listen on 127.0.0.1:" + std::to_string(port) + " (" + std::strerror(errno) + ")";
        ::close(_listener);
        _listener = -1;
        return false;
    }
    // Port 0 lets the system choose, so the real number has to be read back from the socket.
    socklen_t length = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    return true;
}

// The line state goes with the connection: a half line left here would be glued to the next
// client's first line, and a set skip flag would swallow it.
void DriverSocket::dropClient()
{
    if (_client >= 0) ::close(_client);
    _client = -1;
    _buffer.clear();
    _skippingLongLine = false;
}

void DriverSocket::poll(int timeoutMs, const std::string& refusal, std::vector<Incoming>& out)
{
    if (_listener < 0) return;
    pollfd fds[2] = {{_listener, POLLIN, 0}, {_client, POLLIN, 0}};
    const nfds_t count = _client >= 0 ? 2 : 1;
    int ready = ::poll(fds, count, timeoutMs);
    if (ready <= 0) return;   // time out, or a signal: the caller polls again
    // The client first: one that has just left makes room for a newcomer
    // waiting in the same poll.
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) readClient(out);
    if (fds[0].revents & POLLIN) acceptOne(refusal, out);
}

void DriverSocket::acceptOne(const std::string& refusal, std::vector<Incoming>& out)
{
    int socket = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) return;
    if (_client >= 0) {
        // One client at a time: the newcomer hears why and is closed.
        const std::string line = refusal + "\n";
        (void)!::send(socket, line.data(), line.size(), MSG_NOSIGNAL);
        ::close(socket);
        return;
    }
    _client = socket;
    // Counting before use gives the first connection number 1, which leaves 0 free to mean no
    // client.
    out.push_back({Incoming::Kind::Connected, {}, ++_clientNumber});
}

void DriverSocket::readClient(std::vector<Incoming>& out)
{
    char chunk[64 * 1024];
    std::size_t readNow = 0;
    // The limit is tested before each read, so the last chunk may overshoot it; bytes left in the
    // socket make the next poll return at once.
    while (readNow < kMaxReadPerPoll) {
        ssize_t n = ::recv(_client, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            dropClient();
            out.push_back({Incoming::Kind::Disconnected, {}, _clientNumber});
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        readNow += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (_skippingLongLine) {
                if (c == '\n') _skippingLongLine = false;
                continue;
            }
            if (c != '\n') {
                _buffer += c;
                // Exactly 1048576 bytes still pass, and the next one reports the line. A '\r'
                // counts too, as it is stripped only at the line's end.
                if (_buffer.size() > kMaxLineBytes) {
                    out.push_back({Incoming::Kind::LineTooLong, {}, _clientNumber});
                    _buffer.clear();
                    _skippingLongLine = true;
                }
                continue;
            }
            if (!_buffer.empty() && _buffer.back() == '\r') _buffer.pop_back();
            out.push_back({Incoming::Kind::Line, std::move(_buffer), _clientNumber});
            // A moved-from string has no specified content, so it is emptied before the next line.
            _buffer.clear();
        }
    }
}

bool DriverSocket::send(const std::string& text)
{
    if (_client < 0) return false;
    const std::string line = text + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        ssize_t n = ::send(_client, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fd{_client, POLLOUT, 0};
            if (::poll(&fd, 1, kSendTimeoutMs) > 0 && !(fd.revents & (POLLERR | POLLHUP))) continue;
        }
        // Part of the line may be out already, and anything sent after it would run into that
        // fragment, so the connection ends here.
        dropClient();
        return false;
    }
    return true;
}

} // namespace host
