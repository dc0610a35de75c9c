/*
 * Stands in for the Java side on a desktop: call records each request as text and returns preset
 * values instead of running Java. Presets are looked up by short class name and method, and one
 * mutex guards them together with the record and the opener's name. A call to openURL with a
 * single string also goes through openLink, which checks the link, finds the opener program and
 * starts it as a detached process. Failures there are logged and do not change the answer.
 */
#include "engine/jni/DesktopJava.h"

#include "engine/base/Log.h"
#include "engine/jni/JavaBridge.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

std::string shortClassName(const std::string& classPath)
{
    // Accepts both separators: "a/b/Foo" and "a.b.Foo" give "Foo", and a name without either comes
    // back whole.
    std::size_t cut = classPath.find_last_of("/.");
    return cut == std::string::npos ? classPath : classPath.substr(cut + 1);
}

bool isExecutableFile(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resolved before fork(): the child only calls execv() and _exit().
std::string findProgram(const std::string& program)
{
    // A name with a slash is taken as a path and not looked up in PATH. The empty result stands
    // for "not found".
    if (program.find('/') != std::string::npos) return isExecutableFile(program) ? program : "";
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" the folders start at 0 and 3; the last one ends at the string's size, 5, so
    // start becomes 6 and the loop stops. Empty entries are skipped, so they don't stand for the
    // current folder.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            if (isExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return "";
}

} // namespace

DesktopJava& DesktopJava::instance()
{
    static DesktopJava* stand = new DesktopJava();   // never destroyed: calls may come at exit
    return *stand;
}

DesktopJava::Answer DesktopJava::call(const std::string& classPath, const std::string& method,
                                      const std::string& signature, const std::vector<JavaArg>& args)
{
    std::string record = JavaBridge::describeCall(classPath, method, args);
    // The setters store keys as given, so they have to be in this form, such as "Foo.bar". The
    // signature is not part of it: overloads share one preset.
    std::string key = shortClassName(classPath) + "." + method;
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _calls.push_back(record);
        // The three tables are independent, so one key may fill several fields. A field without a
        // preset keeps its default.
        if (auto found = _booleans.find(key); found != _booleans.end()) answer.boolean = found->second;
        if (auto found = _ints.find(key); found != _ints.end()) answer.integer = found->second;
        if (auto found = _strings.find(key); found != _strings.end()) answer.text = found->second;
    }
    // Runs after the lock is released: openLink takes the same mutex through getLinkOpener, and
    // std::mutex must not be locked twice by one thread.
    if (method == "openURL" && signature == "(Ljava/lang/String;)V" && args.size() == 1) openLink(args[0].text());
    return answer;
}

// Returns a copy, so the caller can read it while other threads go on recording.
std::vector<std::string> DesktopJava::calls() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls;
}

void DesktopJava::clearCalls()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.clear();
}

void DesktopJava::setBooleanAnswer(const std::string& key, bool value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _booleans[key] = value;
}

void DesktopJava::setIntAnswer(const std::string& key, int value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _ints[key] = value;
}

void DesktopJava::setStringAnswer(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _strings[key] = value;
}

// Leaves the recorded calls and the link opener as they are; reset clears those too.
void DesktopJava::clearAnswers()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _booleans.clear();
    _ints.clear();
    _strings.clear();
}

void DesktopJava::setLinkOpener(const std::string& program)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _opener = program;
}

std::string DesktopJava::getLinkOpener() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _opener;
}

void DesktopJava::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.clear();
    _booleans.clear();
    _ints.clear();
    _strings.clear();
    _opener = "xdg-open";
}

bool DesktopJava::isOpenableLink(const std::string& url)
{
    std::string scheme;
    std::size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    for (std::size_t i = 0; i < colon; ++i) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    if (scheme != "http" && scheme != "https" && scheme != "market") return false;
    if (url.size() <= colon + 3) return false;
    // Refuses spaces, control characters and DEL. Read as unsigned, the bytes of UTF-8 text are
    // above 0x7f and pass; as signed values they would be negative and fail the first test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool DesktopJava::openLink(const std::string& url)
{
    if (!isOpenableLink(url)) {
        log("DesktopJava: not opening \"%s\": only http, https and market links are opened", url.c_str());
        return false;
    }
    std::string opener = getLinkOpener();
    // An empty name set through setLinkOpener turns link opening off.
    if (opener.empty()) {
        log("DesktopJava: link opening is off; not opening %s", url.c_str());
        return false;
    }
    std::string program = findProgram(opener);
    if (program.empty()) {
        log("DesktopJava: no link opener \"%s\" found; not opening %s", opener.c_str(), url.c_str());
        return false;
    }

    std::string link = url;
    // execv wants writable char pointers and a closing null. The link is one argument with no
    // shell in between, so characters such as "&" stay part of it.
    char* argv[] = {program.data(), link.data(), nullptr};
    pid_t child = ::fork();
    if (child < 0) {
        log("DesktopJava: fork failed: %s", std::strerror(errno));
        return false;
    }
    if (child == 0) {
        // A second fork hands the opener to init, so nothing is left to reap.
        pid_t opener = ::fork();
        // Both processes leave through _exit, which skips the exit handlers and stdio buffers
        // copied from the parent; exit() would run and flush them a second time.
        if (opener == 0) {
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::_exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    // Waits for the first child, which exits right after its own fork, so the opener's running
    // time doesn't hold up the caller. A signal can interrupt the wait, hence the retry.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A non-zero status means that the second fork failed. An execv failure shows up in the
    // grandchild alone, so a true result means the process was created, not that the link was
    // opened.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log("DesktopJava: could not start %s for %s", program.c_str(), url.c_str());
        return false;
    }
    trace("java", "open " + url);
    return true;
}

} // namespace engine
