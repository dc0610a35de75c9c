/*
 * Finds, reads and replaces files on a POSIX system. A name becomes a full path by trying the
 * search paths and their resolution folders in order, and hits are kept in a cache; the file is
 * then read whole, up to a size limit set by its kind. Writing fills a temporary file and renames
 * it over the target, so a reader sees the old contents or the new, not a mixture. Writing,
 * renaming or removing a file, like changing the resource root or the search lists, empties the
 * cache. The cache has its own mutex, which does not cover the search lists.
 */
#include "engine/storage/FileUtils.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

std::unique_ptr<FileUtils> gInstance;
std::mutex gInstanceMutex;

// Follows symbolic links, as stat() does, so a link to a file counts. Folders, devices and missing
// names give false.
bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when a '/'-separated name has a ".." component.
bool climbsUp(const std::string& name)
{
    std::size_t start = 0;
    // Walks the components: "a/../b" is caught at its second one, while "a..b/c" passes because
    // "a..b" is four characters long. Running up to start == size() covers an empty last component
    // after a trailing slash.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The folder to sync after a rename: "/data/save.json" gives "/data", "/save.json" gives "/", and
// a bare "save.json" gives ".".
std::string folderOf(const std::string& fullPath)
{
    std::size_t slash = fullPath.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fullPath.substr(0, slash);
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno still holds the reason for the caller to log.
bool writeAll(int fd, const std::string& contents)
{
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

const char* kindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Settings: return "settings";
    case FileKind::Document: return "documents";
    case FileKind::Picture: return "pictures";
    case FileKind::Other: break;
    }
    return "files";
}

// An absolute, lexically normal folder name ending in '/' ("" stays "").
std::string normalFolder(const std::string& path)
{
    if (path.empty()) return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    return withSlash(absolute.lexically_normal().string());
}

// An empty prefix matches nothing here. Otherwise a resource root that was not set would let every
// absolute path through isInsideKnownFolders().
bool startsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Atomic, so that two threads writing at once in this process get different numbers and thus
// different temporary names.
std::atomic<unsigned long> gTemporaryCounter{0};

// The writer of a temporary name ("<name>.tmp-<pid>-<n>"), or 0 when the
// name is none of ours.
pid_t temporaryWriter(const std::string& name)
{
    // The last marker counts, as the target's own name may contain one. For "save.json.tmp-4321-7"
    // the tail is "4321-7", the dash is at 4, and the result is 4321.
    const auto at = name.rfind(".tmp-");
    if (at == std::string::npos) return 0;
    const std::string tail = name.substr(at + 5);
    const auto dash = tail.find('-');
    // Both numbers must be present, and the first may have at most nine digits, which keeps the
    // conversion below within a 32-bit pid_t.
    if (dash == std::string::npos || dash == 0 || dash + 1 == tail.size() || dash > 9) return 0;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (i != dash && (tail[i] < '0' || tail[i] > '9')) return 0;
    return static_cast<pid_t>(std::atol(tail.substr(0, dash).c_str()));
}

std::mutex gTidiedMutex;
std::vector<std::string> gTidiedFolders;

// A writer killed between creating its temporary file and the rename
// leaves the file behind, and each kill another one: removed, once per
// folder and process, when their writer no longer runs. A running
// writer's (another game on the folder) stays.
void removeLeftoverTemporaries(const std::string& folder)
{
    {
        // Held only while the folder is noted, not during the scan. A second caller returns at
        // once, even if the first is still tidying.
        std::lock_guard<std::mutex> lock(gTidiedMutex);
        if (std::find(gTidiedFolders.begin(), gTidiedFolders.end(), folder) != gTidiedFolders.end()) return;
        gTidiedFolders.push_back(folder);
    }
    int removed = 0;
    std::error_code error;
    // Stepped with an error code: a folder that changes or goes while it is
    // read ends the tidying, never throws.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        const pid_t writer = temporaryWriter(name);
        // Files with our own process number are left alone: another thread may be writing one
        // right now.
        if (writer <= 0 || writer == ::getpid()) continue;
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError)) continue;
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means it
        // is gone; a refusal such as EPERM comes from a running process of another user, so its
        // file stays.
        if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    if (removed > 0) log("FileUtils: removed %d temporary files left in %s by writers that ended", removed, folder.c_str());
}

std::string defaultWritablePath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset. With neither variable usable, the folder
    // lies under the current directory.
    if (dataHome && *dataHome) return normalFolder(withSlash(dataHome) + "toytown/");
    if (home && *home) return normalFolder(withSlash(home) + ".local/share/toytown/");
    return normalFolder("toytown-data/");
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) gInstance = std::make_unique<FileUtils>();
    return gInstance.get();
}

// Pointers from getInstance() are invalid after this. A later getInstance() makes a new object, so
// the search paths and folders have to be set again.
void FileUtils::destroyInstance()
{
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    gInstance.reset();
}

