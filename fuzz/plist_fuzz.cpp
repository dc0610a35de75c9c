// Property-list reader: any bytes must parse or be refused without a
// fault, and whatever parses must survive a write and a second read.
#include "engine/base/Log.h"
#include "engine/storage/Plist.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Equality that counts two NaN reals as the same value.
bool same(const engine::Value& a, const engine::Value& b)
{
    using Type = engine::Value::Type;
    // A changed type is a difference even when the numbers agree, so a real that comes back as an
    // integer is caught.
    if (a.getType() != b.getType()) return false;
    switch (a.getType()) {
    case Type::Double:
        return (std::isnan(a.asDouble()) && std::isnan(b.asDouble())) || a.asDouble() == b.asDouble();
    case Type::Map: {
        const auto& x = a.asValueMap();
        const auto& y = b.asValueMap();
        if (x.size() != y.size()) return false;
        // The sizes are equal by now, so j cannot run past its end. Keys are compared pair by
        // pair, which needs both maps to iterate in the same order.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !same(i->second, j->second)) return false;
        return true;
    }
    case Type::Vector: {
        const auto& x = a.asValueVector();
        const auto& y = b.asValueVector();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i])) return false;
        return true;
    }
    default: return a == b;
    }
}

// The shape of a typed reading with every scalar as plain reading gives it.
bool sameShape(const engine::Value& typed, const engine::Value& text)
{
    using Type = engine::Value::Type;
    // The typed value chooses the case and the scalars' contents are not compared: a typed integer
    // 5 matches any string on the plain side.
    switch (typed.getType()) {
    case Type::Map: {
        if (!text.isMap() || typed.asValueMap().size() != text.asValueMap().size()) return false;
        for (const auto& [key, value] : typed.asValueMap()) {
            // With equal sizes, finding each typed key on the plain side proves that the key sets
            // are the same, so no second pass the other way is needed.
            auto found = text.asValueMap().find(key);
            if (found == text.asValueMap().end() || !sameShape(value, found->second)) return false;
        }
        return true;
    }
    case Type::Vector: {
        if (!text.isVector() || typed.asValueVector().size() != text.asValueVector().size()) return false;
        for (std::size_t i = 0; i < typed.asValueVector().size(); ++i)
            if (!sameShape(typed.asValueVector()[i], text.asValueVector()[i])) return false;
        return true;
    }
    case Type::Null: return text.isNull();
    default: return text.isString();
    }
}

// The abort is what the fuzzer records as a failure. Printing goes through c_str(), so the shown
// input ends at its first zero byte.
void fail(const char* what, const std::string& input)
{
    std::fprintf(stderr, "plist_fuzz: %s\n--- input ---\n%s\n", what, input.c_str());
    std::abort();
}

} // namespace

// Both readers get the same bytes and must agree on acceptance first, then on shape. Only then is
// the typed value written out and read again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool quiet = [] {
        engine::setLogSink([](const std::string&) {});
        engine::setLogToStderr(false);
        return true;
    }();
    (void)quiet;

    const std::string input(reinterpret_cast<const char*>(data), size);
    bool textOk = false;
    engine::Value text = engine::parsePlist(input, &textOk);
    bool typedOk = false;
    engine::Value typed = engine::parsePlistTyped(input, &typedOk);
    if (textOk != typedOk) fail("plain and typed reading disagree on whether the input parses", input);
    if (!textOk) {
        // A refusal must leave null on both sides, so a partly read value counts as a failure too.
        if (!text.isNull() || !typed.isNull()) fail("refused input gave a value", input);
        return 0;
    }
    if (!sameShape(typed, text)) fail("plain and typed reading give different shapes", input);

    // Reading after writing gives back the same values.
    const std::string written = engine::writePlist(typed);
    // The second read has to be the typed one: plain reading turns scalars into strings, and
    // same() would then fail on the type alone.
    bool againOk = false;
    engine::Value again = engine::parsePlistTyped(written, &againOk);
    if (!againOk || !same(again, typed)) fail("written value does not read back the same", input);
    return 0;
}
