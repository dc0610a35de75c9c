/*
 * Builds the table of sounds to synthesize from the text list, one entry per final name. load()
 * takes the tokenized lines from readSourceFile, checks them, reports and skips the bad ones, and
 * expands numbered names. find() answers from the index that load() fills, so load() has to run
 * first.
 */
#include "tools/assetgen/SoundList.h"

#include "tools/assetgen/PictureManifest.h"
#include "tools/assetgen/SourceLine.h"

namespace assetgen {

// Success means that no message was added during this call, so lines the tokenizer rejected count
// too. Specs from good lines stay in the list even when the result is false. Nothing is cleared
// first, so loading the same list again reports its sounds as duplicates.
bool SoundList::load(const std::string& assetsDir, Diagnostics& diagnostics)
{
    std::size_t before = diagnostics.messages().size();
    std::string path = assetsDir + "/sounds.txt";
    _sourceFiles.push_back(path);
    std::vector<SourceLine> lines;
    readSourceFile(path, "sounds.txt", lines, diagnostics);
    for (const SourceLine& line : lines) {
        auto fail = [&](const std::string& m) { diagnostics.error(line.file, line.number, m); };
        if (line.words.size() != 2) {
            fail("expected: <name> <kind> [freq=] [dur=] [range=]");
            continue;
        }
        SoundSpec base;
        base.name = line.words[0];
        base.where = line.comment;
        base.file = line.file;
        base.line = line.number;
        std::string error;
        if (!checkAssetName(base.name, error)) {
            fail(error);
            continue;
        }
        if (base.name.rfind("audio/", 0) == 0) {
            fail("sound names are relative to audio/: drop the folder from \"" + base.name + "\"");
            continue;
        }
        auto endsWith = [&](const std::string& e) {
            return base.name.size() > e.size() && base.name.compare(base.name.size() - e.size(), e.size(), e) == 0;
        };
        if (!endsWith(".mp3") && !endsWith(".wav")) {
            fail("a sound name ends in .mp3 or .wav: \"" + base.name + "\"");
            continue;
        }
        if (!toneKindFromName(line.words[1], base.tone.kind)) {
            fail("unknown sound kind \"" + line.words[1] + "\"");
            continue;
        }
        // last = -1 stands for no range given; parseRange accepts only 0 <= A <= B, so last >= 0
        // further down proves that one was read.
        int first = 0, last = -1;
        bool bad = false;
        for (const auto& [key, value] : line.attributes) {
            if (key == "freq") {
                if (!parseNumber(value, base.tone.frequency) || base.tone.frequency < 20 || base.tone.frequency > 8000) {
                    fail("freq must be from 20 to 8000 Hz");
                    bad = true;
                }
            } else if (key == "dur") {
                if (!parseNumber(value, base.tone.duration) || base.tone.duration <= 0 || base.tone.duration > 30) {
                    fail("dur must be more than 0 and at most 30 seconds");
                    bad = true;
                }
            } else if (key == "range") {
                if (!parseRange(value, first, last)) {
                    fail("bad range \"" + value + "\" (want A-B)");
                    bad = true;
                }
            } else {
                fail("unknown attribute \"" + key + "\"");
                bad = true;
            }
        }
        if (bad) continue;
        bool numbered = base.name.find("%d") != std::string::npos;
        if (numbered != (last >= 0)) {
            fail(numbered ? "\"%d\" in the name needs range=A-B" : "range= is only for names with \"%d\"");
            continue;
        }
        if (!numbered) first = last = 0;
        for (int n = first; n <= last; ++n) {
            SoundSpec s = base;
            if (numbered) s.name = PictureManifest::expand(base.name, n);
            // The seed comes from the expanded name, so a sound stays the same when lines are
            // reordered, and the names of one range get seeds of their own.
            s.tone.seed = hash64(s.name);
            // The first listing wins. One clash drops the rest of the range, while names already
            // added from it stay.
            if (_byName.count(s.name)) {
                const SoundSpec& other = _sounds[_byName[s.name]];
                fail("sound \"" + s.name + "\" already listed at " + other.file + ":" + std::to_string(other.line));
                break;
            }
            // Taken before push_back, size() is the position the new spec will have. Positions
            // stay valid when the vector grows, as pointers would not.
            _byName[s.name] = _sounds.size();
            _sounds.push_back(std::move(s));
        }
    }
    return diagnostics.messages().size() == before;
}

const SoundSpec* SoundList::find(const std::string& name) const
{
    auto it = _byName.find(name);
    return it == _byName.end() ? nullptr : &_sounds[it->second];
}

} // namespace assetgen
