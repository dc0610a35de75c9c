#pragma once
// Particle files (particles.txt): blocks of key value lines, one block per
// file the game loads, written out as the particle plist the engine reads
// with every key present (the ones a block leaves out take neutral values).
//
//   particle <name.plist>          # where it is used
//     texture <picture.png>
//     <key> <number>               # any key of the particle plist format
//     startColor <r> <g> <b> <a>   # and the other colour quadruples
//     gravity <x> <y>              # sourcePosition, sourcePositionVariance
//   end

#include "tools/assetgen/Diagnostics.h"

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct ParticleSpec {
    std::string name;
    std::string texture;
    std::vector<std::pair<std::string, double>> values;  // every numeric key, in format order
    std::string where;
    std::string file;
    int line = 0;

    double value(const std::string& key) const;
    // The plist text written for this file.
    std::string plistText() const;
};

class ParticleSources {
public:
    bool load(const std::string& assetsDir, Diagnostics& diagnostics);
    const std::vector<ParticleSpec>& particles() const { return _particles; }
    const std::vector<std::string>& sourceFiles() const { return _sourceFiles; }
    // The numeric keys of the format, in the order they are written.
    static const std::vector<std::string>& numericKeys();

private:
    std::vector<ParticleSpec> _particles;
    std::vector<std::string> _sourceFiles;
};

// Escapes text for XML element content.
std::string xmlEscape(const std::string& text);
// A number as plist text: whole numbers without a fraction.
std::string plistNumber(double v);

} // namespace assetgen