std::uint64_t FileUtils::maxReadSize(FileKind kind)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    switch (kind) {
    case FileKind::Settings: return 4 * kMiB;     // a few hundred keys take kilobytes
    case FileKind::Document: return 16 * kMiB;    // as large as a download may be
    case FileKind::Picture: return 64 * kMiB;     // an 8192-pixel-square picture, compressed
    case FileKind::Other: break;
    }
    return 64 * kMiB;
}

void FileUtils::setResourceRoot(const std::string& root)
{
    // Kept in two forms: as given, for building candidate paths, and absolute and normal, for the
    // prefix test on absolute names.
    _resourceRoot = root;
    _resourceFolder = normalFolder(root);
    clearCache();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths)
{
    _searchPaths = paths;
    clearCache();
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    // A path already in the list keeps its place, even when front is asked for.
    if (std::find(_searchPaths.begin(), _searchPaths.end(), path) != _searchPaths.end()) return;
    if (front)
        _searchPaths.insert(_searchPaths.begin(), path);
    else
        _searchPaths.push_back(path);
    clearCache();
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& folders)
{
    _resolutionOrder = folders;
    clearCache();
}

void FileUtils::addSearchResolutionsOrder(const std::string& folder, bool front)
{
    if (std::find(_resolutionOrder.begin(), _resolutionOrder.end(), folder) != _resolutionOrder.end())
        return;
    if (front)
        _resolutionOrder.insert(_resolutionOrder.begin(), folder);
    else
        _resolutionOrder.push_back(folder);
    clearCache();
}

// With root "assets", "ui" becomes "assets/ui/", while "" and "." mean the root itself. An
// absolute path ignores the root. The result ends in '/' unless it is empty, so a name can be
// appended directly.
std::string FileUtils::resolveSearchPath(const std::string& path) const
{
    if (isAbsolutePath(path)) return withSlash(path);
    if (path.empty() || path == ".") return withSlash(_resourceRoot);
    if (_resourceRoot.empty()) return withSlash(path);
    return withSlash(_resourceRoot) + withSlash(path);
}

// The order of search paths outweighs the resolution folders. With paths "a", "b" and folder "hd",
// "x.png" is tried as a/hd/x.png, a/x.png, b/hd/x.png, then b/x.png, each under the root.
std::string FileUtils::lookUp(const std::string& name) const
{
    for (const std::string& searchPath : _searchPaths) {
        std::string base = resolveSearchPath(searchPath);
        for (const std::string& folder : _resolutionOrder) {
            std::string candidate = base + withSlash(folder) + name;
            if (isRegularFile(candidate)) return candidate;
        }
        std::string candidate = base + name;
        if (isRegularFile(candidate)) return candidate;
    }
    return "";
}

bool FileUtils::isInsideKnownFolders(const std::string& absolutePath) const
{
    // Dots are resolved before comparing, so "/srv/toy/../x" is judged as "/srv/x". The folder
    // prefixes end in '/', so "/srv/toy/" does not match "/srv/toybox/a.png".
    const std::string path = std::filesystem::path(absolutePath).lexically_normal().string();
    if (startsWith(path, _resourceFolder)) return true;
    if (startsWith(path, _writablePath.empty() ? defaultWritablePath() : _writablePath)) return true;
    // Relative search paths are passed over: they are joined to the resource root.
    for (const std::string& searchPath : _searchPaths)
        if (isAbsolutePath(searchPath) && startsWith(path, normalFolder(searchPath))) return true;
    return false;
}

// Returns "" for a name that is empty, refused or not found. Absolute names skip both the search
// and the cache and are checked on disk at each call.
std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty()) return "";
    if (isAbsolutePath(name)) {
        if (!isInsideKnownFolders(name)) {
            log("FileUtils: refusing a path outside the asset and writable folders: %s", name.c_str());
            return "";
        }
        return isRegularFile(name) ? name : "";
    }
    if (climbsUp(name)) {
        log("FileUtils: refusing name that climbs out of the search paths: %s", name.c_str());
        return "";
    }
    {
        std::lock_guard<std::mutex> lock(_cacheMutex);
        auto it = _fullPathCache.find(name);
        // A hit is returned without looking at the disk again, which is why the methods that
        // change files clear the cache.
        if (it != _fullPathCache.end()) return it->second;
    }
    // Misses are not cached: a file may be written or downloaded later.
    std::string found = lookUp(name);
    if (!found.empty()) {
        std::lock_guard<std::mutex> lock(_cacheMutex);
        _fullPathCache[name] = found;
    }
    return found;
}

bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

