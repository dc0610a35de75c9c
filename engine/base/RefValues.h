#pragma once
// Small reference-counted boxes for values posted with an event or kept in
// engine containers (a "boolean object holding true").

#include "engine/base/Ref.h"
#include "engine/base/Value.h"

#include <string>

namespace engine {

class Bool : public Ref {
public:
    static Bool* create(bool v);
    bool getValue() const { return _value; }
private:
    bool _value = false;
};

class Integer : public Ref {
public:
    static Integer* create(int v);
    int getValue() const { return _value; }
private:
    int _value = 0;
};

class String : public Ref {
public:
    static String* create(const std::string& v);
    const std::string& getString() const { return _value; }
private:
    std::string _value;
};

// A dictionary of plist values as a Ref, for holders that keep one retained.
class Dictionary : public Ref {
public:
    static Dictionary* create(ValueMap map);
    const ValueMap& getMap() const { return _map; }
    ValueMap& getMap() { return _map; }
private:
    ValueMap _map;
};

} // namespace engine
