#pragma once
// What the game promised about its writable folder, learnt from its trace
// ("storage" lines), and the check of the folder against it after the game
// was killed.
//
// A settings flush prints "saving UserDefault.plist" with the values it
// changes before it writes and "saved UserDefault.plist" once the file
// holds them; a kill between the two may leave either state. Documents and
// pictures are promised once they are in place ("stored ...").

#include "engine/base/Value.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace crashtest {

// How the figures of one check or of a whole run add up.
struct Figures {
    int kills = 0;
    int unreadable = 0;    // files the game could not read back
    int lost = 0;          // values or files a completed write had promised
    int halfWritten = 0;   // documents or pictures kept half-written
    std::vector<std::string> findings;   // what each count was, for the failure message

    void add(const Figures& other);
};

class StoredFilesLedger {
public:
    explicit StoredFilesLedger(std::string folder);

    // Takes what the folder holds now as the state the next run starts from.
    void startRun();
    // One line of the game's stdout; all but "storage" lines are ignored.
    void takeTraceLine(const std::string& line);

    // Checks every file of the folder against what the writes promised.
    Figures check() const;

    int settingsSaves() const { return _settingsSaves; }
    int documentsStored() const { return _documentsStored; }
    int picturesStored() const { return _picturesStored; }
    int swaps() const { return _swaps; }

private:
    using State = std::map<std::string, std::string>;   // key -> trace text
    static void apply(State& state, const std::string& changes);

    std::string _folder;
    State _saved;                    // what the file holds after the last completed flush
    std::optional<State> _inFlight;  // a flush begun and not reported done
    std::string _pendingChanges;
    std::int32_t _remoteAtLeast = 0;
    std::int32_t _stealthAtLeast = 0;
    bool _stealthRemoved = false;
    std::set<std::string> _pictures;
    int _settingsSaves = 0;
    int _documentsStored = 0;
    int _picturesStored = 0;
    int _swaps = 0;
};

// The settings file read the way the game reads it; nullopt when it does
// not parse or has no dictionary at its root.
std::optional<engine::ValueMap> readSettings(const std::string& path, bool* missing = nullptr);
// The timestamp of a promotion document the game would take; nullopt when
// it would not take it.
std::optional<std::int32_t> documentTimestamp(const std::string& path);
// Whether the file decodes as a picture the game shows.
bool pictureDecodes(const std::string& path);

} // namespace crashtest
