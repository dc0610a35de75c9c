/*
 * Reads the configuration dictionary once and answers typed lookups from memory. sharedInstance()
 * calls load() until a read succeeds; load() remembers the identity of a file it could not use, so
 * later attempts cost a path lookup and a stat instead of a parse. After a success _values is not
 * replaced, so a pointer from getObjectForKey() holds as long as the shared object lives. The
 * scalar getters all go through textFor(), which treats a missing key and a value that is not text
 * alike.
 */
#include "app/PLConfigDefaults.h"

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

#ifndef TOYTOWN_PRIVACY_URL
#define TOYTOWN_PRIVACY_URL ""
#endif

namespace {
PLConfigDefaults* gShared = nullptr;

// What a failed read saw: the file's place and identity ("" when there was
// none), so an unchanged broken or missing file is not read again.
std::string fileIdentity(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return "";
    // A file rewritten at the same size still differs in its modification time, and one swapped in
    // by a rename differs in its inode.
    return path + "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_size) + "|" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}
}

PLConfigDefaults* PLConfigDefaults::sharedInstance()
{
    if (!gShared) gShared = new PLConfigDefaults();  // the static holds this reference
    if (!gShared->_loaded) gShared->load();
    return gShared;
}

void PLConfigDefaults::destroyInstance()
{
    if (gShared) gShared->release();
    gShared = nullptr;
}

bool PLConfigDefaults::load()
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(kConfigDefaultsFilename);
    // Tried again only once the file is there or has changed: a broken file
    // is parsed (and its error logged) once, not on every lookup.
    const std::string identity = fileIdentity(path);
    // The optional tells "no failure yet" from "failed with no file", whose identity is empty
    // text. With a plain string, a missing file would be skipped on the first call too and never
    // logged.
    if (_failedIdentity && *_failedIdentity == identity) return false;
    bool ok = false;
    engine::Value root;
    if (!path.empty()) root = engine::parsePlist(files->getStringFromFile(path, engine::FileKind::Document), &ok);
    if (!ok || !root.isMap()) {
        engine::log("PLConfigDefaults: %s %s; every value takes its default", kConfigDefaultsFilename,
                    path.empty() ? "not found" : "is not a readable dictionary");
        _failedIdentity = identity;
        return false;
    }
    _values = std::move(root.asValueMap());
    _loaded = true;
    _failedIdentity.reset();
    return true;
}

std::string PLConfigDefaults::getPrivacyPolicyURL() const
{
    return getStringForKey(kPrivacyPolicyURLKey, TOYTOWN_PRIVACY_URL);
}

std::optional<std::string> PLConfigDefaults::textFor(const std::string& key) const
{
    auto it = _values.find(key);
    if (it == _values.end() || !it->second.isString()) return std::nullopt;
    return it->second.asString();
}

std::string PLConfigDefaults::getStringForKey(const std::string& key) const { return getStringForKey(key, ""); }

std::string PLConfigDefaults::getStringForKey(const std::string& key, const std::string& defaultValue) const
{
    const std::optional<std::string> text = textFor(key);
    // Presence decides, not content: a key stored with empty text returns that text and not the
    // default.
    return text ? *text : defaultValue;
}

bool PLConfigDefaults::getBoolForKey(const std::string& key, bool defaultValue) const
{
    const std::optional<std::string> text = textFor(key);
    // Text other than "1", such as "true" or "yes", gives false even when the default is true.
    return text ? *text == "1" : defaultValue;
}

int PLConfigDefaults::getIntegerForKey(const std::string& key, int defaultValue) const
{
    const std::optional<std::string> text = textFor(key);
    if (!text) return defaultValue;
    // "12abc" gives 12 and "abc" gives 0. Where long is wider than int, "3000000000" would not
    // survive the cast, so it is clamped to INT_MAX, 2147483647.
    long value = std::strtol(text->c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double PLConfigDefaults::getDoubleForKey(const std::string& key, double defaultValue) const
{
    const std::optional<std::string> text = textFor(key);
    return text ? std::strtod(text->c_str(), nullptr) : defaultValue;
}

const engine::Value* PLConfigDefaults::getObjectForKey(const std::string& key) const
{
    auto it = _values.find(key);
    return it == _values.end() ? nullptr : &it->second;
}
