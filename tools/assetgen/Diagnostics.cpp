/*
 * Collects error lines in one list behind one lock, so that several threads can report at once; an
 * empty list means success.
 */
#include "tools/assetgen/Diagnostics.h"

namespace assetgen {

void Diagnostics::error(const std::string& file, int line, const std::string& message)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _messages.push_back(file + ":" + std::to_string(line) + ": " + message);
}

void Diagnostics::error(const std::string& file, const std::string& message)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _messages.push_back(file + ": " + message);
}

bool Diagnostics::ok() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _messages.empty();
}

// Returns a copy made under the lock, so a caller can walk it while other threads add messages.
std::vector<std::string> Diagnostics::messages() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _messages;
}

std::string Diagnostics::text() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::string out;
    for (const std::string& m : _messages) out += m + "\n";
    return out;
}

} // namespace assetgen
