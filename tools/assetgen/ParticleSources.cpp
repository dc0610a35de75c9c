/*
 * Reads particles.txt into one ParticleSpec per block and turns a spec back into plist text. The
 * key table drives both directions: load fills a new spec with the table's neutral values, then
 * overwrites the ones the block names, so the text carries every numeric key in table order.
 * Shorthand names expand to table keys before their numbers are checked. Problems go to the
 * Diagnostics object while parsing carries on, and load's result says whether it added any
 * message.
 */
#include "tools/assetgen/ParticleSources.h"

#include "tools/assetgen/PictureManifest.h"
#include "tools/assetgen/SourceLine.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace assetgen {

// Works in one pass over the input, so an ampersand it has just written is not escaped a second
// time. Bytes of multi-byte characters and apostrophes take the default branch and stay as they
// are.
std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string plistNumber(double v)
{
    // A value within 1e-9 of a whole number prints without a fraction, so 2.0 gives "2" and -0.0
    // gives "0". The 1e15 limit keeps llround inside the range of long long.
    if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(std::llround(v)));
    char buf[64];
    // Six significant digits: 0.2 stays "0.2", while 1234.5678 becomes "1234.57".
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

namespace {

struct Key {
    const char* name;
    double neutral;
    // Used twice: load refuses a fraction for such a key, and plistText writes it as an integer
    // element instead of a real one.
    bool integer;
};

// The format's keys in their documented order, with the values a block
// that leaves them out gets: a gentle, endless gravity emitter.
const Key kKeys[] = {
    {"maxParticles", 50, true},           {"duration", -1, false},
    {"particleLifespan", 1, false},       {"particleLifespanVariance", 0.2, false},
    {"angle", 90, false},                 {"angleVariance", 10, false},
    {"speed", 60, false},                 {"speedVariance", 10, false},
    {"gravityx", 0, false},               {"gravityy", 0, false},
    {"radialAcceleration", 0, false},     {"radialAccelVariance", 0, false},
    {"tangentialAcceleration", 0, false}, {"tangentialAccelVariance", 0, false},
    {"sourcePositionx", 0, false},        {"sourcePositiony", 0, false},
    {"sourcePositionVariancex", 0, false}, {"sourcePositionVariancey", 0, false},
    {"startParticleSize", 16, false},     {"startParticleSizeVariance", 4, false},
    {"finishParticleSize", 8, false},     {"finishParticleSizeVariance", 2, false},
    {"rotationStart", 0, false},          {"rotationStartVariance", 0, false},
    {"rotationEnd", 0, false},            {"rotationEndVariance", 0, false},
    {"startColorRed", 1, false},          {"startColorGreen", 1, false},
    {"startColorBlue", 1, false},         {"startColorAlpha", 1, false},
    {"startColorVarianceRed", 0, false},  {"startColorVarianceGreen", 0, false},
    {"startColorVarianceBlue", 0, false}, {"startColorVarianceAlpha", 0, false},
    {"finishColorRed", 1, false},         {"finishColorGreen", 1, false},
    {"finishColorBlue", 1, false},        {"finishColorAlpha", 0, false},
    {"finishColorVarianceRed", 0, false}, {"finishColorVarianceGreen", 0, false},
    {"finishColorVarianceBlue", 0, false}, {"finishColorVarianceAlpha", 0, false},
    {"blendFuncSource", 770, true},       {"blendFuncDestination", 771, true},
    {"emitterType", 0, true},             {"maxRadius", 100, false},
    {"maxRadiusVariance", 0, false},      {"minRadius", 0, false},
    {"rotatePerSecond", 0, false},        {"rotatePerSecondVariance", 0, false},
};

// Exact, case-sensitive search. The pointer leads into the static table, so it stays valid for the
// whole run; a shorthand such as "gravity" gives null because it is not in the table itself.
const Key* findKey(const std::string& name)
{
    for (const Key& k : kKeys)
        if (name == k.name) return &k;
    return nullptr;
}

// Shorthands for groups of keys.
const std::map<std::string, std::vector<std::string>>& groups()
{
    // The numbers on a line are assigned in the order listed here. Each listed name must also
    // stand in kKeys, because load uses the result of findKey on it without a null check.
    static const std::map<std::string, std::vector<std::string>> g = {
        {"startColor", {"startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha"}},
        {"startColorVariance", {"startColorVarianceRed", "startColorVarianceGreen", "startColorVarianceBlue", "startColorVarianceAlpha"}},
        {"finishColor", {"finishColorRed", "finishColorGreen", "finishColorBlue", "finishColorAlpha"}},
        {"finishColorVariance", {"finishColorVarianceRed", "finishColorVarianceGreen", "finishColorVarianceBlue", "finishColorVarianceAlpha"}},
        {"gravity", {"gravityx", "gravityy"}},
        {"sourcePosition", {"sourcePositionx", "sourcePositiony"}},
        {"sourcePositionVariance", {"sourcePositionVariancex", "sourcePositionVariancey"}},
    };
    return g;
}

// Exact comparison of doubles is enough here, since load has already turned away fractions for the
// two blend keys.
bool isBlendFactor(double v)
{
    return v == 0 || v == 1 || v == 768 || v == 769 || v == 770 || v == 771 || v == 772 || v == 773 || v == 774 || v == 775;
}

} // namespace

