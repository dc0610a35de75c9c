/*
 * Turns XML property lists into Value trees and back. Input goes through one recursive Reader that
 * stops at the first problem; parse then logs it and hands out a null value, so a caller gets the
 * whole tree or nothing. A single flag decides whether scalars keep their kind or become text, and
 * reading a file by name takes the text way. Writing walks the tree recursively, appends to one
 * string, and escapes text into forms that the reader turns back into the same bytes.
 */
#include "engine/storage/Plist.h"

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstring>

namespace engine {

namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Serves a single parse: error and containerDepth carry state from call to call and are not reset,
// so each document needs a fresh Reader.
struct Reader {
    static constexpr int kMaxContainerDepth = 64;

    bool typed = false;
    std::string error;
    int containerDepth = 0;

    // Keeps the first error and ignores later ones, so the log names the original cause. It
    // returns false so that callers can report and give up in one statement.
    bool fail(const XMLNode* at, const std::string& what)
    {
        if (error.empty())
            error = what + (at ? " (line " + std::to_string(at->GetLineNum()) + ")" : "");
        return false;
    }

    // All text of an element, CDATA included, comments skipped; an element
    // inside a scalar makes the list broken.
    bool textOf(const XMLElement* element, std::string& out)
    {
        out.clear();
        // An element without children, such as <string/>, skips the loop and succeeds with empty
        // text.
        for (const XMLNode* child = element->FirstChild(); child; child = child->NextSibling()) {
            if (const tinyxml2::XMLText* text = child->ToText()) {
                out += text->Value();
            } else if (child->ToElement()) {
                return fail(child, std::string("unexpected <") + child->Value() + "> inside <" +
                                       element->Name() + ">");
            }
        }
        return true;
    }

    static std::string trimmed(const std::string& text)
    {
        const char* space = " \t\r\n\v\f";
        std::size_t first = text.find_first_not_of(space);
        if (first == std::string::npos) return "";
        std::size_t last = text.find_last_not_of(space);
        // For " 42 " first is 1 and last is 2, so two characters are taken: "42".
        return text.substr(first, last - first + 1);
    }

    // Gives an integer only when from_chars consumes the whole text and the number fits an int.
    // "12x" stops before the end and "3000000000" is out of range for a 32-bit int; both stay
    // text, so nothing is cut or wrapped.
    static Value integerValue(const std::string& text)
    {
        int number = 0;
        const char* end = text.data() + text.size();
        auto result = std::from_chars(text.data(), end, number);
        if (text.empty() || result.ec != std::errc() || result.ptr != end) return Value(text);
        return Value(number);
    }

    // Follows the same rule as integerValue: "1.5" becomes a number, while "1.5f" or "1e999" stays
    // text. from_chars ignores the locale, so the decimal separator is a point everywhere.
    static Value realValue(const std::string& text)
    {
        double number = 0;
        const char* end = text.data() + text.size();
        auto result = std::from_chars(text.data(), end, number);
        if (text.empty() || result.ec != std::errc() || result.ptr != end) return Value(text);
        return Value(number);
    }

    bool read(const XMLElement* element, Value& out)
    {
        const char* name = element->Name();
        std::string text;
        if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
            // The XML parser stops at 100 levels; a value nested close to that
            // without its <plist> wrapper would read but not write back.
            if (containerDepth >= kMaxContainerDepth) return fail(element, "dictionaries and arrays nested too deep");
            // Counts the containers open on the current path, not all of them, so siblings do not
            // add up. The 64th nested container is still read and the 65th is refused. The result
            // is held until after the decrement, which keeps the count right on failure too.
            ++containerDepth;
            // The name is already known to be "dict" or "array", so its first letter is enough to
            // tell them apart; the scalar branches below use the same shortcut.
            const bool read = name[0] == 'd' ? readDict(element, out) : readArray(element, out);
            --containerDepth;
            return read;
        }
        if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            if (element->FirstChildElement()) return fail(element, std::string("<") + name + "> with content");
            bool value = name[0] == 't';
            out = typed ? Value(value) : Value(value ? "1" : "0");
            return true;
        }
        if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 ||
            std::strcmp(name, "data") == 0) {
            if (!textOf(element, text)) return false;
            out = Value(std::move(text));
            return true;
        }
        if (std::strcmp(name, "integer") == 0 || std::strcmp(name, "real") == 0) {
            if (!textOf(element, text)) return false;
            // from_chars skips no leading whitespace, so a number on a line of its own would
            // otherwise fail to convert. Strings, dates and data above keep their spaces.
            text = trimmed(text);
            if (!typed)
                out = Value(std::move(text));
            else
                out = name[0] == 'i' ? integerValue(text) : realValue(text);
            return true;
        }
        return fail(element, std::string("unknown element <") + name + ">");
    }

    // Consumes children in pairs, a <key> and then its value. The map goes to out only after the
    // last pair, so a failure part way leaves out untouched.
    bool readDict(const XMLElement* element, Value& out)
    {
        ValueMap map;
        for (const XMLElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (std::strcmp(child->Name(), "key") != 0)
                return fail(child, std::string("<") + child->Name() + "> where a <key> belongs");
            std::string key;
            if (!textOf(child, key)) return false;
            const XMLElement* valueElement = child->NextSiblingElement();
            if (!valueElement) return fail(child, "key '" + key + "' without a value");
            Value value;
            if (!read(valueElement, value)) return false;
            // When a key occurs twice, the later value replaces the earlier one.
            map.insert_or_assign(std::move(key), std::move(value));
            // Moves on to the value, so that the loop's own step lands on the next <key>. Without
            // this the value would be taken for a key and refused.
            child = valueElement;
        }
        out = Value(std::move(map));
        return true;
    }

    bool readArray(const XMLElement* element, Value& out)
    {
        ValueVector vector;
        for (const XMLElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            Value value;
            if (!read(child, value)) return false;
            vector.push_back(std::move(value));
        }
        out = Value(std::move(vector));
        return true;
    }

    // Accepts a value wrapped in <plist> as well as a bare value as the root element. The XML tree
    // lives only during this call; the values hold copies of its text, not pointers into it.
    bool readDocument(const std::string& xml, Value& out)
    {
        if (xml.empty()) return fail(nullptr, "empty input");
        tinyxml2::XMLDocument document;
        if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
            return fail(nullptr, std::string("malformed XML: ") + document.ErrorStr());
        const XMLElement* root = document.RootElement();
        if (!root) return fail(nullptr, "no root element");
        if (std::strcmp(root->Name(), "plist") == 0) {
            const XMLElement* value = root->FirstChildElement();
            if (!value) return fail(root, "<plist> holds no value");
            if (value->NextSiblingElement()) return fail(value->NextSiblingElement(), "<plist> holds more than one value");
            return read(value, out);
        }
        return read(root, out);
    }
};

