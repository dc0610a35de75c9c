#pragma once
// Everything under assets/: the picture manifest and sheet list, the sound
// list, the particle files, the skeleton sources, the font map, and the
// files copied as they are (assets/root/: configuration.plist and the
// shipped promotion documents). load() reads and cross-checks all of it.

#include "tools/assetgen/Diagnostics.h"
#include "tools/assetgen/FontMap.h"
#include "tools/assetgen/ParticleSources.h"
#include "tools/assetgen/PictureManifest.h"
#include "tools/assetgen/SkeletonSource.h"
#include "tools/assetgen/SoundList.h"

#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct RootFile {
    std::string name;    // path in the tree
    std::string source;  // full path of the source
};

// The resolution folders the tree holds, with their pixels per point.
struct Resolution {
    const char* folder;
    double pixelsPerPoint;
};
inline constexpr Resolution kResolutions[] = {{"ipad", 2.0}, {"iphone", 1.0}};

// Every name the sources declare, as the game asks for it.
struct DeclaredNames {
    std::vector<std::string> resolutionFiles;  // pictures, sheet plists and pages, atlases and pages
    std::vector<std::string> rootFiles;        // skeletons, particles, fonts, copies
    std::vector<std::string> sounds;           // relative to audio/
    std::map<std::string, std::vector<std::string>> frames;  // sheet -> frame names (2x folder)
    std::map<std::string, std::vector<std::string>> regions; // atlas -> region names
};

class AssetSources {
public:
    bool load(const std::string& assetsDir, Diagnostics& diagnostics);

    const PictureManifest& pictures() const { return _pictures; }
    const SoundList& sounds() const { return _sounds; }
    const ParticleSources& particles() const { return _particles; }
    const FontMap& fonts() const { return _fonts; }
    const std::vector<SkeletonSource>& skeletons() const { return _skeletons; }
    const std::vector<RootFile>& rootFiles() const { return _rootFiles; }
    // Every file read, for the build's dependency list.
    std::vector<std::string> sourceFiles() const;
    DeclaredNames declared() const;

private:
    void loadRootFiles(const std::string& assetsDir, Diagnostics& diagnostics);
    void crossCheck(Diagnostics& diagnostics);

    PictureManifest _pictures;
    SoundList _sounds;
    ParticleSources _particles;
    FontMap _fonts;
    std::vector<SkeletonSource> _skeletons;
    std::vector<RootFile> _rootFiles;
    std::vector<std::string> _otherSources;
};

} // namespace assetgen
