#pragma once
// Reads a node-graph file (our own text format, docs/asset-formats.md,
// "Node-graph files") and builds the nodes it describes.
//
// Each block names a node kind known to the loader library; its property
// lines are applied by that kind's loader, in file order, and its child
// blocks are added to it with their `z`. While reading:
// - `member NAME` hands the finished node to the owner (the object passed
//   to the reader, else the file's root node) if it is a
//   MemberVariableAssigner;
// - `selector NAME` / `control NAME` ask the owner, if it is a
//   SelectorResolver, for the callback of that name;
// - `custom KEY VALUE` goes to the node itself if it is a
//   MemberVariableAssigner;
// - a finished node that is a NodeLoaderListener hears onNodeLoaded().
//
// Nothing in a file can crash the reader. A block of an unknown kind is
// skipped with its children; an unknown key, a bad value, a member or
// selector nobody takes is skipped; each is logged as "FILE:LINE: what".
// A file without the header line, with unbalanced braces, too deep a
// nesting, too many nodes or too large a size gives no node at all.
//
// Main thread only (it makes nodes). The nodes come back autoreleased.

#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/ui/NodeLoaderLibrary.h"

#include <string>

namespace engine {

class Node;
class Ref;

class NodeGraphReader {
public:
    static constexpr const char* kHeader = "toytown-ui";
    static constexpr int kVersion = 1;
    static constexpr std::size_t kMaxFileBytes = 256 * 1024;
    static constexpr std::size_t kMaxLineBytes = 4096;
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxNodes = 1000;

    explicit NodeGraphReader(NodeLoaderLibrary* library);

    // The file found through the search paths; null when unreadable or broken.
    Node* readNodeGraphFromFile(const std::string& name, Ref* owner = nullptr);
    // `source` names the text in log lines.
    Node* readNodeGraphFromText(const std::string& text, const std::string& source, Ref* owner = nullptr);

    // How many lines were logged and skipped by the last read.
    int getProblemCount() const { return _problems; }

private:
    RefPtr<NodeLoaderLibrary> _library;
    int _problems = 0;
};

} // namespace engine