// Leaves out empty on every result but Ok. A missing file is not logged here, so that the caller
// can decide whether that matters.
ReadResult FileUtils::readFile(const std::string& fullPath, FileKind kind, std::string& out) const
{
    out.clear();
    int fd = ::open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::NotFound;
        log("FileUtils: cannot open %s: %s", fullPath.c_str(), std::strerror(errno));
        return ReadResult::Failed;
    }
    const std::uint64_t limit = maxReadSize(kind);
    struct stat st;
    // Asked of the open descriptor, not the path, so the check holds for the very file that is
    // read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log("FileUtils: cannot read %s: not a file", fullPath.c_str());
        ::close(fd);
        return ReadResult::Failed;
    }
    // Used for the size found beforehand and for growth noticed while reading; it also closes the
    // descriptor, so callers just return its result.
    auto tooLarge = [&](std::uint64_t size) {
        log("FileUtils: %s is %llu bytes, over the %llu-byte limit for %s; not read", fullPath.c_str(),
            static_cast<unsigned long long>(size), static_cast<unsigned long long>(limit), kindName(kind));
        ::close(fd);
        out.clear();
        return ReadResult::TooLarge;
    };
    if (static_cast<std::uint64_t>(st.st_size) > limit) return tooLarge(static_cast<std::uint64_t>(st.st_size));
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            log("FileUtils: cannot read %s: %s", fullPath.c_str(), std::strerror(errno));
            ::close(fd);
            out.clear();
            return ReadResult::Failed;
        }
        if (got == 0) break;
        // The file may grow while we read it.
        if (out.size() + static_cast<std::size_t>(got) > limit)
            return tooLarge(out.size() + static_cast<std::size_t>(got));
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// An empty file and a failed read both give ""; a caller that must tell them apart uses
// readFile().
std::string FileUtils::getStringFromFile(const std::string& name, FileKind kind) const
{
    std::string path = fullPathForFilename(name);
    if (path.empty()) {
        log("FileUtils: file not found: %s", name.c_str());
        return "";
    }
    std::string contents;
    if (readFile(path, kind, contents) == ReadResult::NotFound) log("FileUtils: file not found: %s", path.c_str());
    return contents;
}

std::vector<std::uint8_t> FileUtils::getDataFromFile(const std::string& name, FileKind kind) const
{
    std::string contents = getStringFromFile(name, kind);
    return std::vector<std::uint8_t>(contents.begin(), contents.end());
}

void FileUtils::setWritablePath(const std::string& path) { _writablePath = normalFolder(path); }

std::string FileUtils::getWritablePath() const
{
    // The default is worked out anew at each call while no path is set. If the folder cannot be
    // created, that is logged and the path is returned all the same.
    std::string path = _writablePath.empty() ? defaultWritablePath() : _writablePath;
    if (!isDirectoryExist(path)) createDirectories(path);
    removeLeftoverTemporaries(path);
    return path;
}

// The order matters: write, sync, close, rename, then sync the folder. Until the rename, a failure
// leaves the old file untouched and removes the temporary one.
bool FileUtils::writeFileAtomically(const std::string& fullPath, const std::string& contents) const
{
    if (fullPath.empty() || fullPath.back() == '/') {
        log("FileUtils: cannot write to '%s': not a file name", fullPath.c_str());
        return false;
    }
    // A name of our own: another process (a second game on the same data
    // folder) or a leftover of an earlier run never shares it.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = fullPath + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++gTemporaryCounter);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Only a name already taken is worth another try with the next number; other errors, such
        // as a missing folder, would repeat.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        log("FileUtils: cannot create %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, contents);
    // Saved at once, since the later close() may overwrite errno before the log line uses it.
    int savedErrno = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        savedErrno = errno;
    }
    // Closes in every case, but a failure here counts only if none came before, so the first
    // reason is the one logged.
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        log("FileUtils: cannot write %s: %s", temporary.c_str(), std::strerror(savedErrno));
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), fullPath.c_str()) != 0) {
        log("FileUtils: cannot replace %s: %s", fullPath.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    // Needed for new files too: one may now come earlier in the search order than the path cached
    // for its name.
    clearCache();
    // The rename itself is durable only once the folder entry is on disk.
    int dirFd = ::open(folderOf(fullPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new contents are already in place, so a failed folder sync is logged but the write still
    // counts as done.
    if (dirFd >= 0) {
        if (::fsync(dirFd) != 0)
            log("FileUtils: cannot sync folder of %s: %s", fullPath.c_str(), std::strerror(errno));
        ::close(dirFd);
    }
    return true;
}

bool FileUtils::renameFile(const std::string& from, const std::string& to) const
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        log("FileUtils: cannot rename %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
        return false;
    }
    clearCache();
    return true;
}

bool FileUtils::removeFile(const std::string& fullPath) const
{
    if (::unlink(fullPath.c_str()) != 0) {
        log("FileUtils: cannot remove %s: %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    clearCache();
    return true;
}

bool FileUtils::createDirectories(const std::string& fullPath) const
{
    std::error_code error;
    std::filesystem::create_directories(fullPath, error);
    // Checked by looking at the result too, and that check decides when no error was reported.
    if (error || !isDirectoryExist(fullPath)) {
        log("FileUtils: cannot create folder %s: %s", fullPath.c_str(),
            error ? error.message().c_str() : "a file is in the way");
        return false;
    }
    return true;
}

bool FileUtils::isDirectoryExist(const std::string& fullPath) const
{
    struct stat st;
    return ::stat(fullPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Const because the const file operations call it; it takes the cache mutex, so it must not be
// called with that mutex held.
void FileUtils::clearCache() const
{
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _fullPathCache.clear();
}

} // namespace engine
