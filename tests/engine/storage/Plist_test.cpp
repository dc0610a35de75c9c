/*
 * Exercises the property-list code in both directions: parsePlist, which turns scalars into text,
 * parsePlistTyped, which keeps bools, ints and doubles apart, and writePlist. Parser tests mostly
 * wrap an XML fragment with plist() and compare the resulting Value, while round-trip tests feed
 * the writer's output back to a reader. The fixture catches the process-wide log in logLines, so a
 * test can demand silence on success or one line per failure. The final test reads real files
 * through FileUtils, whose instance TearDown drops again.
 */
#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using engine::parsePlist;
using engine::parsePlistTyped;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using engine::writePlist;

namespace {

// Adds the declaration, DOCTYPE and plist element around a fragment. The body is inserted as it
// stands, without escaping, so text in it must already be valid XML. The wrapper also adds one
// level of nesting.
std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist SYSTEM \"plist.dtd\">\n<plist version=\"1.0\">" +
           body + "</plist>\n";
}

class PlistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda holds a pointer to this fixture, so TearDown has to remove the sink before
        // the fixture is destroyed.
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        engine::setLogToStderr(false);
    }
    void TearDown() override
    {
        engine::setLogSink(nullptr);
        engine::setLogToStderr(true);
        // Drops the resource root and search order that a test may have set, so the next test does
        // not inherit them.
        engine::FileUtils::destroyInstance();
    }
    // One entry for each line sent to the sink, in order. Tests that count lines per input clear
    // it before each one.
    std::vector<std::string> logLines;
};

TEST_F(PlistTest, EveryScalarBecomesItsText)
{
    struct Case {
        const char* xml;
        const char* text;
    };
    // The date and data rows show that their contents are passed through as text: the data element
    // gives the four characters "AAEC", not decoded bytes.
    const Case cases[] = {
        {"<true/>", "1"},
        {"<false/>", "0"},
        {"<string>true</string>", "true"},  // text stays text, not a boolean
        {"<integer>7</integer>", "7"},
        {"<integer>-12</integer>", "-12"},
        {"<integer> 42\n</integer>", "42"},  // layout around a number is not part of it
        {"<real>2.50</real>", "2.50"},       // as written, not reformatted
        {"<real>1e3</real>", "1e3"},
        {"<string>  padded  </string>", "  padded  "},
        {"<string>a &amp; b &lt;c&gt;</string>", "a & b <c>"},
        {"<string><![CDATA[<raw> & text]]></string>", "<raw> & text"},
        {"<string>split<!-- note -->text</string>", "splittext"},
        {"<string></string>", ""},
        {"<string/>", ""},
        {"<string>caf\xc3\xa9</string>", "caf\xc3\xa9"},
        {"<date>2024-01-02T03:04:05Z</date>", "2024-01-02T03:04:05Z"},
        {"<data>AAEC</data>", "AAEC"},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected result, so a parser that forgets to set the flag
        // fails the check.
        bool ok = false;
        Value value = parsePlist(plist(c.xml), &ok);
        EXPECT_TRUE(ok) << c.xml;
        // Matching text alone would not prove the kind: plain reading has to hand back a String
        // even for a boolean or a number element.
        EXPECT_EQ(value.getType(), Value::Type::String) << c.xml;
        EXPECT_EQ(value.asString(), c.text) << c.xml;
    }
    EXPECT_TRUE(logLines.empty());
}

TEST_F(PlistTest, ScalarTextFollowsTheValueConversions)
{
    ValueMap root = parsePlist(plist("<dict>"
                                     "<key>flag</key><true/>"
                                     "<key>word</key><string>true</string>"
                                     "<key>count</key><integer>7</integer>"
                                     "<key>nested</key><dict><key>a</key><string>b</string></dict>"
                                     "</dict>"))
                        .asValueMap();
    // The reader stores "1" here. The bool and the int below come from Value converting that text
    // when asked.
    EXPECT_TRUE(root.at("flag").asBool());
    EXPECT_EQ(root.at("flag").asString(), "1");
    EXPECT_EQ(root.at("word").asString(), "true");
    EXPECT_EQ(root.at("count").asInt(), 7);
    EXPECT_EQ(root.at("count").asString(), "7");
    // A dictionary value stays a dictionary: it has no text.
    EXPECT_TRUE(root.at("nested").isMap());
    EXPECT_FALSE(root.at("nested").isString());
    EXPECT_EQ(root.at("nested").asString(), "");
}

