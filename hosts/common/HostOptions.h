#pragma once
// The command line every host understands.

#include "engine/base/Geometry.h"

#include <cstdint>
#include <string>

namespace host {

struct HostOptions {
    bool headless = false;          // --headless (also chosen when there is no display)
    engine::Size frame{640, 1136};  // --frame WxH or --device NAME
    double seconds = -1;            // --seconds S; < 0: until the window closes / the script ends
    std::string dataDir;            // --data-dir DIR
    std::string inputFile;          // --input FILE
    bool trace = false;             // --trace
    std::string screenshot;         // --screenshot PATH
    std::string screenshotsDir;     // --screenshots DIR
    double every = 1.0;             // --every S
    bool dumpTree = false;          // --dump-tree
    bool autoplay = false;          // --autoplay
    int rounds = 1;                 // --rounds N: --autoplay plays the game N times over
    bool hasSeed = false;           // --seed N given
    std::uint32_t seed = 0;         // --seed N: seeds engine::random()
    int driverPort = -1;            // --driver PORT (0: any free port); < 0: no driver
    std::string assetRoot;          // --assets DIR (default: the build's generated tree)
    bool demo = false;              // --demo: the engine demo instead of the game
    std::string promotionServer;    // --promotion-server URL: base address of the promotion documents
    std::string renderer = "software";  // --renderer software|gles
    bool render = false;            // --render: headless, draw every frame (no pictures written)
    int renderThreads = 0;          // --render-threads N (1-64); 0: chosen from the machine's cores
};

// Fills options from argv; on a bad flag or value returns false with a
// message (an empty message for --help). Folders named by --assets must
// exist; --input must not name a folder.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);
std::string hostUsage();
// Frame size of a named device profile; false when unknown.
bool deviceFrame(const std::string& name, engine::Size& frame);
// The default writable folder: $XDG_DATA_HOME/toytown or ~/.local/share/toytown.
std::string defaultDataDir();

} // namespace host
