#pragma once
// Property-list values: null, bool, integer, real, text, dictionary, array.
// Conversions between the scalar kinds follow the property-list reader's
// rule that scalars may arrive as text ("1", "0", "12.5").

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Value;
using ValueMap = std::map<std::string, Value>;
using ValueVector = std::vector<Value>;

class Value {
public:
    enum class Type { Null, Bool, Integer, Double, String, Map, Vector };

    Value() = default;
    Value(bool v);
    Value(int v);
    Value(double v);
    Value(float v) : Value(static_cast<double>(v)) {}
    Value(const char* v);
    Value(std::string v);
    Value(ValueMap v);
    Value(ValueVector v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::Null; }
    bool isString() const { return _type == Type::String; }
    bool isMap() const { return _type == Type::Map; }
    bool isVector() const { return _type == Type::Vector; }

    // Scalar conversions; text converts as a leading number, "1"/"true"
    // count as true for asBool. Containers and null give 0 / "" / false.
    bool asBool() const;
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;

    // Container access; a Value of another type answers with an empty one.
    const ValueMap& asValueMap() const;
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    ValueVector& asValueVector();

    bool operator==(const Value& other) const;

    static const Value Null;

private:
    void reset();
    Type _type = Type::Null;
    bool _bool = false;
    int _int = 0;
    double _double = 0;
    std::string _string;
    std::unique_ptr<ValueMap> _map;
    std::unique_ptr<ValueVector> _vector;
};

// Lookup helper: the value under key, or Value::Null.
const Value& valueForKey(const ValueMap& map, const std::string& key);

} // namespace engine
