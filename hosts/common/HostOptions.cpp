/*
 * Turns the command line into a HostOptions, and supplies the device sizes, the default data
 * folder and the usage text. parseHostOptions walks the arguments once, checking each value as it
 * is stored, then tests the combinations of flags, which therefore may come in any order. The
 * first mistake ends the parse with a message in error, and the options read up to then stay
 * changed. When a flag is repeated, the last value wins.
 */
#include "hosts/common/HostOptions.h"

#include "hosts/common/InputScript.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace host {

namespace {
// The whole text must be a number: "2.5" passes, "2.5s" stops at the 's' and fails, and an empty
// text leaves end at its start. strtod also takes "inf" and "nan", so a caller that needs a finite
// number checks that itself.
bool parseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && end != text && *end == '\0';
}

// Decimal digits only, at most `max`.
bool parseWhole(const char* text, unsigned long long max, unsigned long long& out)
{
    // The length limit matters for leading zeros, which never push the value over max.
    if (!*text || std::strlen(text) > 20) return false;
    out = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        out = out * 10 + static_cast<unsigned long long>(*c - '0');
        // Testing after each digit keeps the product small: with a max of 64, "650" is refused at
        // 65, before the last digit is read. This prevents overflow as long as max itself is far
        // below the type's limit.
        if (out > max) return false;
    }
    return true;
}
}

// An unknown name leaves frame as it was. hostUsage repeats this table by hand, so a new device
// has to be added in both places.
bool deviceFrame(const std::string& name, engine::Size& frame)
{
    static const std::map<std::string, engine::Size> devices = {
        {"phone-small", {320, 480}},  {"phone", {640, 960}},         {"phone-tall", {640, 1136}},
        {"tablet", {768, 1024}},      {"tablet-retina", {1536, 2048}}, {"android-hd", {720, 1280}},
        {"android-fhd", {1080, 1920}},
    };
    auto it = devices.find(name);
    if (it == devices.end()) return false;
    frame = it->second;
    return true;
}

// A variable that is set but empty counts as unset and falls through to the next choice. Every
// result ends in '/', the form parseHostOptions also gives to a folder named by flag.
std::string defaultDataDir()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/toytown/";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/toytown/";
    return "/tmp/toytown/";
}

std::string hostUsage()
{
    return "usage: toytown [--headless] [--frame WxH | --device NAME] [--seconds S] [--data-dir DIR]\n"
           "               [--input FILE] [--trace] [--screenshot PATH] [--screenshots DIR --every S]\n"
           "               [--dump-tree] [--autoplay [--rounds N]] [--seed N] [--driver PORT] [--assets DIR] [--demo]\n"
           "               [--promotion-server URL] [--renderer software|gles] [--render] [--render-threads N]\n"
           "devices: phone-small 320x480, phone 640x960, phone-tall 640x1136, tablet 768x1024,\n"
           "         tablet-retina 1536x2048, android-hd 720x1280, android-fhd 1080x1920\n";
}

