#pragma once
// Errors found while reading the asset sources or writing the tree. Every
// message about a source line reads "file:line: message", so an editor can
// jump to it; messages about the tree as a whole name the file alone.

#include <mutex>
#include <string>
#include <vector>

namespace assetgen {

class Diagnostics {
public:
    void error(const std::string& file, int line, const std::string& message);
    void error(const std::string& file, const std::string& message);

    bool ok() const;
    std::vector<std::string> messages() const;
    // All messages, one a line.
    std::string text() const;

private:
    mutable std::mutex _mutex;  // writers run on the worker threads too
    std::vector<std::string> _messages;
};

} // namespace assetgen