TEST_F(PlistTest, NestedDictionariesAndArraysKeepTheirShape)
{
    bool ok = false;
    // The line breaks and indentation between elements must be skipped as layout. If they counted
    // as text inside a dict or an array, this document would be refused.
    Value value = parsePlist(plist(R"(
        <dict>
            <key>frames</key>
            <dict>
                <key>Checklist/kw_btn_continue.png</key>
                <dict>
                    <key>frame</key><string>{{2,4},{60,30}}</string>
                    <key>rotated</key><false/>
                </dict>
            </dict>
            <key>list</key>
            <array>
                <integer>1</integer>
                <array><string>deep</string><array/></array>
                <dict/>
            </array>
            <key>empty</key><dict></dict>
        </dict>)"),
                             &ok);
    ASSERT_TRUE(ok);
    // Plain reading is used here, so the false element is expected as the text "0" and not as
    // Value(false).
    ValueMap frame{{"frame", Value("{{2,4},{60,30}}")}, {"rotated", Value("0")}};
    ValueMap expected{
        {"frames", Value(ValueMap{{"Checklist/kw_btn_continue.png", Value(frame)}})},
        {"list", Value(ValueVector{Value("1"), Value(ValueVector{Value("deep"), Value(ValueVector{})}),
                                   Value(ValueMap{})})},
        {"empty", Value(ValueMap{})},
    };
    // Comparing the whole tree catches surplus entries as well as missing ones, and shows that
    // empty containers come back as empty maps and vectors, not as null.
    EXPECT_EQ(value, Value(expected));
}

TEST_F(PlistTest, ARootWithoutThePlistWrapperIsRead)
{
    bool ok = false;
    Value value = parsePlist("<dict><key>k</key><integer>3</integer></dict>", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, Value(ValueMap{{"k", Value("3")}}));
}

TEST_F(PlistTest, BrokenInputGivesAnEmptyValueAndOneLogLine)
{
    // The first four inputs fail as XML. The others are well-formed XML that breaks the structure
    // of a property list, so they reach the checks behind the XML parser.
    const char* cases[] = {
        "",
        "not xml at all",
        "<plist><dict><key>a</key><string>unterminated</dict></plist>",
        "<plist><dict><key>a</key><string>x</string>",                     // cut short
        "<plist><dict><key>a</key></dict></plist>",                         // key without value
        "<plist><dict><string>no key</string></dict></plist>",              // value without key
        "<plist><dict><key>a</key><key>b</key></dict></plist>",             // key where a value belongs
        "<plist><array><banana/></array></plist>",                          // unknown element
        "<plist><string>a<b/>c</string></plist>",                           // element inside text
        "<plist version=\"1.0\"></plist>",                                   // no value
        "<plist><string>one</string><string>two</string></plist>",          // two roots
        "<plist><key>k</key></plist>",
    };
    for (const char* xml : cases) {
        // Cleared for each input, so that the count of one below belongs to this input alone.
        logLines.clear();
        bool ok = true;
        Value value = parsePlist(xml, &ok);
        EXPECT_FALSE(ok) << xml;
        EXPECT_TRUE(value.isNull()) << xml;
        // Exactly one line: silence would hide the failure, and more would mean that the same
        // fault is reported at several levels.
        EXPECT_EQ(logLines.size(), 1u) << xml;
    }
}

TEST_F(PlistTest, DeepNestingIsRefusedNotOverflowed)
{
    // The 5000 arrays are properly closed, so the depth is the sole reason to refuse them. A
    // recursive reader without a limit could run out of stack here.
    std::string xml;
    for (int i = 0; i < 5000; ++i) xml += "<array>";
    for (int i = 0; i < 5000; ++i) xml += "</array>";
    bool ok = true;
    EXPECT_TRUE(parsePlist(plist(xml), &ok).isNull());
    EXPECT_FALSE(ok);
}

