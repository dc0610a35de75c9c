/*
 * Turns asset source text into words, key=value attributes and comments, and converts their values
 * to numbers. readSourceFile feeds each line to tokenizeSourceLine, keeps the ones with content
 * and reports the malformed ones. The parse functions work on single values afterwards and report
 * failure only by their result, so the caller words the message.
 */
#include "tools/assetgen/SourceLine.h"

#include "tools/assetgen/Diagnostics.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace assetgen {

// The first match wins when a key is repeated. The pointer leads into this line's attributes and
// is good only while they stay unchanged.
const std::string* SourceLine::attribute(const std::string& key) const
{
    for (const auto& [k, v] : attributes)
        if (k == key) return &v;
    return nullptr;
}

namespace {

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads a quoted run starting at text[i] == '"'; i ends after the closing quote.
bool readQuoted(const std::string& text, std::size_t& i, std::string& out, std::string& error)
{
    ++i;
    while (i < text.size()) {
        char c = text[i++];
        if (c == '"') return true;
        // Only a quote or a backslash can be escaped. Before any other character the backslash is
        // ordinary text, so \n stays as two characters.
        if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) {
            out += text[i++];
            continue;
        }
        out += c;
    }
    error = "unterminated quote";
    return false;
}

} // namespace

// The output is cleared first, so one SourceLine can be reused. On failure it keeps the tokens
// read before the error.
bool tokenizeSourceLine(const std::string& text, SourceLine& out, std::string& error)
{
    out.words.clear();
    out.attributes.clear();
    out.comment.clear();
    out.indent = 0;
    while (out.indent < static_cast<int>(text.size()) && (text[out.indent] == ' ' || text[out.indent] == '\t'))
        ++out.indent;

    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') {
            std::size_t start = i + 1;
            while (start < text.size() && text[start] == ' ') ++start;
            out.comment = text.substr(start);
            while (!out.comment.empty() && (out.comment.back() == ' ' || out.comment.back() == '\r'))
                out.comment.pop_back();
            break;
        }
        // One token: quoted, or a run up to a blank, with an optional key= prefix.
        std::string token;
        bool quoted = false;
        std::string key;
        if (c == '"') {
            if (!readQuoted(text, i, token, error)) return false;
            quoted = true;
        } else {
            // The run also stops at '=', which decides between word and attribute: size=10x20
            // stops after "size", and the rest is read as the value.
            std::size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '#' && text[i] != '"'
                   && text[i] != '\r' && text[i] != '=')
                ++i;
            token = text.substr(start, i - start);
            if (i < text.size() && text[i] == '=') {
                key = token;
                token.clear();
                ++i;
                if (key.empty()) {
                    error = "attribute without a name before '='";
                    return false;
                }
                for (char k : key)
                    if (!isKeyChar(k)) {
                        error = "bad attribute name \"" + key + "\"";
                        return false;
                    }
                if (i < text.size() && text[i] == '"') {
                    if (!readQuoted(text, i, token, error)) return false;
                    quoted = true;
                } else {
                    // A value ends only at a blank, '#' or '\r', so it may hold more '=' signs:
                    // a=b=c gives key a and value b=c. An empty value is accepted as well.
                    std::size_t vstart = i;
                    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '#' && text[i] != '\r')
                        ++i;
                    token = text.substr(vstart, i - vstart);
                    if (token.find('"') != std::string::npos) {
                        error = "stray quote in the value of " + key;
                        return false;
                    }
                }
                out.attributes.emplace_back(key, token);
                continue;
            }
            if (i < text.size() && text[i] == '"') {
                error = "stray quote after \"" + token + "\"";
                return false;
            }
        }
        // Without this check, "ab"cd would silently become two words.
        if (quoted && i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '#' && text[i] != '\r') {
            error = "text right after a closing quote";
            return false;
        }
        out.words.push_back(token);
    }
    return true;
}

// The end pointer must reach the end of the text, so "12px" fails. errno is cleared first because
// strtod sets it on a range error but does not reset it. On failure the output keeps its old
// value.
bool parseNumber(const std::string& text, double& out)
{
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    if (errno != 0 || end != begin + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Both limits are needed where long is wider than int; where it is not, errno reports the
// overflow. The lowest accepted value is -2147483647.
bool parseInteger(const std::string& text, int& out)
{
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(begin, &end, 10);
    if (errno != 0 || end != begin + text.size() || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

// Splits at the first 'x': "64x32" gives 64 and 32. The outputs may already be changed when the
// result is false, for example with "64x0".
bool parseSize(const std::string& text, double& width, double& height)
{
    std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return parseNumber(text.substr(0, x), width) && parseNumber(text.substr(x + 1), height) && width > 0
           && height > 0;
}

// "3-7" gives 3 and 7, while "7-3" and a lone "5" fail. A dash in first place would be a minus
// sign and is refused. The outputs may change even on failure.
bool parseRange(const std::string& text, int& first, int& last)
{
    std::size_t dash = text.find('-');
    if (dash == std::string::npos || dash == 0) return false;
    return parseInteger(text.substr(0, dash), first) && parseInteger(text.substr(dash + 1), last) && first >= 0
           && first <= last;
}

// Signs and fractions are fine, as in "-4,2.5". A third part fails, because "2,3" after the first
// comma is not a number.
bool parsePair(const std::string& text, double& x, double& y)
{
    std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    return parseNumber(text.substr(0, comma), x) && parseNumber(text.substr(comma + 1), y);
}

// Reading goes on after a bad line, so one run reports all malformed lines. Good lines are
// appended to whatever the vector already holds.
bool readSourceFile(const std::string& path, const std::string& shownName, std::vector<SourceLine>& lines,
                    Diagnostics& diagnostics)
{
    // Binary mode can leave a '\r' at the line end; the tokenizer treats it as a blank.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        diagnostics.error(shownName, "cannot read the file");
        return false;
    }
    std::string text;
    int number = 0;
    bool clean = true;
    while (std::getline(in, text)) {
        // Dropped lines are counted too, which keeps the reported numbers in step with the file.
        ++number;
        SourceLine line;
        line.file = shownName;
        line.number = number;
        std::string error;
        if (!tokenizeSourceLine(text, line, error)) {
            diagnostics.error(shownName, number, error);
            clean = false;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return clean;
}

} // namespace assetgen
