#pragma once
// A small client of the game's automation driver for C++ tests: one JSON
// request a line, one reply a line, on 127.0.0.1.

#include <nlohmann/json.hpp>

#include <string>

namespace testsupport {

class DriverClient {
public:
    DriverClient() = default;
    ~DriverClient();
    DriverClient(const DriverClient&) = delete;
    DriverClient& operator=(const DriverClient&) = delete;

    bool connect(int port);
    void close();
    bool connected() const { return _socket >= 0; }

    // Sends the raw text as it stands (a test adds the '\n').
    bool sendRaw(const std::string& text);
    // The next reply line; false when the connection closed or after
    // timeoutSeconds of real time.
    bool readLine(std::string& line, double timeoutSeconds = 60);
    // One request; the parsed reply, or null when none came.
    nlohmann::json request(const nlohmann::json& request, double timeoutSeconds = 60);

    // Shorthands that expect {"ok":true} (a failed expectation otherwise).
    double step(double seconds);
    nlohmann::json tree();
    // The top-most shown node with the picture and a box, or null.
    nlohmann::json findShown(const std::string& picture);
    // A tap at the centre of the node's box, and two frames for it to end.
    void tapNode(const nlohmann::json& node);
    std::string scene();
    // Steps 0.1 s at a time until the scene (name or first layer's class)
    // runs with no fade; false after `seconds` of simulated time.
    bool waitForScene(const std::string& name, double seconds = 15);
    // The same for a shown picture; the node or null.
    nlohmann::json waitForPicture(const std::string& picture, double seconds = 15);

private:
    int _socket = -1;
    std::string _buffer;
};

} // namespace testsupport
