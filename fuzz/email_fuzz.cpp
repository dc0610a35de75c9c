// The sign-up's e-mail check: any bytes are answered without a fault, and
// whatever it accepts holds what the sign-up relies on before sending: one
// "@" with text on both sides, printable ASCII without spaces or quotes,
// at most 254 characters, a dot in the domain.
#include "promotion/PLSubscribe.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!PLSubscribe::looksLikeEmailAddress(text)) return 0;
    const std::size_t at = text.find('@');
    if (text.size() > 254 || at == std::string::npos || at == 0 || at + 1 >= text.size() ||
        text.find('@', at + 1) != std::string::npos || text.find('.', at) == std::string::npos)
        std::abort();
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '(' || c == ')' || c == ',' || c == ';' ||
            c == ':' || c == '<' || c == '>' || c == '[' || c == ']')
            std::abort();
    return 0;
}
