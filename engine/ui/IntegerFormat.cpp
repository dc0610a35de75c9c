/*
 * Copies the pattern into a local result and checks each conversion character by character before
 * snprintf() sees that piece; out is assigned only once the whole pattern has passed.
 */
#include "engine/ui/IntegerFormat.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {
// Moves i past the digits, if there are some; with maxDigits 2, "12" passes and "123" fails.
bool readDigits(const std::string& s, std::size_t& i, int maxDigits)
{
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (++n > maxDigits) return false;
        ++i;
    }
    return true;
}
}

bool formatInteger(const std::string& pattern, long long value, std::string& out)
{
    std::string result;
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '%') {
            result += pattern[i++];
            continue;
        }
        const std::size_t start = i++;
        if (i < pattern.size() && pattern[i] == '%') {
            result += '%';
            ++i;
            continue;
        }
        while (i < pattern.size() && std::strchr("-+ 0", pattern[i]) && pattern[i] != '\0') ++i;
        if (!readDigits(pattern, i, 2)) return false;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            if (!readDigits(pattern, i, 2)) return false;
        }
        // For "%05d" i now stands on the d, so the piece cut out is "%05"; with lld appended, 42
        // gives "00042".
        if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i')) return false;
        if (++conversions > 1) return false;
        // The checked conversion alone goes to snprintf, with a length
        // modifier of our own for the value's type.
        std::string conversion = pattern.substr(start, i - start) + "lld";
        ++i;
        char buffer[256];
        const int n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
        // Width and precision end at 99, so the longest output, a sign and 99 digits, fits the
        // buffer.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    if (conversions != 1) return false;
    out = std::move(result);
    return true;
}

} // namespace engine
