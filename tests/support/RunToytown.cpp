#include "tests/support/RunToytown.h"

#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/TempDir.h"

namespace testsupport {

int runToytown(const std::string& arguments, std::string& out, Capture capture)
{
    return runToytownIn("", arguments, out, capture);
}

int runToytownIn(const std::string& folder, const std::string& arguments, std::string& out, Capture capture)
{
    const std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") + std::string(TOYTOWN_BINARY_ROOT) +
                                "/toytown " + arguments +
                                (capture == Capture::StdoutAndStderr ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool canRunInWindow() { return ::access("/usr/bin/xvfb-run", X_OK) == 0; }

int runToytownInWindow(const std::string& arguments, std::string& errors)
{
    TempDir dir;
    const std::string log = dir.file("stderr.txt");
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions='" TOYTOWN_SOURCE_ROOT "/tests/hosts/desktop-lsan.supp' "
        "timeout 120 xvfb-run -a -s '-screen 0 1024x768x24 -extension GLX' '" TOYTOWN_BINARY_ROOT
        "/toytown' " +
        arguments + " </dev/null >/dev/null 2>'" + log + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    errors = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
