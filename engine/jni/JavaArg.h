#pragma once
// One argument of a call into Java: a string, int, boolean, long, float or
// double. The bridge checks each argument against the method's signature
// before calling, so a mismatch is logged instead of crashing the VM.

#include <cstdint>
#include <string>

namespace engine {

class JavaArg {
public:
    enum class Type { String, Int, Boolean, Long, Float, Double };

    JavaArg(const char* text) : _type(Type::String), _text(text ? text : "") {}
    JavaArg(std::string text) : _type(Type::String), _text(std::move(text)) {}
    JavaArg(int value) : _type(Type::Int), _int(value) {}
    JavaArg(bool value) : _type(Type::Boolean), _int(value ? 1 : 0) {}
    JavaArg(float value) : _type(Type::Float), _double(value) {}
    JavaArg(double value) : _type(Type::Double), _double(value) {}
    // A Java long; spelled out so that an int never becomes one by accident.
    static JavaArg longValue(std::int64_t value)
    {
        JavaArg arg(0);
        arg._type = Type::Long;
        arg._int = value;
        return arg;
    }

    Type type() const { return _type; }
    const std::string& text() const { return _text; }
    std::int32_t intValue() const { return static_cast<std::int32_t>(_int); }
    bool boolValue() const { return _int != 0; }
    std::int64_t longValue() const { return _int; }
    float floatValue() const { return static_cast<float>(_double); }
    double doubleValue() const { return _double; }

    // The JNI type code this argument fits: "Ljava/lang/String;", "I", "Z", ...
    const char* signatureCode() const;
    // As recorded and traced: text as is, numbers in decimal, true/false.
    std::string describe() const;

private:
    Type _type;
    std::string _text;
    std::int64_t _int = 0;
    double _double = 0;
};

} // namespace engine