// The common end of all reading: ok separates success from failure, and what names the source in
// the log line. The result is reset on failure, so it matches what a caller without ok expects.
Value parse(const std::string& xml, bool typed, bool* ok, const char* what)
{
    Reader reader;
    reader.typed = typed;
    Value result;
    bool parsed = reader.readDocument(xml, result);
    if (!parsed) {
        log("plist: cannot read %s: %s", what, reader.error.c_str());
        result = Value();
    }
    if (ok) *ok = parsed;
    return result;
}

// Looks the name up first so that a missing file gets its own message instead of being parsed as
// empty input.
Value readFile(const std::string& name)
{
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(name);
    if (path.empty()) {
        log("plist: file not found: %s", name.c_str());
        return Value();
    }
    return parse(files->getStringFromFile(path, FileKind::Document), false, nullptr, path.c_str());
}

// Appends text so that it survives a read: "a<b" becomes "a&lt;b" and a tab becomes "&#9;".
void appendEscaped(std::string& out, const std::string& text)
{
    // A text of nothing but spaces would be dropped by the reader as
    // formatting whitespace, so its spaces are written as references.
    bool onlySpaces = text.find_first_not_of(' ') == std::string::npos;
    for (char c : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, pass
        // the test below 0x20 and be written as references.
        unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\0': break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case ' ': out += onlySpaces ? "&#32;" : " "; break;
        default:
            // Control characters (tabs, line ends included) as references:
            // the reader would otherwise fold "\r\n" into "\n".
            if (byte < 0x20) {
                out += "&#";
                out += std::to_string(byte);
                out += ';';
            } else {
                out += c;
            }
        }
    }
}

// Appends one value at the given depth and ends it with a line break. The indentation is only for
// human readers: it falls between elements, where the Reader looks at elements alone.
void writeValue(std::string& out, const Value& value, int depth)
{
    std::string indent(static_cast<std::size_t>(depth), '\t');
    out += indent;
    switch (value.getType()) {
    // Null has no element of its own here, so it reads back as empty text rather than as null.
    case Value::Type::Null: out += "<string/>\n"; return;
    case Value::Type::Bool: out += value.asBool() ? "<true/>\n" : "<false/>\n"; return;
    case Value::Type::Integer:
        out += "<integer>" + std::to_string(value.asInt()) + "</integer>\n";
        return;
    case Value::Type::Double: {
        char buffer[64];
        // Without a format, to_chars gives the shortest text that reads back to the same double:
        // 0.1 is "0.1" and 2.0 is "2", which the <real> tag still marks as a real. It writes no
        // terminator, hence the append up to result.ptr.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asDouble());
        out += "<real>";
        out.append(buffer, result.ptr);
        out += "</real>\n";
        return;
    }
    case Value::Type::String:
        out += "<string>";
        appendEscaped(out, value.asString());
        out += "</string>\n";
        return;
    case Value::Type::Map:
        if (value.asValueMap().empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, item] : value.asValueMap()) {
            out += indent + "\t<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            writeValue(out, item, depth + 1);
        }
        out += indent + "</dict>\n";
        return;
    case Value::Type::Vector:
        if (value.asValueVector().empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const Value& item : value.asValueVector()) writeValue(out, item, depth + 1);
        out += indent + "</array>\n";
        return;
    }
}

} // namespace

Value parsePlist(const std::string& xml, bool* ok) { return parse(xml, false, ok, "text"); }

Value parsePlistTyped(const std::string& xml, bool* ok) { return parse(xml, true, ok, "text"); }

ValueMap readPlistDictionary(const std::string& name)
{
    Value root = readFile(name);
    // Null means readFile has already logged the cause, so no second line is added; the message
    // below is for a list that was read but has another kind of root.
    if (root.isNull()) return {};
    if (!root.isMap()) {
        log("plist: %s holds no dictionary at its root", name.c_str());
        return {};
    }
    return std::move(root.asValueMap());
}

ValueVector readPlistArray(const std::string& name)
{
    Value root = readFile(name);
    if (root.isNull()) return {};
    if (!root.isVector()) {
        log("plist: %s holds no array at its root", name.c_str());
        return {};
    }
    return std::move(root.asValueVector());
}

std::string writePlist(const Value& root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    writeValue(out, root, 0);
    out += "</plist>\n";
    return out;
}

} // namespace engine
