/*
 * Talks to a driver on this machine over TCP, with one JSON object a line each way. Every command
 * goes through request, which sends a line and takes the next one received as its answer, so
 * commands and replies must stay in step. Waiting is done by asking the driver to step its time
 * and then looking again. Unsuccessful replies are reported as test expectations.
 */
#include "tests/support/DriverClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

using nlohmann::json;

namespace {
// The monotonic clock keeps deadlines right even if the system time is changed.
double secondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
}

DriverClient::~DriverClient() { close(); }

bool DriverClient::connect(int port)
{
    // Drops any earlier connection and its unread text, so old replies cannot be taken for new
    // ones.
    close();
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_socket < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    return true;
}

// Can be called repeatedly: -1 marks the socket as closed.
void DriverClient::close()
{
    if (_socket >= 0) ::close(_socket);
    _socket = -1;
    _buffer.clear();
}

bool DriverClient::sendRaw(const std::string& text)
{
    std::size_t sent = 0;
    while (_socket >= 0 && sent < text.size()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error here, where SIGPIPE would end the test process.
        const ssize_t n = ::send(_socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return _socket >= 0;
}

bool DriverClient::readLine(std::string& line, double timeoutSeconds)
{
    const double deadline = secondsNow() + timeoutSeconds;
    while (true) {
        // Buffered text is searched before the deadline is checked. One receive can bring several
        // lines; the surplus stays for the next call.
        const auto newline = _buffer.find('\n');
        if (newline != std::string::npos) {
            line = _buffer.substr(0, newline);
            _buffer.erase(0, newline + 1);
            return true;
        }
        const double left = deadline - secondsNow();
        if (_socket < 0 || left <= 0) return false;
        pollfd fd{_socket, POLLIN, 0};
        // Rounded up by a millisecond: 0.0004 s left would otherwise become a poll of 0 and spin.
        // A timeout or an interrupted poll goes back to the deadline check.
        if (poll(&fd, 1, int(left * 1000) + 1) <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::recv(_socket, chunk, sizeof chunk, 0);
        // 0 means the peer has closed, so the line can no longer be completed.
        if (n <= 0) return false;
        _buffer.append(chunk, std::size_t(n));
    }
}

json DriverClient::request(const json& request, double timeoutSeconds)
{
    std::string line;
    if (!sendRaw(request.dump() + "\n") || !readLine(line, timeoutSeconds)) return nullptr;
    // Parsing without exceptions yields a discarded value for bad text, which is turned into null
    // like a failed send or a timeout.
    json reply = json::parse(line, nullptr, false);
    return reply.is_discarded() ? json(nullptr) : reply;
}

double DriverClient::step(double seconds)
{
    const json reply = request({{"cmd", "step"}, {"seconds", seconds}});
    EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
    return reply.value("time", -1.0);
}

json DriverClient::tree()
{
    const json reply = request({{"cmd", "tree"}});
    EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
    return reply.value("tree", json());
}

json DriverClient::findShown(const std::string& picture)
{
    const json reply = request({{"cmd", "find"}, {"picture", picture}, {"shown", true}});
    EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
    json found;
    // Nodes with an empty box are skipped, and the last match wins. Null means none was found.
    for (const json& node : reply.value("nodes", json::array()))
        if (node["box"]["w"].get<double>() > 0 && node["box"]["h"].get<double>() > 0) found = node;
    return found;
}

void DriverClient::tapNode(const json& node)
{
    const json& box = node["box"];
    // The tap goes to the middle: x 10 and width 40 give 30.
    const double x = box["x"].get<double>() + box["w"].get<double>() / 2;
    const double y = box["y"].get<double>() + box["h"].get<double>() / 2;
    const json reply = request({{"cmd", "tap"}, {"x", x}, {"y", y}});
    EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
    step(2.0 / 60);
}

std::string DriverClient::scene()
{
    const json reply = request({{"cmd", "scene"}});
    // A running transition hides the scene's name, so waitForScene does not succeed until the fade
    // is over.
    if (reply.value("transition", false)) return "TransitionFade";
    return reply.value("scene", "");
}

bool DriverClient::waitForScene(const std::string& name, double seconds)
{
    // Counts the seconds requested from step, not real time. With a limit of 0 the scene is still
    // checked once.
    for (double waited = 0; waited <= seconds; waited += 0.1) {
        if (scene() == name) return true;
        step(0.1);
    }
    return false;
}

json DriverClient::waitForPicture(const std::string& picture, double seconds)
{
    // Looks before stepping, so a picture already on screen costs no game time.
    for (double waited = 0; waited <= seconds; waited += 0.1) {
        json node = findShown(picture);
        if (!node.is_null()) return node;
        step(0.1);
    }
    return nullptr;
}

} // namespace testsupport
