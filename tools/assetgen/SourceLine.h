#pragma once
// One line of an asset source, split into words and key=value attributes.
//
// Words are separated by blanks; a word in double quotes may hold blanks
// ("Left mask", "Battery  charged") and the escapes \" and \\. A word of the
// form key=value (key: letters, digits, '_') is an attribute; its value may
// be quoted too. '#' outside quotes starts a comment that runs to the end of
// the line: the manifests use it to say where a name is used.

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct SourceLine {
    std::string file;   // as shown in messages (relative to the sources)
    int number = 0;     // 1-based
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string comment;
    int indent = 0;     // leading blanks, for block bodies

    bool empty() const { return words.empty() && attributes.empty(); }
    const std::string* attribute(const std::string& key) const;
    bool hasAttribute(const std::string& key) const { return attribute(key) != nullptr; }
};

// Splits text (one line, no newline) into `out`; false with `error` set
// when it is malformed (an unterminated quote, an empty key).
bool tokenizeSourceLine(const std::string& text, SourceLine& out, std::string& error);

// Strict number parsing: the whole text must be the number.
bool parseNumber(const std::string& text, double& out);
bool parseInteger(const std::string& text, int& out);
// "WxH" with positive numbers.
bool parseSize(const std::string& text, double& width, double& height);
// "A-B" with 0 <= A <= B.
bool parseRange(const std::string& text, int& first, int& last);
// "x,y".
bool parsePair(const std::string& text, double& x, double& y);

class Diagnostics;
// Reads a source file into its non-empty lines (comment-only lines are
// dropped). `shownName` is what messages call the file. A line that does not
// tokenize is reported and left out; a missing file is reported too.
bool readSourceFile(const std::string& path, const std::string& shownName, std::vector<SourceLine>& lines,
                    Diagnostics& diagnostics);

} // namespace assetgen