// False with an empty error means help was asked for; every other false comes with a message, so a
// caller can tell the two apart.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& o, std::string& error)
{
    bool roundsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        // Moves i past the value, so the loop does not read it as a flag. Whatever comes next is
        // taken, even another flag: "--input --trace" names a file "--trace".
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                error = flag + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (flag == "--headless") {
            o.headless = true;
        } else if (flag == "--trace") {
            o.trace = true;
        } else if (flag == "--dump-tree") {
            o.dumpTree = true;
        } else if (flag == "--demo") {
            o.demo = true;
        } else if (flag == "--autoplay") {
            o.autoplay = true;
        } else if (flag == "--render") {
            // The window draws every frame anyway.
            o.render = true;
            o.headless = true;
        } else if (flag == "--render-threads") {
            if (!value(v)) return false;
            unsigned long long threads = 0;
            // Zero is refused because renderThreadsFor takes any count not above 0 as a request to
            // choose by itself.
            if (!parseWhole(v, 64, threads) || threads == 0) {
                error = "--render-threads wants a whole number from 1 to 64, got \"" + std::string(v) + "\"";
                return false;
            }
            o.renderThreads = static_cast<int>(threads);
        } else if (flag == "--frame") {
            if (!value(v)) return false;
            int w = 0, h = 0;
            char extra = 0;
            // The trailing %c catches leftovers: "640x960" fills two fields and passes, "640x960p"
            // fills three and "640" only one, so both are refused.
            if (std::sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
                error = "--frame wants WxH in pixels, got \"" + std::string(v) + "\"";
                return false;
            }
            o.frame = engine::Size(float(w), float(h));
        } else if (flag == "--device") {
            if (!value(v)) return false;
            if (!deviceFrame(v, o.frame)) {
                error = "unknown device \"" + std::string(v) + "\"";
                return false;
            }
        } else if (flag == "--seconds" || flag == "--every") {
            if (!value(v)) return false;
            double number = 0;
            // The finite test is needed for NaN, which compares false with everything and would
            // slip through both range checks.
            if (!parseNumber(v, number) || !std::isfinite(number) || number <= 0 || number > kMaxSimulatedSeconds) {
                error = flag + " wants a positive number of seconds up to " +
                        std::to_string(int(kMaxSimulatedSeconds)) + ", got \"" + std::string(v) + "\"";
                return false;
            }
            (flag == "--seconds" ? o.seconds : o.every) = number;
        } else if (flag == "--seed") {
            if (!value(v)) return false;
            unsigned long long seed = 0;
            if (!parseWhole(v, 0xFFFFFFFFull, seed)) {
                error = "--seed wants a whole number from 0 to 4294967295, got \"" + std::string(v) + "\"";
                return false;
            }
            // Seed 0 is a valid choice, so a separate flag records that one was given.
            o.hasSeed = true;
            o.seed = static_cast<std::uint32_t>(seed);
        } else if (flag == "--rounds") {
            if (!value(v)) return false;
            unsigned long long rounds = 0;
            if (!parseWhole(v, 100, rounds) || rounds == 0) {
                error = "--rounds wants a whole number from 1 to 100, got \"" + std::string(v) + "\"";
                return false;
            }
            o.rounds = static_cast<int>(rounds);
            roundsGiven = true;
        } else if (flag == "--driver") {
            if (!value(v)) return false;
            unsigned long long port = 0;
            if (!parseWhole(v, 65535, port)) {
                error = "--driver wants a port from 0 (any free one) to 65535, got \"" + std::string(v) + "\"";
                return false;
            }
            o.driverPort = static_cast<int>(port);
        } else if (flag == "--data-dir") {
            if (!value(v)) return false;
            if (!*v) {
                error = "--data-dir wants a folder name, got an empty one";
                return false;
            }
            o.dataDir = v;
        } else if (flag == "--input") {
            if (!value(v)) return false;
            std::error_code ec;
            // Only an empty name or a folder is refused here; a missing file gets through. The
            // error_code overload reports failure without throwing.
            if (!*v || std::filesystem::is_directory(v, ec)) {
                error = "--input wants a script file, got \"" + std::string(v) + "\"";
                return false;
            }
            o.inputFile = v;
        } else if (flag == "--screenshot") {
            if (!value(v)) return false;
            o.screenshot = v;
        } else if (flag == "--screenshots") {
            if (!value(v)) return false;
            o.screenshotsDir = v;
        } else if (flag == "--assets") {
            if (!value(v)) return false;
            std::error_code ec;
            if (!*v || !std::filesystem::is_directory(v, ec)) {
                error = "--assets wants the folder of the generated assets, got \"" + std::string(v) +
                        "\", which is no folder";
                return false;
            }
            o.assetRoot = v;
        } else if (flag == "--promotion-server") {
            if (!value(v)) return false;
            o.promotionServer = v;
        } else if (flag == "--renderer") {
            if (!value(v)) return false;
            if (std::string(v) != "software" && std::string(v) != "gles") {
                error = "--renderer wants software or gles, got \"" + std::string(v) + "\"";
                return false;
            }
            o.renderer = v;
        } else if (flag == "--help" || flag == "-h") {
            error = "";
            return false;
        } else {
            error = "unknown flag \"" + flag + "\"";
            return false;
        }
    }
    // Checked after the loop, so "--rounds 3 --autoplay" works as well as the other order.
    if (roundsGiven && !o.autoplay) {
        error = "--rounds counts --autoplay's rounds: give --autoplay too";
        return false;
    }
    // Port 0 is a real request for any free port, so only a negative driverPort means that no
    // driver was asked for.
    if (o.autoplay && (o.driverPort >= 0 || !o.inputFile.empty())) {
        error = "--autoplay plays alone: not with --driver or --input";
        return false;
    }
    // With the slash in place a file name can simply be appended: "saves" becomes "saves/". An
    // empty name stays empty, since back() needs a character and a lone "/" would mean the root
    // folder.
    if (!o.dataDir.empty() && o.dataDir.back() != '/') o.dataDir += '/';
    if (!o.assetRoot.empty() && o.assetRoot.back() != '/') o.assetRoot += '/';
    return true;
}

} // namespace host
