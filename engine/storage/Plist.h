#pragma once
// XML property lists. Reading turns every scalar into text: strings stay
// as they are, integers and reals become their decimal text as written,
// <true/> becomes "1" and <false/> "0". <date> and <data> give their text.
// Dictionaries and arrays keep their shape. A broken or missing file gives
// an empty value and one log line.
//
// "Broken" covers malformed XML and a malformed list alike: an unknown
// element, a dictionary entry without its <key> or its value, or a root
// without a value, or dictionaries and arrays nested more than 64 deep.
// Such input is refused whole rather than half-read.

#include "engine/base/Value.h"

#include <string>

namespace engine {

// Parses plist XML text; ok (when given) tells whether it parsed.
Value parsePlist(const std::string& xml, bool* ok = nullptr);
// The same, but keeping scalar kinds: <true/>/<false/> as bools,
// <integer> as an integer (text when it does not fit an int), <real> as a
// real. The stored settings read their own file this way so that a value
// keeps its kind across restarts.
Value parsePlistTyped(const std::string& xml, bool* ok = nullptr);
// Reads a file by name or full path through FileUtils.
ValueMap readPlistDictionary(const std::string& name);
ValueVector readPlistArray(const std::string& name);

// Writes a value as plist XML (bools as <true/>/<false/>, integers as
// <integer>, reals as <real> in shortest round-trip form, text as
// <string>, null as an empty <string/>). Text is escaped so that
// parsePlist gives it back byte for byte, except for NUL bytes, which XML
// cannot hold and which are dropped.
std::string writePlist(const Value& root);

} // namespace engine
