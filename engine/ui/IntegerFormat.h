#pragma once
// Fills one whole number into a text pattern that came from outside (a
// node-graph file, a downloaded document): "%d stars" with 3 gives
// "3 stars". The pattern is never handed to printf as it stands. It may
// hold exactly one conversion, %d or %i, with optional flags (-, +, space,
// 0), a width and a precision of at most two digits each, and any number
// of "%%" (a percent sign). Anything else (%s, %n, two conversions, none,
// a length modifier, a lone % at the end) is refused: false, out untouched.

#include <string>

namespace engine {

bool formatInteger(const std::string& pattern, long long value, std::string& out);

} // namespace engine
