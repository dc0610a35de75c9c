#pragma once
// Turns the asset sources into the runtime tree:
//   ipad/ (2 pixels per point) and iphone/ (1 pixel per point): the picture
//     files, the sprite-sheet pages with their frame lists, and the skeleton
//     atlases with their pages;
//   the root: skeleton files (.pl9), particle files, audio/, fonts/ and
//     fonts.plist, and the copied files (configuration.plist, the shipped
//     promotion documents).
//
// A rebuild redoes only what changed: each output is keyed by a hash of what
// makes it (its sources, the font, the generator itself), the keys are kept
// in the tree (.assetgen-cache), and an output whose key matches and whose
// file exists is left alone. Outputs the sources no longer name are
// removed. Nothing is written when the sources do not read cleanly.

#include "tools/assetgen/Diagnostics.h"

#include <cstdint>
#include <string>

namespace assetgen {

struct GeneratorOptions {
    std::string sourcesDir;  // assets/
    std::string outputDir;   // the tree
    std::string fontDir = "/usr/share/fonts/truetype/dejavu";
    std::string stampFile;   // written at the end of every successful run (optional)
    std::string depFile;     // "stamp: sources..." for the build (optional)
    int jobs = 0;            // worker threads; 0: one per core
    // What identifies the generator in the keys; empty: a hash of the
    // running program, so a changed generator redoes everything.
    std::string toolIdentity;
};

struct GeneratorReport {
    std::size_t outputs = 0;   // files the tree holds
    std::size_t written = 0;   // files written in this run
    std::size_t removed = 0;   // stale files removed
    std::uint64_t treeBytes = 0;
    double seconds = 0;
};

class Generator {
public:
    explicit Generator(GeneratorOptions options);
    bool run(Diagnostics& diagnostics, GeneratorReport& report);

    static constexpr const char* kCacheFile = ".assetgen-cache";

private:
    GeneratorOptions _options;
};

} // namespace assetgen
