#pragma once
// A small but complete asset source tree written into a temporary folder:
// two sheets (one merged into the other at 1x), a file picture, a JPEG, a
// few frames, two sounds, a particle file, a tiny skeleton, the font map
// and one copied file. Tests change single lines of it.

#include "tests/support/TempDir.h"

#include <string>

namespace sourcetree {

// The files of the tree, relative to its root, and their text.
struct File {
    const char* path;
    const char* text;
};
extern const File kFiles[];

// Writes the tree under dir/"assets" and returns that folder (no trailing '/').
std::string write(const testsupport::TempDir& dir);
// Appends one line to a file of a tree; returns the new line's number.
int appendLine(const std::string& root, const std::string& file, const std::string& line);
// Replaces the first line that starts with `prefix`; false when none does.
bool replaceLine(const std::string& root, const std::string& file, const std::string& prefix,
                 const std::string& line);
std::string read(const std::string& path);

} // namespace sourcetree
