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

// Whether a window can be opened here (xvfb-run is installed).
bool canRunInWindow();
// The real binary in a window on a virtual X display (xvfb-run), with the
// leak checker on. Only the host's one known leak, inside the system's
// D-Bus library, is suppressed (tests/hosts/desktop-lsan.supp). The virtual
// display offers no GL (the window uses SDL's software renderer): the
// software GL driver it would load is unloaded before the check, so its
// allocations could not be told from ours. What the binary writes to
// stderr lands in `errors`; its stdout is dropped.
int runToytownInWindow(const std::string& arguments, std::string& errors);

} // namespace testsupport
