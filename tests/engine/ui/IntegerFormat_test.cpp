// A pattern from outside filled with one whole number: the conversions
// that are accepted and everything that is refused.

#include "engine/ui/IntegerFormat.h"

#include <gtest/gtest.h>

namespace {

// Runs formatInteger over a table of patterns and checks both its returned flag and the string it
// fills. A row with expected text must return true and give exactly that text; a row with null
// must return false and leave the string as it was. The rows share one test body, so each check
// prints its pattern to show which row failed.
struct Case {
    const char* pattern;
    long long value;
    const char* expected;   // null: refused
};

TEST(IntegerFormatTest, AcceptsOneIntegerConversionAndRefusesTheRest)
{
    const Case cases[] = {
        {"%d stars", 3, "3 stars"},
        {"Coins: %i", -12, "Coins: -12"},
        {"%05d", 42, "00042"},
        {"%-4d|", 7, "7   |"},
        {"%+d", 5, "+5"},
        {"% d", 5, " 5"},
        {"%.3d", 7, "007"},
        {"100%% of %d", 9, "100% of 9"},
        {"%d", 9223372036854775807LL, "9223372036854775807"},
        {"no conversion", 1, nullptr},
        {"%%", 1, nullptr},
        {"%s", 1, nullptr},
        {"%n", 1, nullptr},
        {"%x", 1, nullptr},
        {"%ld", 1, nullptr},
        {"%lld", 1, nullptr},
        {"%d and %d", 1, nullptr},
        {"%*d", 1, nullptr},
        {"%100d", 1, nullptr},
        {"%.100d", 1, nullptr},
        {"%", 1, nullptr},
        {"ends with %", 1, nullptr},
        {"%1$d", 1, nullptr},
    };
    for (const Case& c : cases) {
        // Set anew for each row, so a refusal that cleared or half filled the string is caught.
        std::string out = "untouched";
        const bool ok = engine::formatInteger(c.pattern, c.value, out);
        if (c.expected) {
            EXPECT_TRUE(ok) << c.pattern;
            EXPECT_EQ(out, c.expected) << c.pattern;
        } else {
            EXPECT_FALSE(ok) << c.pattern;
            EXPECT_EQ(out, "untouched") << c.pattern;
        }
    }
}

} // namespace
