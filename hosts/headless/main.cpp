// The toytown binary: a window where there is a display (and the window
// module was built), the headless runner otherwise or with --headless.
// The window lives in its own module (hosts/desktop), opened only when a
// window is wanted: a headless run loads neither SDL nor its sound mixer.
#include "hosts/common/HostOptions.h"
#include "hosts/common/HostSession.h"

#include "engine/base/Log.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The window host's exit status, or -1 when no window opens here (no
// module, or the module found no display).
int runWindow(const host::HostOptions& options)
{
#ifdef TOYTOWN_WINDOW_MODULE
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string path = (exe.parent_path() / TOYTOWN_WINDOW_MODULE).string();
    // Kept open to the end: SDL's libraries stay until the process goes.
    void* module = ec ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        engine::log("desktop: the window module did not load (%s)", ec ? ec.message().c_str() : dlerror());
        return -1;
    }
    using Entry = int (*)(const host::HostOptions*);
    auto entry = reinterpret_cast<Entry>(dlsym(module, "toytownRunWindow"));
    if (!entry) {
        engine::log("desktop: the window module has no entry (%s)", dlerror());
        return -1;
    }
    return entry(&options);
#else
    (void)options;
    return -1;
#endif
}

} // namespace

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
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!options.headless && display) {
        const int status = runWindow(options);
        if (status >= 0) return status;
        engine::log("desktop: running headless instead");
    }
    return host::runHeadless(options);
}
