#pragma once
// What answers the game's Java calls where there is no Java VM (desktop
// host, tests without Java): every call is recorded as
// "ShortClass.method(arg1, arg2)" and traced; boolean, int and string
// methods answer what was set for "ShortClass.method" (false, 0 and ""
// otherwise). A static "openURL(String)" call opens the link with the
// desktop's opener: the program is started directly with the link as its
// only argument (no shell ever sees the link), and only http, https and
// market links are opened.
//
// Safe from any thread.

#include "engine/jni/JavaArg.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class DesktopJava {
public:
    static DesktopJava& instance();

    struct Answer {
        bool boolean = false;
        int integer = 0;
        std::string text;
    };
    // Records the call and answers it. The bridge has already checked the
    // arguments against the signature.
    Answer call(const std::string& classPath, const std::string& method, const std::string& signature,
                const std::vector<JavaArg>& args);

    std::vector<std::string> calls() const;
    void clearCalls();

    // Keys are "ShortClass.method", e.g. "EngineActivity.canOpenURL".
    void setBooleanAnswer(const std::string& key, bool value);
    void setIntAnswer(const std::string& key, int value);
    void setStringAnswer(const std::string& key, const std::string& value);
    void clearAnswers();

    // Program that opens links, found on PATH unless it holds a '/';
    // "xdg-open" by default. Empty switches link opening off (tests).
    void setLinkOpener(const std::string& program);
    std::string getLinkOpener() const;
    // http://, https:// or market:// followed by something, without spaces
    // or control characters.
    static bool isOpenableLink(const std::string& url);
    // Starts the opener and returns without waiting for it; false when the
    // link is refused, opening is off, or the opener cannot be found.
    bool openLink(const std::string& url);

    // Calls, answers and the opener back to their defaults.
    void reset();

private:
    DesktopJava() = default;

    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    std::map<std::string, bool> _booleans;
    std::map<std::string, int> _ints;
    std::map<std::string, std::string> _strings;
    std::string _opener = "xdg-open";
};

} // namespace engine
