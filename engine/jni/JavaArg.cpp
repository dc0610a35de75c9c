/*
 * Turns an argument's type tag into the JNI code that call checking compares with the signature,
 * and its value into the text that is recorded and traced.
 */
#include "engine/jni/JavaArg.h"

#include <cmath>
#include <cstdio>

namespace engine {

const char* JavaArg::signatureCode() const
{
    switch (_type) {
    case Type::String: return "Ljava/lang/String;";
    case Type::Int: return "I";
    case Type::Boolean: return "Z";
    case Type::Long: return "J";
    case Type::Float: return "F";
    case Type::Double: return "D";
    }
    return "?";
}

std::string JavaArg::describe() const
{
    switch (_type) {
    case Type::String: return _text;
    case Type::Int:
    case Type::Long: return std::to_string(_int);
    case Type::Boolean: return _int ? "true" : "false";
    case Type::Float:
    case Type::Double: {
        // Whole numbers keep one decimal ("86400.0"), as Java prints them.
        char buffer[64];
        // A whole value below 1e7 takes the fixed form, so 86400 gives "86400.0"; 2.5 gives "2.5"
        // and 1e7 gives "1e+07" through %g.
        if (std::isfinite(_double) && _double == std::floor(_double) && std::fabs(_double) < 1e7)
            std::snprintf(buffer, sizeof buffer, "%.1f", _double);
        else
            std::snprintf(buffer, sizeof buffer, "%g", _double);
        return buffer;
    }
    }
    return "";
}

} // namespace engine
