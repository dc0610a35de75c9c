#pragma once
// The stored settings: a persistent store of typed values by key.
//
// The store lives in "UserDefault.plist" in the writable folder, read once
// when the store is first used. A read of a key never written gives the
// caller's default; a value stored as another kind converts the way plist
// values do (an integer key stored as text "7" reads 7). Writes stay in
// memory and mark the store dirty until flush() writes the whole file
// atomically; the host flushes on exit and when the app goes to the
// background. A file that cannot be read or parsed, or is too large to be
// settings, is moved aside to "UserDefault.plist.damaged-<n>" (logged) and
// the store starts empty, so a damaged file never stops the game and is
// kept for inspection; a missing file is a first launch, never damaged.
// The file is readable by its owner only. Two games on one folder never
// tear the file (each write goes through a temporary of its own); the last
// flush wins.
//
// Under --trace each flush prints "saving UserDefault.plist" with every
// value changed since the last save (key=value; "-key" for a removed one;
// text only as its length and a hash, so nothing stored shows in the clear)
// before it writes, and "saved UserDefault.plist" once the file holds them.
//
// Main thread only.

#include "engine/base/Value.h"

#include <string>

namespace engine {

class UserDefault {
public:
    // The store, loaded from the current writable folder on first use.
    static UserDefault* getInstance();
    // Flushes pending changes and drops the store; the next getInstance()
    // reads the file again (from the writable folder set by then).
    static void destroyInstance();

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f) const;
    double getDoubleForKey(const std::string& key, double defaultValue = 0.0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const;
    void removeKey(const std::string& key);

    // Writes the store when it has unwritten changes; true when the file
    // on disk now holds every value. On failure the store stays dirty.
    bool flush();
    bool isDirty() const { return _dirty; }

    // Where the store is read from and written to.
    const std::string& getFilePath() const { return _filePath; }
    // Every stored value (after a reload, as the file gave them).
    const ValueMap& values() const { return _values; }
    // How the trace shows a stored value: true/false, the number, or text
    // as "#<length>:<hash>".
    static std::string traceText(const Value& value);

    UserDefault();
    ~UserDefault();

private:
    void load();
    void moveDamagedFileAside(const std::string& why);
    void set(const std::string& key, Value value);
    // The scalar stored under key, or null when missing or a container.
    const Value* scalarFor(const std::string& key) const;

    // The changes since the last save, for the trace.
    std::string changesSinceSaved() const;

    std::string _filePath;
    ValueMap _values;
    ValueMap _saved;   // what the file holds, kept only while tracing
    bool _dirty = false;
};

} // namespace engine
