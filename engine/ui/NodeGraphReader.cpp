/*
 * Builds a node tree from text in one pass. run() cuts the text into lines, tokenize() cuts a line
 * into words and quoted texts, and the shape of the tokens decides whether a block opens, a block
 * closes or a property is applied. Open blocks wait on a stack of frames, and a node joins its
 * parent only when its block closes, with its own properties and children already in place.
 * Mistakes within a line are logged, counted and skipped, while structural ones end the read with
 * null.
 */
#include "engine/ui/NodeGraphReader.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/MemberVariableAssigner.h"
#include "engine/ui/NodeLoaderListener.h"
#include "engine/ui/SelectorResolver.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace engine {

namespace {

// Counts the values of a loader property without its key, so such a line may hold 17 tokens.
constexpr std::size_t kMaxValuesPerLine = 16;

// The quoted flag keeps a text such as "12", "true" or "{" from being taken for a number, a switch
// or a brace.
struct Token {
    std::string text;
    bool quoted = false;
};

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A name starts with an ASCII letter or an underscore: a2 is a name, 2a is not, and neither is a
// quoted text.
bool isName(const Token& t)
{
    if (t.quoted || t.text.empty() || (t.text[0] >= '0' && t.text[0] <= '9')) return false;
    for (char c : t.text)
        if (!isNameChar(c)) return false;
    return true;
}

// Splits a line into words and quoted texts; '#' outside quotes ends it.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error)
{
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // A carriage return counts as a blank, so files with CR LF line ends read like those with
        // LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the last character leaves the text open, and the check after
                    // the loop then refuses the line.
                    if (i >= line.size()) break;
                    char e = line[i++];
                    if (e == 'n') d = '\n';
                    else if (e == 't') d = '\t';
                    else if (e == '"' || e == '\\') d = e;
                    else {
                        error = "unknown escape \\" + std::string(1, e) + " in a text";
                        return false;
                    }
                }
                token.text += d;
            }
            if (!closed) {
                error = "a text is not closed with \"";
                return false;
            }
        } else {
            // A bare word also ends at a quote or a #, so text"Hi" gives two tokens without a
            // space between them.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#' &&
                   line[i] != '"')
                token.text += line[i++];
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// The character checks let a mixture such as 1-2 through; strtod() then stops at the second sign,
// and the comparison with the end of the text refuses it. 1e999 overflows to infinity and fails
// the last test. out may have been written even when the answer is false.
bool parseNumber(const std::string& text, double& out)
{
    if (text.empty() || text.size() > 32) return false;
    const char first = text[0];
    if (!((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.')) return false;
    // No hexadecimal, infinities or NaN: plain decimal numbers only.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// The order of the tests matters: true and false would also pass as names, so they are tried
// first. A percentage keeps the number as written, so 50% is stored as 50 and not as 0.5. On
// false, value may be partly filled and must not be used.
bool toValue(const Token& t, PropertyValue& value)
{
    if (t.quoted) {
        value.kind = PropertyValue::Kind::Text;
        value.text = t.text;
        return true;
    }
    if (t.text == "true" || t.text == "false") {
        value.kind = PropertyValue::Kind::Bool;
        value.number = t.text == "true" ? 1 : 0;
        return true;
    }
    if (!t.text.empty() && t.text.back() == '%') {
        value.kind = PropertyValue::Kind::Percent;
        return parseNumber(t.text.substr(0, t.text.size() - 1), value.number);
    }
    if (parseNumber(t.text, value.number)) {
        value.kind = PropertyValue::Kind::Number;
        return true;
    }
    if (isName(t)) {
        value.kind = PropertyValue::Kind::Word;
        value.text = t.text;
        return true;
    }
    return false;
}

// A whole number of at most 2147483647 in magnitude becomes an int, so that the cast cannot
// overflow: 3 gives an int, while 2.5 and 3000000000 stay doubles. A percentage is refused through
// ok.
Value customValue(const PropertyValue& v, bool& ok)
{
    ok = true;
    switch (v.kind) {
    case PropertyValue::Kind::Number:
        if (v.number == std::floor(v.number) && std::fabs(v.number) <= 2147483647.0)
            return Value(static_cast<int>(v.number));
        return Value(v.number);
    case PropertyValue::Kind::Bool: return Value(v.number != 0);
    case PropertyValue::Kind::Text:
    case PropertyValue::Kind::Word: return Value(v.text);
    case PropertyValue::Kind::Percent: break;
    }
    ok = false;
    return Value();
}

// One open block.
struct Frame {
    RefPtr<Node> node;          // null while skipping an unknown kind
    // Set before the node is made, so a frame that has a node also has a loader and testing the
    // node is enough.
    NodeLoader* loader = nullptr;
    int z = 0;
    // Held back until the block closes, so that the owner receives a finished node; the line is
    // kept for the log.
    std::vector<std::pair<std::string, int>> members;   // name, line
};

// The state of a single read. The stack, the root and the node count start empty and are not
// reset, so each text needs a new object. The library, source and problem count are references and
// must outlive it.
class Reading {
public:
    Reading(NodeLoaderLibrary& library, const std::string& source, Ref* owner, int& problems)
        : _library(library), _source(source), _owner(owner), _problems(problems)
    {
    }

    Node* run(const std::string& text);

private:
    void problem(int line, const std::string& what)
    {
        ++_problems;
        log("%s:%d: %s", _source.c_str(), line, what.c_str());
    }
    // The root stands in when no owner was given. It is known as soon as its block opens, so lines
    // inside the root block can already ask it.
    Ref* owner() const { return _owner ? _owner : _root.get(); }
    // A block inside a skipped one gets an empty frame too, so looking at the innermost frame is
    // enough.
    bool skipping() const { return !_stack.empty() && !_stack.back().node; }
    // The size percentages of the innermost open block refer to.
    Size parentSize() const
    {
        if (_stack.empty()) return Director::getInstance()->getVisibleSize();
        // Starts one frame below the top, at the parent of the block being read. In a parent 400
        // wide, 50% gives 200, but only if the parent's contentSize line stands before the child
        // block, since the size is read at this moment. The root has no frame below it and uses
        // the visible size.
        for (auto it = std::next(_stack.rbegin()); it != _stack.rend(); ++it)
            if (it->node) return it->node->getContentSize();
        return Director::getInstance()->getVisibleSize();
    }
    bool openBlock(const std::vector<Token>& tokens, int line);
    void closeBlock(int line);
    void property(const std::vector<Token>& tokens, int line);
    void reserved(Frame& frame, const std::string& key, const std::vector<Token>& tokens, int line);

    NodeLoaderLibrary& _library;
    const std::string& _source;
    Ref* _owner;
    int& _problems;
    std::vector<Frame> _stack;
    RefPtr<Node> _root;
    bool _rootSeen = false;
    int _nodes = 0;
};

// False ends the whole read and is kept for the two limits. A block that merely cannot be built
// still returns true and pushes a frame without a node, so that its closing brace finds its match
// and the outer blocks stay balanced.
bool Reading::openBlock(const std::vector<Token>& tokens, int line)
{
    if (static_cast<int>(_stack.size()) >= NodeGraphReader::kMaxDepth) {
        problem(line, "blocks nested deeper than " + std::to_string(NodeGraphReader::kMaxDepth));
        return false;
    }
    // Skipped blocks count as well, so the limit bounds the blocks in the text rather than the
    // nodes that came of them.
    if (++_nodes > NodeGraphReader::kMaxNodes) {
        problem(line, "more than " + std::to_string(NodeGraphReader::kMaxNodes) + " nodes");
        return false;
    }
    Frame frame;
    const bool topLevel = _stack.empty();
    if (topLevel && _rootSeen) {
        problem(line, "only one node may stand at the top; this block is skipped");
    } else if (!skipping()) {
        const std::string& kind = tokens[0].text;
        if (!isName(tokens[0])) {
            problem(line, "\"" + kind + "\" is not a node kind; block skipped");
        } else if (NodeLoader* loader = _library.getNodeLoader(kind)) {
            frame.loader = loader;
            frame.node = loader->createNode();
            if (!frame.node) problem(line, "no " + kind + " could be made; block skipped");
        } else {
            problem(line, "unknown node kind " + kind + "; block skipped");
        }
    }
    if (topLevel) {
        // Set even if the root could not be made; otherwise a second block at the top would take
        // its place.
        _rootSeen = true;
        if (frame.node) _root = frame.node;
    }
    _stack.push_back(std::move(frame));
    return true;
}

// The stack must not be empty. The order is fixed: the node hears that it is loaded, the owner
// takes it under its member names, and then the parent adds it. The node therefore has no parent
// from this block yet when the first two are called.
void Reading::closeBlock(int line)
{
    // Moving the frame out makes the parent the new top, while the frame's own reference keeps the
    // node alive until the end of this function.
    Frame frame = std::move(_stack.back());
    _stack.pop_back();
    if (!frame.node) return;
    Node* node = frame.node.get();
    if (auto* listener = dynamic_cast<NodeLoaderListener*>(node)) listener->onNodeLoaded(node, frame.loader);
    for (const auto& [name, at] : frame.members) {
        auto* assigner = dynamic_cast<MemberVariableAssigner*>(owner());
        if (!assigner || !assigner->onAssignMember(owner(), name, node))
            problem(at, "member " + name + " is not taken by the owner");
    }
    // The z value is used only here, so its line may stand anywhere in the block. The root finds
    // an empty stack and is held by _root.
    if (!_stack.empty() && _stack.back().node) _stack.back().node->addChild(node, frame.z);
}

// Handles the keys that the reader keeps for itself. property() sends them here before the loader
// is asked, so a loader cannot give them another meaning.
void Reading::reserved(Frame& frame, const std::string& key, const std::vector<Token>& tokens, int line)
{
    Node* node = frame.node.get();
    auto oneName = [&](std::string& out) {
        if (tokens.size() != 2 || !isName(tokens[1])) {
            problem(line, key + " wants one name");
            return false;
        }
        out = tokens[1].text;
        return true;
    };
    std::string name;
    if (key == "tag" || key == "z") {
        PropertyValue v;
        double n = 0;
        // The bounds lie within the range of int, which makes the casts below well defined; 2.5
        // and 50% are refused.
        if (tokens.size() != 2 || !toValue(tokens[1], v) || !NodeLoader::number(v, -2147483647.0, 2147483647.0, n) ||
            n != std::floor(n)) {
            problem(line, key + " wants one whole number");
            return;
        }
        if (key == "tag")
            node->setTag(static_cast<int>(n));
        else
            frame.z = static_cast<int>(n);
    } else if (key == "name") {
        // The quotes are required, and the limit of 200 is in bytes.
        if (tokens.size() != 2 || !tokens[1].quoted || tokens[1].text.size() > 200) {
            problem(line, "name wants one text");
            return;
        }
        node->setName(tokens[1].text);
    } else if (key == "member") {
        if (oneName(name)) frame.members.emplace_back(name, line);
    } else if (key == "selector" || key == "control") {
        if (!oneName(name)) return;
        // Asked at once, unlike for members: the owner resolves the name while the node is still
        // being filled. When the root is the owner, it may be half built itself.
        auto* resolver = dynamic_cast<SelectorResolver*>(owner());
        bool taken = false;
        if (resolver && key == "selector") {
            // An empty callback means the owner does not know the name. It leaves taken false, as
            // does a loader that answers false for this node.
            if (MenuItem::Callback callback = resolver->onResolveMenuItemSelector(owner(), name))
                taken = frame.loader->setMenuSelector(node, std::move(callback));
        } else if (resolver) {
            if (SelectorResolver::ControlCallback callback = resolver->onResolveControlSelector(owner(), name))
                taken = frame.loader->setControlSelector(node, std::move(callback));
        }
        if (!taken) problem(line, key + " " + name + " is not resolved for this " + frame.loader->kindName());
    } else {   // custom
        PropertyValue v;
        bool ok = false;
        Value value;
        // ok starts false, so a wrong count, a bad name, an unreadable value and a percentage end
        // in the same message. "custom speed 3" passes the int 3 under the name speed.
        if (tokens.size() == 3 && isName(tokens[1]) && toValue(tokens[2], v)) value = customValue(v, ok);
        if (!ok) {
            problem(line, "custom wants a name and one value");
            return;
        }
        auto* assigner = dynamic_cast<MemberVariableAssigner*>(node);
        if (!assigner || !assigner->onAssignCustomProperty(node, tokens[1].text, value))
            problem(line, "custom property " + tokens[1].text + " is not taken by this " + frame.loader->kindName());
    }
}

// Expects at least one token, the key; run() has already dropped empty lines.
void Reading::property(const std::vector<Token>& tokens, int line)
{
    if (_stack.empty()) {
        problem(line, "a property outside any block is skipped");
        return;
    }
    Frame& frame = _stack.back();
    if (!frame.node) return;   // inside a skipped block
    if (!isName(tokens[0])) {
        problem(line, "\"" + tokens[0].text + "\" is not a property name");
        return;
    }
    const std::string& key = tokens[0].text;
    if (key == "tag" || key == "z" || key == "name" || key == "member" || key == "selector" || key == "control" ||
        key == "custom") {
        reserved(frame, key, tokens, line);
        return;
    }
    NodeProperty p;
    p.key = key;
    p.line = line;
    if (tokens.size() - 1 > kMaxValuesPerLine) {
        problem(line, "too many values for " + key);
        return;
    }
    // The values are converted before the loader is called, so one unreadable value drops the
    // whole line instead of applying part of it.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        PropertyValue v;
        if (!toValue(tokens[i], v)) {
            problem(line, "\"" + tokens[i].text + "\" is not a value");
            return;
        }
        p.values.push_back(std::move(v));
    }
    switch (frame.loader->applyProperty(frame.node.get(), p, parentSize())) {
    case PropertyResult::Applied: break;
    case PropertyResult::UnknownKey: problem(line, std::string(frame.loader->kindName()) + " has no property " + key); break;
    case PropertyResult::BadValue: problem(line, "bad value for " + key + " of " + frame.loader->kindName()); break;
    }
}

// Null refuses the whole text. Once the header has been read, a bad line costs only itself, apart
// from the limits and the balance of the braces.
Node* Reading::run(const std::string& text)
{
    if (text.size() > NodeGraphReader::kMaxFileBytes) {
        problem(0, "larger than " + std::to_string(NodeGraphReader::kMaxFileBytes) + " bytes; not read");
        return nullptr;
    }
    bool header = false;
    int lineNumber = 0;
    std::size_t at = 0;
    std::vector<Token> tokens;
    // The <= lets a last line without a line break, or an empty text, pass through once; at then
    // becomes size + 1 and the loop ends.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (line.size() > NodeGraphReader::kMaxLineBytes) {
            problem(lineNumber, "line longer than " + std::to_string(NodeGraphReader::kMaxLineBytes) + " bytes");
            // Before the header a bad line is final, since nothing has shown yet that this is a
            // node-graph text.
            if (!header) return nullptr;
            continue;
        }
        std::string error;
        if (!tokenize(line, tokens, error)) {
            problem(lineNumber, error);
            if (!header) return nullptr;
            continue;
        }
        if (tokens.empty()) continue;
        if (!header) {
            if (tokens.size() != 2 || tokens[0].quoted || tokens[0].text != NodeGraphReader::kHeader ||
                tokens[1].text != std::to_string(NodeGraphReader::kVersion)) {
                problem(lineNumber, std::string("not a node-graph file: the first line must be \"") +
                                        NodeGraphReader::kHeader + " " + std::to_string(NodeGraphReader::kVersion) +
                                        "\"");
                return nullptr;
            }
            header = true;
            continue;
        }
        // Only a bare { in second place opens a block, so a property with the text "{" remains a
        // property.
        const bool opens = tokens.size() >= 2 && !tokens[1].quoted && tokens[1].text == "{";
        if (opens && tokens.size() == 2) {
            if (!openBlock(tokens, lineNumber)) return nullptr;
        } else if (opens && tokens.size() == 3 && !tokens[2].quoted && tokens[2].text == "}") {
            // "Kind { }": a block with nothing in it.
            if (!openBlock(tokens, lineNumber)) return nullptr;
            closeBlock(lineNumber);
        } else if (tokens.size() == 1 && !tokens[0].quoted && tokens[0].text == "}") {
            if (_stack.empty())
                problem(lineNumber, "a } without its block is skipped");
            else
                closeBlock(lineNumber);
        } else if (!tokens.back().quoted && tokens.back().text == "{") {
            problem(lineNumber, "a block opens with one kind name and {");
            // A lone { or one after two words ends up here. The quoted ? is refused by isName(),
            // so the block becomes a skipped frame and its } does not close the block around it.
            if (!openBlock({Token{"?", true}, Token{"{"}}, lineNumber)) return nullptr;
        } else {
            property(tokens, lineNumber);
        }
    }
    if (!header) {
        problem(lineNumber, "an empty file");
        return nullptr;
    }
    // Nodes built so far are dropped here together with the frames that hold them.
    if (!_stack.empty()) {
        problem(lineNumber, "the file ends inside a block; nothing is built");
        return nullptr;
    }
    if (!_root) {
        problem(lineNumber, "no node was built");
        return nullptr;
    }
    // _root gives up its reference when the Reading goes away, and the autorelease pool keeps the
    // node a little longer. A caller that wants to keep it must retain it or add it to a parent.
    return _root.get();
}

} // namespace

// A null library is accepted here and refused at each read.
NodeGraphReader::NodeGraphReader(NodeLoaderLibrary* library) : _library(library) {}

Node* NodeGraphReader::readNodeGraphFromFile(const std::string& name, Ref* owner)
{
    _problems = 0;
    FileUtils* files = FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(name);
    if (path.empty()) {
        ++_problems;
        log("NodeGraphReader: no file %s", name.c_str());
        return nullptr;
    }
    // The name as given goes along as the source, so log lines show it and not the full path.
    return readNodeGraphFromText(files->getStringFromFile(path), name, owner);
}

Node* NodeGraphReader::readNodeGraphFromText(const std::string& text, const std::string& source, Ref* owner)
{
    _problems = 0;
    if (!_library) {
        log("NodeGraphReader: no loader library");
        return nullptr;
    }
    // The problem count is passed by reference and so remains readable after the Reading is gone.
    Reading reading(*_library, source, owner, _problems);
    return reading.run(text);
}

} // namespace engine
