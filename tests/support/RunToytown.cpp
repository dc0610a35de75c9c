#include "tests/support/RunToytown.h"

#include <sys/wait.h>

#include <cstdio>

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

} // namespace testsupport
