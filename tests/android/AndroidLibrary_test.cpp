// docs/android.md lists what the Android app must provide to the game's
// library: the Java classes and static methods the game calls, and the
// native methods the Java side calls back. The lists come from the Java
// stand-ins in java/ (the app's classes as the game sees them) and must
// match them, and every native method must be defined in platform/ under
// its exported name, so the page cannot drift from the code.
//
// When this fails, it prints the tables as they should read.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct JavaMethod {
    std::string javaClass;  // com.vessa.pladmob.PLAdMobHelper
    std::string name;
    std::string signature;  // JNI form
    bool native = false;
    std::string symbol() const
    {
        std::string mangled = "Java_" + javaClass + "_" + name;
        std::replace(mangled.begin(), mangled.end(), '.', '_');
        return mangled;
    }
};

std::string jniType(std::string type)
{
    static const std::map<std::string, std::string> simple = {
        {"void", "V"}, {"boolean", "Z"}, {"int", "I"}, {"float", "F"}, {"long", "J"}, {"double", "D"},
        {"String", "Ljava/lang/String;"}};
    auto it = simple.find(type);
    return it != simple.end() ? it->second : "?" + type;
}

std::string jniSignature(const std::string& params, const std::string& result)
{
    std::string sig = "(";
    static const std::regex param(R"((?:final\s+)?(\w+)\s+\w+)");
    for (std::sregex_iterator p(params.begin(), params.end(), param), end; p != end; ++p) sig += jniType((*p)[1]);
    return sig + ")" + jniType(result);
}

// The body of the method whose header ends at `from` (text from its
// opening brace to the matching one).
std::string bodyAfter(const std::string& text, std::size_t from)
{
    std::size_t open = text.find('{', from);
    if (open == std::string::npos) return "";
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}' && --depth == 0) return text.substr(open, i - open + 1);
    }
    return "";
}

// The app's classes: every stand-in outside the test-only package. A
// static method the game calls records itself (Recorder.call); the
// stand-ins' test helpers call the natives from threads of their own.
std::vector<JavaMethod> javaMethods()
{
    std::vector<JavaMethod> out;
    const fs::path root = fs::path(TOYTOWN_SOURCE_ROOT) / "java";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".java" && entry.path().string().find("/com/toytown/test/") == std::string::npos)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    static const std::regex header(R"(public\s+static\s+(native\s+)?(\w+)\s+(\w+)\s*\(([^)]*)\)\s*(;|[^;{]*\{))");
    for (const fs::path& file : files) {
        std::string text = readFile(file);
        std::string package = fs::relative(file.parent_path(), root).string();
        std::replace(package.begin(), package.end(), '/', '.');
        std::string javaClass = package + "." + file.stem().string();
        for (std::sregex_iterator m(text.begin(), text.end(), header), end; m != end; ++m) {
            JavaMethod method{javaClass, (*m)[3], jniSignature((*m)[4], (*m)[2]), (*m)[1].matched};
            if (!method.native) {
                std::string body = bodyAfter(text, std::size_t(m->position(0)));
                if (body.find("Recorder.call(") == std::string::npos || body.find("new Thread(") != std::string::npos)
                    continue;
            }
            out.push_back(method);
        }
    }
    return out;
}

// Exported entry points defined in the game's platform code.
std::set<std::string> definedNatives()
{
    std::set<std::string> out;
    static const std::regex symbol(R"(JNICALL\s+(Java_\w+)\s*\()");
    for (const auto& entry : fs::directory_iterator(fs::path(TOYTOWN_SOURCE_ROOT) / "platform")) {
        if (entry.path().extension() != ".cpp") continue;
        std::string text = readFile(entry.path());
        for (std::sregex_iterator m(text.begin(), text.end(), symbol), end; m != end; ++m) out.insert((*m)[1]);
    }
    return out;
}

std::string section(const std::string& doc, const std::string& name)
{
    std::string begin = "<!-- begin " + name + " -->\n", end = "<!-- end " + name + " -->";
    std::size_t a = doc.find(begin), b = doc.find(end);
    if (a == std::string::npos || b == std::string::npos || b < a) return "(section " + name + " missing)";
    a += begin.size();
    return doc.substr(a, b - a);
}

TEST(AndroidLibraryTest, TheDocumentedJavaSideMatchesTheStandInsAndThePlatformCode)
{
    const std::string doc = readFile(fs::path(TOYTOWN_SOURCE_ROOT) / "docs" / "android.md");
    ASSERT_FALSE(doc.empty()) << "docs/android.md is missing";
    std::vector<JavaMethod> methods = javaMethods();
    ASSERT_FALSE(methods.empty());

    std::string calls = "| Java class | static method | JNI signature |\n|---|---|---|\n";
    std::string natives = "| Java class | native method | JNI signature | exported symbol |\n|---|---|---|---|\n";
    std::set<std::string> declared;
    for (const JavaMethod& m : methods) {
        if (m.native) {
            natives += "| `" + m.javaClass + "` | `" + m.name + "` | `" + m.signature + "` | `" + m.symbol() + "` |\n";
            declared.insert(m.symbol());
        } else {
            calls += "| `" + m.javaClass + "` | `" + m.name + "` | `" + m.signature + "` |\n";
        }
    }
    EXPECT_EQ(section(doc, "java-methods"), calls) << "docs/android.md should list:\n" << calls;
    EXPECT_EQ(section(doc, "natives"), natives) << "docs/android.md should list:\n" << natives;

    // Declared in Java = defined in the library, both ways.
    std::set<std::string> defined = definedNatives();
    for (const std::string& s : declared) EXPECT_TRUE(defined.count(s)) << s << " is declared in java/ but not defined";
    for (const std::string& s : defined) EXPECT_TRUE(declared.count(s)) << s << " is defined but no Java class declares it";

    // The library the Java side loads is the one the build makes.
    EXPECT_NE(doc.find("System.loadLibrary(\"toytown\")"), std::string::npos);
    EXPECT_NE(readFile(fs::path(TOYTOWN_SOURCE_ROOT) / "CMakeLists.txt").find("OUTPUT_NAME toytown"),
              std::string::npos);
}

} // namespace
