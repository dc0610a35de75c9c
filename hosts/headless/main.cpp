// The toytown binary: a window where there is a display (and SDL2 was
// built in), the headless runner otherwise or with --headless.
#include "hosts/common/HostOptions.h"
#include "hosts/common/HostSession.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    host::HostOptions options;
    std::string error;
    if (!host::parseHostOptions(argc, argv, options, error)) {
        if (!error.empty()) std::fprintf(stderr, "toytown: %s\n", error.c_str());
        std::fprintf(stderr, "%s", host::hostUsage().c_str());
        return error.empty() ? 0 : 2;
    }
    // A trace is read as it happens (by people and by tests through a pipe).
    if (options.trace) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
#ifdef TOYTOWN_HAVE_SDL
    if (!options.headless && display) return host::runDesktop(options);
#endif
    (void)display;
    return host::runHeadless(options);
}
