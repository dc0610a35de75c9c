/*
 * Rebuilds, from lines the game prints, what its folder must hold, and compares the folder with
 * that after a kill. Settings, promotion documents and pictures are read through the engine's and
 * the game's own readers. A ledger is primed from the settings on disk by startRun, fed stdout
 * line by line, and then asked by check for Figures. Document timestamps, picture names and
 * counters outlive startRun, so promises from earlier runs still bind later checks.
 */
#include "tests/crash/StoredFilesLedger.h"

#include "engine/nodes/Image.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"
#include "engine/storage/UserDefault.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLConfigReader.h"

#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace crashtest {

namespace {

const char* const kSettings = "UserDefault.plist";
const char* const kRemote = "plcollectv2_remote.xml";
const char* const kStealth = "plcollectv2_remote_stealth.xml";
// The temporary names are listed too: one left behind by a kill must still be a whole document,
// though only the first two names carry a timestamp promise.
const char* const kDocuments[] = {kRemote, kStealth, "plcollectv2_remote_tmp.xml",
                                  "plcollectv2_remote_stealth_tmp.xml"};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool isPictureName(const std::string& name)
{
    // The name must be longer than the ending, so a bare ".png" is no picture. The match is
    // case-sensitive, and "a.png.tmp" is passed over because the ending must come last.
    for (const char* ending : {".png", ".jpg", ".jpeg"}) {
        const std::string e(ending);
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

std::string shown(const std::optional<std::string>& text) { return text ? *text : "(absent)"; }

} // namespace

void Figures::add(const Figures& other)
{
    kills += other.kills;
    unreadable += other.unreadable;
    lost += other.lost;
    halfWritten += other.halfWritten;
    findings.insert(findings.end(), other.findings.begin(), other.findings.end());
}

std::optional<engine::ValueMap> readSettings(const std::string& path, bool* missing)
{
    if (missing) *missing = false;
    std::string contents;
    switch (engine::FileUtils::getInstance()->readFile(path, engine::FileKind::Settings, contents)) {
    case engine::ReadResult::Ok: break;
    case engine::ReadResult::NotFound:
        // Only an absent file sets the flag. A file that exists but fails to read or parse leaves
        // it false, which is how check tells a fresh folder from a damaged one.
        if (missing) *missing = true;
        return std::nullopt;
    default: return std::nullopt;
    }
    bool ok = false;
    engine::Value root = engine::parsePlistTyped(contents, &ok);
    if (!ok || !root.isMap()) return std::nullopt;
    return root.asValueMap();
}

std::optional<std::int32_t> documentTimestamp(const std::string& path)
{
    std::string text;
    if (engine::FileUtils::getInstance()->readFile(path, engine::FileKind::Document, text) != engine::ReadResult::Ok)
        return std::nullopt;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!PLConfigReader::parse(text, doc)) return std::nullopt;
    return PLConfigReader::timestampOf(doc);
}

bool pictureDecodes(const std::string& path)
{
    engine::Image image;
    return image.initWithFile(path) && image.getWidth() > 0 && image.getWidth() <= PLAppItem::kMaxPictureSide &&
           image.getHeight() <= PLAppItem::kMaxPictureSide;
}

StoredFilesLedger::StoredFilesLedger(std::string folder) : _folder(std::move(folder))
{
    if (!_folder.empty() && _folder.back() != '/') _folder += '/';
}

void StoredFilesLedger::startRun()
{
    _saved.clear();
    // A flush cut off by the last kill is settled by what is on disk now, so nothing stays in
    // flight. If the file cannot be read, the state starts empty.
    _inFlight.reset();
    if (auto values = readSettings(_folder + kSettings))
        for (const auto& [key, value] : *values) _saved[key] = engine::UserDefault::traceText(value);
}

void StoredFilesLedger::apply(State& state, const std::string& changes)
{
    // Changes are words split at whitespace: "-key" erases and "key=value" sets. From {a=1, b=2},
    // " a=5 -b" gives {a=5}. The first '=' divides a word, so a value may contain more of them but
    // a key may not.
    std::istringstream words(changes);
    std::string word;
    while (words >> word) {
        if (word[0] == '-') {
            state.erase(word.substr(1));
            continue;
        }
        const auto equals = word.find('=');
        if (equals == std::string::npos) continue;
        state[word.substr(0, equals)] = word.substr(equals + 1);
    }
}

void StoredFilesLedger::takeTraceLine(const std::string& line)
{
    const std::string marker = " storage ";
    const auto at = line.find(marker);
    if (at == std::string::npos) return;
    const std::string text = line.substr(at + marker.size());
    const std::string saving = std::string("saving ") + kSettings;
    if (startsWith(text, saving)) {
        // The line names only the changed keys, so they are laid over a copy of the last saved
        // state. _saved itself must stay as it was, because a kill before the "saved" line may
        // leave the old file.
        State next = _saved;
        apply(next, text.substr(saving.size()));
        _inFlight = std::move(next);
    } else if (text == std::string("saved ") + kSettings) {
        if (_inFlight) _saved = std::move(*_inFlight);
        _inFlight.reset();
        ++_settingsSaves;
    } else if (startsWith(text, "stored picture ")) {
        // 15 is the length of "stored picture ". This branch must come before the plain "stored "
        // one, which would match the same line and take "picture" for a document name.
        std::istringstream words(text.substr(15));
        std::string name;
        if (words >> name) _pictures.insert(name);
        ++_picturesStored;
    } else if (startsWith(text, "stored ")) {
        std::istringstream words(text.substr(7));
        std::string name, timestampWord;
        long timestamp = 0;
        words >> name >> timestampWord >> timestamp;
        const auto t = static_cast<std::int32_t>(timestamp);
        if (name == kRemote) {
            _remoteAtLeast = std::max(_remoteAtLeast, t);
            if (text.find("from the stealth copy") != std::string::npos) ++_swaps;
        } else if (name == kStealth) {
            _stealthAtLeast = std::max(_stealthAtLeast, t);
            // A new stealth copy revives the promise that an earlier removal had ended.
            _stealthRemoved = false;
        }
        ++_documentsStored;
    } else if (text == std::string("removed ") + kStealth) {
        _stealthRemoved = true;
    }
}

Figures StoredFilesLedger::check() const
{
    Figures f;
    auto finding = [&f](int& count, const std::string& what) {
        ++count;
        f.findings.push_back(what);
    };

    // Settings: readable, and every key as the last completed flush left
    // it, or as the flush under way at the kill would leave it.
    bool missing = false;
    const auto values = readSettings(_folder + kSettings, &missing);
    if (!values && !missing) {
        finding(f.unreadable, std::string(kSettings) + " does not read back");
    } else {
        // A missing file counts as an empty state, which passes only if the saved or the in-flight
        // state is empty too.
        State onDisk;
        if (values)
            for (const auto& [key, value] : *values) onDisk[key] = engine::UserDefault::traceText(value);
        // The keys of all three states are walked, so a key lost from the file and a key that
        // should have been erased both show up.
        std::set<std::string> keys;
        for (const auto& entry : _saved) keys.insert(entry.first);
        if (_inFlight)
            for (const auto& entry : *_inFlight) keys.insert(entry.first);
        for (const auto& entry : onDisk) keys.insert(entry.first);
        auto lookUp = [](const State& state, const std::string& key) -> std::optional<std::string> {
            auto it = state.find(key);
            return it == state.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // The file must be one whole state: the saved one or the one in flight.
        bool isSaved = true, isInFlight = bool(_inFlight);
        std::string firstDifference;
        // Both candidates are tested over every key, so a mixture fails. With a=1 b=1 saved and
        // a=2 b=2 in flight, a disk holding a=2 b=1 differs from the first at a and from the
        // second at b, giving one lost finding.
        for (const std::string& key : keys) {
            const auto disk = lookUp(onDisk, key);
            if (disk != lookUp(_saved, key)) {
                isSaved = false;
                if (firstDifference.empty())
                    firstDifference = key + " is " + shown(disk) + ", flushed " + shown(lookUp(_saved, key));
            }
            if (_inFlight && disk != lookUp(*_inFlight, key)) isInFlight = false;
        }
        if (!isSaved && !isInFlight) finding(f.lost, std::string(kSettings) + ": " + firstDifference);
    }

    // Documents: every copy one the game would take; none older than the
    // last one stored.
    std::map<std::string, std::optional<std::int32_t>> stamps;
    for (const char* name : kDocuments) {
        if (!fs::exists(_folder + name)) continue;
        stamps[name] = documentTimestamp(_folder + name);
        if (!stamps[name]) finding(f.halfWritten, std::string(name) + " is not a whole document");
    }
    // -1 stands for absent or unreadable and is below any promised timestamp, so a broken remote
    // document with a promise is reported both as half-written and as lost.
    auto stampOf = [&stamps](const char* name) {
        auto it = stamps.find(name);
        return it == stamps.end() || !it->second ? std::int32_t(-1) : *it->second;
    };
    if (_remoteAtLeast > 0 && stampOf(kRemote) < _remoteAtLeast)
        finding(f.lost, std::string(kRemote) + " has timestamp " + std::to_string(stampOf(kRemote)) +
                            ", stored " + std::to_string(_remoteAtLeast));
    // The stealth copy may have taken the remote's place before its "removed" line was printed.
    // With 12 stored and the kill in between, the stealth stamp is -1 but the remote one is 12, so
    // nothing is lost.
    if (_stealthAtLeast > 0 && !_stealthRemoved && stampOf(kStealth) < _stealthAtLeast &&
        stampOf(kRemote) < _stealthAtLeast)
        finding(f.lost, std::string(kStealth) + " has timestamp " + std::to_string(stampOf(kStealth)) +
                            ", stored " + std::to_string(_stealthAtLeast));

    // Pictures: every one under a real name decodes; every stored one is there.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(_folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !isPictureName(name)) continue;
        if (!pictureDecodes(entry.path().string())) finding(f.halfWritten, name + " does not decode");
    }
    for (const std::string& name : _pictures)
        if (!fs::exists(_folder + name)) finding(f.lost, "the stored picture " + name + " is gone");
    return f;
}

} // namespace crashtest
