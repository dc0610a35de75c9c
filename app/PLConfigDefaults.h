#pragma once
// Per-game values the shared code needs (titles, identifiers, ad unit ids,
// reminder texts), read once from "configuration.plist" through the file
// search paths. Read-only: values that change at run time live in the
// stored settings.
//
// Every scalar arrives as text (a plist <true/> as "1", <integer>7 as "7");
// the typed getters convert from that text. A missing key, or a value that
// is a dictionary or an array, gives the getter's default.
//
// The game ships with the file. Should it be missing or broken anyway,
// sharedInstance() logs it once and still answers, with an empty
// dictionary, so every getter gives its default and the game starts; a
// later sharedInstance() reads the file again only once it has appeared or
// changed.

#include "engine/base/Ref.h"
#include "engine/base/Value.h"

#include <optional>
#include <string>

inline constexpr const char* kConfigDefaultsFilename = "configuration.plist";
// The privacy page the title scene opens behind the parental gate.
inline constexpr const char* kPrivacyPolicyURLKey = "PRIVACY_POLICY_URL";

class PLConfigDefaults : public engine::Ref {
public:
    static PLConfigDefaults* sharedInstance();
    // Drops the shared object; the next sharedInstance() reads the file afresh.
    static void destroyInstance();

    std::string getStringForKey(const std::string& key) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue) const;
    // True exactly when the text is "1".
    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    // The text's leading decimal integer (0 when it has none).
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    // The text's leading floating-point number (0 when it has none).
    double getDoubleForKey(const std::string& key, double defaultValue = 0.0) const;
    // The stored value itself (text, dictionary or array), or null.
    const engine::Value* getObjectForKey(const std::string& key) const;

    // The configuration's privacy page, or the build's (TOYTOWN_PRIVACY_URL)
    // when the file names none.
    std::string getPrivacyPolicyURL() const;
    // The promotion config server's base address ("PROMOTION_SERVER_URL").
    std::string getPromotionServerURL() const { return getStringForKey("PROMOTION_SERVER_URL"); }

    // Whether the file was read (false: every getter gives its default).
    bool isLoaded() const { return _loaded; }

private:
    PLConfigDefaults() = default;
    ~PLConfigDefaults() override = default;
    bool load();
    // The text under key; nullopt when missing or not text.
    std::optional<std::string> textFor(const std::string& key) const;

    engine::ValueMap _values;
    bool _loaded = false;
    // Set after a failed read: what the file looked like then.
    std::optional<std::string> _failedIdentity;
};
