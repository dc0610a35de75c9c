#pragma once
// Binds what a node-graph file names to fields of the code that loaded it.
//
// The owner of a file (the object handed to the reader, or the file's root
// node when none is given) is asked for every `member NAME` line: it stores
// the node under that name and answers true, or answers false when it has
// no such member or the node is of the wrong kind (the reader logs it).
//
// A node that implements this interface itself is asked for each of its
// own `custom KEY VALUE` lines; false means the key is not one it knows.

#include "engine/base/Value.h"

#include <string>

namespace engine {

class Node;
class Ref;

class MemberVariableAssigner {
public:
    virtual ~MemberVariableAssigner() = default;
    virtual bool onAssignMember(Ref* target, const std::string& memberName, Node* node) = 0;
    virtual bool onAssignCustomProperty(Ref* target, const std::string& name, const Value& value) { return false; }
};

} // namespace engine
