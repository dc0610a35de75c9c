/*
 * Keeps settings in a map that is loaded from one property list file at construction and written
 * back whole by flush. Getters fall back to the caller's default when there is no usable scalar;
 * setters change the map and mark it dirty, and only a successful write clears the mark. A file
 * that cannot be used is renamed out of the way instead of stopping the load. While tracing, a
 * second map remembers the last saved state, so that each flush can print the differences.
 */
#include "engine/storage/UserDefault.h"

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace engine {

namespace {

const char* const kFileName = "UserDefault.plist";
std::unique_ptr<UserDefault> gInstance;

// lstat does not follow symbolic links, so a link whose target is gone still counts as present.
// load then finds that it is no regular file and moves it aside, rather than taking it for a first
// launch.
bool pathExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a link to a regular file is accepted.
bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

UserDefault* UserDefault::getInstance()
{
    if (!gInstance) gInstance = std::make_unique<UserDefault>();
    return gInstance.get();
}

// Dropping the store runs its destructor, which may flush, so FileUtils must still be usable at
// this point.
void UserDefault::destroyInstance() { gInstance.reset(); }

UserDefault::UserDefault()
{
    // The path is fixed here; a writable folder set later takes effect only for the next store.
    _filePath = FileUtils::getInstance()->getWritablePath() + kFileName;
    load();
}

UserDefault::~UserDefault()
{
    if (_dirty) flush();
}

void UserDefault::load()
{
    _values.clear();
    _dirty = false;
    if (!pathExists(_filePath)) return;  // first launch: nothing stored yet
    if (!isRegularFile(_filePath)) {
        moveDamagedFileAside("not a readable file");
        return;
    }
    // Read by its own full path: the writable folder is no search path.
    std::string contents;
    switch (FileUtils::getInstance()->readFile(_filePath, FileKind::Settings, contents)) {
    case ReadResult::Ok: break;
    case ReadResult::NotFound:
        // Gone since the check (another game on the folder moved it): not damaged.
        log("UserDefault: %s disappeared while loading; started empty", _filePath.c_str());
        return;
    case ReadResult::TooLarge: moveDamagedFileAside("too large to be settings"); return;
    case ReadResult::Failed: moveDamagedFileAside("unreadable"); return;
    }
    bool ok = false;
    // The typed form keeps an integer written by flush an integer; the plain one would turn each
    // scalar into text.
    Value root = parsePlistTyped(contents, &ok);
    if (!ok) {
        moveDamagedFileAside(contents.empty() ? "empty" : "not a property list");
        return;
    }
    if (!root.isMap()) {
        moveDamagedFileAside("no dictionary at its root");
        return;
    }
    _values = std::move(root.asValueMap());
    if (isTraceEnabled()) _saved = _values;
}

// Renames the file to the first free number: when ".damaged-1" exists, ".damaged-2" is used, so
// earlier copies are kept. A failed rename is logged and not tried with other numbers. The stored
// values are not touched, which lets flush call this in the middle of a save.
void UserDefault::moveDamagedFileAside(const std::string& why)
{
    for (int n = 1; n <= 1000; ++n) {
        std::string aside = _filePath + ".damaged-" + std::to_string(n);
        if (pathExists(aside)) continue;
        if (FileUtils::getInstance()->renameFile(_filePath, aside))
            log("UserDefault: %s is damaged (%s); moved it to %s and started empty", _filePath.c_str(),
                why.c_str(), aside.c_str());
        else
            log("UserDefault: %s is damaged (%s) and could not be moved aside; started empty",
                _filePath.c_str(), why.c_str());
        return;
    }
    log("UserDefault: %s is damaged (%s); too many damaged copies kept, started empty", _filePath.c_str(),
        why.c_str());
}

// The pointer leads into _values, so it is for immediate use, before the store changes again.
const Value* UserDefault::scalarFor(const std::string& key) const
{
    auto it = _values.find(key);
    if (it == _values.end()) return nullptr;
    const Value& value = it->second;
    if (value.isNull() || value.isMap() || value.isVector()) return nullptr;
    return &value;
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) const
{
    const Value* value = scalarFor(key);
    return value ? value->asBool() : defaultValue;
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) const
{
    const Value* value = scalarFor(key);
    return value ? value->asInt() : defaultValue;
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) const
{
    const Value* value = scalarFor(key);
    return value ? value->asFloat() : defaultValue;
}

double UserDefault::getDoubleForKey(const std::string& key, double defaultValue) const
{
    const Value* value = scalarFor(key);
    return value ? value->asDouble() : defaultValue;
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) const
{
    const Value* value = scalarFor(key);
    return value ? value->asString() : defaultValue;
}

// Marks the store dirty even when the new value equals the old one.
void UserDefault::set(const std::string& key, Value value)
{
    _values.insert_or_assign(key, std::move(value));
    _dirty = true;
}

void UserDefault::setBoolForKey(const std::string& key, bool value) { set(key, Value(value)); }
void UserDefault::setIntegerForKey(const std::string& key, int value) { set(key, Value(value)); }
void UserDefault::setFloatForKey(const std::string& key, float value) { set(key, Value(value)); }
void UserDefault::setDoubleForKey(const std::string& key, double value) { set(key, Value(value)); }
void UserDefault::setStringForKey(const std::string& key, const std::string& value) { set(key, Value(value)); }

// Also true for a stored dictionary or array, for which the getters above return their default.
bool UserDefault::hasKey(const std::string& key) const { return _values.count(key) != 0; }

void UserDefault::removeKey(const std::string& key)
{
    // Removing an unknown key leaves a clean store clean, so it causes no write.
    if (_values.erase(key) != 0) _dirty = true;
}

std::string UserDefault::traceText(const Value& value)
{
    switch (value.getType()) {
    case Value::Type::Bool: return value.asBool() ? "true" : "false";
    case Value::Type::Integer: return std::to_string(value.asInt());
    case Value::Type::Double: {
        char text[32];
        // 17 significant digits tell any two different doubles apart, so a small change still
        // shows; 0.1 prints as 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", value.asDouble());
        return text;
    }
    case Value::Type::String: {
        const std::string text = value.asString();
        std::uint32_t hash = 2166136261u;   // FNV-1a
        // The text "a" comes out as "#1:e40c292c"; the length is in bytes, not characters.
        for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
        char out[32];
        std::snprintf(out, sizeof out, "#%zu:%08x", text.size(), static_cast<unsigned>(hash));
        return out;
    }
    default: return "?";
    }
}

// Each entry starts with a space so that the result can follow the file name directly. With
// level=3 saved and level=4 now, it gives " level=4".
std::string UserDefault::changesSinceSaved() const
{
    std::string text;
    for (const auto& [key, value] : _values) {
        auto old = _saved.find(key);
        // The kind is compared too, because integer 1 and real 1.0 both print as "1".
        if (old != _saved.end() && old->second.getType() == value.getType() &&
            traceText(old->second) == traceText(value))
            continue;
        text += " " + key + "=" + traceText(value);
    }
    for (const auto& entry : _saved)
        if (_values.count(entry.first) == 0) text += " -" + entry.first;
    return text;
}

// Order matters: the differences are traced before the write, while _saved still holds the old
// state, and both _dirty and _saved change only after the write succeeded.
bool UserDefault::flush()
{
    if (!_dirty) return true;
    const bool tracing = isTraceEnabled();
    if (tracing) trace("storage", std::string("saving ") + kFileName + changesSinceSaved());
    FileUtils* files = FileUtils::getInstance();
    const std::string contents = writePlist(Value(_values));
    bool saved = files->writeFileAtomically(_filePath, contents);
    // Applies only when something other than a regular file sits at the path. Other failures, such
    // as a full disk, go straight to the message below, and the store stays dirty for another try.
    if (!saved && pathExists(_filePath) && !isRegularFile(_filePath)) {
        // Something that is not a file took the settings' place during the
        // run (a folder): keep it aside, as a damaged file is, and save.
        moveDamagedFileAside("not a file any more");
        saved = files->writeFileAtomically(_filePath, contents);
    }
    if (!saved) {
        log("UserDefault: could not save %s; changes kept for the next flush", _filePath.c_str());
        return false;
    }
    _dirty = false;
    if (tracing) {
        _saved = _values;
        trace("storage", std::string("saved ") + kFileName);
    }
    return true;
}

} // namespace engine
