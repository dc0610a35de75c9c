#pragma once
// The sound list (sounds.txt): every sound the game plays, named relative to
// "audio/" as the game names it, one a line:
//   <name> <kind> [freq=<Hz>] [dur=<seconds>] [range=A-B]   # where it plays
// The kind picks the recipe (ToneSynth); names with "%d" expand over range.
// The data is always WAVE, whatever the name's extension says.

#include "tools/assetgen/Diagnostics.h"
#include "tools/assetgen/ToneSynth.h"

#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct SoundSpec {
    std::string name;  // relative to audio/
    ToneSpec tone;
    std::string where;
    std::string file;
    int line = 0;
};

class SoundList {
public:
    bool load(const std::string& assetsDir, Diagnostics& diagnostics);
    const std::vector<SoundSpec>& sounds() const { return _sounds; }
    const SoundSpec* find(const std::string& name) const;
    const std::vector<std::string>& sourceFiles() const { return _sourceFiles; }

private:
    std::vector<SoundSpec> _sounds;
    std::map<std::string, std::size_t> _byName;
    std::vector<std::string> _sourceFiles;
};

} // namespace assetgen
