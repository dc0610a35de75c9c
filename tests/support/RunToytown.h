#pragma once
// Runs the real toytown binary of this build with the given arguments and
// collects what it prints.

#include <string>

namespace testsupport {

enum class Capture { StdoutOnly, StdoutAndStderr };

// Returns the exit status (-1 when it did not exit normally).
int runToytown(const std::string& arguments, std::string& out, Capture capture = Capture::StdoutOnly);
// The same, started in `folder` (relative names in the arguments are taken
// from there).
int runToytownIn(const std::string& folder, const std::string& arguments, std::string& out,
                 Capture capture = Capture::StdoutOnly);

} // namespace testsupport
