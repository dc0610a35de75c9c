#pragma once
// Runs the real toytown binary of this build with the given arguments and
// collects what it prints.

#include <string>
#include <vector>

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
// The same window set-up as a launcher for ToytownProcess::start.
std::vector<std::string> windowLauncher();

} // namespace testsupport

namespace testsupport {

// The real binary running as a child process while a test talks to it
// (the driver): stdout read line by line, stderr kept in a file, killed
// when the object goes (and when the test process dies).
class ToytownProcess {
public:
    ToytownProcess() = default;
    ~ToytownProcess();
    ToytownProcess(const ToytownProcess&) = delete;
    ToytownProcess& operator=(const ToytownProcess&) = delete;

    // Starts `toytown` with the arguments (split at spaces), through the
    // launcher command when one is given (windowLauncher()).
    bool start(const std::string& arguments, const std::vector<std::string>& launcher = {});
    // The next line of stdout (without '\n'); false at its end or after
    // timeoutSeconds of real time.
    bool readLine(std::string& line, double timeoutSeconds = 60);
    // Reads stdout up to "driver: listening on 127.0.0.1:N"; the port, or -1.
    int driverPort(double timeoutSeconds = 60);
    // Waits for the exit; the status, or -1 (killed, or not done in time).
    int wait(double timeoutSeconds = 60);
    // What it wrote on stderr so far.
    std::string errors() const;
    int pid() const { return _pid; }

private:
    int _pid = -1;
    int _stdout = -1;
    std::string _pending;
    std::string _stderrPath;
};

} // namespace testsupport
