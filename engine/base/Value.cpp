/*
 * Implements a tagged value: _type says which payload field counts, and the conversions and the
 * comparison switch on it. Maps and vectors sit behind owning pointers that are set only for those
 * two types; copying clones them deeply, moving passes the pointer. Asking another type for a
 * container gives an empty one, so lookups can be chained without type checks.
 */
#include "engine/base/Value.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace engine {

const Value Value::Null;

namespace {
const ValueMap kEmptyMap;
const ValueVector kEmptyVector;
// Handed out by the non-const accessors when the value holds no such container. Each such call
// clears it first, so writes into it never reach the value and do not last. One per thread, so no
// lock is needed.
thread_local ValueMap tScratchMap;
thread_local ValueVector tScratchVector;
}

Value::Value(bool v) : _type(Type::Bool), _bool(v) {}
Value::Value(int v) : _type(Type::Integer), _int(v) {}
Value::Value(double v) : _type(Type::Double), _double(v) {}
// Null becomes empty text, because std::string cannot be built from a null pointer.
Value::Value(const char* v) : _type(Type::String), _string(v ? v : "") {}
Value::Value(std::string v) : _type(Type::String), _string(std::move(v)) {}
Value::Value(ValueMap v) : _type(Type::Map), _map(std::make_unique<ValueMap>(std::move(v))) {}
Value::Value(ValueVector v) : _type(Type::Vector), _vector(std::make_unique<ValueVector>(std::move(v))) {}

Value::Value(const Value& other) { *this = other; }
Value::Value(Value&& other) noexcept { *this = std::move(other); }
Value::~Value() = default;

Value& Value::operator=(const Value& other)
{
    // On self-assignment reset() would wipe the contents about to be copied.
    if (this == &other) return *this;
    reset();
    _type = other._type;
    _bool = other._bool;
    _int = other._int;
    _double = other._double;
    _string = other._string;
    if (other._map) _map = std::make_unique<ValueMap>(*other._map);
    if (other._vector) _vector = std::make_unique<ValueVector>(*other._vector);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other) return *this;
    _type = other._type;
    _bool = other._bool;
    _int = other._int;
    _double = other._double;
    _string = std::move(other._string);
    _map = std::move(other._map);
    _vector = std::move(other._vector);
    // The containers have left the source, so its tag must change too: a Map tag with a null _map
    // would crash operator==.
    other._type = Type::Null;
    return *this;
}

void Value::reset()
{
    _type = Type::Null;
    _string.clear();
    _map.reset();
    _vector.reset();
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::Bool: return _bool;
    case Type::Integer: return _int != 0;
    case Type::Double: return _double != 0;
    // Exact, case-sensitive matches: the text "2" is false although the integer 2 is true.
    case Type::String: return _string == "1" || _string == "true" || _string == "YES";
    default: return false;
    }
}

int Value::asInt() const
{
    switch (_type) {
    case Type::Bool: return _bool ? 1 : 0;
    case Type::Integer: return _int;
    case Type::Double:
        // NaN and reals beyond int have no int value; converting them is undefined.
        if (_double != _double) return 0;
        if (_double >= 2147483647.0) return 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int literal.
        if (_double <= -2147483648.0) return -2147483647 - 1;
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int>(_double);
    case Type::String: {
        // A leading decimal integer, clamped to the int range.
        long long v = std::strtoll(_string.c_str(), nullptr, 10);
        // "12.5" gives 12, "abc" gives 0 and "99999999999" gives INT_MAX.
        return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    }
    default: return 0;
    }
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::Bool: return _bool ? 1 : 0;
    case Type::Integer: return _int;
    case Type::Double: return _double;
    case Type::String: return std::atof(_string.c_str());
    default: return 0;
    }
}

float Value::asFloat() const { return static_cast<float>(asDouble()); }

std::string Value::asString() const
{
    char buffer[64];
    switch (_type) {
    case Type::Bool: return _bool ? "1" : "0";
    case Type::Integer: return std::to_string(_int);
    // 17 significant digits let the text read back as the same double; 0.1 prints as
    // 0.10000000000000001.
    case Type::Double: std::snprintf(buffer, sizeof buffer, "%.17g", _double); return buffer;
    case Type::String: return _string;
    default: return "";
    }
}

const ValueMap& Value::asValueMap() const { return _map ? *_map : kEmptyMap; }
const ValueVector& Value::asValueVector() const { return _vector ? *_vector : kEmptyVector; }

ValueMap& Value::asValueMap()
{
    if (_map) return *_map;
    tScratchMap.clear();
    return tScratchMap;
}

ValueVector& Value::asValueVector()
{
    if (_vector) return *_vector;
    tScratchVector.clear();
    return tScratchVector;
}

bool Value::operator==(const Value& o) const
{
    // No conversion between types: integer 1 and real 1.0 are unequal.
    if (_type != o._type) return false;
    switch (_type) {
    case Type::Null: return true;
    case Type::Bool: return _bool == o._bool;
    case Type::Integer: return _int == o._int;
    case Type::Double: return _double == o._double;
    case Type::String: return _string == o._string;
    case Type::Map: return *_map == *o._map;
    case Type::Vector: return *_vector == *o._vector;
    }
    return false;
}

// The result refers into the map or to the shared Null, so it is valid only while that map entry
// lives.
const Value& valueForKey(const ValueMap& map, const std::string& key)
{
    auto it = map.find(key);
    return it == map.end() ? Value::Null : it->second;
}

} // namespace engine
