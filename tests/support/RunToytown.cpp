/*
 * Runs the game binary in two ways. The run functions build a shell command, block until it ends
 * and hand back its output and exit status. ToytownProcess instead forks a child and keeps its
 * pid, the read end of its stdout pipe and the path of its stderr file, so that a test can work
 * with it while it runs. There start comes first, readLine feeds driverPort and wait from one
 * shared buffer, and the destructor ends whatever is still running.
 */
#include "tests/support/RunToytown.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

int runToytown(const std::string& arguments, std::string& out, Capture capture)
{
    return runToytownIn("", arguments, out, capture);
}

namespace {
// Tests run side by side: the game draws on one thread unless a test asks.
std::string withTestThreads(const std::string& arguments)
{
    // The option is looked for anywhere in the text, and a caller's own value is left as it is.
    return arguments.find("--render-threads") == std::string::npos ? arguments + " --render-threads 1" : arguments;
}
}

int runToytownIn(const std::string& folder, const std::string& arguments, std::string& out, Capture capture)
{
    // The folder is quoted but the arguments are not, so the shell splits and expands them. If cd
    // fails, the game is not started. The space before the redirection keeps its 2 apart from a
    // last argument such as 1.
    const std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") + std::string(TOYTOWN_BINARY_ROOT) +
                                "/toytown " + withTestThreads(arguments) +
                                (capture == Capture::StdoutAndStderr ? " 2>&1" : " 2>/dev/null");
    // Output is appended to out, so text the caller already had there stays in front.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool canRunInWindow() { return ::access("/usr/bin/xvfb-run", X_OK) == 0; }

std::vector<std::string> windowLauncher()
{
    // These words go to execvp without a shell, so env sets the variables and the screen
    // description is one element without quotes. start appends the binary and its arguments after
    // them.
    return {"env",      "ASAN_OPTIONS=detect_leaks=1",
            "LSAN_OPTIONS=suppressions=" TOYTOWN_SOURCE_ROOT "/tests/hosts/desktop-lsan.supp",
            "xvfb-run", "-a",
            "-s",       "-screen 0 1024x768x24 -extension GLX"};
}

int runToytownInWindow(const std::string& arguments, std::string& errors)
{
    TempDir dir;
    const std::string log = dir.file("stderr.txt");
    // timeout ends a hanging run after 120 seconds and then normally reports status 124. The log
    // sits in the temporary folder, so it has to be read before dir goes out of scope.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions='" TOYTOWN_SOURCE_ROOT "/tests/hosts/desktop-lsan.supp' "
        "timeout 120 xvfb-run -a -s '-screen 0 1024x768x24 -extension GLX' '" TOYTOWN_BINARY_ROOT
        "/toytown' " +
        withTestThreads(arguments) + " </dev/null >/dev/null 2>'" + log + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    errors = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ToytownProcess ---------------------------------------------------------------------------

namespace {
double secondsNow()
{
    // The monotonic clock keeps deadlines right when the system's time of day is changed.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
}

ToytownProcess::~ToytownProcess()
{
    if (_pid > 0) {
        // A launcher gets the chance to end what it started.
        kill(_pid, SIGTERM);
        // wait returns -1 both for a timeout and for a child ended by a signal. It clears _pid in
        // the second case, so a _pid still set means the child is running and needs SIGKILL.
        if (wait(5) < 0 && _pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    if (_stdout >= 0) ::close(_stdout);
    if (!_stderrPath.empty()) std::remove(_stderrPath.c_str());
}

bool ToytownProcess::start(const std::string& arguments, const std::vector<std::string>& launcher)
{
    std::vector<std::string> words = launcher;
    words.push_back(std::string(TOYTOWN_BINARY_ROOT) + "/toytown");
    // Splitting is by whitespace alone: quotes have no effect, and an argument cannot contain a
    // space.
    std::istringstream in(withTestThreads(arguments));
    for (std::string word; in >> word;) words.push_back(word);
    char errorsTemplate[] = "/tmp/toytown-stderr-XXXXXX";
    const int errors = mkstemp(errorsTemplate);
    if (errors < 0) return false;
    _stderrPath = errorsTemplate;
    int out[2];
    if (pipe(out) != 0) return false;
    // Taken before the fork so that the child can compare it with its own parent.
    const pid_t parent = getpid();
    _pid = fork();
    if (_pid < 0) return false;
    if (_pid == 0) {
        // The game ends with the test, even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, no death signal would come; the changed
        // parent pid reveals this.
        if (getppid() != parent) _exit(127);
        dup2(out[1], 1);
        dup2(errors, 2);
        ::close(out[0]);
        ::close(out[1]);
        ::close(errors);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached when execvp fails. _exit leaves without flushing the stdio buffers copied from
        // the test or running its exit handlers.
        _exit(127);
    }
    ::close(out[1]);
    ::close(errors);
    // The parent has closed its copy of the write end; with it open, reading would never reach the
    // end of the output.
    _stdout = out[0];
    return true;
}

bool ToytownProcess::readLine(std::string& line, double timeoutSeconds)
{
    const double deadline = secondsNow() + timeoutSeconds;
    while (true) {
        // Buffered lines are handed out before the deadline or the pipe is looked at, so they can
        // be read even after the game has closed its stdout.
        const auto newline = _pending.find('\n');
        if (newline != std::string::npos) {
            line = _pending.substr(0, newline);
            _pending.erase(0, newline + 1);
            return true;
        }
        if (_stdout < 0) return false;
        const double left = deadline - secondsNow();
        if (left <= 0) return false;
        pollfd fd{_stdout, POLLIN, 0};
        // The added millisecond rounds up: with 0.4 ms left, poll waits 1 ms instead of returning
        // at once. A timeout or an interruption goes back to the deadline test.
        if (poll(&fd, 1, int(left * 1000) + 1) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(_stdout, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(_stdout);
            _stdout = -1;
            continue;
        }
        _pending.append(buffer, std::size_t(n));
    }
}

int ToytownProcess::driverPort(double timeoutSeconds)
{
    const std::string prefix = "driver: listening on 127.0.0.1:";
    std::string line;
    // The timeout starts again for each line, so a game that keeps printing can make the whole
    // search last longer. Lines before the match are dropped.
    while (readLine(line, timeoutSeconds))
        if (line.rfind(prefix, 0) == 0) return std::atoi(line.c_str() + prefix.size());
    return -1;
}

int ToytownProcess::wait(double timeoutSeconds)
{
    if (_pid <= 0) return -1;
    const double deadline = secondsNow() + timeoutSeconds;
    int status = 0;
    while (waitpid(_pid, &status, WNOHANG) == 0) {
        if (secondsNow() > deadline) return -1;
        // Keep reading stdout so a chatty game never blocks on a full pipe.
        std::string ignored;
        // The short timeout also paces the loop. Lines read here are thrown away, so read the ones
        // you need before calling wait.
        readLine(ignored, 0.01);
    }
    // Once the child is reaped its pid may be reused, so it is forgotten: a later wait returns -1
    // and the destructor sends no signal.
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ToytownProcess::errors() const
{
    // The file is read from its start on each call, so calls during a run return growing text.
    std::ifstream in(_stderrPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace testsupport