const std::vector<std::string>& ParticleSources::numericKeys()
{
    // Built once, on the first call, from the same table that load copies into each spec, so the
    // two orders agree.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> v;
        for (const Key& k : kKeys) v.push_back(k.name);
        return v;
    }();
    return keys;
}

double ParticleSpec::value(const std::string& key) const
{
    for (const auto& [k, v] : values)
        if (k == key) return v;
    // A spec filled by load holds every table key, so 0 comes back only for a name outside the
    // table or for a spec that was filled some other way.
    return 0;
}

// Follows the order of values and puts the texture last. With neutral values, maxParticles becomes
// an integer element holding 50 and duration a real element holding -1. Only the texture name is
// escaped, as the keys load stores come from the fixed table.
std::string ParticleSpec::plistText() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [k, v] : values) {
        const Key* key = findKey(k);
        out += "    <key>" + k + "</key>\n";
        if (key && key->integer) out += "    <integer>" + plistNumber(std::round(v)) + "</integer>\n";
        else out += "    <real>" + plistNumber(v) + "</real>\n";
    }
    out += "    <key>textureFileName</key>\n    <string>" + xmlEscape(texture) + "</string>\n";
    out += "</dict>\n</plist>\n";
    return out;
}

bool ParticleSources::load(const std::string& assetsDir, Diagnostics& diagnostics)
{
    // The message count at the start is compared with the count at the end, so messages left by
    // earlier loaders do not affect the result.
    std::size_t before = diagnostics.messages().size();
    std::string path = assetsDir + "/particles.txt";
    _sourceFiles.push_back(path);
    std::vector<SourceLine> lines;
    readSourceFile(path, "particles.txt", lines, diagnostics);

    // Points at the last element of _particles. That vector grows only when a new block starts,
    // and open is set again right after, so the pointer does not outlive a reallocation.
    ParticleSpec* open = nullptr;
    std::map<std::string, bool> given;
    // Closes the current block, if there is one. A null argument means the file ran out; the
    // texture check is then skipped, so the missing "end" is the one message for that block.
    auto finish = [&](const SourceLine* at) {
        if (!open) return;
        if (open->texture.empty() && at) diagnostics.error(open->file, open->line, "particle \"" + open->name + "\" has no texture line");
        open = nullptr;
    };
    for (const SourceLine& line : lines) {
        auto fail = [&](const std::string& m) { diagnostics.error(line.file, line.number, m); };
        if (!line.attributes.empty()) {
            fail("particle lines take no key=value attributes");
            continue;
        }
        const std::string& head = line.words[0];
        if (head == "particle") {
            // A forgotten "end" closes the old block here, with its texture check, and the new
            // block still opens below. One slip therefore does not make the lines of the next
            // block fail.
            if (open) {
                fail("\"particle\" inside the block of \"" + open->name + "\" (missing \"end\")");
                finish(&line);
            }
            if (line.words.size() != 2) {
                fail("expected: particle <name.plist>");
                continue;
            }
            std::string error;
            if (!checkAssetName(line.words[1], error)) {
                fail(error);
                continue;
            }
            // A repeated name is reported but the block is still added, so its own lines get
            // checked too. A third block of the same name reports twice, once for each earlier
            // one.
            for (const ParticleSpec& p : _particles)
                if (p.name == line.words[1]) fail("particle file \"" + p.name + "\" declared twice");
            ParticleSpec particle;
            particle.name = line.words[1];
            particle.where = line.comment;
            particle.file = line.file;
            particle.line = line.number;
            // Every key gets its neutral value now; the lines of the block only overwrite entries
            // and never add any.
            for (const Key& k : kKeys) particle.values.emplace_back(k.name, k.neutral);
            _particles.push_back(std::move(particle));
            open = &_particles.back();
            given.clear();
            continue;
        }
        if (!open) {
            fail("\"" + head + "\" outside a particle block");
            continue;
        }
        if (head == "end") {
            if (line.words.size() != 1) fail("\"end\" takes nothing after it");
            finish(&line);
            continue;
        }
        if (head == "texture") {
            std::string error;
            if (line.words.size() != 2 || !checkAssetName(line.words[1], error)) {
                // The error text is still empty when the word count was wrong, because
                // checkAssetName was not run, and the usage message is shown instead.
                fail(error.empty() ? "expected: texture <picture.png>" : error);
                continue;
            }
            open->texture = line.words[1];
            continue;
        }
        std::vector<std::string> keys;
        auto g = groups().find(head);
        if (g != groups().end()) keys = g->second;
        else if (findKey(head)) keys = {head};
        else {
            fail("unknown particle key \"" + head + "\"");
            continue;
        }
        // The count must match exactly, as word 0 is the key: "gravity 0 -50" has three words for
        // two keys.
        if (line.words.size() != keys.size() + 1) {
            fail("\"" + head + "\" takes " + std::to_string(keys.size()) + (keys.size() == 1 ? " number" : " numbers"));
            continue;
        }
        // An error stops the line at that number but keeps what was stored before it: "startColor
        // 1 0.5 x 1" sets red and green and leaves blue and alpha alone.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            double v;
            if (!parseNumber(line.words[i + 1], v)) {
                fail("\"" + line.words[i + 1] + "\" is not a number");
                break;
            }
            const Key* key = findKey(keys[i]);
            if (key->integer && v != std::round(v)) {
                fail(keys[i] + " is a whole number");
                break;
            }
            if ((keys[i] == "blendFuncSource" || keys[i] == "blendFuncDestination") && !isBlendFactor(v)) {
                fail(keys[i] + " must be a blend factor (0, 1, 768 to 775)");
                break;
            }
            if (keys[i] == "emitterType" && v != 0 && v != 1) {
                fail("emitterType is 0 (gravity) or 1 (radius)");
                break;
            }
            if (keys[i] == "maxParticles" && v < 1) {
                fail("maxParticles must be at least 1");
                break;
            }
            // Tracked per expanded key, so "gravity 0 5" followed by "gravityx 3" counts as
            // gravityx given twice, and the first value stays.
            if (given[keys[i]]) {
                fail(keys[i] + " given twice");
                break;
            }
            given[keys[i]] = true;
            for (auto& [k, val] : open->values)
                if (k == keys[i]) val = v;
        }
    }
    if (open) {
        diagnostics.error(open->file, open->line, "particle block \"" + open->name + "\" has no \"end\"");
        finish(nullptr);
    }
    return diagnostics.messages().size() == before;
}

} // namespace assetgen
