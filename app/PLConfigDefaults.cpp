#include "app/PLConfigDefaults.h"

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"

#include <climits>
#include <cstdlib>

namespace {
PLConfigDefaults* gShared = nullptr;
// One log line per missing-file episode, not one per lookup.
bool gReportedMissing = false;
}

PLConfigDefaults* PLConfigDefaults::sharedInstance()
{
    if (!gShared) gShared = new PLConfigDefaults();  // the static holds this reference
    if (!gShared->_loaded && gShared->load()) gReportedMissing = false;
    return gShared;
}

void PLConfigDefaults::destroyInstance()
{
    if (gShared) gShared->release();
    gShared = nullptr;
    gReportedMissing = false;
}

bool PLConfigDefaults::load()
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(kConfigDefaultsFilename);
    bool ok = false;
    engine::Value root;
    if (!path.empty()) root = engine::parsePlist(files->getStringFromFile(path, engine::FileKind::Document), &ok);
    if (!ok || !root.isMap()) {
        if (!gReportedMissing) {
            engine::log("PLConfigDefaults: %s %s; every value takes its default", kConfigDefaultsFilename,
                        path.empty() ? "not found" : "is not a readable dictionary");
            gReportedMissing = true;
        }
        return false;
    }
    _values = std::move(root.asValueMap());
    _loaded = true;
    return true;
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
    return text ? *text : defaultValue;
}

bool PLConfigDefaults::getBoolForKey(const std::string& key, bool defaultValue) const
{
    const std::optional<std::string> text = textFor(key);
    return text ? *text == "1" : defaultValue;
}

int PLConfigDefaults::getIntegerForKey(const std::string& key, int defaultValue) const
{
    const std::optional<std::string> text = textFor(key);
    if (!text) return defaultValue;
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