// Whatever reads must write back and read again: a bare root nested just
// inside the XML parser's limit would lose its wrapper's level on writing.
TEST_F(PlistTest, EveryNestingThatReadsWritesBackAndReadsAgain)
{
    // Builds a bare root without the plist element. A depth of 2 gives two arrays, one in the
    // other, around a single string.
    const auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i) xml += "<array>";
        xml += "<string>deep</string>";
        for (int i = 0; i < depth; ++i) xml += "</array>";
        return xml;
    };
    // 64 arrays is the deepest nesting accepted and 65 the first refused. 98 checks that the
    // refusal also holds well beyond that edge.
    for (int depth : {1, 64, 65, 98}) {
        bool ok = false;
        const Value value = parsePlistTyped(nested(depth), &ok);
        EXPECT_EQ(ok, depth <= 64) << depth;
        // A refused depth gives no value, so there is nothing to write back.
        if (!ok) continue;
        bool again = false;
        EXPECT_EQ(parsePlistTyped(writePlist(value), &again), value) << depth;
        EXPECT_TRUE(again) << depth;
    }
}

TEST_F(PlistTest, TypedReadingKeepsScalarKinds)
{
    struct Case {
        const char* xml;
        Value expected;
    };
    // The lowest int is spelled -2147483647 - 1 because the literal 2147483648 does not fit an
    // int. Numbers that do not convert completely keep all their text: "12abc" must not turn into
    // 12.
    const Case cases[] = {
        {"<true/>", Value(true)},
        {"<false/>", Value(false)},
        {"<integer>7</integer>", Value(7)},
        {"<integer> -2147483648 </integer>", Value(-2147483647 - 1)},
        {"<integer>99999999999</integer>", Value("99999999999")},  // does not fit: stays text
        {"<integer>12abc</integer>", Value("12abc")},
        {"<real>2.5</real>", Value(2.5)},
        {"<real>0.1</real>", Value(0.1)},
        {"<string>7</string>", Value("7")},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(parsePlistTyped(plist(c.xml), &ok), c.expected) << c.xml;
        EXPECT_TRUE(ok) << c.xml;
    }
}

TEST_F(PlistTest, WrittenValuesReadBackUnchanged)
{
    // Each string is hard for XML to carry: blank text that parsers like to drop, carriage returns
    // that line-end normalisation turns into newlines, the "]]>" sequence, control bytes XML 1.0
    // forbids, and bytes that are not UTF-8.
    const std::string tricky[] = {
        "",
        " ",
        "   ",
        "\t\n",
        "line one\r\nline two\rthree",
        "<tag> & \"quotes\" 'single' ]]> &amp;",
        "\x01\x02\x1f control",
        "caf\xc3\xa9 \xf0\x9f\xa7\xb8",
        "\xff\xfe not utf-8",
        " leading and trailing ",
    };
    ValueVector strings;
    for (const std::string& s : tricky) strings.push_back(Value(s));
    ValueMap keys;
    // The same strings serve as keys. Each value is its key plus "!", so a mangled key or a
    // swapped pair shows up in the comparison.
    for (const std::string& s : tricky) keys.insert_or_assign(s, Value(s + "!"));

    // The reals test the number of digits written: 0.1 has no exact binary form, 5e-324 is the
    // smallest positive double and 1.7976931348623157e308 the largest finite one. Too few digits
    // would read back as a different number.
    Value original(ValueMap{
        {"bool true", Value(true)},
        {"bool false", Value(false)},
        {"int", Value(-42)},
        {"int max", Value(std::numeric_limits<int>::max())},
        {"real", Value(0.1)},
        {"real tiny", Value(5e-324)},
        {"real big", Value(1.7976931348623157e308)},
        {"real float", Value(0.3f)},
        {"strings", Value(strings)},
        {"keys", Value(keys)},
        {"empty map", Value(ValueMap{})},
        {"empty vector", Value(ValueVector{})},
    });
    std::string xml = writePlist(original);
    bool ok = false;
    EXPECT_EQ(parsePlistTyped(xml, &ok), original) << xml;
    EXPECT_TRUE(ok);

    // Plain reading gives the same shape with every scalar as text.
    ValueMap text = parsePlist(xml).asValueMap();
    EXPECT_EQ(text.at("bool true"), Value("1"));
    EXPECT_EQ(text.at("int"), Value("-42"));
    // Exact equality is intended: the written text must convert to the very same double.
    EXPECT_EQ(text.at("real").asDouble(), 0.1);
    EXPECT_EQ(text.at("strings").asValueVector().size(), std::size(tricky));
}

TEST_F(PlistTest, WriterMarksKindsAndDropsNulBytes)
{
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone, it
    // would end after "a".
    std::string xml = writePlist(Value(ValueMap{{"b", Value(true)},
                                                {"i", Value(7)},
                                                {"r", Value(2.5)},
                                                {"s", Value(std::string("a\0b", 3))},
                                                {"n", Value()}}));
    EXPECT_NE(xml.find("<true/>"), std::string::npos);
    EXPECT_NE(xml.find("<integer>7</integer>"), std::string::npos);
    EXPECT_NE(xml.find("<real>2.5</real>"), std::string::npos);
    ValueMap back = parsePlistTyped(xml).asValueMap();
    // XML cannot hold a NUL in any form, so the writer leaves it out and the three bytes come back
    // as two.
    EXPECT_EQ(back.at("s"), Value("ab"));
    // A null value does not survive as null: it reads back as an empty string, with its key kept.
    EXPECT_EQ(back.at("n"), Value(""));
}

TEST_F(PlistTest, NonFiniteRealsSurviveAsReals)
{
    ValueMap back = parsePlistTyped(writePlist(Value(ValueMap{
                                        {"inf", Value(std::numeric_limits<double>::infinity())},
                                        {"nan", Value(std::numeric_limits<double>::quiet_NaN())}})))
                        .asValueMap();
    // The kind is checked separately because typed reading falls back to text for numbers it
    // cannot convert.
    EXPECT_EQ(back.at("inf").getType(), Value::Type::Double);
    EXPECT_TRUE(std::isinf(back.at("inf").asDouble()));
    // NaN is unequal to itself, so comparing whole values as in the other round trips would fail
    // even on a correct result.
    EXPECT_TRUE(std::isnan(back.at("nan").asDouble()));
}

TEST_F(PlistTest, ReadsFilesThroughTheSearchPaths)
{
    testsupport::TempDir root;
    // This sheet exists only below ipad, so finding it by its bare name proves that the resolution
    // order is used. list.plist lies directly in the root and must be found as well.
    root.write("ipad/sheet.plist", plist("<dict><key>frames</key><dict/></dict>"));
    root.write("list.plist", plist("<array><string>a</string></array>"));
    root.write("broken.plist", "<plist><dict>");
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setResourceRoot(root.path());
    files->setSearchResolutionsOrder({"ipad"});

    EXPECT_EQ(engine::readPlistDictionary("sheet.plist").count("frames"), 1u);
    EXPECT_EQ(engine::readPlistArray("list.plist"), (ValueVector{Value("a")}));
    EXPECT_TRUE(logLines.empty());

    struct Case {
        bool dictionary;
        const char* name;
    };
    // Besides missing and broken files, this covers a wrong root: list.plist holds an array but is
    // read as a dictionary, and sheet.plist the reverse. Each gives an empty container and one log
    // line.
    const Case failures[] = {
        {true, "missing.plist"}, {true, "broken.plist"}, {true, "list.plist"},
        {false, "sheet.plist"},  {false, "missing.plist"},
    };
    for (const Case& c : failures) {
        logLines.clear();
        if (c.dictionary)
            EXPECT_TRUE(engine::readPlistDictionary(c.name).empty()) << c.name;
        else
            EXPECT_TRUE(engine::readPlistArray(c.name).empty()) << c.name;
        EXPECT_EQ(logLines.size(), 1u) << c.name;
    }
}

} // namespace
